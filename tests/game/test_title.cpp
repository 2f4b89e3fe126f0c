// The title screen, its transition into the menus, the credits and the
// intro: tick-exact timings from their start values, the ways out of the
// title, demos that cannot be played, and what the screens draw.
#include "glz_test.h"
#include "game/controls.h"
#include "game/file/database.h"
#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/interface/title.h"
#include "game/tables.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

class TitleLogic : public ::testing::Test {
  protected:
    KVF_CONTROLLER *controllers[4] = {};
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        for (int i = 0; i < 4; i++) {
            controllers[i] = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
            ASSERT_NE(controllers[i], nullptr);
            // Fire of controller i on a key of its own.
            controllers[i]->binding[GLZ_BUTTON_FIRE].type = KVF_CONTROLLER_BINDING_KEY;
            controllers[i]->binding[GLZ_BUTTON_FIRE].button = ALLEGRO_KEY_1 + i;
            glz_controller[i] = controllers[i];
        }
        glz_title_build_credits(&glz_credits);
        glz_title_setup();
        glz_state = GLZ_STATE_TITLE;
        glz_menu_offset = 0;
        memset(kvf_key, 0, sizeof(kvf_key));
        memset(kvf_mouse_button, 0, sizeof(kvf_mouse_button));
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; i++) {
            glz_controller[i] = NULL;
            kvf_destroy_controller(controllers[i]);
        }
        glz_destroy_database(glz_demo_database);
        glz_demo_database = NULL;
        al_uninstall_system();
    }
    // Ticks the title until `done` or `limit` ticks; the ticks it took.
    template <typename F>
    int title_until(F done, int limit = 10000)
    {
        for (int t = 1; t <= limit; t++) {
            glz_title_logic();
            if (done())
                return t;
        }
        return -1;
    }
};

TEST(Credits, FortyEightLinesInTheirShape)
{
    GLZ_CREDITS credits;
    credits.count = 99;
    glz_title_build_credits(&credits);
    ASSERT_EQ(credits.count, 48);
    EXPECT_STREQ(credits.credit[47].text, "Allegro 5 Developers");
    EXPECT_EQ(credits.credit[47].y, 2196);
    struct Heading {
        const char *text;
        float y;
        int names;
    };
    const Heading headings[] = {
        {"Lead Producer", 540, 1}, {"Game Design", 636, 1},   {"Programming", 732, 1},
        {"Artwork", 828, 2},       {"Character Art", 948, 1}, {"Character Animation", 1044, 1},
        {"Level Design", 1140, 4}, {"Music", 1308, 1},        {"PHP Programming", 1404, 1},
        {"Testing", 1500, 13},     {"Pitch Team", 1884, 5},   {"Special Thanks", 2076, 5},
    };
    unsigned char r, g, b, a;
    int at = 0;
    for (const Heading &h : headings) {
        SCOPED_TRACE(h.text);
        ASSERT_LT(at, credits.count);
        EXPECT_STREQ(credits.credit[at].text, h.text);
        EXPECT_EQ(credits.credit[at].y, h.y);
        al_unmap_rgba(credits.credit[at].color, &r, &g, &b, &a);
        EXPECT_EQ((int)r * 65536 + g * 256 + b, 255 * 65536 + 255 * 256 + 128);
        for (int n = 1; n <= h.names; n++) {
            const GLZ_CREDIT &line = credits.credit[at + n];
            EXPECT_EQ(line.y, h.y + 24 * n) << line.text;
            EXPECT_GT(strlen(line.text), 0u);
            al_unmap_rgba(line.color, &r, &g, &b, &a);
            EXPECT_EQ((int)r + g + b, 3 * 255) << line.text;
        }
        at += 1 + h.names;
    }
    EXPECT_EQ(at, 48);
    // The three level lines name a shipped level each.
    for (int i = 15; i <= 17; i++)
        EXPECT_NE(strchr(credits.credit[i].text, '('), nullptr) << credits.credit[i].text;
    // A full list takes nothing more.
    credits.count = GLZ_MAX_CREDITS;
    glz_title_add_credit(&credits, "more", 0, al_map_rgb(0, 0, 0));
    EXPECT_EQ(credits.count, GLZ_MAX_CREDITS);
}

