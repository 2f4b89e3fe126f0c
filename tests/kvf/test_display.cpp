// Display creation from the program's flags and the "KVF" keys of
// "settings.ini", live changes, the display events (fed by hand, since X11
// never sends lost/found/halt/resume), the Latin-1 conversion, and a picture
// read back from a window of another aspect ratio.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

// Allegro's X11 driver keeps the visual list of a display it failed to
// create (the exclusive full screen of the fallback test); not ours to free.
extern "C" const char *__lsan_default_suppressions(void) { return "leak:_al_xglx_config_select_visual\n"; }

namespace {

// The game's flags: keyboard, mouse, joystick, sound, keep aspect, touch, fill.
const int GAME_FLAGS = 0x54F;

class DisplayTest : public ::testing::Test {
  protected:
    bool have_display = false;

    void SetUp() override
    {
        ASSERT_TRUE(al_init());
        have_display = glz_test_have_display();
        kvf_config = al_create_config();
        kvf_queue = al_create_event_queue();
        kvf_flags = 0;
        kvf_color_black = al_map_rgb(0, 0, 0);
        kvf_color_white = al_map_rgb(255, 255, 255);
        snprintf(kvf_window_title, sizeof(kvf_window_title), "%s", "display test");
    }

    void TearDown() override
    {
        if (kvf_default_view)
            kvf_destroy_view(kvf_default_view);
        kvf_default_view = nullptr;
        kvf_current_view = nullptr;
        if (kvf_display)
            al_destroy_display(kvf_display);
        kvf_display = nullptr;
        if (kvf_timer)
            al_destroy_timer(kvf_timer);
        kvf_timer = nullptr;
        if (kvf_queue)
            al_destroy_event_queue(kvf_queue);
        kvf_queue = nullptr;
        if (kvf_config)
            al_destroy_config(kvf_config);
        kvf_config = nullptr;
        al_uninstall_system();
    }

    void set_key(const char *key, const char *value) { al_set_config_value(kvf_config, "KVF", key, value); }

    std::string key(const char *name)
    {
        const char *v = al_get_config_value(kvf_config, "KVF", name);
        return v ? v : "<absent>";
    }

    // Creates the display and the default view the way start-up does.
    int create(int flags)
    {
        int result = kvf_set_gfx_mode(960, 540, flags);
        if (kvf_display) {
            kvf_default_view = kvf_create_view(0, 0, (float)al_get_display_width(kvf_display),
                                               (float)al_get_display_height(kvf_display), 480, 270, kvf_flags);
            kvf_select_view(kvf_default_view);
        }
        return result;
    }
};

#define NEED_DISPLAY()                      \
    do {                                    \
        if (!have_display)                  \
            GTEST_SKIP() << "no X display"; \
    } while (0)

struct KeyCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> keys;
    int flags;
    int want_set;      // kvf_flags bits that must be set
    int want_clear;    // kvf_flags bits that must be clear
    int width, height; // expected display size; 0: the screen's (full screen)
};

