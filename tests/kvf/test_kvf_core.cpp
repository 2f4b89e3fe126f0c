// Framework start-up, settings file, directories, the main loop and the
// typed-character buffer.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static std::string settings_dir() { return glz_test_temp_dir() + "/config/kvsoft/KvfTest"; }

static bool is_dir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static void noop(void *) {}

static bool start(int flags, void (*logic)(void *) = noop, void (*render)(void *) = noop)
{
    return kvf_initialize("KvfTest", 960, 540, 60.0, logic, render, flags, NULL);
}

TEST(KvfStartup, HeadlessCreatesDirectoriesAndNoDisplay)
{
    ASSERT_TRUE(start(KVF_NO_DISPLAY | KVF_USE_KEYBOARD));
    EXPECT_TRUE(kvf_flags & KVF_NO_DISPLAY);
    EXPECT_EQ(kvf_display, nullptr);
    EXPECT_EQ(kvf_default_view, nullptr);
    EXPECT_NE(kvf_timer, nullptr);
    EXPECT_NE(kvf_queue, nullptr);
    EXPECT_EQ(kvf_virtual_display_width, 960);
    EXPECT_TRUE(is_dir(settings_dir()));
    EXPECT_TRUE(is_dir(glz_test_temp_dir() + "/data/kvsoft/KvfTest"));
    EXPECT_EQ(std::string(kvf_config_filename), settings_dir() + "/settings.ini");
    EXPECT_STREQ(kvf_window_title, "KvfTest");
    kvf_finish();
}

TEST(KvfStartup, WithDisplayCreatesWindowAndDefaultView)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(start(KVF_USE_KEYBOARD | KVF_USE_MOUSE | KVF_FORCE_ASPECT));
    ASSERT_NE(kvf_display, nullptr);
    ASSERT_NE(kvf_default_view, nullptr);
    EXPECT_EQ(al_get_display_width(kvf_display), 960);
    EXPECT_EQ(al_get_display_height(kvf_display), 540);
    EXPECT_FLOAT_EQ(kvf_default_view->focus_x, 480.0f);
    EXPECT_FLOAT_EQ(kvf_default_view->focus_y, 270.0f);
    kvf_exit();
    EXPECT_TRUE(kvf_quit);
    ALLEGRO_CONFIG *saved = al_load_config_file(kvf_config_filename);
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(al_get_config_value(saved, "KVF", "window_pos_x"), nullptr);
    EXPECT_NE(al_get_config_value(saved, "KVF", "window_pos_y"), nullptr);
    al_destroy_config(saved);
    kvf_finish();
}

TEST(KvfStartup, DeviceBitsOnlyForInstalledDevices)
{
    glz_test_disable_audio();
    ASSERT_TRUE(start(KVF_NO_DISPLAY | KVF_USE_SOUND | KVF_USE_KEYBOARD));
    EXPECT_FALSE(kvf_flags & KVF_USE_SOUND);
    EXPECT_TRUE(kvf_flags & KVF_USE_KEYBOARD);
    EXPECT_FALSE(kvf_flags & KVF_USE_MOUSE);
    kvf_finish();
}

TEST(KvfSettings, OptionsReadWithBadValuesAsDefaults)
{
    mkdir((glz_test_temp_dir() + "/config").c_str(), 0700);
    mkdir((glz_test_temp_dir() + "/config/kvsoft").c_str(), 0700);
    mkdir(settings_dir().c_str(), 0700);
    glz_test_write_text(settings_dir() + "/settings.ini", "junk line without equals\n"
                                                          "[Options]\n"
                                                          "Key 0 = 1\n"
                                                          "Key 5 = -7\n"
                                                          "Key 6 = 12abc\n"
                                                          "Key 7 = hello\n"
                                                          "Key 8 = 99999999999999999999\n"
                                                          "Key 63 = 42\n"
                                                          "Key 64 = 5\n"
                                                          "Key -1 = 5\n"
                                                          "Unknown = 3\n");
    ASSERT_TRUE(start(KVF_NO_DISPLAY));
    EXPECT_EQ(kvf_option[0], 1);
    EXPECT_EQ(kvf_option[5], -7);
    EXPECT_EQ(kvf_option[6], 12);
    EXPECT_EQ(kvf_option[7], 0);
    EXPECT_EQ(kvf_option[8], 0);
    EXPECT_EQ(kvf_option[63], 42);
    EXPECT_EQ(kvf_option[1], 0);
    kvf_finish();
}

