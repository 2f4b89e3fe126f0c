// Start-up and shutdown: a first run in an empty home with a loading frame
// naming each preview it builds, unreadable files surviving a start and an
// exit byte for byte with a notice on screen, start-up without sound or a
// display, the loading screen's status line; the main loop's shared steps:
// the Escape table per state, the chat key and its typing messages over
// loopback, the client's disconnect, the chat line on cropped screens.
#include "glz_test.h"
#include "game/config.h"
#include "game/file/database.h"
#include "game/controls.h"
#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/pending.h"
#include "game/profile.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "game/world/replay.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

std::string config_dir() { return glz_test_temp_dir() + "/config/kvsoft/Glazwick"; }
std::string data_dir() { return glz_test_temp_dir() + "/data/kvsoft/Glazwick"; }

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

char program[] = "glazwick";
char *argv1[] = {program, NULL};

// The messages on screen, each with its wrapped lines joined by spaces.
std::vector<const GLZ_MESSAGE *> shown_messages()
{
    std::vector<const GLZ_MESSAGE *> shown;
    for (int i = 0; glz_messages && i < glz_messages->count; i++)
        shown.push_back(&glz_messages->message[i]);
    return shown;
}

std::string message_text(const GLZ_MESSAGE *m)
{
    std::string text;
    for (int i = 0; i < m->lines; i++)
        text += (i ? " " : "") + std::string(m->line[i]);
    return text;
}

// A notice in the refusal style of the front end, wrapped to the visible
// width, that names `file` and says that it was kept and that this run's
// changes will not be saved.
void expect_kept_notice(const GLZ_MESSAGE *m, const char *file)
{
    std::string text = message_text(m);
    EXPECT_EQ(text.rfind(file, 0), 0u) << text;
    EXPECT_NE(text.find("kept"), std::string::npos) << text;
    EXPECT_NE(text.find("will not be saved"), std::string::npos) << text;
    EXPECT_EQ(m->font, glz_font[GLZ_FONT_FIGED]);
    unsigned char r, g, b, a;
    al_unmap_rgba(m->color, &r, &g, &b, &a);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(a, 255);
    EXPECT_EQ(m->time, 300);
    EXPECT_EQ(m->width, (int)(kvf_default_view->right - kvf_default_view->left));
}

} // namespace

// ---- whole start-up and shutdown ----

namespace {

// Every loading frame shown: its status line and the frame count after it.
struct LoadFrame {
    std::string text;
    int counter;
};
std::vector<LoadFrame> load_frames;

void record_load_frame(const char *text) { load_frames.push_back({text, glz_load_counter}); }

// The frames shown with `line`: one whose text is exactly it and whose
// frame was drawn (the counter moved on from the frame before).
int frames_with(const std::string &line)
{
    int n = 0;
    for (size_t i = 1; i < load_frames.size(); i++) {
        if (load_frames[i].text == line && load_frames[i].counter == load_frames[i - 1].counter + 1)
            n++;
    }
    return n;
}

int index_of(const std::string &line)
{
    for (size_t i = 0; i < load_frames.size(); i++) {
        if (load_frames[i].text == line)
            return (int)i;
    }
    return -1;
}

// Base names of the files of `directory` with `extension`.
std::vector<std::string> content_names(const std::string &directory, const std::string &extension)
{
    std::vector<std::string> names;
    DIR *d = opendir(directory.c_str());
    while (struct dirent *e = d ? readdir(d) : NULL) {
        std::string name = e->d_name;
        if (name.size() > extension.size() && name.substr(name.size() - extension.size()) == extension)
            names.push_back(name.substr(0, name.size() - extension.size()));
    }
    if (d)
        closedir(d);
    return names;
}

} // namespace

