// The menu screen in a real window: the edge items after the window takes
// another aspect ratio (read back from the screen), and the drawn main menu
// and the pause and game-over menus driven with keys over the paused match
// (set GLZ_MENU_SCREENSHOT to a directory to keep the pictures).
#include "test_menu_fixture.h"
#include "game/interface/title.h"

#include <stdlib.h>
#include <string>
#include <vector>

using namespace menu_test;

namespace {

class MenuScreen : public MenuTest {
  protected:
    int framework_flags() override
    {
        return KVF_USE_KEYBOARD | KVF_USE_MOUSE | KVF_FORCE_ASPECT | KVF_FILL_SCREEN | KVF_RESIZABLE;
    }
    void SetUp() override
    {
        if (!glz_test_have_display())
            GTEST_SKIP() << "no X display";
        MenuTest::SetUp();
        ASSERT_NE(kvf_display, nullptr);
        ASSERT_TRUE(glz_load_images());
    }
    void TearDown() override
    {
        if (!glz_test_have_display())
            return;
        MenuTest::TearDown();
    }
    // Resizes the window and delivers the resize event to the game.
    void resize(int w, int h)
    {
        // (The platform reports no change for the size the window has.)
        if (al_get_display_width(kvf_display) != w || al_get_display_height(kvf_display) != h) {
            ASSERT_TRUE(al_resize_display(kvf_display, w, h));
        }
        ALLEGRO_EVENT event;
        memset(&event, 0, sizeof(event));
        event.type = ALLEGRO_EVENT_DISPLAY_RESIZE;
        event.display.source = kvf_display;
        event.display.width = w;
        event.display.height = h;
        glz_event_handler(&event, NULL);
        ASSERT_EQ(al_get_display_width(kvf_display), w);
        ASSERT_EQ(al_get_display_height(kvf_display), h);
    }
    void draw(int id)
    {
        al_set_target_backbuffer(kvf_display);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        kvf_select_view(kvf_default_view);
        kvf_render_gui(glz_menu[id]);
    }
    // Pixels of the back buffer in a display-pixel rectangle that are white
    // (or, with `warm`, red to yellow: the logo's first letters; the
    // background is blue).
    int bright(int x0, int y0, int x1, int y1, bool warm = false)
    {
        ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
        ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
        int n = 0;
        for (int y = std::max(0, y0); y < y1 && y < al_get_bitmap_height(back); y++)
            for (int x = std::max(0, x0); x < x1 && x < al_get_bitmap_width(back); x++) {
                unsigned char cr, cg, cb;
                al_unmap_rgb(al_get_pixel(back, x, y), &cr, &cg, &cb);
                bool hit = warm ? cr > 180 && cb < 100 : cr > 200 && cg > 200 && cb > 200;
                if (hit)
                    n++;
            }
        (void)r;
        al_unlock_bitmap(back);
        return n;
    }
    void save(const char *name)
    {
        const char *dir = getenv("GLZ_MENU_SCREENSHOT");
        if (dir && *dir)
            al_save_bitmap((std::string(dir) + "/" + name).c_str(), al_get_backbuffer(kvf_display));
    }
};

TEST_F(MenuScreen, EdgeItemsStayOnScreenAtEveryAspectRatio)
{
    struct Size {
        int w, h;
        const char *name;
    } sizes[] = {
        {960, 540, "16x9"}, {800, 600, "4x3"}, {1260, 540, "21x9"}, {640, 480, "4x3small"}, {960, 540, "back16x9"}};
    int line = al_get_font_line_height(glz_font[GLZ_FONT_COMIC_16]);
    KVF_GUI *audio = glz_menu[GLZ_MENU_AUDIO];
    int arrow_x = audio->element[2].ox; // "<" of the music volume
    for (const Size &s : sizes) {
        SCOPED_TRACE(s.name);
        resize(s.w, s.h);
        KVF_VIEW *v = kvf_default_view;
        // Every edge item of every menu sits inside the visible area, at
        // its left or right edge, one line above its bottom.
        for (int id = 0; id < GLZ_MAX_MENUS; id++) {
            KVF_GUI *m = glz_menu[id];
            for (int i = 0; m && i < m->elements; i++) {
                const KVF_GUI_ELEMENT &e = m->element[i];
                bool back = strcmp(e.text, "< Back") == 0;
                bool forward = strcmp(e.text, "Next >") == 0 || strcmp(e.text, "Start Game >") == 0;
                if (!back && !forward)
                    continue;
                SCOPED_TRACE("menu " + std::to_string(id) + " " + e.text);
                int w = al_get_text_width(glz_font[GLZ_FONT_COMIC_16], e.text);
                if (back)
                    EXPECT_EQ(e.ox, (int)v->left + 4);
                else
                    EXPECT_EQ(e.ox, (int)(v->right - w));
                EXPECT_GE(e.ox, (int)v->left);
                EXPECT_LE(e.ox + w, (int)v->right + 1);
                EXPECT_EQ(m->oy + e.oy, (int)(v->bottom - line - m->oy) + m->oy);
                EXPECT_LE(m->oy + e.oy + line, (int)v->bottom + 1);
                EXPECT_GE(m->oy + e.oy, (int)v->top);
            }
        }
        EXPECT_EQ(audio->element[2].ox, arrow_x); // single arrows keep their place

        // On screen: "< Back" in the bottom-left corner, "Start Game >" in
        // the bottom-right one, and nothing of them cut off at the edges.
        draw(GLZ_MENU_OVERLAY_LEVEL_SETUP);
        int band = (int)((line + 6) * v->scale_y);
        int quarter = s.w / 4;
        EXPECT_GT(bright(0, s.h - band, quarter, s.h), 20);
        EXPECT_GT(bright(s.w - quarter, s.h - band, s.w, s.h), 20);
        EXPECT_EQ(bright(quarter, 0, s.w - quarter, s.h), 0); // nothing else is drawn
        // The outermost pixel columns stay dark: no text runs off an edge,
        // even lifted as a selected item is.
        glz_menu[GLZ_MENU_OVERLAY_LEVEL_SETUP]->selected = 0;
        draw(GLZ_MENU_OVERLAY_LEVEL_SETUP);
        EXPECT_EQ(bright(0, 0, 1, s.h), 0);
        glz_menu[GLZ_MENU_OVERLAY_LEVEL_SETUP]->selected = 1;
        draw(GLZ_MENU_OVERLAY_LEVEL_SETUP);
        EXPECT_EQ(bright(s.w - 1, 0, s.w, s.h), 0);
        glz_menu[GLZ_MENU_OVERLAY_LEVEL_SETUP]->selected = -1;
        save((std::string("edges_") + s.name + ".png").c_str());
    }
}

TEST_F(MenuScreen, MainMenuShowsBackgroundLogoAndItems)
{
    for (int i = 0; i < 40; i++)
        glz_menu_logic();
    EXPECT_FLOAT_EQ(glz_menu_offset, -10.0f);
    glz_menu_render();
    ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
    // The logo is centred at the top; the items are white text on the tiles.
    ALLEGRO_BITMAP *logo = glz_bitmap[GLZ_BITMAP_MENU_LOGO];
    ASSERT_NE(logo, nullptr);
    float sx = kvf_default_view->scale_x;
    int lw = (int)(al_get_bitmap_width(logo) * sx), lh = (int)(al_get_bitmap_height(logo) * sx);
    int w = al_get_bitmap_width(back);
    EXPECT_GT(bright(w / 2 - lw / 2, 0, w / 2 + lw / 2, lh, true), 500);
    EXPECT_EQ(bright(0, 0, w / 2 - lw / 2 - 4, lh, true), 0); // and nowhere else
    KVF_GUI *m = glz_menu[GLZ_MENU_MAIN];
    int play_y = (int)((m->oy + m->element[0].oy) * sx);
    int line = (int)(al_get_font_line_height(glz_font[GLZ_FONT_COMIC_16]) * sx);
    EXPECT_GT(bright(w / 2 - 60, play_y - 8, w / 2 + 60, play_y + line), 20);
    // The tiles are drawn tinted blue-ish everywhere, no black left.
    unsigned char r, g, b;
    al_unmap_rgb(al_get_pixel(back, 5, al_get_bitmap_height(back) - 5), &r, &g, &b);
    EXPECT_GE(b, r);
    EXPECT_GT((int)r + g + b, 0);
    save("main_menu.png");
}

// The rows of the display that change when the menu logo is left out of a
// screen drawn by `draw`: first and one past the last.
template <class F>
void logo_rows(F draw, int *first, int *last)
{
    auto grab = [&]() {
        al_set_target_backbuffer(kvf_display);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        draw();
        ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
        int w = al_get_bitmap_width(back), h = al_get_bitmap_height(back);
        std::vector<unsigned> px((size_t)w * (size_t)h);
        al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned char r, g, b;
                al_unmap_rgb(al_get_pixel(back, x, y), &r, &g, &b);
                px[(size_t)y * (size_t)w + (size_t)x] = (unsigned)r << 16 | (unsigned)g << 8 | b;
            }
        al_unlock_bitmap(back);
        return px;
    };
    std::vector<unsigned> with = grab();
    ALLEGRO_BITMAP *logo = glz_bitmap[GLZ_BITMAP_MENU_LOGO];
    glz_bitmap[GLZ_BITMAP_MENU_LOGO] = NULL;
    std::vector<unsigned> without = grab();
    glz_bitmap[GLZ_BITMAP_MENU_LOGO] = logo;
    int w = al_get_display_width(kvf_display);
    *first = -1;
    *last = -1;
    for (size_t i = 0; i < with.size(); i++) {
        if (with[i] == without[i])
            continue;
        int y = (int)(i / (size_t)w);
        if (*first < 0)
            *first = y;
        *last = y + 1;
    }
}