TEST(KvfSettings, SetOptionRoundTripsThroughTheFile)
{
    ASSERT_TRUE(start(KVF_NO_DISPLAY));
    kvf_set_option(3, 17);
    kvf_set_option(0, 1);
    kvf_set_option(64, 9); // outside the table: ignored
    kvf_set_option(-1, 9);
    EXPECT_EQ(kvf_option[3], 17);
    ASSERT_TRUE(kvf_save_config());
    kvf_finish();

    memset(kvf_option, 0, sizeof(kvf_option));
    ASSERT_TRUE(start(KVF_NO_DISPLAY));
    EXPECT_EQ(kvf_option[3], 17);
    EXPECT_EQ(kvf_option[0], 1);
    EXPECT_EQ(al_get_config_value(kvf_config, "Options", "Key 64"), nullptr);
    kvf_finish();
}

TEST(KvfSettings, NumbersIgnoreTheProcessLocale)
{
    // A decimal-comma locale must not change how integers are written.
    setlocale(LC_ALL, "de_DE.UTF-8");
    ASSERT_TRUE(start(KVF_NO_DISPLAY));
    kvf_set_option(2, -1234567);
    EXPECT_STREQ(al_get_config_value(kvf_config, "Options", "Key 2"), "-1234567");
    kvf_finish();
    setlocale(LC_ALL, "C");
}

TEST(KvfDirectories, CreatesEveryMissingLevel)
{
    std::string base = glz_test_make_dir("deep");
    ALLEGRO_PATH *path = al_create_path_for_directory((base + "/a/b/c/d/e").c_str());
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    kvf_setup_directories(path);
    EXPECT_TRUE(is_dir(base + "/a/b/c/d/e"));
    // An existing directory is left alone.
    kvf_setup_directories(path);
    EXPECT_TRUE(is_dir(base + "/a/b/c/d/e"));
    al_destroy_path(path);
}

TEST(KvfDirectories, OnlyTheLowestSixteenLevelsAreAttempted)
{
    std::string base = glz_test_make_dir("deeper");
    std::string p = base;
    for (int i = 0; i < 20; i++)
        p += "/d" + std::to_string(i);
    ALLEGRO_PATH *path = al_create_path_for_directory(p.c_str());
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    kvf_setup_directories(path);
    // 20 missing levels below base: the top 4 are never made, so the
    // 16 attempted below them cannot be created either.
    EXPECT_FALSE(is_dir(base + "/d0"));
    EXPECT_FALSE(is_dir(p));
    al_destroy_path(path);
}

class KvfDataSearch : public ::testing::Test {
  protected:
    std::string old_cwd;
    void SetUp() override
    {
        char buf[4096];
        old_cwd = getcwd(buf, sizeof(buf)) ? buf : ".";
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    }
    void TearDown() override { (void)!chdir(old_cwd.c_str()); }
};

TEST_F(KvfDataSearch, MarkerInTheWorkingDirectoryKeepsIt)
{
    std::string dir = glz_test_make_dir("work");
    mkdir((dir + "/data").c_str(), 0700);
    glz_test_write_text(dir + "/data/kvf.dat", "");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    kvf_find_data_directory();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
    EXPECT_EQ(std::string(buf), dir);
}

// The program's own directory is the resources directory. A marker put next
// to the test program itself would be seen by every other test of it running
// at the same time, so a copy of the program in a private directory runs
// the search and reports where it ended.
TEST_F(KvfDataSearch, MarkerNextToTheProgramMovesThere)
{
    const char *report = getenv("GLZ_KVF_SEARCH_REPORT");
    if (report) {
        std::string empty = glz_test_make_dir("empty");
        ASSERT_EQ(chdir(empty.c_str()), 0);
        kvf_find_data_directory();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        ASSERT_TRUE(glz_test_write_text(report, buf));
        return;
    }
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string dir = glz_test_make_dir("program");
    std::string copy = dir + "/copy";
    ASSERT_TRUE(glz_test_write_file(copy, glz_test_read_file(self)));
    ASSERT_EQ(chmod(copy.c_str(), 0700), 0);
    mkdir((dir + "/data").c_str(), 0700);
    ASSERT_TRUE(glz_test_write_text(dir + "/data/kvf.dat", ""));
    std::string out = dir + "/report.txt";
    std::string cmd = "GLZ_KVF_SEARCH_REPORT='" + out + "' '" + copy +
                      "' --gtest_filter=KvfDataSearch.MarkerNextToTheProgramMovesThere >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::vector<unsigned char> got = glz_test_read_file(out);
    EXPECT_EQ(std::string(got.begin(), got.end()), dir);
}

