// The setup screens drawn into a real window: both player setup layouts and
// level setup, with their previews. GLZ_SCREENSHOT_DIR keeps a picture of
// each; the sixteen-row layout is timed as the screen's benchmark.
#include "setup_fixture.h"
#include "game/legacy/legacy.h"

#include <algorithm>
#include <string>

#include <stdlib.h>
#include <time.h>

namespace {

class SetupScreens : public SetupFixture {
  protected:
    SORVIK_CLIENT fake_client = {};

    int flags() override { return KVF_FORCE_ASPECT | KVF_FILL_SCREEN; }
    void SetUp() override
    {
        if (!glz_test_have_display())
            GTEST_SKIP() << "no display";
        SetupFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(glz_load_images());
        ASSERT_TRUE(glz_load_fonts());
        kvf_render_proc = glz_render;
    }
    void TearDown() override
    {
        if (!glz_test_have_display())
            return;
        glz_client_game->client = NULL;
        glz_leave_match();
        free_animations();
        for (int i = 0; i < GLZ_MAX_BITMAPS; i++) {
            if (glz_bitmap[i] && !kvf_destroy_resource(glz_bitmap[i]))
                al_destroy_bitmap(glz_bitmap[i]);
            glz_bitmap[i] = NULL;
        }
        for (int i = 1; i < GLZ_MAX_FONTS; i++) {
            if (glz_font[i])
                kvf_destroy_resource(glz_font[i]);
            glz_font[i] = NULL;
        }
        SetupFixture::TearDown();
    }

    // One drawn frame, kept as `name`.png when screenshots are asked for.
    void frame(const char *name = NULL)
    {
        kvf_render(false);
        const char *dir = getenv("GLZ_SCREENSHOT_DIR");
        if (name && dir)
            al_save_bitmap((std::string(dir) + "/" + name + ".png").c_str(), al_get_backbuffer(kvf_display));
        al_flip_display();
    }
    // Pixels of the back buffer brighter than the dimmed background in the
    // virtual rectangle (x, y, w, h).
    int bright_pixels(float x, float y, float w, float h)
    {
        kvf_render(false);
        ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
        float sx = al_get_bitmap_width(back) / 960.0f, sy = al_get_bitmap_height(back) / 540.0f;
        ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
        int n = 0;
        for (int py = (int)(y * sy); r && py < (int)((y + h) * sy); py++) {
            for (int px = (int)(x * sx); px < (int)((x + w) * sx); px++) {
                ALLEGRO_COLOR c = al_get_pixel(back, px, py);
                n += c.r + c.g + c.b > 1.2f;
            }
        }
        if (r)
            al_unlock_bitmap(back);
        al_flip_display();
        return n;
    }

    // Sixteen playing slots as a networked game shows them: four local
    // players, twelve from other machines, at every step.
    void fill_sixteen_rows()
    {
        walk_to(0, GLZ_PLAYER_SETUP_READY);
        walk_to(1, GLZ_PLAYER_SETUP_CHARACTER);
        walk_to(2, GLZ_PLAYER_SETUP_PROFILE);
        walk_to(3, GLZ_PLAYER_SETUP_READY);
        const int steps[] = {0, 3, 4, 6};
        for (int i = 4; i < GLZ_MAX_PLAYERS; i++) {
            SORVIK_GAME_PLAYER *s = glz_client_game->player[i];
            s->playing = 1;
            snprintf(s->name, sizeof(s->name), "Remote %d", i + 1);
            glz_player[i].playing = true;
            glz_player[i].setup_step = steps[i % 4] ? steps[i % 4] : GLZ_PLAYER_SETUP_READY;
            int entry = i % glz_character_database->entries;
            glz_set_player_preview(i, glz_character_database->entry[entry]->preview);
        }
        glz_player[5].setup_step = GLZ_PLAYER_SETUP_PROFILE;
        glz_client_game->player[7]->playing = 0; // one free slot
        glz_player[7].playing = false;
        glz_client_game->client = &fake_client;
        fake_client.master = 1;
    }
};

} // namespace