TEST_F(DisplayTest, SettingsKeysOverrideFlags)
{
    NEED_DISPLAY();
    const int FS = KVF_USE_FULLSCREEN, A = KVF_FORCE_ASPECT, F = KVF_FILL_SCREEN, R = KVF_RESIZABLE;
    const KeyCase cases[] = {
        {"program flags stand", {}, GAME_FLAGS, A | F, FS | R, 960, 540},
        {"force_fullscreen", {{"force_fullscreen", "true"}}, GAME_FLAGS, FS | A | F, 0, 0, 0},
        {"fullscreen flag", {}, GAME_FLAGS | FS, FS, 0, 0, 0},
        {"force_window beats fullscreen",
         {{"force_window", "true"}, {"force_fullscreen", "true"}},
         GAME_FLAGS | FS,
         A | F,
         FS,
         960,
         540},
        {"force_aspect_ratio false clears keep-aspect", {{"force_aspect_ratio", "false"}}, GAME_FLAGS, F, A, 960, 540},
        {"force_aspect_ratio true sets it", {{"force_aspect_ratio", "true"}}, 0, A, F, 960, 540},
        {"force_letterbox clears fill", {{"force_letterbox", "true"}}, GAME_FLAGS, A, F, 960, 540},
        {"True is not true",
         {{"force_letterbox", "True"}, {"force_resizable", "TRUE"}, {"force_aspect_ratio", "True"}},
         GAME_FLAGS,
         F,
         A | R,
         960,
         540},
        {"force_resizable", {{"force_resizable", "true"}}, GAME_FLAGS, R, 0, 960, 540},
        {"resizable flag", {}, GAME_FLAGS | R, R, 0, 960, 540},
        {"stored size", {{"display_width", "800"}, {"display_height", "600"}}, GAME_FLAGS, 0, 0, 800, 600},
        {"width without height ignored", {{"display_width", "800"}}, GAME_FLAGS, 0, 0, 960, 540},
        {"height without width ignored", {{"display_height", "600"}}, GAME_FLAGS, 0, 0, 960, 540},
        {"zero size ignored", {{"display_width", "0"}, {"display_height", "600"}}, GAME_FLAGS, 0, 0, 960, 540},
        {"negative size ignored", {{"display_width", "800"}, {"display_height", "-600"}}, GAME_FLAGS, 0, 0, 960, 540},
        {"huge size ignored", {{"display_width", "800"}, {"display_height", "99999999"}}, GAME_FLAGS, 0, 0, 960, 540},
        {"overflowing size ignored",
         {{"display_width", "800"}, {"display_height", "99999999999999999999"}},
         GAME_FLAGS,
         0,
         0,
         960,
         540},
        {"not a number ignored", {{"display_width", "wide"}, {"display_height", "600"}}, GAME_FLAGS, 0, 0, 960, 540},
        {"trailing text ignored", {{"display_width", "800px"}, {"display_height", "600"}}, GAME_FLAGS, 0, 0, 960, 540},
        {"bad window position ignored",
         {{"save_window_pos", "true"}, {"window_pos_x", "left"}, {"window_pos_y", "99999999"}},
         GAME_FLAGS,
         0,
         0,
         960,
         540},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        al_destroy_config(kvf_config);
        kvf_config = al_create_config();
        for (const auto &kv : c.keys)
            set_key(kv.first, kv.second);
        kvf_flags = 0;
        int result = kvf_set_gfx_mode(960, 540, c.flags);
        ASSERT_EQ(result, KVF_GFX_MODE_OK);
        ASSERT_NE(kvf_display, nullptr);
        EXPECT_EQ(kvf_flags & c.want_set, c.want_set);
        EXPECT_EQ(kvf_flags & c.want_clear, 0);
        int dflags = al_get_display_flags(kvf_display);
        EXPECT_EQ((dflags & (ALLEGRO_FULLSCREEN | ALLEGRO_FULLSCREEN_WINDOW)) != 0, (kvf_flags & FS) != 0);
        EXPECT_EQ((dflags & ALLEGRO_RESIZABLE) != 0, (kvf_flags & R) != 0);
        if (c.width) {
            EXPECT_EQ(al_get_display_width(kvf_display), c.width);
            EXPECT_EQ(al_get_display_height(kvf_display), c.height);
        }
        // The virtual screen is the program's size, whatever the window's.
        EXPECT_EQ(kvf_virtual_display_width, 960);
        EXPECT_EQ(kvf_virtual_display_height, 540);
        al_destroy_display(kvf_display);
        kvf_display = nullptr;
    }
}

