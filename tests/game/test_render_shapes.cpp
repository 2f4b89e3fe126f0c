// Whole matches drawn in a real window of every shape the game meets (16:9
// small and large, 4:3 small and large, 21:9), for one to four local
// players, on a normal and a legacy level and in replay playback, and the
// window resized among those shapes mid-match, while paused and while the
// winner's pane grows: every pane lies inside the visible area, no band of
// the backdrop or of black shows where a pane belongs, and the head-up lines
// and the radar are drawn inside their pane (found as the pixels that change
// when they are left out); a player's name label near the top of a cropped
// pane stays whole inside it. Set GLZ_RENDER_SHOTS to a directory to keep the
// pictures.
#include "render_fixture.h"
#include "match_driver.h"
#include "game/world/state_hash.h"
#include "game/world/world.h"
#include "game/glz.h"
#include "game/tables.h"
#include "game/pending.h"
#include "game/controls.h"
#include "game/network/network.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct Shape {
    int w, h;
    const char *name;
};
const Shape shapes[] = {
    {960, 540, "960x540"},   {1280, 720, "1280x720"}, {720, 540, "720x540"},
    {1260, 540, "1260x540"}, {800, 600, "800x600"},
};
const int SHAPES = (int)(sizeof(shapes) / sizeof(shapes[0]));

typedef Shot Picture;

// A rectangle in display pixels.
struct Box {
    int x0, y0, x1, y1;
};

enum Kind { LIVE, LEGACY, REPLAY };

class Shapes : public ::testing::TestWithParam<int> {
  protected:
    ALLEGRO_BITMAP *marker = nullptr; // stands in for the empty-player picture
    ALLEGRO_BITMAP *empty = nullptr;

    void SetUp() override
    {
        if (!glz_test_have_display())
            GTEST_SKIP() << "no display";
        ASSERT_TRUE(glz_match_display_environment(NULL));
        // The backdrop drawn in pure magenta: wherever it shows through
        // (tinted white, where no pane is) the pixels tell.
        empty = glz_bitmap[GLZ_BITMAP_EMPTY_PLAYER];
        ASSERT_NE(empty, nullptr);
        marker = al_create_bitmap(al_get_bitmap_width(empty), al_get_bitmap_height(empty));
        ASSERT_NE(marker, nullptr);
        al_set_target_bitmap(marker);
        al_clear_to_color(al_map_rgb(255, 0, 255));
        al_set_target_backbuffer(kvf_display);
        glz_bitmap[GLZ_BITMAP_EMPTY_PLAYER] = marker;
    }
    void TearDown() override
    {
        if (!marker)
            return;
        glz_replay_playback = false;
        glz_match_end();
        glz_bitmap[GLZ_BITMAP_EMPTY_PLAYER] = empty;
        al_destroy_bitmap(marker);
        if (glz_bitmap[GLZ_BITMAP_SCREENSHOT]) {
            al_destroy_bitmap(glz_bitmap[GLZ_BITMAP_SCREENSHOT]);
            glz_bitmap[GLZ_BITMAP_SCREENSHOT] = NULL;
        }
    }

    // The window takes another size and the game hears of it as from the
    // platform.
    static void resize(const Shape &s)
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

    // The screen of the current state drawn and read back.
    static Picture draw(const std::string &name)
    {
        al_set_target_backbuffer(kvf_display);
        kvf_select_view(kvf_default_view);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        switch (glz_state) {
        case GLZ_STATE_GAME_OVER:
            glz_game_over_render();
            break;
        case GLZ_STATE_GAME_PAUSED:
            glz_game_paused_render();
            break;
        case GLZ_STATE_REPLAY:
            glz_replay_render();
            break;
        default:
            glz_game_render();
            break;
        }
        al_hold_bitmap_drawing(false);
        Picture p = grab_back_buffer();
        ALLEGRO_BITMAP *bb = al_get_backbuffer(kvf_display);
        const char *dir = getenv("GLZ_RENDER_SHOTS");
        if (dir && *dir)
            al_save_bitmap((std::string(dir) + "/" + name + ".png").c_str(), bb);
        return p;
    }