TEST(Startup, FirstRunInAnEmptyHome)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    ASSERT_FALSE(exists(config_dir() + "/glz.ini"));
    glz_load_screen_callback = record_load_frame;
    ASSERT_TRUE(glz_initialize(1, argv1));
    glz_load_screen_callback = NULL;
    // A cold start builds every preview, each named on a loading frame of
    // its own while it is made: levels by their ".preview" name during the
    // level database, characters by their file name during the character
    // database.
    int levels = index_of("Creating level database"), characters = index_of("Creating character database"),
        music = index_of("Creating music database");
    EXPECT_TRUE(levels >= 0 && characters > levels && music > characters);
    std::vector<std::string> level_names = content_names("data/levels", ".zql");
    std::vector<std::string> character_names = content_names("data/characters", ".zqc");
    EXPECT_FALSE(level_names.empty());
    EXPECT_FALSE(character_names.empty());
    for (const std::string &level : level_names) {
        std::string line = "Generating preview: " + level + ".preview";
        EXPECT_EQ(frames_with(line), 1) << line;
        int at = index_of(line);
        EXPECT_TRUE(at > levels && at < characters) << line;
    }
    for (const std::string &character : character_names) {
        std::string line = "Generating preview: " + character + ".zqc";
        EXPECT_EQ(frames_with(line), 1) << line;
        int at = index_of(line);
        EXPECT_TRUE(at > characters && at < music) << line;
    }
    EXPECT_EQ(glz_state, GLZ_STATE_TITLE);
    EXPECT_EQ(glz_tick, 0);
    EXPECT_FALSE(glz_use_ffmpeg);
    EXPECT_STREQ(glz_load_text, "Setting up menus");
    // One frame per status line at least (sounds only with audio).
    EXPECT_GE(glz_load_counter, 12);
    for (const char *d :
         {"replays", "levels", "characters", "preview_cache/levels", "preview_cache/characters", "music"})
        EXPECT_TRUE(exists(data_dir() + "/" + d)) << d;
    for (KVF_CONTROLLER *c : glz_controller) {
        ASSERT_TRUE(c);
        EXPECT_EQ(c->bindings, GLZ_CONTROLLER_BINDINGS);
    }
    EXPECT_TRUE(glz_regenerate_cache);
    EXPECT_EQ(glz_profiles.items, 1);
    EXPECT_STREQ(glz_profiles.item[0].name, "Guest");
    EXPECT_STREQ(glz_profiles.item[1].name, "New Profile");
    ASSERT_TRUE(glz_client_game);
    ASSERT_TRUE(glz_font[GLZ_FONT_COMIC_14]);

    glz_exit();
    EXPECT_EQ(glz_client_game, nullptr);
    kvf_finish();

    // Both files written; the keys are the autodetected ones (Xvfb has no
    // joystick): controller 0 on the cursor keys.
    Bytes profiles = glz_test_read_file(data_dir() + "/glz.profiles");
    ASSERT_EQ(profiles.size(), 160u);
    EXPECT_EQ(memcmp(profiles.data(), "\x01\0\0\0Guest\0", 10), 0);
    Bytes ini = glz_test_read_file(config_dir() + "/glz.ini");
    std::string text(ini.begin(), ini.end());
    std::string c0 = text.substr(text.find("[Controller 0]"));
    EXPECT_NE(c0.find("Up Button=" + std::to_string(ALLEGRO_KEY_UP) + "\n"), std::string::npos);
    EXPECT_NE(text.find("Cache Version=2\n"), std::string::npos);
    EXPECT_NE(text.find("Master Server=\n"), std::string::npos);
}