TEST_F(DisplayTest, CreationFallsBackToPlainWindowOrFails)
{
    NEED_DISPLAY();
    // An exclusive full screen in a mode the X server lacks cannot be made;
    // the plain window of the same size can.
    set_key("real_fullscreen", "true");
    set_key("force_fullscreen", "true");
    int result = kvf_set_gfx_mode(960, 540, GAME_FLAGS);
    if (result == KVF_GFX_MODE_OK)
        GTEST_SKIP() << "this X server has a 960 by 540 mode";
    ASSERT_EQ(result, KVF_GFX_MODE_FALLBACK);
    ASSERT_NE(kvf_display, nullptr);
    EXPECT_FALSE(kvf_flags & KVF_USE_FULLSCREEN);
    EXPECT_FALSE(al_get_display_flags(kvf_display) & (ALLEGRO_FULLSCREEN | ALLEGRO_FULLSCREEN_WINDOW));
    EXPECT_EQ(al_get_display_width(kvf_display), 960);
    EXPECT_EQ(kvf_virtual_display_width, 960);
    al_destroy_display(kvf_display);
    kvf_display = nullptr;

    // When the plain window fails too, nothing is created.
    set_key("real_fullscreen", "false");
    set_key("force_fullscreen", "false");
    EXPECT_EQ(kvf_set_gfx_mode(0, 0, GAME_FLAGS), KVF_GFX_MODE_FAILED);
    EXPECT_EQ(kvf_display, nullptr);
}

TEST_F(DisplayTest, ForceOpenglSetsTheFlag)
{
    NEED_DISPLAY();
    set_key("force_opengl", "true");
    ASSERT_EQ(kvf_set_gfx_mode(960, 540, GAME_FLAGS), KVF_GFX_MODE_OK);
    EXPECT_TRUE(kvf_flags & KVF_USE_OPENGL);
    EXPECT_TRUE(al_get_display_flags(kvf_display) & ALLEGRO_OPENGL);
}