    // The slots whose pane the screen shows, as the draw functions choose them.
    static std::vector<int> shown()
    {
        std::vector<int> out;
        int state = glz_state == GLZ_STATE_GAME_PAUSED ? glz_old_state : glz_state;
        for (int s = 0; s < GLZ_MAX_PLAYERS; s++) {
            // (The winner's pane shows whether or not the winner is still in play.)
            if ((!(glz_player[s].flags & GLZ_PLAYER_FLAG_ACTIVE) && s != glz_winner) || !glz_player[s].view)
                continue;
            if (state == GLZ_STATE_GAME_OVER
                    ? s == glz_winner
                    : (glz_render_slot_local(s) && glz_replay_player < 0) || s == glz_replay_player || s == glz_winner)
                out.push_back(s);
        }
        return out;
    }

    // A rectangle of a pane's own virtual units on the display.
    static Box on_display(const KVF_VIEW *v, float x0, float y0, float x1, float y1)
    {
        ALLEGRO_TRANSFORM t = v->transform;
        al_transform_coordinates(&t, &x0, &y0);
        al_transform_coordinates(&t, &x1, &y1);
        return {(int)floorf(x0 + 0.5f), (int)floorf(y0 + 0.5f), (int)floorf(x1 + 0.5f), (int)floorf(y1 + 0.5f)};
    }
    // What a pane shows of its virtual screen, on the display.
    static Box content(const KVF_VIEW *v) { return on_display(v, v->left, v->top, v->right, v->bottom); }

    static bool magenta(const unsigned char *c) { return c[0] > 60 && c[2] > 60 && c[1] < 20 && abs(c[0] - c[2]) < 12; }
    static bool dark(const unsigned char *c) { return c[0] <= 10 && c[1] <= 10 && c[2] <= 10; }

    // Every shown pane inside the visible area and on the display, none of
    // it backdrop, no row or column of it black; with `whole`, the panes
    // together cover the display but for the quarter three players leave.
    static void check_panes(const Picture &p, const std::string &what, bool whole)
    {
        SCOPED_TRACE(what);
        const KVF_VIEW *d = kvf_default_view;
        std::vector<int> slots = shown();
        ASSERT_FALSE(slots.empty());
        for (int s : slots) {
            SCOPED_TRACE("pane of slot " + std::to_string(s));
            const KVF_VIEW *v = glz_player[s].view;
            // (The layout truncates the visible left and top edges.)
            EXPECT_GE(v->offset_x, d->left - 1.0f);
            EXPECT_GE(v->offset_y, d->top - 1.0f);
            EXPECT_LE(v->offset_x + v->width, d->right + 1.0f);
            EXPECT_LE(v->offset_y + v->height, d->bottom + 1.0f);
            Box c = content(v);
            EXPECT_GE(c.x0, -1);
            EXPECT_GE(c.y0, -1);
            EXPECT_LE(c.x1, p.w + 2);
            EXPECT_LE(c.y1, p.h + 2);
            // (A pane's edge may fall inside a pixel, which its clipping
            // leaves out: the outermost pixels are not looked at.)
            c = {std::max(c.x0 + 1, 0), std::max(c.y0 + 1, 0), std::min(c.x1 - 1, p.w), std::min(c.y1 - 1, p.h)};
            ASSERT_GT(c.x1 - c.x0, p.w / 5); // a letterboxed quarter at 21:9 is the narrowest
            ASSERT_GT(c.y1 - c.y0, p.h / 5);
            int backdrop = 0, black_rows = 0, black_columns = 0;
            for (int y = c.y0; y < c.y1; y++) {
                int lit = 0;
                for (int x = c.x0; x < c.x1; x++) {
                    backdrop += magenta(p.at(x, y));
                    lit += !dark(p.at(x, y));
                }
                black_rows += lit == 0;
            }
            for (int x = c.x0; x < c.x1; x++) {
                int lit = 0;
                for (int y = c.y0; y < c.y1; y++)
                    lit += !dark(p.at(x, y));
                black_columns += lit == 0;
            }
            EXPECT_EQ(backdrop, 0) << "backdrop inside the pane";
            EXPECT_EQ(black_rows, 0) << "black rows inside the pane";
            EXPECT_EQ(black_columns, 0) << "black columns inside the pane";
        }
        if (!whole)
            return;
        // Three players leave the bottom-left quarter to the backdrop.
        bool three = slots.size() == 3;
        int backdrop = 0, black_rows = 0;
        for (int y = 0; y < p.h; y++) {
            int lit = 0;
            for (int x = 0; x < p.w; x++) {
                bool spare = three && x < p.w / 2 && y >= p.h / 2;
                if (spare)
                    continue;
                backdrop += magenta(p.at(x, y));
                lit += !dark(p.at(x, y));
            }
            black_rows += lit == 0;
        }
        EXPECT_LE(backdrop, 2 * (p.w + p.h)) << "backdrop where a pane belongs"; // at most a seam
        EXPECT_EQ(black_rows, 0) << "a black band across the screen";
    }