TEST_F(KvfDataSearch, NoMarkerAnywhereKeepsTheWorkingDirectory)
{
    std::string empty = glz_test_make_dir("nothing");
    ASSERT_EQ(chdir(empty.c_str()), 0);
    kvf_find_data_directory();
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
    EXPECT_EQ(std::string(buf), empty);
}

// ---- the main loop ----

static int logic_calls;
static int render_calls;
static int logic_at_render;

static void count_logic(void *)
{
    if (++logic_calls >= 3)
        kvf_quit = true;
}

static void count_render(void *)
{
    render_calls++;
    logic_at_render = logic_calls;
}

TEST(KvfLoop, BacklogOfTicksRunsEveryLogicAndDrawsOnce)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(start(KVF_USE_KEYBOARD, count_logic, count_render));
    // A timer slow enough never to fire during the test; ticks come from a
    // source of our own.
    al_destroy_timer(kvf_timer);
    kvf_timer = al_create_timer(1000.0);
    ALLEGRO_EVENT_SOURCE source;
    al_init_user_event_source(&source);
    al_register_event_source(kvf_queue, &source);
    al_flush_event_queue(kvf_queue);
    for (int i = 0; i < 3; i++) {
        ALLEGRO_EVENT ev = {};
        ev.type = ALLEGRO_EVENT_TIMER;
        ASSERT_TRUE(al_emit_user_event(&source, &ev, NULL));
    }
    logic_calls = render_calls = 0;
    kvf_run();
    EXPECT_EQ(logic_calls, 3);
    EXPECT_EQ(render_calls, 1);
    EXPECT_EQ(logic_at_render, 3);
    al_unregister_event_source(kvf_queue, &source);
    al_destroy_user_event_source(&source);
    kvf_finish();
}

static void queued(int data) { logic_calls += data; }

TEST(KvfLoop, QueuedCallRunsOnceAtTheNextPass)
{
    ASSERT_TRUE(start(KVF_NO_DISPLAY, count_logic, count_render));
    al_destroy_timer(kvf_timer);
    kvf_timer = al_create_timer(1000.0);
    logic_calls = 0;
    EXPECT_TRUE(kvf_queue_call(queued, 1));
    EXPECT_FALSE(kvf_queue_call(queued, 5));
    ALLEGRO_EVENT_SOURCE source;
    al_init_user_event_source(&source);
    al_register_event_source(kvf_queue, &source);
    for (int i = 0; i < 2; i++) {
        ALLEGRO_EVENT ev = {};
        ev.type = ALLEGRO_EVENT_TIMER;
        al_emit_user_event(&source, &ev, NULL);
    }
    kvf_run();
    // queued (+1) and two ticks; the third increment ends the loop.
    EXPECT_EQ(logic_calls, 3);
    EXPECT_EQ(kvf_queued_call_proc, nullptr);
    al_unregister_event_source(kvf_queue, &source);
    al_destroy_user_event_source(&source);
    kvf_finish();
}

// ---- input state ----

static ALLEGRO_EVENT key_event(int type, int keycode, int unichar = 0, bool repeat = false)
{
    ALLEGRO_EVENT ev = {};
    ev.type = type;
    ev.keyboard.keycode = keycode;
    ev.keyboard.unichar = unichar;
    ev.keyboard.repeat = repeat;
    return ev;
}