TEST_F(DisplayTest, SavedWindowPositionIsUsed)
{
    NEED_DISPLAY();
    set_key("save_window_pos", "true");
    set_key("window_pos_x", "40");
    set_key("window_pos_y", "30");
    ASSERT_EQ(create(GAME_FLAGS), KVF_GFX_MODE_OK);
    int x = -1, y = -1;
    al_get_window_position(kvf_display, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_STREQ(al_get_config_value(kvf_config, "KVF", "window_pos_x"), "40");
}

TEST_F(DisplayTest, ResizableChangeOnLiveDisplayIsRefused)
{
    NEED_DISPLAY();
    ASSERT_EQ(create(GAME_FLAGS), KVF_GFX_MODE_OK);
    ALLEGRO_DISPLAY *display = kvf_display;
    EXPECT_EQ(kvf_set_gfx_mode(800, 600, GAME_FLAGS | KVF_RESIZABLE), KVF_GFX_MODE_REFUSED);
    EXPECT_EQ(kvf_display, display);
    EXPECT_EQ(al_get_display_width(kvf_display), 960);
    EXPECT_FALSE(kvf_flags & KVF_RESIZABLE);
    EXPECT_EQ(key("display_width"), "<absent>");
}

TEST_F(DisplayTest, LiveResizeAndFullscreenRoundTrip)
{
    NEED_DISPLAY();
    ASSERT_EQ(create(GAME_FLAGS | KVF_RESIZABLE), KVF_GFX_MODE_OK);
    ALLEGRO_DISPLAY *display = kvf_display;

    ASSERT_EQ(kvf_set_gfx_mode(1280, 720, kvf_flags & ~KVF_USE_FULLSCREEN), KVF_GFX_MODE_OK);
    EXPECT_EQ(kvf_display, display); // changed in place, never recreated
    EXPECT_EQ(al_get_display_width(kvf_display), 1280);
    EXPECT_EQ(al_get_display_height(kvf_display), 720);
    EXPECT_EQ(key("display_width"), "1280");
    EXPECT_EQ(key("display_height"), "720");
    EXPECT_EQ(key("force_fullscreen"), "false");
    EXPECT_EQ(kvf_virtual_display_width, 960);
    // The default view was refitted and is selected.
    EXPECT_EQ(kvf_get_current_view(), kvf_default_view);
    EXPECT_FLOAT_EQ(kvf_default_view->width, 1280);
    EXPECT_NEAR(kvf_default_view->scale_x, 1280.0f / 960, 1e-5);

    ASSERT_EQ(kvf_set_gfx_mode(640, 480, kvf_flags | KVF_USE_FULLSCREEN), KVF_GFX_MODE_OK);
    EXPECT_TRUE(kvf_flags & KVF_USE_FULLSCREEN);
    EXPECT_TRUE(al_get_display_flags(kvf_display) & ALLEGRO_FULLSCREEN_WINDOW);
    EXPECT_EQ(key("force_fullscreen"), "true");

    // Back to a window: resized to the asked size.
    ASSERT_EQ(kvf_set_gfx_mode(800, 600, kvf_flags & ~KVF_USE_FULLSCREEN), KVF_GFX_MODE_OK);
    EXPECT_FALSE(kvf_flags & KVF_USE_FULLSCREEN);
    EXPECT_FALSE(al_get_display_flags(kvf_display) & ALLEGRO_FULLSCREEN_WINDOW);
    EXPECT_EQ(al_get_display_width(kvf_display), 800);
    EXPECT_EQ(al_get_display_height(kvf_display), 600);
    EXPECT_EQ(key("force_fullscreen"), "false");
    EXPECT_EQ(key("display_width"), "800");
}

TEST_F(DisplayTest, ResizeEventRefitsDefaultViewAndPaneFollows)
{
    NEED_DISPLAY();
    ASSERT_EQ(create(GAME_FLAGS | KVF_RESIZABLE), KVF_GFX_MODE_OK);
    // Left half of the screen, as a two-player split.
    KVF_VIEW *pane = kvf_create_view(0, 0, 480, 540, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN);
    kvf_select_view(pane);
    float x = 720, y = 270; // the pane's visible right edge, mid-height
    al_transform_coordinates(&pane->transform, &x, &y);
    EXPECT_NEAR(x, 480, 1e-3);

    ASSERT_TRUE(al_resize_display(kvf_display, 1280, 720));
    ALLEGRO_EVENT event;
    memset(&event, 0, sizeof(event));
    event.type = ALLEGRO_EVENT_DISPLAY_RESIZE;
    event.display.source = kvf_display;
    event.display.width = 1280;
    event.display.height = 720;
    kvf_handle_display_event(&event);

    EXPECT_FLOAT_EQ(kvf_default_view->width, 1280);
    EXPECT_EQ(key("display_width"), "1280");
    EXPECT_EQ(key("display_height"), "720");
    // The pane is selected again and composed on the refitted default view.
    EXPECT_EQ(kvf_get_current_view(), pane);
    x = 720;
    y = 270;
    al_transform_coordinates(&kvf_current_transform, &x, &y);
    EXPECT_NEAR(x, 640, 1e-3);
    EXPECT_NEAR(y, 360, 1e-3);
    kvf_destroy_view(pane);
}

// Resource handler that counts its loads and destroys, to see what the
// display events do to tracked resources.
int g_loads, g_destroys;
int g_token;
void *counting_load(ALLEGRO_FILE *, const char *, int, int, int)
{
    g_loads++;
    return &g_token;
}
void counting_destroy(void *) { g_destroys++; }

TEST_F(DisplayTest, HaltResumeAndFoundEvents)
{
    const int TYPE = 12;
    kvf_register_resource_handler(TYPE, counting_load, counting_destroy);
    void *tracked = nullptr;
    ASSERT_NE(kvf_load_resource(&tracked, TYPE, "token", 0, 0, 0), nullptr);
    ASSERT_EQ(g_loads, 1);

    std::string dir = glz_test_make_dir("settings");
    snprintf(kvf_config_filename, sizeof(kvf_config_filename), "%s/settings.ini", dir.c_str());
    set_key("display_width", "1234");
    kvf_timer = al_create_timer(1.0 / 60);
    al_start_timer(kvf_timer);
    kvf_halted = 0;

    ALLEGRO_EVENT event;
    memset(&event, 0, sizeof(event));
    event.display.source = nullptr;

    event.type = ALLEGRO_EVENT_DISPLAY_LOST; // nothing happens until found
    kvf_handle_display_event(&event);
    EXPECT_EQ(tracked, &g_token);
    EXPECT_EQ(kvf_halted, 0);

    event.type = ALLEGRO_EVENT_DISPLAY_HALT_DRAWING;
    kvf_handle_display_event(&event);
    EXPECT_FALSE(al_get_timer_started(kvf_timer));
    EXPECT_EQ(kvf_halted, 1);
    EXPECT_EQ(g_destroys, 1);
    EXPECT_EQ(tracked, nullptr);
    // The settings were saved.
    ALLEGRO_CONFIG *saved = al_load_config_file(kvf_config_filename);
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(al_get_config_value(saved, "KVF", "display_width"), "1234");
    al_destroy_config(saved);

    event.type = ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING;
    kvf_handle_display_event(&event);
    EXPECT_EQ(kvf_halted, 0);
    EXPECT_TRUE(al_get_timer_started(kvf_timer));
    EXPECT_EQ(g_loads, 2);
    EXPECT_EQ(tracked, &g_token);

    // Found again: every tracked resource is destroyed and loaded again.
    event.type = ALLEGRO_EVENT_DISPLAY_FOUND;
    kvf_handle_display_event(&event);
    EXPECT_EQ(g_destroys, 2);
    EXPECT_EQ(g_loads, 3);
    EXPECT_EQ(tracked, &g_token);
}

TEST_F(DisplayTest, ResumeRestoresViewClipping)
{
    NEED_DISPLAY();
    set_key("force_letterbox", "true");
    set_key("display_width", "960");
    set_key("display_height", "720");
    ASSERT_EQ(create(GAME_FLAGS), KVF_GFX_MODE_OK);
    al_set_clipping_rectangle(1, 2, 3, 4);
    ALLEGRO_EVENT event;
    memset(&event, 0, sizeof(event));
    event.type = ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING;
    event.display.source = nullptr;
    kvf_handle_display_event(&event);
    int x, y, w, h;
    al_get_clipping_rectangle(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 90);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 540);
}

