// A scripted fight of eight players in the valley in which every player
// cycles through all eight kinds on the weapon wheel and keeps firing:
// machines with different local players, one catching up in bursts, and a
// silent re-simulation (as a replay rewind runs it) reach the same state
// hash after every frame.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"
#include "game/world/world.h"
#include "game/controls.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int STEPS = 480;
const int PLAYERS = 8;

// Wheel directions of each kind (bits of Up, Down, Left, Right).
const uint8_t wheel[8] = {
    1 << GLZ_BUTTON_UP,                           // normal
    1 << GLZ_BUTTON_UP | 1 << GLZ_BUTTON_RIGHT,   // splitter
    1 << GLZ_BUTTON_RIGHT,                        // mine
    1 << GLZ_BUTTON_DOWN | 1 << GLZ_BUTTON_RIGHT, // bouncer
    1 << GLZ_BUTTON_DOWN,                         // seeker
    1 << GLZ_BUTTON_DOWN | 1 << GLZ_BUTTON_LEFT,  // reflector
    1 << GLZ_BUTTON_LEFT,                         // proximity mine
    1 << GLZ_BUTTON_UP | 1 << GLZ_BUTTON_LEFT,    // ghost
};

class WeaponLockstep : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(glz_match_environment(NULL)); }
    void TearDown() override
    {
        glz_replay_rewind = false;
        glz_match_end();
    }

    GLZ_MATCH_SETUP setup()
    {
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", PLAYERS, 0);
        for (int k = GLZ_OPTION_STOCK_NORMAL; k <= GLZ_OPTION_STOCK_GHOST; k++)
            s.option[k] = 40;
        s.option[GLZ_OPTION_LIFE] = 4;
        s.option[GLZ_OPTION_STOMP] = 1;
        s.seed = 4321;
        s.script_seed = 21;
        return s;
    }

    // The driver's moving players, with Fire held most of the time and, every
    // 50 steps, 5 steps on the wheel choosing the next kind.
    std::vector<std::vector<uint8_t>> script(const GLZ_MATCH_SETUP &s)
    {
        std::vector<std::vector<uint8_t>> frames;
        for (int step = 0; step < STEPS; step++) {
            std::vector<uint8_t> bits(16);
            glz_match_script(&s, step, bits.data());
            for (int p = 0; p < PLAYERS; p++) {
                int phase = (step + p * 7) % 50;
                uint8_t b = bits[(size_t)p] & ~(1 << GLZ_BUTTON_SELECT | 1 << GLZ_BUTTON_FIRE);
                if (phase < 5) {
                    b &= ~(1 << GLZ_BUTTON_UP | 1 << GLZ_BUTTON_DOWN | 1 << GLZ_BUTTON_LEFT | 1 << GLZ_BUTTON_RIGHT);
                    b |= 1 << GLZ_BUTTON_SELECT | wheel[((step + p * 7) / 50 + p) % 8];
                } else if (phase % 9 != 0) {
                    b |= 1 << GLZ_BUTTON_FIRE;
                }
                bits[(size_t)p] = b;
            }
            frames.push_back(bits);
        }
        return frames;
    }

    struct Run {
        std::vector<uint64_t> hashes;
        int kinds = 0;  // bit per paintball kind seen in flight
        int hits = 0;   // hits scored at the end
        int splats = 0; // splat particles seen alive, summed over steps
    };

    Run run(const GLZ_MATCH_SETUP &base, const std::vector<std::vector<uint8_t>> &frames, int local, int burst,
            bool silent)
    {
        Run r;
        GLZ_MATCH_SETUP s = base;
        s.local = local;
        glz_replay_rewind = silent;
        EXPECT_TRUE(glz_match_start(&s));
        r.hashes.push_back(glz_state_hash());
        for (int step = 0; step < STEPS; step += burst) {
            for (int k = step; k < step + burst && k < STEPS; k++)
                EXPECT_TRUE(glz_match_queue_frame(frames[(size_t)k].data()));
            glz_match_run_logic();
            r.hashes.push_back(glz_state_hash());
            for (int p = 0; p < GLZ_MAX_PLAYERS; p++) {
                for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
                    if (glz_player[p].paintball[i].flags & GLZ_PAINTBALL_FLAG_ACTIVE)
                        r.kinds |= 1 << (glz_player[p].paintball[i].type & 7);
                for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
                    r.splats += glz_player[p].particle[i].flags & 1;
            }
        }
        for (int p = 0; p < GLZ_MAX_PLAYERS; p++)
            r.hits += glz_player[p].hits;
        glz_match_end();
        glz_replay_rewind = false;
        return r;
    }
};

} // namespace

TEST_F(WeaponLockstep, ScriptedFightWithEveryKindStaysInStep)
{
    GLZ_MATCH_SETUP s = setup();
    std::vector<std::vector<uint8_t>> frames = script(s);

    Run watching = run(s, frames, 0, 1, false);
    EXPECT_EQ(watching.kinds, 0xFF) << "every kind was fired";
    EXPECT_GT(watching.hits, 0);
    EXPECT_GT(watching.splats, 0);

    Run panes = run(s, frames, 4, 1, false);
    EXPECT_EQ(panes.hashes, watching.hashes) << "four local panes";
    Run silent = run(s, frames, 0, 1, true);
    EXPECT_EQ(silent.hashes, watching.hashes) << "re-simulated without sound";

    // Catching up eight frames at a time: every 8th state of the steady machine.
    Run burst = run(s, frames, 1, 8, false);
    ASSERT_EQ(burst.hashes.size(), (size_t)STEPS / 8 + 1);
    for (size_t i = 0; i < burst.hashes.size(); i++)
        EXPECT_EQ(burst.hashes[i], watching.hashes[i * 8]) << "after " << i * 8 << " frames";

    // Another script goes elsewhere (the hash sees the fight at all).
    GLZ_MATCH_SETUP other = s;
    other.script_seed = 22;
    Run different = run(other, script(other), 0, 1, false);
    EXPECT_NE(different.hashes.back(), watching.hashes.back());
}
