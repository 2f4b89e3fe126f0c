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
            << "step " << i << " after the resume: " << glz_state_hash_first_difference(&navigated.parts[i], &watched.parts[i]);
}

} // namespace