TEST_F(DisplayTest, Latin1ToUtf8)
{
    struct {
        const char *name;
        const char *source;
        int size;
        std::vector<unsigned char> want; // the buffer's first bytes, terminator included
    } cases[] = {
        {"ascii", "abc", 16, {'a', 'b', 'c', 0}},
        {"e acute", "caf\xE9", 16, {'c', 'a', 'f', 0xC3, 0xA9, 0}},
        {"top of Latin-1", "\xFF\x80", 16, {0xC3, 0xBF, 0xC2, 0x80, 0}},
        {"exact fit", "abc", 4, {'a', 'b', 'c', 0}},
        {"cut ascii", "abcdef", 4, {'a', 'b', 'c', 0}},
        {"cut before a two-byte character", "caf\xE9", 5, {'c', 'a', 'f', 0, 0}},
        {"size 1", "abc", 1, {0}},
        {"empty", "", 8, {0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[32];
        memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(kvf_windows_text_to_utf8(c.source, buffer, c.size), buffer);
        for (size_t i = 0; i < c.want.size(); i++)
            EXPECT_EQ((unsigned char)buffer[i], c.want[i]) << "byte " << i;
        EXPECT_EQ(buffer[c.size - 1], 0);
        EXPECT_EQ(buffer[c.size], 'x'); // nothing beyond the buffer
    }
    char untouched[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(kvf_windows_text_to_utf8("abc", untouched, 0), untouched);
    EXPECT_EQ(kvf_windows_text_to_utf8("abc", untouched + 1, -3), untouched + 1);
    EXPECT_EQ(std::string(untouched, 4), "xxxx");
}

// Drawing with a clipping rectangle makes the software GL driver build code
// it never frees; the driver is unloaded with the display, before the leak
// check runs, and its allocations then carry no module name to suppress.
// Keeping the loaded driver modules resident lets the suppressions match.
int pin_module(struct dl_phdr_info *info, size_t, void *)
{
    const char *name = info->dlpi_name;
    if (name && (strstr(name, "_dri.so") || strstr(name, "libgallium") || strstr(name, "libLLVM")))
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void pin_gl_driver() { dl_iterate_phdr(pin_module, nullptr); }

// Reads pixels of the backbuffer (after drawing, before the flip).
struct Probe {
    const char *name;
    int x, y;
    unsigned char r, g, b;
};

void check_backbuffer(const Probe *probes, size_t n)
{
    ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
    ASSERT_NE(al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY), nullptr);
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(probes[i].name);
        unsigned char r, g, b;
        al_unmap_rgb(al_get_pixel(back, probes[i].x, probes[i].y), &r, &g, &b);
        EXPECT_NEAR(r, probes[i].r, 8);
        EXPECT_NEAR(g, probes[i].g, 8);
        EXPECT_NEAR(b, probes[i].b, 8);
    }
    al_unlock_bitmap(back);
}

// Draws the test picture in virtual coordinates: the whole visible area red
// (a clear, so it fills exactly the view's clipping), the top-left quarter
// of the virtual screen green through a projected bitmap draw.
void draw_picture()
{
    pin_gl_driver();
    kvf_select_view(kvf_default_view);
    al_clear_to_color(al_map_rgb(255, 0, 0));
    // Filled through a lock, so the drawing target never leaves the display.
    int old_flags = al_get_new_bitmap_flags();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *green = al_create_bitmap(48, 27);
    al_set_new_bitmap_flags(old_flags);
    ASSERT_NE(green, nullptr);
    ALLEGRO_LOCKED_REGION *region = al_lock_bitmap(green, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    ASSERT_NE(region, nullptr);
    for (int y = 0; y < 27; y++) {
        unsigned char *row = (unsigned char *)region->data + y * region->pitch;
        for (int x = 0; x < 48; x++) {
            row[x * 4 + 0] = 0;   // red
            row[x * 4 + 1] = 255; // green
            row[x * 4 + 2] = 0;   // blue
            row[x * 4 + 3] = 255; // alpha
        }
    }
    al_unlock_bitmap(green);
    kvf_draw_scaled_bitmap(green, kvf_color_white, 0, 0, 0, 480, 270, 0);
    al_destroy_bitmap(green);
}

TEST_F(DisplayTest, LetterboxedPictureInSquareWindow)
{
    NEED_DISPLAY();
    set_key("force_letterbox", "true");
    set_key("display_width", "480");
    set_key("display_height", "480");
    ASSERT_EQ(create(GAME_FLAGS), KVF_GFX_MODE_OK);
    ASSERT_EQ(al_get_display_width(kvf_display), 480);
    // Scale 0.5: the 960 by 540 screen is 480 by 270, bars of 105 above and below.
    draw_picture();
    const Probe probes[] = {
        {"top bar", 240, 50, 0, 0, 0},
        {"top bar edge", 240, 103, 0, 0, 0},
        {"bottom bar", 240, 430, 0, 0, 0},
        {"bottom bar edge", 240, 376, 0, 0, 0},
        {"green quarter", 100, 150, 0, 255, 0},
        {"green quarter corner", 237, 237, 0, 255, 0},
        {"red right of it", 300, 150, 255, 0, 0},
        {"red below it", 100, 300, 255, 0, 0},
        {"red bottom right", 470, 370, 255, 0, 0},
    };
    check_backbuffer(probes, sizeof(probes) / sizeof(probes[0]));
}

TEST_F(DisplayTest, CroppedPictureInSquareWindow)
{
    NEED_DISPLAY();
    set_key("display_width", "480");
    set_key("display_height", "480");
    ASSERT_EQ(create(GAME_FLAGS), KVF_GFX_MODE_OK);
    // Scale 480 / 540: virtual x 210 to 750 fills the window, no bars.
    EXPECT_NEAR(kvf_default_view->left, 210, 1e-3);
    EXPECT_NEAR(kvf_default_view->right, 750, 1e-3);
    draw_picture();
    // The green quarter ends at virtual x 480, display (480 - 210) * 480 / 540 = 240,
    // and at virtual y 270, display 240.
    const Probe probes[] = {
        {"green at the top-left corner", 2, 2, 0, 255, 0},       {"green left of the middle", 236, 236, 0, 255, 0},
        {"red right of the middle", 244, 100, 255, 0, 0},        {"red below the middle", 100, 244, 255, 0, 0},
        {"red at the bottom-right corner", 477, 477, 255, 0, 0},
    };
    check_backbuffer(probes, sizeof(probes) / sizeof(probes[0]));
}

} // namespace
