// A headless game for the setup screens: the real level and character
// databases, the network game built from them, two profiles and four
// keyboard controllers whose keys a test presses.
#pragma once

#include "glz_test.h"
#include "game/glz.h"
#include "game/controls.h"
#include "game/profile.h"
#include "game/tables.h"
#include "game/pending.h"
#include "game/file/database.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/world/world.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

class SetupFixture : public ::testing::Test {
  protected:
    // Keys of binding b of controller c: distinct for every pair.
    static int key_of(int c, int b) { return ALLEGRO_KEY_A + c * GLZ_CONTROLLER_BINDINGS + b; }

    void SetUp() override
    {
        ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, flags(), NULL));
        glz_setup_directories();
        ASSERT_TRUE(glz_build_level_database());
        ASSERT_TRUE(glz_build_character_database());
        ASSERT_TRUE(glz_setup_sorvik());
        glz_messages = glz_create_message_list();
        glz_load_font(GLZ_FONT_FIGED);
        memset(&glz_profiles, 0, sizeof(glz_profiles));
        add_profile("Ann");
        add_profile("Bob");
        for (int c = 0; c < 4; c++) {
            glz_controller[c] = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
            ASSERT_NE(glz_controller[c], nullptr);
            for (int b = 0; b < GLZ_CONTROLLER_BINDINGS; b++) {
                glz_controller[c]->binding[b].type = KVF_CONTROLLER_BINDING_KEY;
                glz_controller[c]->binding[b].button = key_of(c, b);
            }
        }
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            memset(&glz_player[i], 0, sizeof(GLZ_PLAYER));
            glz_player[i].index = i;
        }
        glz_state = GLZ_STATE_PLAYER_SETUP;
        glz_current_menu = GLZ_MENU_MAIN;
        glz_menu_stack_size = 0;
        glz_entering_text = 0;
    }
    void TearDown() override
    {
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            glz_destroy_character_preview(glz_player_preview[i]);
            glz_player_preview[i] = NULL;
        }
        glz_destroy_level_preview(glz_level_preview);
        glz_level_preview = NULL;
        for (int i = 0; i < GLZ_MAX_MENUS; i++) {
            kvf_destroy_gui(glz_menu[i]);
            glz_menu[i] = NULL;
        }
        for (int c = 0; c < 4; c++) {
            kvf_destroy_controller(glz_controller[c]);
            glz_controller[c] = NULL;
        }
        sorvik_destroy_game(glz_client_game);
        glz_client_game = NULL;
        glz_destroy_database(glz_level_database);
        glz_destroy_database(glz_character_database);
        glz_level_database = glz_character_database = NULL;
        glz_destroy_message_list(glz_messages);
        glz_messages = NULL;
        if (glz_font[GLZ_FONT_FIGED]) {
            kvf_destroy_resource(glz_font[GLZ_FONT_FIGED]);
            glz_font[GLZ_FONT_FIGED] = NULL;
        }
        sorvik_exit();
        kvf_finish();
    }
    virtual int flags() { return KVF_NO_DISPLAY; }

    void add_profile(const char *name)
    {
        GLZ_PROFILE *p = &glz_profiles.item[glz_profiles.items++];
        snprintf(p->name, sizeof(p->name), "%s", name);
    }

    // One tick of the screen in which the listed controllers press the
    // listed bindings (every other key up).
    void tick(std::vector<std::pair<int, int>> presses = {})
    {
        memset(kvf_key, 0, sizeof(kvf_key));
        for (auto &p : presses)
            kvf_key[key_of(p.first, p.second)] = true;
        if (glz_state == GLZ_STATE_LEVEL_SETUP)
            glz_level_setup_logic();
        else if (glz_state == GLZ_STATE_PLAYER_SETUP)
            glz_player_setup_logic();
        memset(kvf_key, 0, sizeof(kvf_key));
        // Release so the next press is a new one.
        for (int c = 0; c < 4; c++) {
            kvf_read_controller(glz_controller[c]);
            kvf_update_controller(glz_controller[c]);
        }
    }
    // Frees what glz_load_animations loaded (a match needs them).
    void free_animations()
    {
        for (int i = 0; i < GLZ_MAX_OBJECT_ANIMATIONS; i++) {
            if (glz_object_animation[i])
                kvf_destroy_animation(glz_object_animation[i]);
            glz_object_animation[i] = NULL;
        }
        for (int i = 0; i < GLZ_MAX_ANIMATIONS; i++) {
            if (glz_animation[i])
                kvf_destroy_animation(glz_animation[i]);
            glz_animation[i] = NULL;
        }
        if (glz_object_atlas)
            kvf_destroy_atlas(glz_object_atlas);
        glz_object_atlas = NULL;
    }
    void press(int c, int binding) { tick({{c, binding}}); }
    // Every message gone, timed ones too.
    void clear_messages() { glz_messages->count = 0; }

    int slot_of(int c) { return glz_client_game->controller[c]->player; }
    int step_of(int slot) { return glz_player[slot].setup_step; }
    const SORVIK_CONTENT_LIST *characters() { return glz_client_game->content_list[GLZ_CONTENT_CHARACTER]; }
    const SORVIK_CONTENT_LIST *levels() { return glz_client_game->content_list[GLZ_CONTENT_LEVEL]; }

    // Joins controller c and brings its player to `step` through presses.
    void walk_to(int c, int step)
    {
        press(c, GLZ_BUTTON_FIRE);
        ASSERT_GE(slot_of(c), 0);
        if (step == GLZ_PLAYER_SETUP_PROFILE)
            return;
        press(c, GLZ_BUTTON_FIRE);
        ASSERT_EQ(step_of(slot_of(c)), GLZ_PLAYER_SETUP_CHARACTER);
        if (step == GLZ_PLAYER_SETUP_READY)
            press(c, GLZ_BUTTON_FIRE);
        ASSERT_EQ(step_of(slot_of(c)), step);
    }
};