TEST_F(SetupScreens, LocalPlayerSetupShowsFourPanels)
{
    walk_to(0, GLZ_PLAYER_SETUP_READY);     // top left
    walk_to(1, GLZ_PLAYER_SETUP_CHARACTER); // bottom right
    walk_to(2, GLZ_PLAYER_SETUP_PROFILE);   // top right; bottom left is free
    glz_state = GLZ_STATE_PLAYER_SETUP;
    glz_tick = 0; // "Press Fire" shows
    frame("player_setup_local");
    // Title, the panels with characters, and the blinking prompt.
    EXPECT_GT(bright_pixels(380, 0, 200, 24), 20);
    EXPECT_GT(bright_pixels(140, 40, 200, 200), 50);
    EXPECT_GT(bright_pixels(620, 310, 200, 200), 50);
    EXPECT_GT(bright_pixels(620, 54, 200, 24), 10);
    EXPECT_GT(bright_pixels(160, 390, 160, 30), 10);
    glz_tick = 15; // hidden for the second half of its period
    EXPECT_EQ(bright_pixels(160, 390, 160, 30), 0);
}

TEST_F(SetupScreens, NetworkedPlayerSetupShowsSixteenRows)
{
    fill_sixteen_rows();
    // A preview that failed to load: the row shows without a picture.
    glz_set_player_preview(10, "/no/such.zqp");
    ASSERT_EQ(glz_player_preview[10], nullptr);
    glz_tick = 7;
    frame("player_setup_network");
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        float x = i < 8 ? 0.0f : 480.0f, y = 64.0f + 48.0f * (i % 8);
        EXPECT_GT(bright_pixels(x, y, 60, 12), 5) << "row " << i + 1;
    }
}

TEST_F(SetupScreens, LevelSetupShowsTheConfirmedLevel)
{
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    glz_state = GLZ_STATE_LEVEL_SETUP;
    glz_level_choosing = 1;
    tick();
    ASSERT_TRUE(glz_level_chosen);
    ASSERT_NE(glz_level_preview, nullptr);
    frame("level_setup");
    int plain = bright_pixels(330, 150, 300, 240);
    EXPECT_GT(plain, 100);
    // Waiting for a confirmation the picture is faint.
    glz_level_chosen = false;
    EXPECT_LT(bright_pixels(330, 150, 300, 240), plain);
}

// The window shapes a player meets: 16:9 shows the whole virtual screen,
// 4:3 crops its sides, 21:9 its top and bottom.
struct Shape {
    int w, h;
    const char *name;
};
const Shape setup_shapes[] = {{960, 540, "16x9"}, {1024, 768, "4x3"}, {1260, 540, "21x9"}};

class SetupShapes : public SetupScreens {
  protected:
    void SetUp() override
    {
        SetupScreens::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        glz_menu_initialize(); // the "< Back" / "Next >" row
    }
    void resize(const Shape &s)
    {
        if (al_get_display_width(kvf_display) != s.w || al_get_display_height(kvf_display) != s.h) {
            ASSERT_TRUE(al_resize_display(kvf_display, s.w, s.h));
        }
        ALLEGRO_EVENT event;
        memset(&event, 0, sizeof(event));
        event.type = ALLEGRO_EVENT_DISPLAY_RESIZE;
        event.display.source = kvf_display;
        event.display.width = s.w;
        event.display.height = s.h;
        glz_event_handler(&event, NULL);
        ASSERT_EQ(al_get_display_width(kvf_display), s.w);
        ASSERT_EQ(al_get_display_height(kvf_display), s.h);
    }
    // Bright pixels in the window's top `rows` rows, in the middle fifth
    // across: the title, where the dimmed background has none.
    int bright_top_rows(int rows, const char *name)
    {
        kvf_render(false);
        ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
        const char *dir = getenv("GLZ_SCREENSHOT_DIR");
        if (dir)
            al_save_bitmap((std::string(dir) + "/" + name + ".png").c_str(), back);
        int w = al_get_bitmap_width(back);
        ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
        int n = 0;
        for (int y = 0; r && y < rows; y++)
            for (int x = w * 2 / 5; x < w * 3 / 5; x++) {
                ALLEGRO_COLOR c = al_get_pixel(back, x, y);
                n += c.r + c.g + c.b > 1.2f;
            }
        if (r)
            al_unlock_bitmap(back);
        al_flip_display();
        return n;
    }
    float line(int font) { return (float)al_get_font_line_height(glz_font[font]); }
    // Top of the "< Back" / "Next >" row on screen, its lift while selected
    // included; both items share it.
    float edge_row_top(int menu)
    {
        const KVF_GUI *gui = glz_menu[menu];
        EXPECT_NE(gui, nullptr);
        if (!gui)
            return 0.0f;
        float top = 1e9f;
        for (int i = 0; i < gui->elements; i++)
            top = std::min(top, (float)(gui->oy + gui->element[i].oy - 2 * gui->element[i].shadow_y));
        return top;
    }
};

