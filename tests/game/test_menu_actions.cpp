// Main, replay, pause and game-over actions: View and Capture Replay through
// a file dialog that hands over a list of files, the theater playlist, the
// end options sent before the end, and the new-profile confirmation.
#include "test_menu_fixture.h"
#include "game/profile.h"
#include "game/world/message.h"
#include "game/world/replay.h"

#include <stdio.h>
#include <string>
#include <vector>

using namespace menu_test;

namespace {

// ---- a file dialog with a fixed answer and a replay player that checks
// the header ----

struct FakeDialog {
    std::vector<std::string> files;
} dialog;
std::vector<std::string> chosen_files; // what the user picks
int dialogs_created = 0, dialogs_shown = 0, dialogs_destroyed = 0;
std::string dialog_folder, dialog_title, dialog_patterns;
int dialog_mode = 0;
bool timer_stopped_while_shown = false;
struct Play {
    std::string path;
    int flags;
};
std::vector<Play> plays;
bool fail_creation = false;

ALLEGRO_FILECHOOSER *fake_create(const char *folder, const char *title, const char *patterns, int mode)
{
    if (fail_creation)
        return NULL;
    dialogs_created++;
    dialog_folder = folder;
    dialog_title = title;
    dialog_patterns = patterns;
    dialog_mode = mode;
    dialog.files.clear();
    return (ALLEGRO_FILECHOOSER *)&dialog;
}
bool fake_show(ALLEGRO_DISPLAY *, ALLEGRO_FILECHOOSER *d)
{
    dialogs_shown++;
    timer_stopped_while_shown = !kvf_timer || !al_get_timer_started(kvf_timer);
    ((FakeDialog *)d)->files = chosen_files;
    return !chosen_files.empty();
}
int fake_count(const ALLEGRO_FILECHOOSER *d) { return (int)((const FakeDialog *)d)->files.size(); }
const char *fake_path(const ALLEGRO_FILECHOOSER *d, int i)
{
    const FakeDialog *f = (const FakeDialog *)d;
    return i >= 0 && i < (int)f->files.size() && !f->files[i].empty() ? f->files[i].c_str() : NULL;
}
void fake_destroy(ALLEGRO_FILECHOOSER *) { dialogs_destroyed++; }
// Starts only a file that opens with the replay magic and version; a file
// that fails after reading its options leaves them changed, as the real
// player does.
bool fake_play(const char *path, int flags)
{
    plays.push_back({path, flags});
    std::vector<unsigned char> bytes = glz_test_read_file(path);
    bool valid = bytes.size() >= 4 && bytes[0] == 'Z' && bytes[1] == 'Q' && bytes[2] == 'R' && bytes[3] == 1;
    if (!valid) {
        glz_option[GLZ_OPTION_GAME_MODE] = 99;
        glz_seed = 12345;
        glz_player[3].playing = true;
        return false;
    }
    glz_state = GLZ_STATE_REPLAY;
    return true;
}
const GLZ_REPLAY_CHOOSER fake_chooser = {fake_create, fake_show, fake_count, fake_path, fake_destroy, fake_play};

class Actions : public MenuTest {
  protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        glz_messages = glz_create_message_list();
        glz_set_replay_chooser(&fake_chooser);
        chosen_files.clear();
        plays.clear();
        dialogs_created = dialogs_shown = dialogs_destroyed = 0;
        fail_creation = false;
        glz_replay_filechooser = NULL;
        glz_replay_file_number = 0;
        if (kvf_timer)
            al_start_timer(kvf_timer);
        dir = glz_test_make_dir("replays");
        good1 = write("good1.zqr", {'Z', 'Q', 'R', 1, 0, 0});
        good2 = write("good2.zqr", {'Z', 'Q', 'R', 1, 1, 1});
        damaged = write("damaged.zqr", {'Z', 'Q', 'X'});
        old_version = write("old.zqr", {'Z', 'Q', 'R', 2});
    }
    void TearDown() override
    {
        glz_release_replay_chooser();
        glz_set_replay_chooser(NULL);
        glz_destroy_message_list(glz_messages);
        glz_messages = NULL;
        MenuTest::TearDown();
    }
    std::string write(const char *name, std::vector<unsigned char> bytes)
    {
        std::string path = dir + "/" + name;
        glz_test_write_file(path, bytes);
        return path;
    }
    std::string last_message()
    {
        return glz_messages->count > 0 ? glz_messages->message[glz_messages->count - 1].text : "";
    }
    std::vector<std::string> played()
    {
        std::vector<std::string> v;
        for (const Play &p : plays)
            v.push_back(p.path);
        return v;
    }
    std::string dir, good1, good2, damaged, old_version;
};

