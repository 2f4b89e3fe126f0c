// A scripted fight of eight players in the valley in which every player
// cycles through all eight kinds on the weapon wheel and keeps firing:
// machines with different local players, one catching up in bursts, and a
// silent re-simulation (as a replay rewind runs it) reach the same state
// hash after every frame; so they do when a player is removed mid-fight,
// whenever each machine reads the removal's frame; and a machine whose ring
// fills runs in step up to the frames it lost, then no further.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"
#include "game/world/world.h"
#include "game/controls.h"
#include "game/network/network.h"
#include "game/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        glz_option[GLZ_OPTION_TRAILS] = 0;
        if (glz_client_game)
            glz_client_game->max_buffer_frames = GLZ_NETWORK_BUFFER_FRAMES;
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

    // The fight of the removal test: `victim` fires normal shots, everybody
    // else seekers (the wheel twice, between runs of Fire).
    std::vector<std::vector<uint8_t>> seeker_script(const GLZ_MATCH_SETUP &s, int victim)
    {
        std::vector<std::vector<uint8_t>> frames = script(s);
        for (int step = 0; step < STEPS; step++) {
            for (int p = 0; p < PLAYERS; p++) {
                uint8_t b = frames[(size_t)step][(size_t)p] & ~(1 << GLZ_BUTTON_SELECT | 1 << GLZ_BUTTON_FIRE);
                if (step % 200 >= 40 && step % 200 < 45) {
                    b &= ~(1 << GLZ_BUTTON_UP | 1 << GLZ_BUTTON_DOWN | 1 << GLZ_BUTTON_LEFT | 1 << GLZ_BUTTON_RIGHT);
                    b |= 1 << GLZ_BUTTON_SELECT | wheel[p == victim ? GLZ_AMMO_TYPE_NORMAL : GLZ_AMMO_TYPE_SEEKER];
                } else if (step % 9 != 0) {
                    b |= 1 << GLZ_BUTTON_FIRE;
                }
                frames[(size_t)step][(size_t)p] = b;
            }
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

namespace {

int active_paintballs(int slot)
{
    int n = 0;
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
        n += (glz_player[slot].paintball[i].flags & GLZ_PAINTBALL_FLAG_ACTIVE) != 0;
    return n;
}

int active_particles(int slot)
{
    int n = 0;
    for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
        n += (glz_player[slot].particle[i].flags & 1) != 0;
    return n;
}

int active_trails(int slot)
{
    int n = 0;
    for (int i = 0; i < GLZ_MAX_PAINTBALL_TRAIL; i++)
        n += glz_player[slot].trail[i].active;
    return n;
}

// Seekers of other players flying after `slot`: (owner, pool index).
std::vector<std::pair<int, int>> chasing_seekers(int slot)
{
    std::vector<std::pair<int, int>> found;
    for (int p = 0; p < GLZ_MAX_PLAYERS; p++) {
        for (int i = 0; p != slot && i < GLZ_MAX_PAINTBALLS; i++) {
            const GLZ_PAINTBALL &b = glz_player[p].paintball[i];
            if ((b.flags & GLZ_PAINTBALL_FLAG_ACTIVE) && b.type == GLZ_AMMO_TYPE_SEEKER && b.target == slot)
                found.push_back({p, i});
        }
    }
    return found;
}

// Players whose next seeker would go after `slot`.
int aiming_players(int slot)
{
    int n = 0;
    for (int p = 0; p < GLZ_MAX_PLAYERS; p++)
        n += p != slot && glz_player[p].target == slot;
    return n;
}

} // namespace

TEST_F(WeaponLockstep, ARemovalMidFightEmptiesTheSlotOnEveryMachineAtItsFrame)
{
    GLZ_MATCH_SETUP s = setup();
    glz_option[GLZ_OPTION_TRAILS] = 1; // a local setting: this machine lays trails
    // Not one of the four local players of the machine with panes.
    const int victim = 5;
    std::vector<std::vector<uint8_t>> frames = seeker_script(s, victim);

    // The frame (after at least 100, not a multiple of the burst) where
    // seekers chase the victim while its paintballs, splats and trails are
    // all out.
    ASSERT_TRUE(glz_match_start(&s));
    ASSERT_EQ(glz_match_player_slot(victim), victim);
    int at = -1;
    for (int step = 0; step < STEPS && at < 0; step++) {
        EXPECT_TRUE(glz_match_queue_frame(frames[(size_t)step].data()));
        glz_match_run_logic();
        int read = step + 1;
        if (read >= 100 && read % 8 != 0 && !chasing_seekers(victim).empty() && active_paintballs(victim) &&
            active_particles(victim) && active_trails(victim))
            at = read;
    }
    glz_match_end();
    ASSERT_GE(at, 0) << "no step of the fight has the victim chased with everything out";

    // late: the removal arrives once the machine has read every frame before
    // it (applied at once); otherwise right after those frames arrived, so it
    // waits for them (one frame, or in the middle of an 8-frame catch-up).
    struct Machine {
        const char *name;
        int local, burst;
        bool late, silent;
    } machines[] = {
        {"watching", 0, 1, true, false},
        {"four local panes", 4, 1, false, false},
        {"catching up", 1, 8, false, false},
        {"re-simulated without sound", 0, 1, true, true},
    };
    std::vector<uint64_t> reference;
    for (const Machine &m : machines) {
        SCOPED_TRACE(m.name);
        GLZ_MATCH_SETUP ms = s;
        ms.local = m.local;
        glz_replay_rewind = m.silent;
        ASSERT_TRUE(glz_match_start(&ms));
        std::vector<uint64_t> hashes{glz_state_hash()};
        for (int step = 0; step < STEPS; step += m.burst) {
            for (int k = step; k < step + m.burst && k < STEPS; k++) {
                EXPECT_TRUE(glz_match_queue_frame(frames[(size_t)k].data()));
                if (k + 1 == at && !m.late)
                    glz_match_receive_removal(victim);
            }
            glz_match_run_logic();
            int read = std::min(step + m.burst, STEPS);
            if (read > at) {
                EXPECT_FALSE(glz_player[victim].playing) << "after " << read;
                EXPECT_EQ(active_paintballs(victim), 0) << "after " << read;
                EXPECT_EQ(active_particles(victim), 0) << "after " << read;
                EXPECT_EQ(active_trails(victim), 0) << "after " << read;
                EXPECT_TRUE(chasing_seekers(victim).empty()) << "after " << read;
                EXPECT_EQ(aiming_players(victim), 0) << "after " << read;
            }
            hashes.push_back(glz_state_hash());
            if (read == at && m.late) {
                // Applied at once: the seekers that chased the victim take
                // somebody still in play.
                std::vector<std::pair<int, int>> chasing = chasing_seekers(victim);
                ASSERT_FALSE(chasing.empty());
                glz_match_receive_removal(victim);
                EXPECT_TRUE(chasing_seekers(victim).empty());
                EXPECT_EQ(aiming_players(victim), 0);
                for (auto &c : chasing) {
                    int target = glz_player[c.first].paintball[c.second].target;
                    EXPECT_GE(target, 0) << "seeker " << c.second << " of " << c.first;
                    EXPECT_TRUE(target >= 0 && (glz_player[target].flags & GLZ_PLAYER_FLAG_ACTIVE));
                    EXPECT_NE(target, c.first);
                }
            }
        }
        glz_match_end();
        glz_replay_rewind = false;
        if (reference.empty()) {
            reference = hashes;
            continue;
        }
        ASSERT_EQ(hashes.size(), (size_t)STEPS / m.burst + 1);
        for (size_t i = 0; i < hashes.size(); i++)
            EXPECT_EQ(hashes[i], reference[i * (size_t)m.burst]) << "after " << i * (size_t)m.burst << " frames";
    }
}

// A machine that stalls while the frames keep coming: its ring fills and the
// frames it cannot keep are a gap. It runs the frames before the gap in step
// with every other machine and then none, even once reading has made room
// for later ones (run in the lost ones' place they would put it out of
// step). The server, told of the overflow, removes its player after some
// later frame: every machine that goes on removes it at that frame.
TEST_F(WeaponLockstep, ARingThatFillsStopsAtItsGapAndTheOthersRemoveItsPlayerAtOneFrame)
{
    const int RING = 64;     // the stalled machine's ring, in frames
    const int STALL = 100;   // frames that arrive while it runs none
    const int REMOVED = 163; // the frame the server's removal follows (not a multiple of the burst)
    const int victim = 0;    // the stalled machine's own player
    GLZ_MATCH_SETUP s = setup();
    std::vector<std::vector<uint8_t>> frames = script(s);

    struct Machine {
        const char *name;
        int burst;
    } machines[] = {{"every frame as it comes", 1}, {"catching up", 8}};
    std::vector<uint64_t> reference;
    for (const Machine &m : machines) {
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(glz_match_start(&s));
        std::vector<uint64_t> hashes{glz_state_hash()};
        for (int step = 0; step < STEPS; step += m.burst) {
            for (int k = step; k < step + m.burst && k < STEPS; k++) {
                EXPECT_TRUE(glz_match_receive_frame(frames[(size_t)k].data()));
                if (k + 1 == REMOVED)
                    glz_match_receive_removal(victim);
            }
            glz_match_run_logic();
            int read = std::min(step + m.burst, STEPS);
            EXPECT_EQ(glz_player[victim].playing, read <= REMOVED) << "after " << read;
            hashes.push_back(glz_state_hash());
        }
        glz_match_end();
        if (reference.empty()) {
            reference = hashes;
            continue;
        }
        ASSERT_EQ(hashes.size(), (size_t)STEPS / m.burst + 1);
        for (size_t i = 0; i < hashes.size(); i++)
            EXPECT_EQ(hashes[i], reference[i * (size_t)m.burst]) << "after " << i * (size_t)m.burst << " frames";
    }

    SCOPED_TRACE("stalled");
    glz_client_game->max_buffer_frames = RING;
    GLZ_MATCH_SETUP stalled = s;
    stalled.local = 1;
    ASSERT_TRUE(glz_match_start(&stalled));
    SORVIK_GAME *g = glz_client_game;
    int kept = 0;
    for (int k = 0; k < STALL; k++)
        kept += glz_match_receive_frame(frames[(size_t)k].data());
    EXPECT_EQ(kept, RING);
    EXPECT_TRUE(g->overflow_reported);
    glz_match_run_logic();
    ASSERT_TRUE(g->input_buffer);
    EXPECT_EQ(g->input_buffer->frames_read, RING);
    EXPECT_EQ(glz_state_hash(), reference[RING]) << "in step up to the gap";
    for (int k = STALL; k < REMOVED; k++)
        EXPECT_FALSE(glz_match_receive_frame(frames[(size_t)k].data())) << "frame " << k << " taken after the gap";
    glz_match_run_logic();
    EXPECT_EQ(g->input_buffer->frames_read, RING);
    EXPECT_EQ(glz_state_hash(), reference[RING]) << "no step past the gap";
    // Its own removal: nothing more to wait for, it is out of the match.
    glz_match_receive_removal(victim);
    EXPECT_FALSE(g->player[victim]->playing);
    EXPECT_FALSE(glz_match_receive_frame(frames[(size_t)REMOVED].data()));
}