// Each title shows whole at the visible top, whatever the window's shape.
TEST_F(SetupShapes, TitlesShowWholeAtEveryShape)
{
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    for (const Shape &shape : setup_shapes) {
        SCOPED_TRACE(shape.name);
        resize(shape);
        ASSERT_NE(kvf_default_view, nullptr);
        float top = glz_setup_title_y();
        EXPECT_GE(top, kvf_default_view->top);
        EXPECT_LE(top + line(GLZ_FONT_COMIC_16) + 2.0f, kvf_default_view->bottom);
        // On screen: the title's letters fill the window's first rows.
        int rows = (int)(line(GLZ_FONT_COMIC_16) * (float)shape.h / (kvf_default_view->bottom - kvf_default_view->top));
        for (int state : {GLZ_STATE_PLAYER_SETUP, GLZ_STATE_LEVEL_SETUP}) {
            glz_state = state;
            if (state == GLZ_STATE_LEVEL_SETUP)
                tick();
            std::string name =
                std::string(state == GLZ_STATE_PLAYER_SETUP ? "player" : "level") + "_setup_" + shape.name;
            EXPECT_GT(bright_top_rows(rows, name.c_str()), 30) << name;
        }
        glz_state = GLZ_STATE_PLAYER_SETUP;
    }
}

// Nothing of a player's block meets the title or the "< Back" / "Next >"
// row: the local panels (profile line at 64, the character's name at 176 in
// a panel) and the sixteen networked rows.
TEST_F(SetupShapes, PlayersBlocksClearTheTitleAndTheEdgeRow)
{
    for (const Shape &shape : setup_shapes) {
        SCOPED_TRACE(shape.name);
        resize(shape);
        GLZ_PLAYER_SETUP_LAYOUT layout;
        glz_player_setup_layout(&layout);
        float title_bottom = glz_setup_title_y() + line(GLZ_FONT_COMIC_16) + 2.0f;
        float row_top = edge_row_top(GLZ_MENU_OVERLAY_PLAYER_SETUP);
        EXPECT_FLOAT_EQ(row_top, edge_row_top(GLZ_MENU_OVERLAY_CLIENT));
        float small = line(GLZ_FONT_FIGED);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE("panel " + std::to_string(i));
            EXPECT_GE(layout.panel_y[i] + 64.0f, title_bottom);
            EXPECT_LE(layout.panel_y[i] + 176.0f + small, row_top);
            EXPECT_GE(layout.panel_y[i] + 64.0f, kvf_default_view->top);
        }
        // Each row is one line of text with its small preview beside it.
        EXPECT_GE(layout.row_y, title_bottom);
        EXPECT_GE(layout.row_step, small);
        EXPECT_LE(layout.row_y + 7.0f * layout.row_step + small, row_top);
        if (shape.w * 9 == shape.h * 16) {
            // The whole screen: everything where it always was.
            const float panel_y[4] = {0, 270, 0, 270};
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(layout.panel_y[i], panel_y[i]);
            EXPECT_EQ(layout.row_y, 64.0f);
            EXPECT_EQ(layout.row_step, 48.0f);
        }
    }
}