TEST_F(TitleLogic, TimingsWithoutDemos)
{
    // The logo lifts from tick 60 and is up after 20 ticks.
    EXPECT_EQ(title_until([] { return glz_title_float > 0; }), 60);
    EXPECT_EQ(title_until([] { return glz_title_float >= 4; }), 19);
    EXPECT_EQ(glz_title_float, 4.0f);
    // The credits scroll from tick 601; the fade starts 2269 ticks later.
    EXPECT_EQ(title_until([] { return glz_title_y < 0; }), 601 - 79);
    EXPECT_EQ(glz_tick, 601);
    int fade = title_until([] { return glz_title_fade > 0; });
    EXPECT_EQ(glz_tick, 601 + 2268);
    EXPECT_EQ(fade, 2268);
    // After the 30-tick fade, without demos, the title starts over.
    int restart = title_until([] { return glz_tick == 0; });
    EXPECT_GE(restart, 29);
    EXPECT_LE(restart, 30);
    EXPECT_EQ(glz_state, GLZ_STATE_TITLE);
    EXPECT_EQ(glz_title_y, 0);
    EXPECT_EQ(glz_title_fade, 0);
    EXPECT_EQ(glz_title_float, 0);
}

TEST_F(TitleLogic, EqualsSignScrollsTenTimesAsFast)
{
    title_until([] { return glz_tick == 601; });
    kvf_key[ALLEGRO_KEY_EQUALS] = true;
    title_until([] { return glz_tick == 611; });
    EXPECT_EQ(glz_title_y, -1 - 100);
}

TEST_F(TitleLogic, DamagedDemosLeaveTheTitleRunning)
{
    // A demo folder of damaged files: each try fails, the title starts over
    // each time and the program never stops ticking.
    std::string dir = glz_test_make_dir("demos");
    glz_demo_database = glz_create_database(NULL, 8, GLZ_DATABASE_FLAG_NO_CHECKSUM);
    ASSERT_NE(glz_demo_database, nullptr);
    for (const char *name : {"a.zqr", "b.zqr"}) {
        std::ofstream(dir + "/" + name) << "ZQR\x01 not a replay";
        ASSERT_NE(glz_database_add_file(glz_demo_database, (dir + "/" + name).c_str(), GLZ_DATABASE_FLAG_NO_CHECKSUM),
                  nullptr);
    }
    for (int round = 0; round < 2; round++) {
        int t = title_until([] { return glz_tick == 0; });
        EXPECT_GT(t, 2800) << round;
        EXPECT_EQ(glz_state, GLZ_STATE_TITLE);
        EXPECT_EQ(glz_title_fade, 0);
    }
}

TEST_F(TitleLogic, WaysOutOfTheTitle)
{
    KVF_GUI *menu = kvf_create_gui(0, 0);
    ASSERT_NE(menu, nullptr);
    kvf_add_gui_text_element(menu, NULL, "Play", NULL, 0, 0, al_map_rgb(255, 255, 255), 0);
    glz_menu[0] = menu;
    glz_current_menu = 0;
    struct Case {
        const char *what;
        int key;        // 0: none
        bool mouse;     // first mouse button down
        bool preselect; // element 0 selected afterwards
    };
    const Case cases[] = {
        {"Enter", ALLEGRO_KEY_ENTER, false, false},
        {"controller 3's Fire", ALLEGRO_KEY_4, false, true},
        {"the mouse", 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        glz_title_setup();
        glz_state = GLZ_STATE_TITLE;
        menu->selected = -1;
        title_until([] { return glz_tick == 10; }); // still fading in
        if (c.key)
            kvf_key[c.key] = true;
        kvf_mouse_button[0] = c.mouse;
        glz_title_logic();
        EXPECT_EQ(glz_state, GLZ_STATE_T_TITLE_MENU);
        EXPECT_FALSE(kvf_key[ALLEGRO_KEY_ENTER]);
        EXPECT_EQ(menu->selected, c.preselect ? 0 : -1);
        if (c.key)
            kvf_key[c.key] = false;
        // The transition: 85 ticks to the menus, the logo resting at 0.
        int t = 0;
        while (glz_state == GLZ_STATE_T_TITLE_MENU && t < 1000) {
            glz_t_title_menu_logic();
            t++;
        }
        EXPECT_EQ(t, 85);
        EXPECT_EQ(glz_state, GLZ_STATE_MENU);
        EXPECT_EQ(glz_menu_logo_y, 0);
        EXPECT_FLOAT_EQ(glz_menu_bg_alpha, 1.0f);
        EXPECT_EQ(glz_title_alpha, 0);
        // A button held through the transition is not a new press.
        EXPECT_FALSE(kvf_mouse_button[0]);
    }
    glz_menu[0] = NULL;
    kvf_destroy_gui(menu);
}

TEST_F(TitleLogic, TransitionFromTheStartValues)
{
    glz_state = GLZ_STATE_T_TITLE_MENU;
    // The logo rises 495 pixels in 44 ticks while moving 129 units away.
    for (int t = 0; t < 44; t++)
        glz_t_title_menu_logic();
    EXPECT_EQ(glz_title_y, -495);
    EXPECT_EQ(glz_title_z, 129);
    EXPECT_EQ(glz_title_vy, 0);
    EXPECT_EQ(glz_menu_logo_y, -240);
    EXPECT_EQ(glz_state, GLZ_STATE_T_TITLE_MENU);
    // The menu background keeps scrolling and wraps at -64.
    glz_menu_offset = -63.9f;
    glz_t_title_menu_logic();
    EXPECT_EQ(glz_menu_offset, 0);
}

// ---- intro ----

class IntroLogic : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    void TearDown() override
    {
        if (glz_bitmap[GLZ_BITMAP_KV_LOGO_PIXELS])
            al_destroy_bitmap(glz_bitmap[GLZ_BITMAP_KV_LOGO_PIXELS]);
        glz_bitmap[GLZ_BITMAP_KV_LOGO_PIXELS] = NULL;
        al_uninstall_system();
    }
    void logo(int w, int h, bool opaque)
    {
        ALLEGRO_BITMAP *b = al_create_bitmap(w, h);
        al_set_target_bitmap(b);
        al_clear_to_color(al_map_rgba(0, 0, 0, 0));
        if (opaque)
            al_clear_to_color(al_map_rgba(200, 100, 50, 255));
        else
            al_put_pixel(15, 5, al_map_rgba(200, 100, 50, 255)); // sampled at (15, 40)
        al_set_target_bitmap(NULL);
        glz_bitmap[GLZ_BITMAP_KV_LOGO_PIXELS] = b;
    }
};

