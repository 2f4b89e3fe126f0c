// The game's spine: command line, per-user directories, state dispatch.
// GCC 12 at -O1 takes std::regex's moved std::function members for
// uninitialised (a false report inside the standard library's headers).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "glz_test.h"
#include "game/glz.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/probe.h"
#include "game/world/player.h"
#include "sorvik/sorvik.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    for (const char *d :
         {"replays", "levels", "characters", "preview_cache/levels", "preview_cache/characters", "music"}) {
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

// The probe's "setup" lines: one whenever a tick sees a player's step or
// character changed. A request and its echo can both come between two ticks;
// the step is then as before and only the character says a choice was made.
TEST(GlzProbe, SetupLineForEveryStepOrCharacterATickSees)
{
    std::string log = glz_test_temp_dir() + "/setup_probe.log";
    setenv("GLZ_PROBE_LOG", log.c_str(), 1);
    glz_probe_init();
    glz_client_game = sorvik_create_game("test", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
    ASSERT_NE(glz_client_game, nullptr);
    SORVIK_GAME_PLAYER *s = glz_client_game->player[1];
    s->playing = 1;
    s->local = 1;
    GLZ_PLAYER *p = &glz_player[1];
    struct {
        int step, character;
        const char *line; // NULL: none
    } ticks[] = {
        {GLZ_PLAYER_SETUP_PROFILE, 0, "setup 1 0 1"},
        {GLZ_PLAYER_SETUP_PROFILE, 0, NULL},
        {GLZ_PLAYER_SETUP_CHARACTER, 0, "setup 1 4 1"},
        {GLZ_PLAYER_SETUP_CHARACTER, 2, "setup 1 4 1"}, // requested and echoed between two ticks
        {GLZ_PLAYER_SETUP_CHARACTER, 2, NULL},
        {GLZ_PLAYER_SETUP_CHARACTER_REQUESTED, 2, "setup 1 3 1"},
        {GLZ_PLAYER_SETUP_CHARACTER, 3, "setup 1 4 1"},
        {GLZ_PLAYER_SETUP_READY, 3, "setup 1 6 1"},
    };
    std::vector<std::string> want;
    for (const auto &t : ticks) {
        p->setup_step = t.step;
        p->character_index = t.character;
        glz_probe_tick();
        if (t.line)
            want.push_back(t.line);
    }
    s->playing = 0;
    glz_probe_tick();
    want.push_back("setup 1 -1 1");
    glz_probe_close();
    unsetenv("GLZ_PROBE_LOG");
    std::vector<std::string> got;
    std::vector<unsigned char> bytes = glz_test_read_file(log);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("setup ", 0) == 0)
            got.push_back(line);
    EXPECT_EQ(got, want);
    sorvik_destroy_game(glz_client_game);
    glz_client_game = NULL;
}

// The probe's "entry" lines: the line being typed whenever a tick sees it
// changed while an entry is on, again when an entry starts; none while off.
TEST(GlzProbe, EntryLineForEveryChangeOfTheTypedLine)
{
    std::string log = glz_test_temp_dir() + "/entry_probe.log";
    remove(log.c_str());
    setenv("GLZ_PROBE_LOG", log.c_str(), 1);
    glz_probe_init();
    struct {
        int mode;
        const char *text;
        const char *line; // NULL: none
    } ticks[] = {
        {GLZ_TEXT_ENTRY_MENU, "", "entry 1 "},   {GLZ_TEXT_ENTRY_MENU, "1", "entry 1 1"},
        {GLZ_TEXT_ENTRY_MENU, "1", NULL},        {GLZ_TEXT_ENTRY_MENU, "/127.0 .1", "entry 1 /127.0 .1"},
        {GLZ_TEXT_ENTRY_OFF, "/127.0 .1", NULL}, {GLZ_TEXT_ENTRY_OFF, "", NULL},
        {GLZ_TEXT_ENTRY_CHAT, "", "entry 2 "},   {GLZ_TEXT_ENTRY_MENU, "", "entry 1 "},
    };
    std::vector<std::string> want;
    for (const auto &t : ticks) {
        glz_entering_text = t.mode;
        snprintf(glz_entered_text, sizeof(glz_entered_text), "%s", t.text);
        glz_probe_tick();
        if (t.line)
            want.push_back(t.line);
    }
    glz_probe_close();
    unsetenv("GLZ_PROBE_LOG");
    glz_entering_text = GLZ_TEXT_ENTRY_OFF;
    glz_entered_text[0] = 0;
    std::vector<std::string> got;
    std::vector<unsigned char> bytes = glz_test_read_file(log);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("entry ", 0) == 0)
            got.push_back(line);
    EXPECT_EQ(got, want);
}

// Every probe line is written whole, whatever thread writes it: the drives
// parse the log line by line while the server thread adds messages beside
// the main thread's ticks. A long "keys" line and long messages from four
// threads at once must each come out as one line, none lost, in each
// writer's order; a newline inside a message stays inside its line.
TEST(GlzProbe, LinesFromSeveralThreadsAtOnceStayWhole)
{
    std::string log = glz_test_temp_dir() + "/threads_probe.log";
    remove(log.c_str());
    setenv("GLZ_PROBE_LOG", log.c_str(), 1);
    glz_probe_init();
    const int writers = 4, lines = 400;
    std::string pad(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < writers; t++) {
        threads.emplace_back([t, &pad] {
            for (int i = 0; i < lines; i++) {
                std::string text = "w" + std::to_string(t) + " " + std::to_string(i) + (i % 7 ? " " : "\n") + pad;
                glz_probe_message(text.c_str());
                if (i % 50 == 0)
                    glz_probe_blocked(0.001 * i);
            }
        });
    }
    // Meanwhile the main thread's ticks see sixty keys held, then none.
    for (int i = 0; i < lines; i++) {
        for (int k = 1; k <= 60; k++)
            kvf_key[k] = i % 2 == 0;
        glz_probe_tick();
    }
    for (auto &th : threads)
        th.join();
    memset(kvf_key, 0, sizeof(kvf_key));
    glz_probe_close();
    unsetenv("GLZ_PROBE_LOG");

    std::string all_keys = "keys";
    for (int k = 1; k <= 60; k++)
        all_keys += " " + std::to_string(k);
    const std::regex message("message w([0-9]) ([0-9]+) x{300}");
    const std::regex other("(state|menu|display|selected|drawn|blocked)( .*)?");
    std::vector<int> next(writers, 0);
    int keys_lines = 0;
    std::vector<unsigned char> bytes = glz_test_read_file(log);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.rfind("keys", 0) == 0) {
            EXPECT_EQ(line, keys_lines % 2 == 0 ? all_keys : std::string("keys -"));
            keys_lines++;
        } else if (std::regex_match(line, m, message)) {
            int w = std::stoi(m[1]);
            EXPECT_EQ(std::stoi(m[2]), next[w]) << "writer " << w;
            next[w] = std::stoi(m[2]) + 1;
        } else {
            EXPECT_TRUE(std::regex_match(line, other)) << "cut or mixed line: " << line.substr(0, 120);
        }
    }
    EXPECT_EQ(keys_lines, lines);
    for (int w = 0; w < writers; w++)
        EXPECT_EQ(next[w], lines) << "writer " << w;
}