TEST(Startup, UnreadableFilesSurviveAStartAndAnExit)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    Bytes ini = {'[', 'A', 'u', 'd', 'i', 'o', ']', '\n', 0, 0xFE, '\n'};
    Bytes profiles = {0xE8, 0x03, 0, 0, 'B', 'o', 0}; // count 1000
    ASSERT_EQ(system(("mkdir -p '" + config_dir() + "' '" + data_dir() + "'").c_str()), 0);
    ASSERT_TRUE(glz_test_write_file(config_dir() + "/glz.ini", ini));
    ASSERT_TRUE(glz_test_write_file(data_dir() + "/glz.profiles", profiles));
    ASSERT_TRUE(glz_initialize(1, argv1));
    EXPECT_TRUE(glz_config_file_kept);
    EXPECT_TRUE(glz_profiles_file_kept);
    // This run: defaults, autodetected keys and "Guest" alone.
    EXPECT_EQ(glz_profiles.items, 1);
    EXPECT_STREQ(glz_profiles.item[0].name, "Guest");
    const KVF_CONTROLLER_BINDING &up = glz_controller[0]->binding[GLZ_BUTTON_UP];
    EXPECT_EQ(up.type, KVF_CONTROLLER_BINDING_KEY);
    EXPECT_EQ(up.button, ALLEGRO_KEY_UP);
    // The title screen says so, once for each file.
    EXPECT_EQ(glz_state, GLZ_STATE_TITLE);
    // (No ASSERT before the exit: a test ended without it does not end.)
    std::vector<const GLZ_MESSAGE *> shown = shown_messages();
    EXPECT_EQ(shown.size(), 2u);
    if (shown.size() == 2) {
        expect_kept_notice(shown[0], "glz.ini");
        expect_kept_notice(shown[1], "glz.profiles");
    }
    glz_exit();
    kvf_finish();
    EXPECT_EQ(glz_test_read_file(config_dir() + "/glz.ini"), ini);
    EXPECT_EQ(glz_test_read_file(data_dir() + "/glz.profiles"), profiles);
}

TEST(Startup, OnlyTheUnreadableProfilesAreNamedAndKept)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    Bytes profiles = {0x02, 0, 0, 0, 'A', 'n', 'n', 0}; // two profiles claimed, a piece of one there
    ASSERT_EQ(system(("mkdir -p '" + data_dir() + "'").c_str()), 0);
    ASSERT_TRUE(glz_test_write_file(data_dir() + "/glz.profiles", profiles));
    ASSERT_TRUE(glz_initialize(1, argv1));
    EXPECT_FALSE(glz_config_file_kept);
    EXPECT_TRUE(glz_profiles_file_kept);
    std::vector<const GLZ_MESSAGE *> shown = shown_messages();
    EXPECT_EQ(shown.size(), 1u);
    if (shown.size() == 1)
        expect_kept_notice(shown[0], "glz.profiles");
    // Said once: the title's ticks and a profile made in this run add none.
    for (int i = 0; i < 100; i++)
        glz_logic(NULL);
    EXPECT_TRUE(glz_add_profile(&glz_profiles, "Bo"));
    shown = shown_messages();
    EXPECT_EQ(shown.size(), 1u);
    if (shown.size() == 1) {
        EXPECT_EQ(shown[0]->time, 200);
    }
    glz_exit();
    kvf_finish();
    // The profiles stay byte for byte; the settings file is written as usual.
    EXPECT_EQ(glz_test_read_file(data_dir() + "/glz.profiles"), profiles);
    EXPECT_TRUE(exists(config_dir() + "/glz.ini"));
}