TEST_F(IntroLogic, BlocksArriveInTurnAndTheTitleFollows)
{
    logo(400, 400, true);
    srand(7);
    glz_intro_setup();
    // A fully opaque 400 by 400 logo: 40 by 40 grid points, capped at 1024.
    ASSERT_EQ(glz_intro_pixels, 1024);
    for (int i = 1; i < glz_intro_pixels; i++)
        EXPECT_GE(glz_intro_pixel[i - 1].z, glz_intro_pixel[i].z);
    // Block i of the hand-out has vz = 5 + 0.05 i and arrives after 120 + i / 10 ticks.
    for (int i = 0; i < glz_intro_pixels; i++) {
        const GLZ_INTRO_PIXEL &p = glz_intro_pixel[i];
        int order = (int)std::lround((p.vz - 5.0f) / 0.05f);
        ASSERT_GE(order, 0);
        EXPECT_FLOAT_EQ(p.z, -p.vz * (float)(120 + order / 10));
    }
    glz_tick = 0;
    glz_state = GLZ_STATE_INTRO;
    // Single-precision steps may leave the last of them a hair in front of
    // the plane for one more tick.
    for (int t = 0; t < 120 + 1023 / 10 + 1; t++)
        glz_intro_logic();
    for (int i = 0; i < glz_intro_pixels; i++)
        EXPECT_EQ(glz_intro_pixel[i].z, 0);
    while (glz_state == GLZ_STATE_INTRO && glz_tick < 1000)
        glz_intro_logic();
    EXPECT_EQ(glz_state, GLZ_STATE_TITLE);
    EXPECT_EQ(glz_tick, 0);
}

TEST_F(IntroLogic, OneOpaquePixelOneBlockAtItsPlace)
{
    logo(400, 400, false);
    glz_intro_setup();
    ASSERT_EQ(glz_intro_pixels, 1);
    EXPECT_EQ(glz_intro_pixel[0].x, 15 + 115);
    EXPECT_EQ(glz_intro_pixel[0].y, 40);
    EXPECT_EQ(glz_intro_pixel[0].vz, 5.0f);
    EXPECT_EQ(glz_intro_pixel[0].z, -600.0f);
    // The sorter: larger depth first.
    GLZ_INTRO_PIXEL a = {}, b = {};
    a.z = -1;
    b.z = -2;
    EXPECT_EQ(pixel_sorter(&a, &b), -1);
    EXPECT_EQ(pixel_sorter(&b, &a), 1);
    EXPECT_EQ(pixel_sorter(&a, &a), 0);
}

} // namespace