TEST_F(Actions, TheaterOfThreeSkipsTheDamagedFirstAndPlaysTheOtherTwoInOrder)
{
    chosen_files = {damaged, good1, good2};
    choose("View Replay");
    EXPECT_EQ(dialogs_shown, 1);
    EXPECT_TRUE(timer_stopped_while_shown);
    EXPECT_TRUE(al_get_timer_started(kvf_timer)); // restarted
    EXPECT_EQ(played(), (std::vector<std::string>{damaged, good1}));
    EXPECT_EQ(plays[1].flags, GLZ_REPLAY_FLAG_THEATER);
    EXPECT_EQ(glz_replay_file_number, 2);
    EXPECT_NE(glz_replay_filechooser, nullptr); // kept for the rest of the playlist
    EXPECT_EQ(glz_state, GLZ_STATE_REPLAY);
    // The first replay ends: the player goes on with the next file.
    EXPECT_TRUE(glz_replay_theater_next());
    EXPECT_EQ(played(), (std::vector<std::string>{damaged, good1, good2}));
    EXPECT_EQ(glz_replay_file_number, 3);
    // The last one ends: nothing is left.
    EXPECT_FALSE(glz_replay_theater_next());
    EXPECT_EQ(plays.size(), 3u);
    glz_release_replay_chooser();
    EXPECT_EQ(glz_replay_filechooser, nullptr);
    EXPECT_EQ(dialogs_destroyed, 1);
}

TEST_F(Actions, OnlyInvalidReplaysGiveTheRefusalAndLeaveNoDialog)
{
    glz_option[GLZ_OPTION_GAME_MODE] = 1;
    glz_seed = 77;
    glz_player[3].playing = false;
    chosen_files = {damaged, old_version, ""}; // the last has no path
    choose("View Replay");
    EXPECT_EQ(played(), (std::vector<std::string>{damaged, old_version}));
    EXPECT_EQ(last_message(), "Could not enter theater mode, no valid replays.");
    EXPECT_EQ(glz_replay_filechooser, nullptr);
    EXPECT_EQ(dialogs_destroyed, 1);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    // What the failed files wrote is undone.
    EXPECT_EQ(glz_option[GLZ_OPTION_GAME_MODE], 1);
    EXPECT_EQ(glz_seed, 77);
    EXPECT_FALSE(glz_player[3].playing);
}