// A home where every per-user file is at fault: an empty glz.ini, a FIFO
// for glz.profiles, settings.ini linked to a zero device, a file in place
// of the preview cache, and the temporaries of interrupted saves. The start
// neither blocks nor drops content, says what it did, and the exit leaves
// the special files as they were.
TEST(Startup, AHomeOfFaultyFilesStartsWithEveryContentAndSaysSo)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    ASSERT_EQ(system(("mkdir -p '" + config_dir() + "' '" + data_dir() + "/replays'").c_str()), 0);
    ASSERT_TRUE(glz_test_write_text(config_dir() + "/glz.ini", ""));
    ASSERT_EQ(mkfifo((data_dir() + "/glz.profiles").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (config_dir() + "/settings.ini").c_str()), 0);
    ASSERT_TRUE(glz_test_write_text(data_dir() + "/preview_cache", "not a directory"));
    const std::string leftovers[] = {config_dir() + "/glz.ini.save-AbCdEf", data_dir() + "/levels.ini.Qw3rTy",
                                     data_dir() + "/replays/x.zqr.save-123456"};
    for (const std::string &f : leftovers)
        ASSERT_TRUE(glz_test_write_text(f, "cut"));

    ASSERT_TRUE(glz_initialize(1, argv1));
    EXPECT_EQ(glz_state, GLZ_STATE_TITLE);
    for (const std::string &f : leftovers)
        EXPECT_FALSE(exists(f)) << f;
    // Every level and character there is, with a preview that loads.
    EXPECT_EQ(glz_level_database ? glz_level_database->entries : 0, (int)content_names("data/levels", ".zql").size());
    EXPECT_EQ(glz_character_database ? glz_character_database->entries : 0,
              (int)content_names("data/characters", ".zqc").size());
    EXPECT_TRUE(glz_preview_cache_unwritten);
    for (int i = 0; glz_character_database && i < glz_character_database->entries; i++) {
        GLZ_CHARACTER_PREVIEW *p = glz_database_load_character_preview(glz_character_database->entry[i]->preview);
        EXPECT_NE(p, nullptr) << i;
        glz_destroy_character_preview(p);
    }
    // Keys for every controller, as on a first run.
    EXPECT_TRUE(glz_config_incomplete);
    EXPECT_EQ(glz_controller[0]->binding[GLZ_BUTTON_UP].button, ALLEGRO_KEY_UP);
    EXPECT_EQ(glz_controller[3]->binding[GLZ_BUTTON_UP].button, ALLEGRO_KEY_I);
    EXPECT_TRUE(glz_profiles_file_kept);
    std::vector<std::string> texts;
    for (const GLZ_MESSAGE *m : shown_messages())
        texts.push_back(message_text(m));
    EXPECT_EQ(texts.size(), 3u);
    if (texts.size() == 3) {
        expect_kept_notice(shown_messages()[0], "glz.profiles");
        EXPECT_EQ(texts[1], GLZ_CONFIG_INCOMPLETE_TEXT);
        EXPECT_EQ(texts[2], GLZ_PREVIEW_CACHE_UNWRITTEN_TEXT);
    }
    glz_exit();
    kvf_finish();

    // The file saved holds the keys; the FIFO and the link stay.
    Bytes ini = glz_test_read_file(config_dir() + "/glz.ini");
    std::string text(ini.begin(), ini.end());
    size_t c3 = text.find("[Controller 3]");
    ASSERT_NE(c3, std::string::npos);
    EXPECT_NE(text.find("Up Button=" + std::to_string(ALLEGRO_KEY_I) + "\n", c3), std::string::npos);
    struct stat st;
    ASSERT_EQ(lstat((data_dir() + "/glz.profiles").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat((config_dir() + "/settings.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/zero", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    glz_forget_memory_previews();
}

TEST(Startup, WithoutSoundOrDisplayNoSampleIsLoaded)
{
    ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, glz_logic, glz_render, KVF_NO_DISPLAY, NULL));
    char capture[] = "--enable-capture";
    char *argv[] = {program, capture, NULL};
    ASSERT_TRUE(glz_startup(2, argv));
    EXPECT_TRUE(glz_use_ffmpeg);
    for (ALLEGRO_SAMPLE *s : glz_sample)
        EXPECT_EQ(s, nullptr);
    // No display: nothing is drawn, the status line is still kept.
    EXPECT_EQ(glz_load_counter, 0);
    EXPECT_STREQ(glz_load_text, "Setting up menus");
    glz_show_load_screen(NULL);
    EXPECT_STREQ(glz_load_text, "Setting up menus");
    glz_show_load_screen("Loading game");
    EXPECT_STREQ(glz_load_text, "Loading game");
    std::string long_text(3000, 'x');
    glz_show_load_screen(long_text.c_str());
    EXPECT_EQ(strlen(glz_load_text), sizeof(glz_load_text) - 1);
    glz_exit();
    kvf_finish();
}

TEST(Startup, LoadingFramesAreCountedAndKeepTheirLine)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, glz_logic, glz_render, 0, NULL));
    ASSERT_TRUE(glz_load_font(GLZ_FONT_FIGED));
    int before = glz_load_counter;
    glz_show_load_screen("Creating controllers");
    // A frame without text keeps the line and still counts; drawing leaves
    // the caller's target and transform as they were.
    ALLEGRO_BITMAP *target = al_create_bitmap(16, 16);
    al_set_target_bitmap(target);
    ALLEGRO_TRANSFORM shifted;
    al_identity_transform(&shifted);
    al_translate_transform(&shifted, 5, 7);
    al_use_transform(&shifted);
    for (int i = 0; i < 300; i++)
        glz_show_load_screen(NULL);
    EXPECT_EQ(al_get_target_bitmap(), target);
    EXPECT_EQ(memcmp(al_get_current_transform(), &shifted, sizeof(shifted)), 0);
    EXPECT_STREQ(glz_load_text, "Creating controllers");
    EXPECT_EQ(glz_load_counter, before + 301);
    al_destroy_bitmap(target);
    kvf_finish();
}

