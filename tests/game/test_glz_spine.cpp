// The game's spine: command line, per-user directories, state dispatch.
#include "glz_test.h"
#include "game/glz.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(GlzCommandLine, CaptureOnlyForTheExactOption)
{
    struct {
        std::vector<const char *> args;
        bool want;
    } cases[] = {
        {{"glazwick"}, false},
        {{"glazwick", "--enable-capture"}, true},
        {{"glazwick", "x", "--enable-capture", "y"}, true},
        {{"glazwick", "--enable-capture", "--enable-capture"}, true},
        {{"glazwick", "--enable-captures"}, false},
        {{"glazwick", "--Enable-Capture"}, false},
        {{"glazwick", "--enable"}, false},
        {{"--enable-capture"}, false}, // the program name itself is not an option
    };
    for (auto &c : cases) {
        std::vector<char *> argv;
        for (const char *a : c.args)
            argv.push_back(const_cast<char *>(a));
        EXPECT_EQ(glz_scan_command_line((int)argv.size(), argv.data()), c.want) << argv.back();
    }
}

TEST(GlzDirectories, PerUserTreeIsCreated)
{
    ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, KVF_NO_DISPLAY, NULL));
    glz_setup_directories();
    std::string base = glz_test_temp_dir() + "/data/kvsoft/Glazwick/";
    for (const char *d : {"replays", "levels", "characters", "preview_cache/levels", "preview_cache/characters", "music"}) {
        struct stat st;
        EXPECT_EQ(stat((base + d).c_str(), &st), 0) << d;
    }
    kvf_finish();
}

TEST(GlzDispatch, EveryStateRunsWithoutADisplay)
{
    ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, glz_logic, glz_render, KVF_NO_DISPLAY, NULL));
    for (int s = 0; s < GLZ_STATE_COUNT; s++) {
        glz_state = s;
        glz_tick = 0;
        glz_logic(NULL);
        // Player setup's tick is counted by the dispatch; the intro, the
        // title, its transition and the menu screen count their own.
        bool ticks = s == GLZ_STATE_PLAYER_SETUP || s == GLZ_STATE_MENU || s == GLZ_STATE_INTRO ||
                     s == GLZ_STATE_TITLE || s == GLZ_STATE_T_TITLE_MENU;
        EXPECT_EQ(glz_tick, ticks ? 1 : 0) << s;
    }
    kvf_finish();
}