    // Pixels that differ between two pictures, inside and outside a set of boxes.
    static void difference(const Picture &a, const Picture &b, const std::vector<Box> &boxes, int *inside, int *outside)
    {
        *inside = *outside = 0;
        for (int y = 0; y < a.h; y++)
            for (int x = 0; x < a.w; x++) {
                const unsigned char *p = a.at(x, y), *q = b.at(x, y);
                if (abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]) <= 6)
                    continue;
                bool in = false;
                for (const Box &r : boxes)
                    in = in || (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);
                (in ? *inside : *outside) += 1;
            }
    }

    // The head-up lines and the radar of every shown pane: the pixels that
    // change when they are left out lie in their regions of the pane, and
    // those regions lie on the display.
    static void check_hud(const Picture &shot, const std::string &what)
    {
        SCOPED_TRACE(what);
        int lh = al_get_font_line_height(glz_font[GLZ_FONT_COMIC_16]);
        std::vector<int> slots = shown();
        std::vector<Box> texts, radars;
        for (int s : slots) {
            const KVF_VIEW *v = glz_player[s].view;
            // Ammo, Life and Frags (Death Match with 3 lives), shadow included.
            texts.push_back(on_display(v, v->left + 4, v->top, v->left + 200, v->top + 3.0f * (float)lh + 6));
            radars.push_back(on_display(v, v->right - 112, v->top + 1, v->right - 1, v->top + 112));
        }
        for (const std::vector<Box> *set : {&texts, &radars})
            for (const Box &b : *set) {
                EXPECT_GE(b.x0, 0);
                EXPECT_GE(b.y0, 0);
                EXPECT_LE(b.x1, shot.w + 1);
                EXPECT_LE(b.y1, shot.h + 1);
            }
        bool game_over = glz_state == GLZ_STATE_GAME_OVER;
        int mode = glz_option[GLZ_OPTION_GAME_MODE];
        glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_EXPLORE; // no head-up lines (nor final scores)
        Picture without_texts = draw(what + "_no_texts");
        glz_option[GLZ_OPTION_GAME_MODE] = mode;
        ALLEGRO_BITMAP *saved[GLZ_LEVEL_MAX_LAYERS];
        memcpy(saved, glz_radar_bitmap, sizeof(saved));
        memset(glz_radar_bitmap, 0, sizeof(glz_radar_bitmap));
        Picture without_radar = draw(what + "_no_radar");
        memcpy(glz_radar_bitmap, saved, sizeof(saved));
        int in = 0, out = 0;
        difference(shot, without_texts, texts, &in, &out);
        EXPECT_GT(in, 60 * (int)slots.size()) << "head-up lines";
        if (!game_over) {
            EXPECT_EQ(out, 0) << "head-up lines outside their place";
        }
        difference(shot, without_radar, radars, &in, &out);
        EXPECT_GT(in, 300 * (int)slots.size()) << "radar";
        EXPECT_EQ(out, 0) << "radar outside its place";
    }

    // A match of `players` local players (a replay of two for REPLAY) set up
    // in a window of `shape`, the cameras at rest.
    void start(int players, Kind kind, const Shape &shape)
    {
        resize(shape);
        GLZ_MATCH_SETUP s = glz_match_default_setup();
        s.level = "data/levels/arena.zql";
        s.players = players;
        s.local = players;
        ASSERT_TRUE(glz_match_start(&s));
        if (kind == LEGACY)
            glz_level->flags |= GLZ_LEVEL_FLAG_LEGACY;
        if (kind == REPLAY)
            glz_replay_playback = true;
        if (kind != LIVE) {
            ASSERT_TRUE(glz_game_setup(0));
        }
        glz_state = kind == REPLAY ? GLZ_STATE_REPLAY : GLZ_STATE_GAME;
        for (GLZ_PLAYER &p : glz_player)
            p.camera_z = 0;
        steps(5);
    }
    static void steps(int n)
    {
        uint8_t bits[GLZ_MATCH_MAX_PLAYERS] = {};
        for (int i = 0; i < n; i++)
            glz_match_tick(bits);
    }

    // The whole round for one kind of match and player count: set up at each
    // shape, resized mid-match, paused and resized, then won and resized
    // while the winner's pane grows.
    void round(int players, Kind kind)
    {
        static const char *kinds[] = {"live", "legacy", "replay"};
        for (int i = 0; i < SHAPES; i++) {
            const Shape &a = shapes[i], &b = shapes[(i + 1) % SHAPES], &c = shapes[(i + 2) % SHAPES],
                        &e = shapes[(i + 3) % SHAPES];
            std::string tag = std::string(kinds[kind]) + "_" + std::to_string(players) + "p_";
            SCOPED_TRACE(tag + a.name);
            start(players, kind, a);
            if (HasFatalFailure())
                return;
            bool letterbox = kind == LEGACY;
            Picture shot = draw(tag + a.name);
            check_panes(shot, std::string("set up at ") + a.name, !letterbox);
            check_hud(shot, tag + a.name);

            // Resized mid-match: the panes follow at once and after steps.
            uint64_t hash = glz_state_hash();
            resize(b);
            EXPECT_EQ(glz_state_hash(), hash) << "a resize changes nothing simulated";
            std::string moved = tag + a.name + "_to_" + b.name;
            shot = draw(moved);
            check_panes(shot, moved, !letterbox);
            check_hud(shot, moved);
            steps(3);
            shot = draw(moved + "_steps");
            check_panes(shot, moved + " after steps", !letterbox);
            if (kind == REPLAY) {
                glz_replay_playback = false;
                glz_match_end();
                continue;
            }

            // Paused, then resized: the frozen frame is drawn again for the
            // new shape, dimmed.
            Picture live = shot;
            glz_bitmap[GLZ_BITMAP_SCREENSHOT] = al_clone_bitmap(al_get_backbuffer(kvf_display));
            glz_old_state = glz_state;
            glz_state = GLZ_STATE_GAME_PAUSED;
            resize(c);
            std::string paused = moved + "_paused_to_" + c.name;
            Picture dimmed = draw(paused);
            glz_state = glz_old_state;
            live = draw(paused + "_live");
            check_panes(live, paused, !letterbox);
            glz_state = GLZ_STATE_GAME_PAUSED;
            int logo_bottom =
                (int)((kvf_default_view->top + 120) * kvf_default_view->scale_y + kvf_default_view->translate_y);
            int off = 0, seen = 0;
            for (int y = logo_bottom; y < live.h; y += 5)
                for (int x = 0; x < live.w; x += 7, seen++)
                    for (int ch = 0; ch < 3; ch++)
                        off += abs((int)dimmed.at(x, y)[ch] - live.at(x, y)[ch] / 2) > 3;
            EXPECT_GT(seen, 1000);
            EXPECT_LE(off, seen / 100) << "the paused screen shows the match as laid out for " << c.name;
            glz_state = glz_old_state;

            // Won by player 1 (the right or bottom-right pane of two or more):
            // its pane grows, the window changes shape halfway, and the pane
            // ends on the whole visible area.
            int winner = glz_match_player_slot(players > 1 ? 1 : 0);
            glz_winner = winner;
            glz_state = GLZ_STATE_GAME_OVER;
            for (int k = 0; k < 20; k++)
                glz_game_over_logic();
            resize(e);
            std::string grown = paused + "_won_to_" + e.name;
            shot = draw(grown + "_growing");
            check_panes(shot, grown + " growing", false);
            for (int k = 0; k < 200 && glz_state == GLZ_STATE_GAME_OVER; k++)
                glz_game_over_logic();
            ASSERT_EQ(glz_state, GLZ_STATE_GAME_OVER);
            const KVF_VIEW *v = glz_player[winner].view, *d = kvf_default_view;
            EXPECT_FLOAT_EQ(v->offset_x, d->left);
            EXPECT_FLOAT_EQ(v->offset_y, d->top);
            EXPECT_FLOAT_EQ(v->width, d->right - d->left);
            EXPECT_FLOAT_EQ(v->height, d->bottom - d->top);
            shot = draw(grown);
            check_panes(shot, grown, !letterbox);
            check_hud(shot, grown);
            // And once more after it has grown.
            resize(a);
            shot = draw(grown + "_to_" + a.name);
            check_panes(shot, grown + " then " + a.name, !letterbox);
            check_hud(shot, grown + "_to_" + a.name);
            glz_winner = -1;
            glz_match_end();
            if (HasFatalFailure())
                return;
        }
    }
};

