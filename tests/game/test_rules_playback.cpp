// A live match and its playback through the same step routine reach the
// same decision at the same step and stay equal, step for step, long after
// it: the playback decides the winner and fades the others as live play
// does, but stays in its own state and counts nothing in the profiles.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"

#include "game/world/world.h"
#include "game/profile.h"
#include "game/tables.h"
#include "game/glz.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

class RulesPlayback : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(glz_match_environment(NULL)); }
    void TearDown() override
    {
        glz_replay_playback = false;
        glz_match_end();
    }
};

struct PlayedRun {
    std::vector<uint64_t> hashes; // after the set-up, then after every step
    std::vector<int> winner;      // glz_winner after every step
    int decided = -1;             // first step after which the match was decided
    GLZ_STATE_HASH_PARTS first;   // the parts after the set-up
};

const int AFTER = 200; // steps compared past the decision
const int MAX_STEPS = 4000;

// Plays `frames` (growing it from the script while live) until AFTER steps
// past the decision.
PlayedRun play(const GLZ_MATCH_SETUP &s, std::vector<std::vector<uint8_t>> &frames, bool live)
{
    PlayedRun run;
    run.hashes.push_back(glz_state_hash_parts(&run.first));
    for (int step = 0; step < MAX_STEPS; step++) {
        if (!live && (size_t)step >= frames.size())
            break;
        if (live && run.decided >= 0 && step > run.decided + AFTER)
            break;
        if (live) {
            std::vector<uint8_t> bits(16);
            glz_match_script(&s, step, bits.data());
            frames.push_back(bits);
        }
        EXPECT_TRUE(glz_match_queue_frame(frames[(size_t)step].data()));
        glz_match_run_logic();
        run.hashes.push_back(glz_state_hash());
        run.winner.push_back(glz_winner);
        if (run.decided < 0 && (glz_winner >= 0 || glz_match_decided))
            run.decided = step;
    }
    return run;
}

TEST_F(RulesPlayback, ALiveMatchAndItsPlaybackAgreePastTheDecision)
{
    struct Case {
        const char *name;
        int mode, players, frags, elimination_hits;
    } cases[] = {
        {"death match to the first frag", GLZ_GAME_MODE_DEATH_MATCH, 16, 1, 1},
        {"elimination, four players", GLZ_GAME_MODE_ELIMINATION, 4, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", c.players, 1);
        s.option[GLZ_OPTION_GAME_MODE] = c.mode;
        s.option[GLZ_OPTION_DEATH_MATCH_FRAGS] = c.frags;
        s.option[GLZ_OPTION_ELIMINATION_HITS] = c.elimination_hits;
        s.option[GLZ_OPTION_LIFE] = 1;
        s.option[GLZ_OPTION_STOMP] = 1;
        s.script_seed = 3;
        ASSERT_TRUE(glz_match_start(&s));

        // The local player counts its result in a profile, live only.
        memset(&glz_profiles, 0, sizeof(glz_profiles));
        glz_profiles.items = 1;
        int local = glz_match_player_slot(0);
        ASSERT_GE(local, 0);
        glz_player[local].profile = 0;

        std::vector<std::vector<uint8_t>> frames;
        PlayedRun live = play(s, frames, true);
        ASSERT_GE(live.decided, 0) << "no decision in " << MAX_STEPS << " steps";
        ASSERT_EQ(live.hashes.size(), (size_t)live.decided + AFTER + 2);
        EXPECT_EQ(glz_state, GLZ_STATE_GAME_OVER);
        EXPECT_EQ(glz_profiles.item[0].wins + glz_profiles.item[0].losses, 1u);
        GLZ_PROFILE counted = glz_profiles.item[0];

        // Playback: the match loaded again as a replay loads it, and the
        // same frames through the same step routine.
        glz_game_free_data();
        glz_replay_playback = true;
        ASSERT_TRUE(glz_game_init(0));
        glz_state = GLZ_STATE_REPLAY;
        glz_player[local].profile = 0;
        PlayedRun replay = play(s, frames, false);
        glz_replay_playback = false;

        EXPECT_EQ(replay.decided, live.decided);
        EXPECT_EQ(replay.winner, live.winner);
        const char *part = glz_state_hash_first_difference(&live.first, &replay.first);
        EXPECT_EQ(part, nullptr) << part;
        ASSERT_EQ(replay.hashes.size(), live.hashes.size());
        for (size_t i = 0; i < live.hashes.size(); i++)
            ASSERT_EQ(replay.hashes[i], live.hashes[i]) << "after " << i << " steps";
        EXPECT_EQ(glz_state, GLZ_STATE_REPLAY);
        EXPECT_EQ(memcmp(&glz_profiles.item[0], &counted, sizeof(counted)), 0);
        glz_match_end();
    }
}

} // namespace