// ---- the main loop's shared steps ----

namespace {

std::vector<int> pause_messages;
int record_pause(SORVIK_MESSAGE *m)
{
    pause_messages.push_back(m->type);
    return 1;
}

class Loop : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, glz_logic, glz_render, KVF_NO_DISPLAY, NULL));
        memset(kvf_key, 0, sizeof(kvf_key));
        glz_entering_text = 0;
        glz_entered_text[0] = 0;
        glz_replay_flags = 0;
        glz_replay_done = false;
    }
    void TearDown() override
    {
        if (glz_client_game)
            sorvik_destroy_game(glz_client_game);
        glz_client_game = NULL;
        kvf_finish();
    }
    void escape(int state)
    {
        glz_state = state;
        kvf_key[ALLEGRO_KEY_ESCAPE] = true;
        glz_escape_logic();
        EXPECT_FALSE(kvf_key[ALLEGRO_KEY_ESCAPE]) << state;
    }
};

} // namespace

TEST_F(Loop, EscapeByState)
{
    // Screens whose Back changes nothing stay as they are.
    for (int s : {GLZ_STATE_INTRO, GLZ_STATE_TITLE, GLZ_STATE_T_TITLE_MENU, GLZ_STATE_GAME_PAUSED}) {
        escape(s);
        EXPECT_EQ(glz_state, s);
    }

    // In a match (and on its game-over screen) Escape asks for a pause,
    // which the network game reports back.
    glz_client_game = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, record_pause);
    ASSERT_TRUE(glz_client_game);
    for (int s : {GLZ_STATE_GAME, GLZ_STATE_GAME_OVER}) {
        pause_messages.clear();
        glz_client_game->state = SORVIK_GAME_STATE_PLAYING;
        escape(s);
        EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_PAUSED) << s;
        EXPECT_EQ(pause_messages, std::vector<int>{SORVIK_GAME_MESSAGE_PAUSE}) << s;
        EXPECT_EQ(glz_state, s); // the message callback changes the state
    }

    // A demo or a theater playlist only asks the replay to end itself.
    for (int flags : {GLZ_REPLAY_FLAG_DEMO, GLZ_REPLAY_FLAG_THEATER}) {
        glz_replay_flags = flags;
        glz_replay_done = false;
        escape(GLZ_STATE_REPLAY);
        EXPECT_TRUE(glz_replay_done);
        EXPECT_EQ(glz_state, GLZ_STATE_REPLAY);
    }
    // A plain replay ends at once, into the main menu with no history.
    glz_replay_flags = 0;
    glz_replay_done = false;
    glz_current_menu = 17;
    glz_menu_stack_size = 3;
    escape(GLZ_STATE_REPLAY);
    EXPECT_FALSE(glz_replay_done);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, 0);
    EXPECT_EQ(glz_menu_stack_size, 0);
}

TEST_F(Loop, EscapeWhileTypingOnlyCancelsTheTyping)
{
    for (int s : {GLZ_STATE_MENU, GLZ_STATE_PLAYER_SETUP, GLZ_STATE_REPLAY, GLZ_STATE_GAME}) {
        glz_replay_flags = 0;
        glz_entering_text = 1;
        snprintf(glz_entered_text, sizeof(glz_entered_text), "Ada");
        glz_entering_text_pos = 3;
        escape(s);
        EXPECT_EQ(glz_state, s);
        EXPECT_EQ(glz_entering_text, 0);
        EXPECT_STREQ(glz_entered_text, "");
        EXPECT_EQ(glz_entering_text_pos, 0);
    }
    // Without Escape nothing happens.
    glz_entering_text = 1;
    glz_escape_logic();
    EXPECT_EQ(glz_entering_text, 1);
    glz_entering_text = 0;
}