TEST_F(SetupScreens, BenchmarkSixteenAnimatedRows)
{
    fill_sixteen_rows();
    const int frames = 240;
    struct timespec c0, c1, w0, w1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    clock_gettime(CLOCK_MONOTONIC, &w0);
    for (int f = 0; f < frames; f++) {
        glz_tick = f;
        kvf_render(false);
        al_flip_display();
    }
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    clock_gettime(CLOCK_MONOTONIC, &w1);
    double cpu = (c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6;
    double wall = (w1.tv_sec - w0.tv_sec) * 1e3 + (w1.tv_nsec - w0.tv_nsec) / 1e6;
    int drawn = 0;
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
        drawn += glz_player_preview[i] && glz_player[i].playing && glz_player[i].setup_step >= 2;
    printf("sixteen-row player setup, %d animated previews: %.3f ms CPU per frame, %.3f ms wall per frame "
           "(%d frames)\n",
           drawn, cpu / frames, wall / frames, frames);
    RecordProperty("cpu_ms_per_frame", std::to_string(cpu / frames));
    EXPECT_GE(drawn, 12);
}

TEST_F(SetupScreens, StartMessageRunsTheMatchSetUpAndTheEndFreesIt)
{
    glz_register_legacy_character_bitmap_resource_loader();
    ASSERT_TRUE(glz_load_animations());
    glz_menu_initialize();
    walk_to(0, GLZ_PLAYER_SETUP_READY);
    walk_to(1, GLZ_PLAYER_SETUP_READY);
    glz_state = GLZ_STATE_LEVEL_SETUP;
    glz_current_menu = GLZ_MENU_QUICK_PLAY;
    glz_level_choosing = 0;
    tick();
    ASSERT_TRUE(glz_level_chosen);
    ASSERT_GE(glz_level_preview->players, 2);
    // Fire in level setup: Start, the start message, the match set-up.
    press(0, GLZ_BUTTON_FIRE);
    EXPECT_EQ(glz_client_game->state, SORVIK_GAME_STATE_PLAYING);
    EXPECT_TRUE(glz_match_loaded());
    EXPECT_EQ(glz_state, GLZ_STATE_GAME);
    ASSERT_NE(glz_level, nullptr);
    for (int slot : {0, 1})
        EXPECT_NE(glz_player[slot].character, nullptr) << slot;
    EXPECT_TRUE(al_get_timer_started(kvf_timer));
    frame("match_started");

    // End Game: the match is freed and the menus come back.
    glz_end_game_option = GLZ_END_GAME_END;
    sorvik_end_game(glz_client_game);
    EXPECT_FALSE(glz_match_loaded());
    EXPECT_EQ(glz_level, nullptr);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_menu_stack_size, 0);
    // A second end frees nothing twice.
    glz_leave_match();
}