TEST_F(Actions, ViewAndCaptureOfOneFileAndOfSeveral)
{
    struct Case {
        bool capture;
        std::vector<std::string> files;
        std::vector<int> flags; // of each play
        bool dialog_kept;
    } cases[] = {
        {false, {good1}, {0}, false},
        {true, {good1}, {GLZ_REPLAY_FLAG_CAPTURE}, false},
        // Several files are always a theater playlist, never a capture.
        {true, {good1, good2, damaged}, {GLZ_REPLAY_FLAG_THEATER}, true},
        {false, {good2, good1}, {GLZ_REPLAY_FLAG_THEATER}, true},
        // A single bad file: the menu stays, no theater refusal.
        {false, {damaged}, {0}, false},
        // Cancelled.
        {false, {}, {}, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        glz_release_replay_chooser();
        plays.clear();
        glz_messages->count = 0;
        glz_state = GLZ_STATE_MENU;
        chosen_files = c.files;
        if (c.capture)
            glz_menu_proc_main_capture_replay(NULL, 4, NULL);
        else
            glz_menu_proc_main_view_replay(NULL, 3, NULL);
        ASSERT_EQ(plays.size(), c.flags.size());
        for (size_t i = 0; i < plays.size(); i++)
            EXPECT_EQ(plays[i].flags, c.flags[i]);
        EXPECT_EQ(glz_replay_filechooser != NULL, c.dialog_kept);
        EXPECT_EQ(last_message(), "");
        EXPECT_TRUE(al_get_timer_started(kvf_timer));
    }
    // The dialog: the per-user replays folder, several files that exist.
    std::string folder = dialog_folder;
    EXPECT_NE(folder.find("replays"), std::string::npos) << folder;
    EXPECT_EQ(dialog_title, "Load Replay");
    EXPECT_EQ(dialog_patterns, "*.zqr");
    EXPECT_EQ(dialog_mode, ALLEGRO_FILECHOOSER_FILE_MUST_EXIST | ALLEGRO_FILECHOOSER_MULTIPLE);
}

TEST_F(Actions, NoDialogLeavesEverythingAsItWas)
{
    fail_creation = true;
    chosen_files = {good1};
    choose("View Replay");
    EXPECT_TRUE(plays.empty());
    EXPECT_EQ(dialogs_shown, 0);
    EXPECT_TRUE(al_get_timer_started(kvf_timer));
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
}

TEST_F(Actions, EndOptionsAreSentBeforeTheEnd)
{
    struct Case {
        const char *caption;
        int menu;
        int option;
        int want_state;
    } cases[] = {
        {"End Game", GLZ_MENU_GAME, GLZ_END_GAME_END, GLZ_STATE_MENU},
        {"Quit", GLZ_MENU_GAME_OVER, GLZ_END_GAME_END, GLZ_STATE_MENU},
        {"Rematch", GLZ_MENU_GAME_OVER, GLZ_END_GAME_REMATCH, GLZ_STATE_GAME_PAUSED},
        {"Play Again", GLZ_MENU_GAME_OVER, GLZ_END_GAME_PLAY_AGAIN, GLZ_STATE_GAME_PAUSED},
        {"New Game", GLZ_MENU_GAME_OVER, GLZ_END_GAME_NEW_GAME, GLZ_STATE_PLAYER_SETUP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        glz_end_game_option = -1;
        glz_state = GLZ_STATE_MENU;
        sorvik_start_game(game);
        ASSERT_EQ(glz_state, GLZ_STATE_GAME);
        if (c.menu == GLZ_MENU_GAME_OVER)
            glz_state = GLZ_STATE_GAME_OVER;
        sorvik_pause_game(game);
        ASSERT_EQ(glz_current_menu, c.menu);
        memset(callback_messages, 0, sizeof(callback_messages));
        end_option_seen = -1;
        choose(c.caption);
        EXPECT_EQ(glz_end_game_option, c.option);
        // The end message found the option in force (a local game applies
        // the option at once; a client sends it first).
        EXPECT_EQ(*game->option[1], c.option);
        EXPECT_EQ(end_option_seen, c.option);
        EXPECT_EQ(callback_messages[SORVIK_GAME_MESSAGE_END], 1);
        EXPECT_EQ(game->state, SORVIK_GAME_STATE_OFF);
        EXPECT_EQ(glz_state, c.want_state);
    }
}

TEST_F(Actions, ResumeAsksTheNetworkGame)
{
    sorvik_start_game(game);
    sorvik_pause_game(game);
    ASSERT_EQ(glz_state, GLZ_STATE_GAME_PAUSED);
    ASSERT_EQ(glz_current_menu, GLZ_MENU_GAME);
    choose("Resume Game");
    EXPECT_EQ(game->state, SORVIK_GAME_STATE_PLAYING);
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
}

TEST_F(Actions, PlayAndQuickPlay)
{
    choose("Play");
    EXPECT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
    EXPECT_EQ(glz_menu_stack_size, 0);
    glz_state = GLZ_STATE_MENU;
    glz_current_menu = GLZ_MENU_PLAY;
    choose("Quick Play");
    EXPECT_EQ(glz_current_menu, GLZ_MENU_QUICK_PLAY);
    EXPECT_EQ(glz_menu_stack_size, 1);
    glz_current_menu = GLZ_MENU_MAIN;
    choose("Quit");
    EXPECT_TRUE(kvf_quit);
}

TEST_F(Actions, NewProfileIsAddedAndPlayerSetupShownAgain)
{
    struct Case {
        const char *name;
        int profiles_before;
        int want_profiles;
    } cases[] = {
        {"Alice", 1, 2},
        {"", 2, 3},                                  // an empty name is still added
        {"Zed", GLZ_MAX_PROFILES, GLZ_MAX_PROFILES}, // full: nothing added
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        glz_clear_profiles(&glz_profiles);
        for (int i = 0; i < c.profiles_before; i++) {
            char name[32];
            snprintf(name, sizeof(name), "P%d", i);
            glz_add_profile(&glz_profiles, name);
        }
        ASSERT_EQ(glz_profiles.items, c.profiles_before);
        // Player setup opened the name entry.
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = GLZ_MENU_MAIN;
        glz_menu_stack_size = 0;
        glz_select_menu(GLZ_MENU_PLAY);
        glz_select_menu(GLZ_MENU_NEW_PROFILE);
        glz_entering_text = 1;
        glz_menu_joystick_disabled = true;
        snprintf(glz_entered_text, sizeof(glz_entered_text), "%s", c.name);
        choose("OK");
        EXPECT_EQ(glz_profiles.items, c.want_profiles);
        if (c.want_profiles > c.profiles_before) {
            EXPECT_STREQ(glz_profiles.item[c.profiles_before].name, c.name);
        }
        EXPECT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
        EXPECT_EQ(glz_current_menu, GLZ_MENU_PLAY);
        EXPECT_EQ(glz_menu_stack_size, 1);
        EXPECT_EQ(glz_entering_text, 0);
        EXPECT_FALSE(glz_menu_joystick_disabled);
    }
}

} // namespace