TEST_F(Loop, ChatKeyOnlyInANetworkedGame)
{
    // Local play: T stays for a keyboard controller bound to it.
    kvf_key[ALLEGRO_KEY_T] = true;
    glz_chat_key_logic();
    EXPECT_TRUE(kvf_key[ALLEGRO_KEY_T]);
    EXPECT_EQ(glz_entering_text, 0);

    // A client that has no connection yet: the chat line opens, the typed
    // buffer is emptied and the typing message is dropped safely.
    glz_client = sorvik_create_client();
    ASSERT_TRUE(glz_client);
    kvf_add_key('x');
    glz_chat_key_logic();
    EXPECT_FALSE(kvf_key[ALLEGRO_KEY_T]);
    EXPECT_EQ(glz_entering_text, 2);
    EXPECT_EQ(kvf_key_buffer_keys, 0);
    // While a menu field is being typed T is a letter, not the chat key.
    glz_entering_text = 1;
    kvf_key[ALLEGRO_KEY_T] = true;
    glz_chat_key_logic();
    EXPECT_EQ(glz_entering_text, 1);
    EXPECT_TRUE(kvf_key[ALLEGRO_KEY_T]);
    glz_entering_text = 0;

    // An ended session's client goes at the next tick.
    glz_end_client_session(NULL, false);
    EXPECT_TRUE(glz_client_disconnected());
    EXPECT_NE(glz_client, nullptr) << "kept while the poll that ended it may still run";
    glz_state = GLZ_STATE_INTRO;
    glz_logic(NULL);
    EXPECT_EQ(glz_client, nullptr);
    EXPECT_FALSE(glz_client_disconnected());
}

