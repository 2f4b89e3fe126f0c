// Match options as a master may send them, far outside what any menu offers:
// each machine's set-up holds them to the menu's range, so machines with
// different panes that receive the same values stay in step, the match is
// exactly the one of the held values, and its replay plays back step by
// step. (Every mode 3 to 255 is held by the same rule, tested on the table.)
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"

#include "game/glz.h"
#include "game/tables.h"
#include "game/world/world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <limits.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

const int STEPS = 30;

struct Match {
    std::vector<uint64_t> hashes; // after the set-up and after every step
    std::string replay;           // its recording
};

class OptionLockstep : public ::testing::Test {
  protected:
    std::string replays;

    void SetUp() override
    {
        ASSERT_TRUE(glz_match_environment(NULL));
        char dir[1024];
        ASSERT_TRUE(kvf_data_path && kvf_get_filename(kvf_data_path, "replays", dir, sizeof(dir)));
        al_make_directory(dir);
        replays = dir;
    }
    void TearDown() override
    {
        glz_finish_replay();
        glz_match_end();
        glz_end_game_option = GLZ_END_GAME_END;
    }

    // Three players in the arena, firing and moving as the script has them.
    GLZ_MATCH_SETUP setup()
    {
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 0);
        s.option[GLZ_OPTION_TIME_LIMIT] = 1;
        s.option[GLZ_OPTION_LIFE] = 2;
        s.seed = 9876;
        s.script_seed = 5;
        return s;
    }

    // The one recording in the replay folder, moved to a name of its own.
    std::string take_recording(const std::string &name)
    {
        std::string found;
        DIR *d = opendir(replays.c_str());
        while (struct dirent *e = d ? readdir(d) : NULL) {
            std::string file = e->d_name;
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".zqr") == 0 && file.compare(0, 5, "kept_") != 0)
                found = replays + "/" + file;
        }
        if (d)
            closedir(d);
        std::string kept = replays + "/kept_" + name + ".zqr";
        EXPECT_FALSE(found.empty());
        EXPECT_EQ(rename(found.c_str(), kept.c_str()), 0);
        return kept;
    }

    // A live match on a machine with `local` panes whose network options
    // arrived as `sent` (wire order, seed first); `held` gets them as the
    // match runs with them.
    Match live(const std::vector<int> &sent, int local, const std::string &name, std::vector<int> *held = NULL)
    {
        Match r;
        GLZ_MATCH_SETUP s = setup();
        s.local = local;
        s.seed = sent[GLZ_NETWORK_OPTION_SEED];
        glz_end_game_option = sent[GLZ_NETWORK_OPTION_END_GAME];
        for (int k = 0; k < GLZ_NETWORK_MATCH_OPTIONS; k++)
            s.option[k] = sent[(size_t)(GLZ_NETWORK_OPTION_MATCH + k)];
        EXPECT_TRUE(glz_match_start(&s));
        if (held) {
            held->clear();
            for (int i = 0; i < GLZ_NETWORK_OPTIONS; i++)
                held->push_back(*glz_network_option(i));
        }
        r.hashes.push_back(glz_state_hash());
        for (int step = 0; step < STEPS; step++) {
            uint8_t bits[GLZ_MATCH_MAX_PLAYERS];
            glz_match_script(&s, step, bits);
            glz_match_tick(bits);
            r.hashes.push_back(glz_state_hash());
        }
        glz_match_end();
        glz_end_game_option = GLZ_END_GAME_END;
        r.replay = take_recording(name);
        return r;
    }

    std::vector<uint64_t> playback(const std::string &path)
    {
        std::vector<uint64_t> hashes;
        EXPECT_TRUE(glz_play_replay(path.c_str(), 0)) << path;
        if (glz_state != GLZ_STATE_REPLAY)
            return hashes;
        hashes.push_back(glz_state_hash());
        for (int step = 0; step < STEPS; step++) {
            glz_replay_logic_tick();
            hashes.push_back(glz_state_hash());
        }
        glz_finish_replay();
        return hashes;
    }

    // The whole check for options as sent: the match runs with `want`, the
    // very match a master choosing `want` itself gives, the same on a
    // machine with two panes, and its replay plays back step by step.
    void check(const std::vector<int> &sent, const std::vector<int> &want, bool other_machine)
    {
        std::vector<int> held;
        Match a = live(sent, 0, "watching", &held);
        EXPECT_EQ(held, want);
        EXPECT_EQ(a.hashes, live(want, 0, "chosen").hashes) << "the match of the held values";
        if (other_machine) {
            EXPECT_EQ(live(sent, 2, "panes").hashes, a.hashes) << "a machine with two local panes";
        }
        EXPECT_EQ(playback(a.replay), a.hashes) << "the replay";
    }

    // The options of the set-up in wire order.
    std::vector<int> wire(const GLZ_MATCH_SETUP &s)
    {
        std::vector<int> v = {s.seed, GLZ_END_GAME_END};
        v.insert(v.end(), s.option, s.option + GLZ_NETWORK_MATCH_OPTIONS);
        return v;
    }
};

} // namespace

// Every option at once at each value, the end option beside them.
TEST_F(OptionLockstep, EveryOptionOutOfRangePlaysItsMenuValue)
{
    struct Case {
        int sent;
        int end_option;
        int span_top; // what a 0 to 99 option plays with
        int low_top;  // what a 1 to 99 option plays with
    };
    const Case cases[] = {
        {-1, 4, 0, 1},
        {100, 666, 99, 99},
        {1000000, -1, 99, 99},
        {INT_MAX, INT_MAX, 99, 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "every option sent as " << c.sent);
        std::vector<int> sent(GLZ_NETWORK_OPTIONS, c.sent);
        sent[GLZ_NETWORK_OPTION_SEED] = 9876;
        sent[GLZ_NETWORK_OPTION_END_GAME] = c.end_option;
        std::vector<int> want(GLZ_NETWORK_OPTIONS, c.span_top);
        want[GLZ_NETWORK_OPTION_SEED] = 9876;
        want[GLZ_NETWORK_OPTION_END_GAME] = GLZ_END_GAME_END;
        want[GLZ_NETWORK_OPTION_MATCH + GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_ELIMINATION;
        want[GLZ_NETWORK_OPTION_MATCH + GLZ_OPTION_ELIMINATION_HITS] = c.low_top;
        want[GLZ_NETWORK_OPTION_MATCH + GLZ_OPTION_LIFE] = c.low_top;
        for (int slot : {GLZ_OPTION_RANDOM_ITEMS, GLZ_OPTION_STOMP})
            want[(size_t)(GLZ_NETWORK_OPTION_MATCH + slot)] = 1;
        for (int slot = GLZ_OPTION_AMMO_NORMAL; slot <= GLZ_OPTION_POWER_UP_TURBO; slot++)
            want[(size_t)(GLZ_NETWORK_OPTION_MATCH + slot)] = 1;
        check(sent, want, true);
    }
}

TEST_F(OptionLockstep, ModesNoMenuOffersPlayAsTheFirstMode)
{
    GLZ_MATCH_SETUP s = setup();
    for (int mode : {3, 4, 5, 6, 8, 31, 32, 100, 128, 254, 255}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        std::vector<int> sent = wire(s), want = wire(s);
        sent[GLZ_NETWORK_OPTION_MATCH + GLZ_OPTION_GAME_MODE] = mode;
        want[GLZ_NETWORK_OPTION_MATCH + GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_ELIMINATION;
        check(sent, want, mode == 3);
    }
}