TEST_P(Shapes, NormalLevel) { round(GetParam(), LIVE); }
TEST_P(Shapes, LegacyLevel) { round(GetParam(), LEGACY); }

INSTANTIATE_TEST_SUITE_P(LocalPlayers, Shapes, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int> &i) { return std::to_string(i.param); });

class ReplayShapes : public Shapes {
  protected:
    // The pixels a player's name label adds to the screen: the screen drawn
    // with and without the name, the head-up lines and the radar left out.
    struct Label {
        Box at = {0, 0, 0, 0}; // bounding box on the display
        int pixels = 0;
    };
    static Label label(GLZ_PLAYER *o, const std::string &name)
    {
        int mode = glz_option[GLZ_OPTION_GAME_MODE];
        glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_EXPLORE;
        ALLEGRO_BITMAP *saved[GLZ_LEVEL_MAX_LAYERS];
        memcpy(saved, glz_radar_bitmap, sizeof(saved));
        memset(glz_radar_bitmap, 0, sizeof(glz_radar_bitmap));
        snprintf(o->name, sizeof(o->name), "%s", "Wendelin");
        Picture named = draw(name);
        o->name[0] = 0;
        Picture bare = draw(name + "_unnamed");
        memcpy(glz_radar_bitmap, saved, sizeof(saved));
        glz_option[GLZ_OPTION_GAME_MODE] = mode;
        Label l;
        l.at = {named.w, named.h, -1, -1};
        for (int y = 0; y < named.h; y++)
            for (int x = 0; x < named.w; x++) {
                const unsigned char *a = named.at(x, y), *b = bare.at(x, y);
                if (abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) <= 6)
                    continue;
                l.pixels++;
                l.at = {std::min(l.at.x0, x), std::min(l.at.y0, y), std::max(l.at.x1, x + 1), std::max(l.at.y1, y + 1)};
            }
        return l;
    }
};
TEST_F(ReplayShapes, ReplayPlayback) { round(2, REPLAY); }