// The next tick destroys exactly the client an end left, whatever was made
// between the end and that tick; a client made meanwhile stays.
TEST_F(Loop, TheNextTickDestroysTheClientTheSessionEnded)
{
    struct Case {
        const char *name;
        bool dropped_first; // the caller destroyed its client before the end (Disconnect)
    };
    const Case cases[] = {{"ended with its client held", false}, {"ended after its client was dropped", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        glz_session_connected(sorvik_create_client(), GLZ_MENU_CLIENT);
        ASSERT_NE(glz_client, nullptr);
        if (c.dropped_first)
            glz_session_drop();
        glz_end_client_session(NULL, false);
        SORVIK_CLIENT *made = sorvik_create_client();
        ASSERT_NE(made, nullptr);
        glz_session_connected(made, GLZ_MENU_CLIENT); // a new join's connection, in the same tick
        EXPECT_EQ(glz_session_state(), GLZ_SESSION_GREETING);
        glz_state = GLZ_STATE_INTRO;
        glz_logic(NULL);
        EXPECT_EQ(glz_client, made);
        EXPECT_EQ(glz_session_state(), GLZ_SESSION_GREETING);
        glz_session_drop();
        EXPECT_EQ(glz_client, nullptr);
    }
}

namespace {

std::mutex server_lock;
std::vector<int> server_seen; // game-channel message types the server received
int server_channel(SORVIK_MESSAGE *m)
{
    if (m->type == 64 || m->type == 65)
        server_seen.push_back(m->type);
    return 1;
}

} // namespace

TEST_F(Loop, TypingMessagesReachTheServer)
{
    // A server as the hosting thread runs it, and the game's client.
    ASSERT_TRUE(sorvik_init());
    SORVIK_SERVER *server = sorvik_create_server();
    SORVIK_GAME *server_game = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
    sorvik_setup_game_controllers(server_game, 8, 0, 128);
    int port = glz_test_port(0);
    ASSERT_TRUE(sorvik_open_game_server(server_game, server, port, 4));
    sorvik_set_server_channel_callback(server, 2, server_channel);
    std::atomic<bool> stop{false};
    struct Joiner {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Joiner()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    };
    std::thread thread;
    Joiner joiner{stop, thread};
    thread = std::thread([&]() {
        while (!stop) {
            {
                std::lock_guard<std::mutex> hold(server_lock);
                sorvik_poll_server(server);
                sorvik_update_game_server(server, server_game);
            }
            usleep(1000);
        }
    });
    glz_client_game = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
    sorvik_setup_game_controllers(glz_client_game, 8, 0, 256);
    glz_client = sorvik_create_client();
    ASSERT_TRUE(sorvik_connect_to_game_server(glz_client_game, glz_client, "127.0.0.1", port));
    auto wait_for = [&](size_t n) {
        for (int t = 0; t < 30000; t++) { // generous: a loaded machine
            sorvik_poll_client(glz_client);
            {
                std::lock_guard<std::mutex> hold(server_lock);
                if (server_seen.size() >= n)
                    return true;
            }
            usleep(1000);
        }
        return false;
    };

    kvf_key[ALLEGRO_KEY_T] = true;
    glz_chat_key_logic();
    EXPECT_EQ(glz_entering_text, 2);
    ASSERT_TRUE(wait_for(1));
    // Escape from the chat line clears the typing marker on the others.
    kvf_key[ALLEGRO_KEY_ESCAPE] = true;
    glz_state = GLZ_STATE_MENU;
    glz_escape_logic();
    EXPECT_EQ(glz_entering_text, 0);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    ASSERT_TRUE(wait_for(2));
    {
        std::lock_guard<std::mutex> hold(server_lock);
        EXPECT_EQ(server_seen, (std::vector<int>{64, 65}));
    }

    glz_session_drop();
    stop = true;
    thread.join();
    sorvik_close_server(server);
    sorvik_destroy_server(server);
    sorvik_destroy_game(server_game);
    sorvik_exit();
}

// ---- the chat line on cropped screens ----

namespace {

// Bounding box of the white pixels of the back buffer.
struct Box {
    int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Box white_pixels(void)
{
    Box box;
    ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
    ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_READONLY);
    if (!r)
        return box;
    int w = al_get_bitmap_width(back), h = al_get_bitmap_height(back);
    for (int y = 0; y < h; y++) {
        const unsigned char *row = (const unsigned char *)r->data + (ptrdiff_t)y * r->pitch;
        for (int x = 0; x < w; x++) {
            const unsigned char *p = row + 4 * x;
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                box.count++;
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    }
    al_unlock_bitmap(back);
    return box;
}

} // namespace

TEST(ChatLine, VisibleOnCroppedScreens)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no display";
    ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, glz_logic, glz_render, GLZ_KVF_FLAGS | KVF_RESIZABLE, NULL));
    ASSERT_TRUE(glz_load_font(GLZ_FONT_FIGED));
    snprintf(glz_entered_text, sizeof(glz_entered_text), "HHHHHHHH");
    struct {
        const char *name;
        int w, h;
    } screens[] = {{"16:9", 960, 540}, {"4:3", 800, 600}, {"21:9", 1260, 540}, {"4:3 small", 640, 480}};
    for (auto &s : screens) {
        if (al_get_display_width(kvf_display) != s.w || al_get_display_height(kvf_display) != s.h) {
            ASSERT_TRUE(al_resize_display(kvf_display, s.w, s.h)) << s.name;
        }
        al_acknowledge_resize(kvf_display);
        handle_view_resize();
        ASSERT_EQ(al_get_display_width(kvf_display), s.w) << s.name;
        al_set_target_backbuffer(kvf_display);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        glz_chat_line_render();
        Box box = white_pixels();
        EXPECT_GT(box.count, 20) << s.name;
        // Inside the window, starting at its left edge, in its lower part.
        EXPECT_LE(box.x0, 4) << s.name;
        EXPECT_LT(box.x1, s.w) << s.name;
        EXPECT_GT(box.y0, s.h / 2) << s.name;
        EXPECT_LT(box.y1, s.h - 8) << s.name;
    }
    glz_entered_text[0] = 0;
    kvf_finish();
}