TEST(KvfInput, KeyBufferIsAStackWithCaseFolding)
{
    kvf_clear_keys();
    EXPECT_FALSE(kvf_key_pressed());
    EXPECT_EQ(kvf_read_key(0), 0);
    ALLEGRO_EVENT a = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_A, 'a');
    ALLEGRO_EVENT b = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_B, 'b');
    kvf_event_handler(&a);
    kvf_event_handler(&b);
    EXPECT_TRUE(kvf_key_pressed());
    EXPECT_EQ(kvf_read_key(0), 'b');
    EXPECT_EQ(kvf_read_key(0), 'a');

    struct {
        int ch, flags, want;
    } cases[] = {
        {'Q', 1, 'q'}, {'q', 2, 'Q'}, {'q', 1, 'q'}, {'Q', 2, 'Q'}, {'7', 1, '7'}, {'7', 2, '7'}, {0xE9, 2, 0xE9},
    };
    for (auto &c : cases) {
        kvf_add_key(c.ch);
        EXPECT_EQ(kvf_read_key(c.flags), c.want) << c.ch << " flags " << c.flags;
    }
}

TEST(KvfInput, KeyBufferDropsPastCapacityAndIgnoresNoCharacter)
{
    kvf_clear_keys();
    for (int i = 0; i < KVF_KEY_BUFFER_SIZE; i++)
        ASSERT_TRUE(kvf_add_key('x'));
    EXPECT_FALSE(kvf_add_key('y'));
    ALLEGRO_EVENT c = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_Z, 'z');
    kvf_event_handler(&c);
    EXPECT_EQ(kvf_key_buffer_keys, KVF_KEY_BUFFER_SIZE);
    EXPECT_EQ(kvf_read_key(0), 'x');
    kvf_clear_keys();
    ALLEGRO_EVENT none = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_LSHIFT, -1);
    kvf_event_handler(&none);
    EXPECT_FALSE(kvf_key_pressed());
}

TEST(KvfInput, KeyFlagsFollowDownUpAndRepeat)
{
    ALLEGRO_EVENT down = key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_LEFT);
    ALLEGRO_EVENT up = key_event(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_LEFT);
    ALLEGRO_EVENT rep = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_LEFT, -1, true);
    kvf_event_handler(&down);
    EXPECT_TRUE(kvf_key[ALLEGRO_KEY_LEFT]);
    kvf_key[ALLEGRO_KEY_LEFT] = false; // the program consumes it
    kvf_event_handler(&rep);
    EXPECT_TRUE(kvf_key[ALLEGRO_KEY_LEFT]);
    kvf_event_handler(&up);
    EXPECT_FALSE(kvf_key[ALLEGRO_KEY_LEFT]);
    // Key codes outside the table are ignored.
    ALLEGRO_EVENT bad = key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_MAX + 5);
    kvf_event_handler(&bad);
    ALLEGRO_EVENT neg = key_event(ALLEGRO_EVENT_KEY_DOWN, -3);
    kvf_event_handler(&neg);
}