// A match goes on stepping once it is decided, and a shot still in flight
// may put the winner out of play too (the loser is out already). The
// game-over screen keeps the winner's pane; a replay resting on that last
// step must show it as well, whichever player it follows, not a screen the
// backdrop has blacked out.
TEST_F(ReplayShapes, RestingAfterTheWinnerLeftPlayShowsTheWinnersPane)
{
    struct {
        bool follow_winner;
        const char *name;
    } cases[] = {{true, "follows_winner"}, {false, "follows_loser"}};
    for (const Shape &shape : {shapes[0], shapes[3]}) {
        for (auto &c : cases) {
            std::string tag = std::string("replay_end_") + c.name + "_" + shape.name;
            SCOPED_TRACE(tag);
            start(2, REPLAY, shape);
            if (HasFatalFailure())
                return;
            ASSERT_GE(glz_replay_player, 0);
            int winner = c.follow_winner ? glz_replay_player : 1 - glz_replay_player;
            glz_winner = winner;
            for (int s = 0; s < 2; s++)
                glz_player[s].flags &= ~GLZ_PLAYER_FLAG_ACTIVE;
            glz_replay_find_next_player(); // as each step does: nobody in play to follow
            ASSERT_NE(glz_player[winner].view, nullptr);
            Picture shot = draw(tag);
            EXPECT_GT(shot.lit(0, 0, shot.w, shot.h, 10), shot.w * shot.h / 2) << "the screen is black";
            check_panes(shot, tag, false);
            glz_replay_playback = false;
            glz_match_end();
        }
    }
}