TEST_F(MenuScreen, MenuLogoRestsWholeAtTheVisibleTopAtEveryAspectRatio)
{
    struct Size {
        int w, h;
        const char *name;
    } sizes[] = {{960, 540, "16x9"}, {1260, 540, "21x9"}, {720, 540, "4x3"}, {1280, 720, "16x9large"}};
    glz_bitmap[GLZ_BITMAP_SCREENSHOT] = NULL;
    // At 16:9 nothing is cropped: where the logo's pixels lie there (its
    // picture has a clear margin) is where they must lie, scaled, at the
    // top of every other shape.
    int top16 = -1, height16 = -1;
    for (const Size &s : sizes) {
        SCOPED_TRACE(s.name);
        resize(s.w, s.h);
        float scale = kvf_default_view->scale_y;
        auto check = [&](const char *screen, int first, int last) {
            SCOPED_TRACE(screen);
            if (top16 < 0) {
                top16 = first;
                height16 = last - first;
                ASSERT_GE(top16, 0);
                ASSERT_GT(height16, 40);
            }
            EXPECT_NEAR(first, top16 * scale, 3) << "the logo rests at the visible top";
            EXPECT_NEAR(last - first, height16 * scale, 3) << "the logo shows whole";
        };
        int first, last;
        logo_rows([] { glz_menu_render(); }, &first, &last);
        check("menu", first, last);
        glz_state = GLZ_STATE_GAME_PAUSED;
        logo_rows([] { glz_game_paused_render(); }, &first, &last);
        glz_state = GLZ_STATE_MENU;
        check("paused screen", first, last);
        // Falling in from the title, it lands at the same place.
        glz_menu_logo_y = 0;
        glz_menu_bg_alpha = 1;
        logo_rows([] { glz_t_title_menu_render(); }, &first, &last);
        check("title to menu", first, last);
    }
}