namespace {

// ---- on screen ----

class TitleScreen : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!glz_test_have_display())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, KVF_FORCE_ASPECT | KVF_FILL_SCREEN, NULL));
        ASSERT_TRUE(glz_load_images());
        ASSERT_TRUE(glz_load_fonts());
        glz_title_build_credits(&glz_credits);
        glz_title_setup();
    }
    void TearDown() override
    {
        if (glz_test_have_display())
            kvf_finish();
    }
    // Renders one frame of `render` and keeps a copy of the back buffer,
    // saved beside the build for a look.
    ALLEGRO_BITMAP *frame(void (*render)(void), const char *name)
    {
        ALLEGRO_DISPLAY *display = al_get_current_display();
        al_set_target_backbuffer(display);
        render();
        ALLEGRO_BITMAP *copy = al_clone_bitmap(al_get_backbuffer(display));
        al_flip_display();
        std::string dir = std::string(GLZ_BINARY_DIR) + "/screenshots";
        mkdir(dir.c_str(), 0755);
        al_save_bitmap((dir + "/" + name + ".png").c_str(), copy);
        return copy;
    }
    static void rgb(ALLEGRO_BITMAP *b, int x, int y, int *r, int *g, int *bl)
    {
        unsigned char cr, cg, cb;
        al_unmap_rgb(al_get_pixel(b, x, y), &cr, &cg, &cb);
        *r = cr;
        *g = cg;
        *bl = cb;
    }
};

TEST_F(TitleScreen, FadeInLogoCreditsAndTransition)
{
    int r, g, b;
    // Tick 0: still black.
    ALLEGRO_BITMAP *shot = frame(glz_title_render, "title_tick0");
    rgb(shot, 10, 10, &r, &g, &b);
    EXPECT_LT(r + g + b, 20);
    al_destroy_bitmap(shot);
    // Faded in: the light blue background at the corner, the splat in the middle.
    glz_tick = 100;
    glz_title_float = 4;
    shot = frame(glz_title_render, "title");
    rgb(shot, 5, 5, &r, &g, &b);
    EXPECT_NEAR(r, 191, 2);
    EXPECT_NEAR(g, 191, 2);
    EXPECT_NEAR(b, 255, 2);
    rgb(shot, 480, 270, &r, &g, &b);
    EXPECT_FALSE(std::abs(r - 191) < 3 && std::abs(g - 191) < 3 && std::abs(b - 255) < 3) << "nothing at the centre";
    al_destroy_bitmap(shot);
    // Scrolled: the first credits line on screen, white text over the splat.
    glz_title_y = -300;
    shot = frame(glz_title_render, "title_credits");
    int white = 0;
    for (int x = 380; x < 580; x++) {
        for (int y = 264; y < 286; y++) { // "The Glazwick Team" under the first heading
            rgb(shot, x, y, &r, &g, &b);
            white += r > 240 && g > 240 && b > 240;
        }
    }
    EXPECT_GT(white, 20) << "no credits text";
    al_destroy_bitmap(shot);
    // Mid-transition: the menu logo falling in over the menu background.
    glz_title_y = 0;
    glz_state = GLZ_STATE_T_TITLE_MENU;
    for (int t = 0; t < 84; t++)
        glz_t_title_menu_logic();
    ASSERT_EQ(glz_state, GLZ_STATE_T_TITLE_MENU);
    shot = frame(glz_t_title_menu_render, "title_transition");
    int logo = 0;
    for (int x = 300; x < 660; x += 2) {
        rgb(shot, x, 40, &r, &g, &b);
        logo += r > 150; // the background tiles are dark blue
    }
    EXPECT_GT(logo, 10) << "no menu logo";
    al_destroy_bitmap(shot);
}

TEST_F(TitleScreen, IntroBlocksThenLogo)
{
    srand(3);
    glz_intro_setup();
    ASSERT_GT(glz_intro_pixels, 50);
    glz_tick = 0;
    glz_state = GLZ_STATE_INTRO;
    for (int t = 0; t < 150; t++)
        glz_intro_logic();
    ALLEGRO_BITMAP *shot = frame(glz_intro_render, "intro_blocks");
    int r, g, b, coloured = 0;
    for (int x = 120; x < 520; x += 4) {
        for (int y = 40; y < 440; y += 4) {
            rgb(shot, x, y, &r, &g, &b);
            coloured += !(r > 250 && g > 250 && b > 250);
        }
    }
    EXPECT_GT(coloured, 100) << "no blocks";
    rgb(shot, 900, 500, &r, &g, &b);
    EXPECT_EQ(r + g + b, 3 * 255); // white outside the logo
    al_destroy_bitmap(shot);
    for (int t = 150; t < 300; t++)
        glz_intro_logic();
    shot = frame(glz_intro_render, "intro_fade");
    rgb(shot, 900, 500, &r, &g, &b);
    EXPECT_LT(r, 255); // the fade to black has begun
    EXPECT_GT(r, 0);
    al_destroy_bitmap(shot);
}

} // namespace
