// Two machines play the same match; one of them navigates the pause menu
// with its controllers while the match is paused. After the resume both
// must go on in lock-step: the same state hash after every step.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"
#include "game/world/world.h"
#include "game/glz.h"
#include "game/controls.h"
#include "game/pending.h"
#include "game/network/network.h"

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <vector>

namespace {

struct Hashes {
    std::vector<uint64_t> before, after;
    std::vector<GLZ_STATE_HASH_PARTS> parts;
};

// A match of two local players; `navigates`: this machine controls the
// network game and its players press and let go of buttons in the menu.
Hashes play(bool navigates)
{
    Hashes run;
    GLZ_MATCH_SETUP s = glz_match_default_setup();
    s.level = "data/levels/arena.zql";
    s.players = 2;
    s.local = 2;
    EXPECT_TRUE(glz_match_start(&s));
    int step = 0;
    uint8_t bits[GLZ_MATCH_MAX_PLAYERS];
    for (; step < 90; step++) {
        glz_match_script(&s, step, bits);
        // Player 0 jumps once, lands and keeps Jump held across the pause:
        // only a new press would make it jump again.
        if (step >= 30)
            bits[0] = 1 << GLZ_BUTTON_JUMP;
        glz_match_tick(bits);
        run.before.push_back(glz_state_hash());
    }
    // Paused. The pause message marks Fire of the local controllers held.
    glz_state = GLZ_STATE_GAME_PAUSED;
    for (int c = 0; c < 2; c++) {
        glz_controller[c]->state[GLZ_BUTTON_FIRE].held = true;
        glz_controller[c]->state[GLZ_BUTTON_FIRE].pressed = false;
    }
    static SORVIK_CLIENT watcher = {}; // not the master: no menu
    glz_client = navigates ? NULL : &watcher;
    bool saved_keys[ALLEGRO_KEY_MAX];
    memcpy(saved_keys, kvf_key, sizeof(saved_keys));
    for (int tick = 0; tick < 12; tick++) {
        if (navigates) {
            // Down and Up on the menu, then every key let go.
            memset(kvf_key, 0, sizeof(kvf_key));
            for (int c = 0; c < 2 && tick < 10; c++)
                kvf_key[glz_controller[c]->binding[tick % 2 ? GLZ_BUTTON_UP : GLZ_BUTTON_DOWN].button] = true;
        }
        glz_game_paused_logic();
    }
    memcpy(kvf_key, saved_keys, sizeof(saved_keys));
    glz_client = NULL;
    glz_state = GLZ_STATE_GAME; // resumed
    for (; step < 150; step++) {
        glz_match_script(&s, step, bits);
        if (step < 95)
            bits[0] = 1 << GLZ_BUTTON_JUMP;
        glz_match_tick(bits);
        run.after.push_back(glz_state_hash());
        GLZ_STATE_HASH_PARTS parts;
        glz_state_hash_parts(&parts);
        run.parts.push_back(parts);
    }
    glz_match_end();
    return run;
}

TEST(RenderPause, NavigatingThePauseMenuKeepsTheMachinesInLockStep)
{
    ASSERT_TRUE(glz_match_environment(NULL));
    Hashes navigated = play(true);
    Hashes watched = play(false);
    ASSERT_EQ(navigated.before, watched.before);
    ASSERT_EQ(navigated.after.size(), watched.after.size());
    for (size_t i = 0; i < navigated.after.size(); i++)
        ASSERT_EQ(navigated.after[i], watched.after[i])
            << "step " << i
            << " after the resume: " << glz_state_hash_first_difference(&navigated.parts[i], &watched.parts[i]);
}

// ---- Resume Game chosen with Fire ----

// The pause menu's navigation with "Resume Game" selected: the local
// controllers read as the menus read them, and Fire chooses the item, which
// resumes the match as the resume message does.
void resume_menu()
{
    for (int i = 0; i < GLZ_NETWORK_CONTROLLERS; i++) {
        kvf_read_controller(glz_controller[i]);
        kvf_update_controller(glz_controller[i]);
        if (glz_controller[i]->state[GLZ_BUTTON_FIRE].pressed)
            glz_state = GLZ_STATE_GAME;
    }
}

struct Resumed {
    std::vector<uint64_t> hashes;
    std::vector<GLZ_STATE_HASH_PARTS> parts;
    int shots_at_resume = 0, ammo_at_resume = 0;
    int shots_while_held = 0, ammo_while_held = 0;
    int shots_after_new_press = 0;
};

// A match of one local player paused with Escape. `navigates`: this machine
// is in control and its player chooses "Resume Game" with Fire and keeps
// it held for a while after the match goes on; otherwise the match resumes
// at the same moment by message and nobody holds anything. Then Fire is let
// go and pressed anew on both.
Resumed resume_with_fire(bool navigates)
{
    Resumed run;
    GLZ_MATCH_SETUP s = glz_match_default_setup();
    s.level = "data/levels/arena.zql";
    s.players = 1;
    s.local = 1;
    EXPECT_TRUE(glz_match_start(&s));
    memset(glz_released_first, 0, sizeof(glz_released_first));
    uint8_t idle[GLZ_MATCH_MAX_PLAYERS] = {}, fire[GLZ_MATCH_MAX_PLAYERS] = {};
    fire[0] = 1 << GLZ_BUTTON_FIRE;
    for (int step = 0; step < 60; step++)
        glz_match_tick(idle);
    int slot = glz_match_player_slot(0);
    GLZ_PLAYER *p = &glz_player[slot];
    run.shots_at_resume = p->shots;
    run.ammo_at_resume = p->ammo[p->weapon];

    glz_paused_menu_proc = resume_menu;
    static SORVIK_CLIENT watcher = {}; // not the master: no menu
    glz_client = navigates ? NULL : &watcher;
    glz_state = GLZ_STATE_GAME_PAUSED;
    int fire_key = glz_controller[0]->binding[GLZ_BUTTON_FIRE].button;
    memset(kvf_key, 0, sizeof(kvf_key));
    for (int tick = 0; tick < 4; tick++) {
        kvf_key[fire_key] = navigates && tick >= 2; // Fire on "Resume Game"
        if (glz_state == GLZ_STATE_GAME_PAUSED)
            glz_game_paused_logic();
    }
    glz_state = GLZ_STATE_GAME;
    glz_client = NULL;
    glz_paused_menu_proc = glz_process_menu;

    // Held on after the resume, let go, pressed anew.
    for (int step = 0; step < 40; step++) {
        glz_match_tick(step < 20 ? (navigates ? fire : idle) : step < 25 ? idle : fire);
        if (step == 19) {
            run.shots_while_held = p->shots;
            run.ammo_while_held = p->ammo[p->weapon];
        }
        run.hashes.push_back(glz_state_hash());
        GLZ_STATE_HASH_PARTS parts;
        glz_state_hash_parts(&parts);
        run.parts.push_back(parts);
    }
    run.shots_after_new_press = p->shots;
    glz_match_end();
    return run;
}

TEST(RenderPause, ResumeChosenWithFireFiresNothingAndTheMachinesStayInStep)
{
    ASSERT_TRUE(glz_match_environment(NULL));
    Resumed chosen = resume_with_fire(true);
    Resumed watched = resume_with_fire(false);
    EXPECT_EQ(chosen.shots_while_held, chosen.shots_at_resume) << "the Fire that resumed fired";
    EXPECT_EQ(chosen.ammo_while_held, chosen.ammo_at_resume);
    EXPECT_GT(chosen.ammo_at_resume, 0);
    EXPECT_GT(chosen.shots_after_new_press, chosen.shots_at_resume) << "a new press fires";
    EXPECT_EQ(chosen.shots_after_new_press, watched.shots_after_new_press);
    ASSERT_EQ(chosen.hashes.size(), watched.hashes.size());
    for (size_t i = 0; i < chosen.hashes.size(); i++)
        ASSERT_EQ(chosen.hashes[i], watched.hashes[i])
            << "step " << i
            << " after the resume: " << glz_state_hash_first_difference(&chosen.parts[i], &watched.parts[i]);
}

} // namespace
