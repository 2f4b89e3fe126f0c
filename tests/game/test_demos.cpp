// The title screen's demo replays under data/demos: one for every shipped
// level with 2 and 4 players and one with 16, each a minute or so of play
// recorded from the shipped characters and levels, and each plays through
// the demo flow to its end, after its match was decided, and back to the
// title.
#include "glz_test.h"
#include "match_driver.h"

#include "game/glz.h"
#include "game/world/game.h"
#include "game/world/replay.h"
#include "game/world/rules.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> demo_files()
{
    std::vector<std::string> files;
    DIR *d = opendir("data/demos");
    if (!d)
        return files;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zqr") == 0)
            files.push_back("data/demos/" + name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

class Demos : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(glz_match_environment(NULL)); }
    void TearDown() override
    {
        glz_finish_replay();
        glz_match_end();
    }
};

TEST_F(Demos, EveryShippedLevelHasDemosWithTwoFourAndSixteenPlayers)
{
    std::set<std::string> names;
    for (const std::string &f : demo_files())
        names.insert(f.substr(f.rfind('/') + 1));
    for (const char *level : {"arena", "factory", "valley", "toybox"})
        for (int players : {2, 4}) {
            std::string name = std::string("demo_") + level + "_" + std::to_string(players) + ".zqr";
            EXPECT_TRUE(names.count(name)) << name;
        }
    EXPECT_TRUE(names.count("demo_valley_16.zqr"));
}

// Each demo, run step by step as the title's attract mode runs it, reaches
// the end of its data after about a minute, fades out and leaves the title
// screen in charge with the playback closed.
TEST_F(Demos, EachPlaysToItsEndAndReturnsToTheTitle)
{
    std::vector<std::string> files = demo_files();
    ASSERT_FALSE(files.empty());
    for (const std::string &path : files) {
        ALLEGRO_FILE *f = al_fopen(path.c_str(), "rb");
        ASSERT_TRUE(f) << path;
        GLZ_REPLAY_HEADER h;
        ASSERT_EQ(glz_read_replay_header(f, &h), GLZ_REPLAY_HEADER_OK) << path;
        int64_t size = al_fsize(f);
        al_fclose(f);
        ASSERT_GT(h.players, 0);
        int64_t steps = (size - h.length) / h.players;
        EXPECT_EQ((size - h.length) % h.players, 0) << path;
        EXPECT_GE(steps, 50 * 60) << path << ": at least 50 seconds";
        EXPECT_LE(steps, 75 * 60) << path << ": at most 75 seconds";

        ASSERT_TRUE(glz_play_replay(path.c_str(), GLZ_REPLAY_FLAG_DEMO)) << path;
        EXPECT_EQ(glz_state, GLZ_STATE_REPLAY) << path;
        int ticks = 0;
        bool decided = false;
        while (glz_replay_logic_tick() && ticks < steps + 1000) {
            decided |= glz_winner >= 0;
            ticks++;
        }
        EXPECT_EQ(glz_state, GLZ_STATE_TITLE) << path;
        EXPECT_FALSE(glz_replay_playback) << path;
        EXPECT_EQ(glz_replay_file, nullptr) << path;
        // The data's steps, then the fade-out; each demo ends after its
        // match was decided, not cut off in the middle of play.
        EXPECT_GE(ticks, steps + GLZ_REPLAY_FADE_STEPS - 2) << path;
        EXPECT_LE(ticks, steps + GLZ_REPLAY_FADE_STEPS) << path;
        EXPECT_TRUE(decided) << path;
        glz_finish_replay();
    }
}

} // namespace