// In a replay every player is named. The viewed player stands in the room,
// the other near its top, just under the ceiling: the cameras follow the
// viewed player as the game moves them, which at 21:9 (more of the room above,
// the window cropping the top of the pane) leaves the other's head barely in
// view with its label reaching above the visible area, at 16:9 and 4:3 the
// label whole below the top. Its whole label shows inside the visible area in
// every shape, as many pixels and rows as where the player stands lower; a
// player wholly above the visible area shows none.
TEST_F(ReplayShapes, NameLabelsInsideTheVisibleTop)
{
    const Shape looks[] = {
        {1260, 540, "1260x540"}, {960, 540, "960x540"}, {720, 540, "720x540"}, {1024, 768, "1024x768"}};
    for (const Shape &shape : looks) {
        SCOPED_TRACE(shape.name);
        start(2, REPLAY, shape);
        if (HasFatalFailure())
            return;
        ASSERT_GE(glz_replay_player, 0);
        GLZ_PLAYER *viewer = &glz_player[glz_replay_player];
        GLZ_PLAYER *other = nullptr;
        for (GLZ_PLAYER &o : glz_player)
            if (&o != viewer && (o.flags & GLZ_PLAYER_FLAG_ACTIVE) && o.object[0])
                other = &o;
        ASSERT_NE(other, nullptr);
        ASSERT_NE(viewer->object[0], nullptr);
        const KVF_VIEW *v = viewer->view;
        ASSERT_NE(v, nullptr);
        const KVF_COLLISION_OBJECT *box = other->object[0];
        float head = box->top.point[0][1], feet = box->bottom.point[0][1];
        ASSERT_LT(feet - head, 60.0f);
        float room_top = (float)(glz_level->bound_top * 32);
        viewer->y = room_top + 234.0f - viewer->object[0]->left.point[0][1];
        glz_camera_logic(glz_replay_player);
        int lh = al_get_font_line_height(glz_font[GLZ_FONT_FIGED]);
        // Its head `top` world units below the room's top, centred across the pane.
        auto place = [&](float top) {
            other->x = viewer->camera_x + (float)v->virtual_width / 2 - box->top.point[0][0];
            other->y = room_top + top - head;
        };
        std::string tag = std::string("name_label_") + shape.name;
        place(34.0f + 150.0f);
        Label lower = label(other, tag + "_lower");
        ASSERT_GT(lower.pixels, 100);
        place(34.0f);
        if (shape.w * 9 > shape.h * 16) {
            // The case that needs keeping: the head in view, the label's top above it.
            float at = room_top + 34.0f - viewer->camera_y;
            ASSERT_GT(at, v->top);
            ASSERT_LT(at - (float)lh, v->top);
        }
        Label top = label(other, tag);
        Box c = content(v);
        EXPECT_GE(top.at.y0, std::max(c.y0, 0)) << "label above the visible top";
        EXPECT_LE(top.at.y1, std::min(c.y1, al_get_display_height(kvf_display)));
        EXPECT_GE(top.at.y1 - top.at.y0, lower.at.y1 - lower.at.y0 - 1) << "label cut at the top";
        EXPECT_GE(top.pixels, lower.pixels * 9 / 10) << "label cut at the top";
        // Its feet above the visible top: no label pinned at the edge.
        other->y = viewer->camera_y + v->top - 10.0f - feet;
        Label above = label(other, tag + "_above");
        EXPECT_EQ(above.pixels, 0) << "label of a player out of view";
        glz_replay_playback = false;
        glz_match_end();
    }
}

} // namespace
