// Shared set-up of the menu tests: the framework without a display, the
// menu fonts, the fixed menus, four local controllers, and a local network
// game whose message callback moves the program the way the game's own
// callback does for starts, pauses and ends.
#pragma once

#include "glz_test.h"
#include "game/glz.h"
#include "game/controls.h"
#include "game/pending.h"
#include "game/interface/setup.h"
#include "game/interface/menu.h"
#include "game/network/network.h"
#include "game/world/player.h"

#include <gtest/gtest.h>

#include <string.h>

namespace menu_test {

// Pause, resume and end of the local network game, as the game's callback
// handles them on the machine in control (without its match loading).
inline int old_state = GLZ_STATE_GAME;
inline int callback_messages[32] = {};
inline int end_option_seen = -1; // glz_end_game_option when the end message arrived

inline int network_callback(SORVIK_MESSAGE *message)
{
    if (message->type >= 0 && message->type < 32)
        callback_messages[message->type]++;
    switch (message->type) {
    case SORVIK_GAME_MESSAGE_START:
        glz_state = GLZ_STATE_GAME;
        break;
    case SORVIK_GAME_MESSAGE_PAUSE:
        old_state = glz_state;
        glz_state = GLZ_STATE_GAME_PAUSED;
        glz_current_menu = old_state == GLZ_STATE_GAME ? GLZ_MENU_GAME : GLZ_MENU_GAME_OVER;
        break;
    case SORVIK_GAME_MESSAGE_RESUME:
        glz_state = old_state;
        break;
    case SORVIK_GAME_MESSAGE_END:
        end_option_seen = glz_end_game_option;
        if (glz_end_game_option == GLZ_END_GAME_END) {
            glz_state = GLZ_STATE_MENU;
            glz_select_role_menu();
        } else if (glz_end_game_option == GLZ_END_GAME_NEW_GAME) {
            glz_state = GLZ_STATE_PLAYER_SETUP;
            glz_select_role_menu();
        }
        break;
    default:
        break;
    }
    return 0;
}

// Key bindings of controller 0 (Up, Down, Left, Right, Jump, Fire, Select,
// Strafe, Show Scores).
inline const int keyboard_keys[9] = {ALLEGRO_KEY_UP,    ALLEGRO_KEY_DOWN, ALLEGRO_KEY_LEFT,
                                     ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_Z,    ALLEGRO_KEY_X,
                                     ALLEGRO_KEY_C,     ALLEGRO_KEY_V,    ALLEGRO_KEY_TAB};

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, framework_flags(), NULL));
        for (int slot : {GLZ_FONT_FIGED, GLZ_FONT_COMIC_16, GLZ_FONT_COMIC_10, GLZ_FONT_COMIC_12})
            ASSERT_TRUE(glz_load_font(slot)) << slot;
        glz_use_ffmpeg = capture();
        glz_menu_initialize();
        reset_menus();
        for (int c = 0; c < 4; c++) {
            glz_controller[c] = kvf_create_controller(9);
            ASSERT_NE(glz_controller[c], nullptr);
        }
        for (int b = 0; b < 9; b++)
            glz_controller[0]->binding[b].button = keyboard_keys[b];
        // Controllers 1 to 3 start unbound (keys that are never down).
        for (int c = 1; c < 4; c++)
            for (int b = 0; b < 9; b++)
                glz_controller[c]->binding[b].button = -1;
        memset(kvf_key, 0, sizeof(kvf_key));
        memset(kvf_mouse_button, 0, sizeof(kvf_mouse_button));
        kvf_mouse_x = kvf_gui_mouse_x = 0;
        kvf_mouse_y = kvf_gui_mouse_y = 0;
        kvf_gui_left_clicked = false;

        game = sorvik_create_game("test", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, network_callback);
        ASSERT_NE(game, nullptr);
        sorvik_setup_game_controllers(game, 8, 0, 256);
        for (int i = 0; i < GLZ_NETWORK_OPTIONS; i++)
            sorvik_add_game_option(game, glz_network_option(i));
        glz_client_game = game;
        memset(callback_messages, 0, sizeof(callback_messages));
    }
    void TearDown() override
    {
        glz_client = NULL;
        glz_client_game = NULL;
        if (game)
            sorvik_destroy_game(game);
        for (int c = 0; c < 4; c++) {
            kvf_destroy_controller(glz_controller[c]);
            glz_controller[c] = NULL;
        }
        for (int i = 0; i < GLZ_MAX_MENUS; i++) {
            kvf_destroy_gui(glz_menu[i]);
            glz_menu[i] = NULL;
        }
        if (glz_level_preview) {
            glz_destroy_level_preview(glz_level_preview);
            glz_level_preview = NULL;
        }
        kvf_finish();
        // The program starts the framework once; a process running several
        // of these tests starts it once per test.
        kvf_destroy_view(kvf_default_view);
        kvf_default_view = NULL;
    }
    virtual int framework_flags() { return KVF_NO_DISPLAY; }
    virtual bool capture() { return false; }

    static void reset_menus()
    {
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = GLZ_MENU_MAIN;
        glz_menu_stack_size = 0;
        glz_menu_joystick_disabled = false;
        glz_menu_joystick_skip = 0;
        glz_joystick_menu_activation = false;
        glz_entering_text = 0;
        glz_entered_text[0] = 0;
    }

    KVF_GUI *menu(int id) { return glz_menu[id]; }
    KVF_GUI *current() { return glz_menu[glz_current_menu]; }

    // Index of the element with this caption in menu `id`, -1 when absent.
    int find(int id, const char *caption)
    {
        KVF_GUI *m = glz_menu[id];
        for (int i = 0; m && i < m->elements; i++)
            if (m->element[i].text && strcmp(m->element[i].text, caption) == 0)
                return i;
        return -1;
    }
    // Activates an item as the mouse would (data NULL, the item's index).
    void choose(const char *caption)
    {
        int i = find(glz_current_menu, caption);
        ASSERT_GE(i, 0) << caption << " in menu " << glz_current_menu;
        KVF_GUI *m = current();
        ASSERT_NE(m->element[i].proc, nullptr) << caption;
        m->element[i].proc(NULL, i, m);
    }
    const char *selected_caption()
    {
        KVF_GUI *m = current();
        return m && m->selected >= 0 ? m->element[m->selected].text : "(none)";
    }

    // One tick of the keyboard controller: keys held this tick.
    void key_tick(std::initializer_list<int> held)
    {
        memset(kvf_key, 0, sizeof(kvf_key));
        for (int k : held)
            kvf_key[k] = true;
        glz_process_menu();
    }

    SORVIK_GAME *game = nullptr;
};

} // namespace menu_test