namespace {
// Two keyboard controllers and two joysticks (buttons for Jump and Fire, the
// first stick for the directions), driven through the main loop's logic.
class FourPlayers : public SetupScreens {
  protected:
    void SetUp() override
    {
        SetupScreens::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        glz_register_legacy_character_bitmap_resource_loader();
        ASSERT_TRUE(glz_load_animations());
        glz_menu_initialize();
        for (int c = 2; c < 4; c++) {
            KVF_CONTROLLER *k = glz_controller[c];
            for (int b = 0; b < GLZ_CONTROLLER_BINDINGS; b++) {
                KVF_CONTROLLER_BINDING *bind = &k->binding[b];
                bind->joystick = c - 2;
                bind->stick = 0;
                if (b <= GLZ_BUTTON_RIGHT) {
                    bind->type = KVF_CONTROLLER_BINDING_JOYSTICK_AXIS;
                    bind->axis = b < GLZ_BUTTON_LEFT ? 1 : 0;
                    bind->flags = (b == GLZ_BUTTON_UP || b == GLZ_BUTTON_LEFT) ? KVF_CONTROLLER_AXIS_NEGATIVE
                                                                               : KVF_CONTROLLER_AXIS_POSITIVE;
                } else {
                    bind->type = KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON;
                    bind->button = b;
                }
            }
        }
    }
    void TearDown() override
    {
        memset(kvf_joystick_state, 0, sizeof(kvf_joystick_state));
        SetupScreens::TearDown();
    }
    // One main-loop tick with the presses, then everything released.
    void loop(std::vector<std::pair<int, int>> presses)
    {
        memset(kvf_key, 0, sizeof(kvf_key));
        memset(kvf_joystick_state, 0, sizeof(kvf_joystick_state));
        for (auto &p : presses) {
            int c = p.first, b = p.second;
            if (c < 2) {
                kvf_key[key_of(c, b)] = true;
            } else if (b <= GLZ_BUTTON_RIGHT) {
                float v = (b == GLZ_BUTTON_UP || b == GLZ_BUTTON_LEFT) ? -1.0f : 1.0f;
                kvf_joystick_state[c - 2].stick[0].axis[b < GLZ_BUTTON_LEFT ? 1 : 0] = v;
            } else {
                kvf_joystick_state[c - 2].button[b] = 1;
            }
        }
        glz_logic(NULL);
        memset(kvf_key, 0, sizeof(kvf_key));
        memset(kvf_joystick_state, 0, sizeof(kvf_joystick_state));
        for (int c = 0; c < 4; c++) {
            kvf_read_controller(glz_controller[c]);
            kvf_update_controller(glz_controller[c]);
        }
    }
    void all(int binding) { loop({{0, binding}, {1, binding}, {2, binding}, {3, binding}}); }
};
} // namespace

TEST_F(FourPlayers, JoinChooseAndReachARunningMatch)
{
    glz_state = GLZ_STATE_PLAYER_SETUP;
    glz_current_menu = GLZ_MENU_MAIN;
    all(GLZ_BUTTON_FIRE);                              // join
    all(GLZ_BUTTON_FIRE);                              // profile
    loop({{2, GLZ_BUTTON_RIGHT}, {3, GLZ_BUTTON_UP}}); // other characters
    all(GLZ_BUTTON_FIRE);                              // ready
    for (int c = 0; c < 4; c++) {
        ASSERT_EQ(glz_client_game->controller[c]->player, c);
        EXPECT_EQ(glz_player[c].setup_step, GLZ_PLAYER_SETUP_READY) << c;
    }
    EXPECT_EQ(glz_player[2].character_choice, 1);
    frame("four_players_ready");

    // Next, then Quick Play and its first preset by a joystick's Fire.
    loop({{0, GLZ_BUTTON_FIRE}});
    ASSERT_EQ(glz_state, GLZ_STATE_MENU);
    ASSERT_EQ(glz_current_menu, GLZ_MENU_PLAY);
    loop({{3, GLZ_BUTTON_FIRE}});
    ASSERT_EQ(glz_current_menu, GLZ_MENU_QUICK_PLAY);
    loop({{3, GLZ_BUTTON_FIRE}});
    ASSERT_EQ(glz_state, GLZ_STATE_LEVEL_SETUP);
    loop({});
    // Page to a level with room for four.
    for (int i = 0; i < levels()->count && !(glz_level_preview && glz_level_preview->players >= 4); i++)
        loop({{2, GLZ_BUTTON_RIGHT}});
    ASSERT_NE(glz_level_preview, nullptr);
    ASSERT_GE(glz_level_preview->players, 4);
    ASSERT_TRUE(glz_level_chosen);
    frame("four_players_level");
    loop({{1, GLZ_BUTTON_FIRE}});
    ASSERT_EQ(glz_state, GLZ_STATE_GAME);
    EXPECT_TRUE(glz_match_loaded());
    for (int c = 0; c < 4; c++) {
        EXPECT_NE(glz_player[c].character, nullptr) << c;
        EXPECT_EQ(glz_player[c].view_slot, c) << c;
    }
    for (int t = 0; t < 30; t++)
        loop({{0, GLZ_BUTTON_RIGHT}, {2, GLZ_BUTTON_LEFT}});
    frame("four_players_match");
}