// One tick of the paused screen with these keys of controller 1 held.
void paused_tick(std::initializer_list<int> held)
{
    memset(kvf_key, 0, sizeof(kvf_key));
    for (int k : held)
        kvf_key[k] = true;
    glz_game_paused_logic();
}

TEST_F(MenuScreen, PauseAndGameOverMenusDrivenWithKeys)
{
    // The last frame of the match: here the menu background alone (no menu
    // has id 11).
    glz_current_menu = 11;
    glz_menu_render();
    glz_bitmap[GLZ_BITMAP_SCREENSHOT] = al_clone_bitmap(al_get_backbuffer(kvf_display));

    sorvik_start_game(game);
    sorvik_pause_game(game); // Escape in the match
    ASSERT_EQ(glz_state, GLZ_STATE_GAME_PAUSED);
    ASSERT_EQ(glz_current_menu, GLZ_MENU_GAME);
    paused_tick({}); // keys held as the pause begins count only once let go
    paused_tick({ALLEGRO_KEY_DOWN});
    EXPECT_STREQ(selected_caption(), "Resume Game");
    al_set_target_backbuffer(kvf_display);
    glz_game_paused_render();
    save("pause_menu.png");
    KVF_GUI *m = current();
    float s = kvf_default_view->scale_y;
    int line = (int)(al_get_font_line_height(glz_font[GLZ_FONT_COMIC_16]) * s);
    int w = al_get_display_width(kvf_display);
    int resume_y = (int)((m->oy + m->element[0].oy) * s);
    EXPECT_GT(bright(w / 2 - 80, resume_y - 8, w / 2 + 80, resume_y + line), 20);
    paused_tick({});
    paused_tick({ALLEGRO_KEY_X});
    EXPECT_EQ(glz_state, GLZ_STATE_GAME); // resumed

    glz_state = GLZ_STATE_GAME_OVER;
    sorvik_pause_game(game);
    ASSERT_EQ(glz_current_menu, GLZ_MENU_GAME_OVER);
    paused_tick({});
    const char *walk[] = {"Rematch", "Play Again", "New Game"};
    for (const char *caption : walk) {
        paused_tick({ALLEGRO_KEY_DOWN});
        EXPECT_STREQ(selected_caption(), caption);
        paused_tick({});
    }
    al_set_target_backbuffer(kvf_display);
    glz_game_paused_render();
    save("game_over_menu.png");
    m = current();
    int new_game_y = (int)((m->oy + m->element[2].oy) * s);
    EXPECT_GT(bright(w / 2 - 80, new_game_y - 8, w / 2 + 80, new_game_y + line), 20);
    paused_tick({ALLEGRO_KEY_X});
    EXPECT_EQ(glz_end_game_option, GLZ_END_GAME_NEW_GAME);
    EXPECT_EQ(glz_state, GLZ_STATE_PLAYER_SETUP);
    al_destroy_bitmap(glz_bitmap[GLZ_BITMAP_SCREENSHOT]);
    glz_bitmap[GLZ_BITMAP_SCREENSHOT] = NULL;
}

} // namespace