// A key held when a text entry starts types nothing more until its release,
// however its press, its character and the entry's start are ordered.
// Steps: D down, C its character, R an auto-repeat, U up (each followed by
// the key, t or h), S the entry starts, B a binding takes t's next press.
TEST(KvfInput, AKeyHeldAtTheEntrysStartTypesNothingUntilItsRelease)
{
    struct {
        const char *name, *steps, *typed;
    } cases[] = {
        {"character after the start, then repeats", "Dt S Ct Rt Rt Ut", ""},
        {"character before the start is the program's to clear", "Dt Ct S Rt Ut", "t"},
        {"the next press types again", "Dt S Ct Ut Dt Ct Ut", "t"},
        {"another key typed while it is held", "Dt S Dh Ch Rt Rh Uh Ut", "hh"},
        {"a key released before the start is not held", "Dt Ut S Dt Ct Ut", "t"},
        {"a press whose release went unseen types", "Dt S Ct Dt Ct Ut", "t"},
        {"a binding's press stays the binding's", "Bt S Dt Ct Ut Dt Ct Ut", "t"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        kvf_clear_keys();
        for (const char *p = c.steps; *p; p++) {
            if (*p == ' ')
                continue;
            if (*p == 'S') {
                kvf_swallow_held_keys();
                continue;
            }
            char step = *p++;
            ASSERT_TRUE(*p == 't' || *p == 'h') << c.steps;
            int key = *p == 't' ? ALLEGRO_KEY_T : ALLEGRO_KEY_H;
            ALLEGRO_EVENT ev = {};
            switch (step) {
            case 'D':
                ev = key_event(ALLEGRO_EVENT_KEY_DOWN, key);
                break;
            case 'U':
                ev = key_event(ALLEGRO_EVENT_KEY_UP, key);
                break;
            case 'C':
                ev = key_event(ALLEGRO_EVENT_KEY_CHAR, key, *p);
                break;
            case 'R':
                ev = key_event(ALLEGRO_EVENT_KEY_CHAR, key, *p, true);
                break;
            case 'B':
                kvf_swallow_key(key);
                continue;
            default:
                FAIL() << c.steps;
            }
            kvf_event_handler(&ev);
        }
        std::string typed;
        for (int i = 0; i < kvf_key_buffer_keys; i++)
            typed += (char)kvf_key_buffer[i];
        EXPECT_EQ(typed, c.typed);
    }
    // Only the characters go: an auto-repeat still marks the key held, as
    // for a controller bound to it.
    ALLEGRO_EVENT down = key_event(ALLEGRO_EVENT_KEY_DOWN, ALLEGRO_KEY_T);
    ALLEGRO_EVENT rep = key_event(ALLEGRO_EVENT_KEY_CHAR, ALLEGRO_KEY_T, 't', true);
    ALLEGRO_EVENT up = key_event(ALLEGRO_EVENT_KEY_UP, ALLEGRO_KEY_T);
    kvf_clear_keys();
    kvf_event_handler(&down);
    kvf_swallow_held_keys();
    kvf_key[ALLEGRO_KEY_T] = false;
    kvf_event_handler(&rep);
    EXPECT_TRUE(kvf_key[ALLEGRO_KEY_T]);
    EXPECT_FALSE(kvf_key_pressed());
    kvf_event_handler(&up);
}

TEST(KvfInput, MouseButtonsDriveTouchSlotZero)
{
    memset(kvf_touch, 0, sizeof(kvf_touch));
    ALLEGRO_EVENT ev = {};
    ev.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
    ev.mouse.button = 1;
    ev.mouse.x = 100;
    ev.mouse.y = 50;
    kvf_event_handler(&ev);
    EXPECT_TRUE(kvf_mouse_button[0]);
    EXPECT_TRUE(kvf_touch[0].active);
    EXPECT_TRUE(kvf_touch[0].primary);
    EXPECT_FLOAT_EQ(kvf_touch[0].real_x, 100.0f);
    ev.type = ALLEGRO_EVENT_MOUSE_BUTTON_UP;
    kvf_event_handler(&ev);
    EXPECT_FALSE(kvf_mouse_button[0]);
    EXPECT_FALSE(kvf_touch[0].active);
    EXPECT_TRUE(kvf_touch[0].released);
    kvf_clear_touch_data();
    EXPECT_FALSE(kvf_touch[0].released);

    // Buttons beyond the table are ignored rather than written past it.
    bool before[KVF_MAX_MOUSE_BUTTONS];
    memcpy(before, kvf_mouse_button, sizeof(before));
    for (int button : {0, 17, 1000}) {
        ev.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
        ev.mouse.button = (unsigned)button;
        kvf_event_handler(&ev);
    }
    EXPECT_EQ(memcmp(before, kvf_mouse_button, sizeof(before)), 0);
}

TEST(KvfInput, TouchIdsWithoutASlotAreIgnored)
{
    memset(kvf_touch, 0, sizeof(kvf_touch));
    KVF_TOUCH snapshot[KVF_MAX_TOUCHES];
    ALLEGRO_EVENT ev = {};
    ev.type = ALLEGRO_EVENT_TOUCH_BEGIN;
    ev.touch.x = 5;
    ev.touch.y = 6;
    ev.touch.id = 62; // slot 63, the last one
    kvf_event_handler(&ev);
    EXPECT_TRUE(kvf_touch[63].active);
    memcpy(snapshot, kvf_touch, sizeof(snapshot));
    for (int id : {63, 64, -1, 100000}) {
        ev.touch.id = id;
        kvf_event_handler(&ev);
    }
    EXPECT_EQ(memcmp(snapshot, kvf_touch, sizeof(snapshot)), 0);
    ev.type = ALLEGRO_EVENT_TOUCH_END;
    ev.touch.id = 62;
    kvf_event_handler(&ev);
    EXPECT_FALSE(kvf_touch[63].active);
    EXPECT_TRUE(kvf_touch[63].released);
}

TEST(KvfInput, UnknownJoystickEventsAreIgnored)
{
    ALLEGRO_JOYSTICK_STATE before[KVF_MAX_JOYSTICKS];
    memcpy(before, kvf_joystick_state, sizeof(before));
    ALLEGRO_EVENT ev = {};
    ev.type = ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN;
    ev.joystick.id = (ALLEGRO_JOYSTICK *)&ev; // a handle not in the table
    kvf_event_handler(&ev);
    ev.joystick.id = NULL;
    kvf_event_handler(&ev);
    EXPECT_EQ(memcmp(before, kvf_joystick_state, sizeof(before)), 0);
    EXPECT_EQ(kvf_get_joystick_number(NULL), -1);
}

TEST(KvfInput, MouseMickeysReportOncePerMove)
{
    kvf_mouse_moved = false;
    int dx = 0, dy = 0, dz = 0;
    EXPECT_FALSE(kvf_get_mouse_mickeys(&dx, &dy, &dz));
    kvf_mouse_dx = kvf_mouse_dy = kvf_mouse_dz = 0;
    kvf_mouse_x = 10.7f;
    kvf_mouse_y = -3.2f;
    kvf_mouse_z = 2;
    kvf_mouse_moved = true;
    EXPECT_TRUE(kvf_get_mouse_mickeys(&dx, &dy, &dz));
    EXPECT_EQ(dx, -10);
    EXPECT_EQ(dy, 3);
    EXPECT_EQ(dz, -2);
    EXPECT_FALSE(kvf_get_mouse_mickeys(&dx, NULL, NULL));
}

TEST(KvfState, StackRefusesPastItsBounds)
{
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    EXPECT_FALSE(kvf_pop_state());
    for (int i = 0; i < KVF_STATE_STACK_SIZE; i++)
        EXPECT_TRUE(kvf_push_state(ALLEGRO_STATE_BLENDER));
    EXPECT_FALSE(kvf_push_state(ALLEGRO_STATE_BLENDER));
    for (int i = 0; i < KVF_STATE_STACK_SIZE; i++)
        EXPECT_TRUE(kvf_pop_state());
    EXPECT_FALSE(kvf_pop_state());
}

static int menu_clicks;
static int click(int, void *) { return ++menu_clicks; }

TEST(KvfMenus, IdsAndClicks)
{
    kvf_reset_menus();
    menu_clicks = 0;
    EXPECT_EQ(kvf_add_menu_item(NULL, NULL, 0, NULL, NULL, NULL), -1);
    int id = kvf_add_menu_item(NULL, "Item", 0, NULL, click, NULL);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(kvf_process_menu_click(id, NULL), 1);
    EXPECT_EQ(kvf_process_menu_click(0, NULL), 0);
    EXPECT_EQ(kvf_process_menu_click(2, NULL), 0);
    EXPECT_EQ(kvf_process_menu_click(-5, NULL), 0);
    kvf_enable_menus(false);
    EXPECT_EQ(kvf_process_menu_click(id, NULL), 0);
    kvf_enable_menus(true);
    for (int i = 2; i < KVF_MAX_MENU_ITEMS; i++)
        ASSERT_EQ(kvf_add_menu_item(NULL, "x", 0, NULL, NULL, NULL), i);
    EXPECT_EQ(kvf_add_menu_item(NULL, "full", 0, NULL, NULL, NULL), -1);
}

TEST(KvfRender, OptionZeroClearsTheWholeDisplayFirst)
{
    if (!glz_test_have_display())
        GTEST_SKIP() << "no X display";
    ASSERT_TRUE(start(KVF_USE_KEYBOARD));
    struct {
        int option;
        unsigned char want;
    } cases[] = {{1, 0}, {0, 255}, {2, 255}};
    for (auto &c : cases) {
        kvf_option[0] = c.option;
        al_set_target_backbuffer(kvf_display);
        al_set_clipping_rectangle(0, 0, 960, 540);
        al_identity_transform(&kvf_default_view->transform);
        ALLEGRO_TRANSFORM identity;
        al_identity_transform(&identity);
        al_use_transform(&identity);
        al_clear_to_color(al_map_rgb(255, 255, 255));
        kvf_render(false);
        unsigned char r, g, b;
        al_unmap_rgb(al_get_pixel(al_get_backbuffer(kvf_display), 5, 5), &r, &g, &b);
        EXPECT_EQ(r, c.want) << "option " << c.option;
    }
    kvf_finish();
}
