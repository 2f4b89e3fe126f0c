// A small match drawn for real under X: the shipped assets, a shipped level
// and character, players placed and given views by hand the way the match
// set-up lays panes out, and the back buffer read back as pixels.
#pragma once

#include "glz_test.h"
#include "game/world/world.h"
#include "game/glz.h"
#include "game/tables.h"
#include "game/controls.h"
#include "game/pending.h"
#include "game/network/network.h"
#include "game/legacy/legacy.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

// One screenshot: the RGBA bytes of the back buffer.
struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    const unsigned char *at(int x, int y) const { return &px[((size_t)y * (size_t)w + (size_t)x) * 4]; }
    // Pixels of the rectangle that differ from `o` by more than `tol` in a channel.
    int differing(const Shot &o, int x0, int y0, int x1, int y1, int tol = 8) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                for (int c = 0; c < 3; c++)
                    if (abs((int)at(x, y)[c] - (int)o.at(x, y)[c]) > tol) {
                        n++;
                        break;
                    }
        return n;
    }
    // Pixels of the rectangle brighter than `level` in any channel.
    int lit(int x0, int y0, int x1, int y1, int level = 24) const
    {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                if (at(x, y)[0] > level || at(x, y)[1] > level || at(x, y)[2] > level)
                    n++;
        return n;
    }
};

// The display's back buffer read back.
inline Shot grab_back_buffer()
{
    Shot s;
    ALLEGRO_BITMAP *bb = al_get_backbuffer(kvf_display);
    s.w = al_get_bitmap_width(bb);
    s.h = al_get_bitmap_height(bb);
    s.px.resize((size_t)s.w * (size_t)s.h * 4);
    ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(bb, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    EXPECT_NE(r, nullptr);
    if (!r)
        return s;
    for (int y = 0; y < s.h; y++)
        memcpy(&s.px[(size_t)y * (size_t)s.w * 4], (const unsigned char *)r->data + (ptrdiff_t)y * r->pitch,
               (size_t)s.w * 4);
    al_unlock_bitmap(bb);
    return s;
}

class RenderFixture : public ::testing::Test {
  protected:
    std::string cwd;
    GLZ_CHARACTER *character = nullptr;
    ALLEGRO_BITMAP *radar = nullptr;
    bool started = false;

    void SetUp() override
    {
        if (!glz_test_have_display())
            GTEST_SKIP() << "no display";
        char buffer[4096];
        ASSERT_TRUE(getcwd(buffer, sizeof(buffer)));
        cwd = buffer;
        ASSERT_EQ(chdir(glz_test_source_dir().c_str()), 0);
        ASSERT_TRUE(kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, KVF_FORCE_ASPECT | KVF_FILL_SCREEN, NULL));
        started = true;
        glz_register_legacy_character_bitmap_resource_loader();
        ASSERT_TRUE(glz_load_images());
        ASSERT_TRUE(glz_load_font(0));
        ASSERT_TRUE(glz_load_fonts());
        ASSERT_TRUE(glz_load_animations());
        glz_level = glz_load_level("data/levels/arena.zql", true);
        ASSERT_NE(glz_level, nullptr);
        character = glz_load_character("data/characters/bolt.zqc", true);
        ASSERT_NE(character, nullptr);
        glz_client_game = sorvik_create_game("render test", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        ASSERT_NE(glz_client_game, nullptr);
        for (int i = 0; i < GLZ_MAX_CONTROLLERS; i++)
            glz_controller[i] = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
        // A plain radar image: one bright pixel per tile of a 40-tile room.
        al_set_new_bitmap_flags(0);
        radar = al_create_bitmap(44, 44);
        al_set_target_bitmap(radar);
        al_clear_to_color(al_map_rgb(0, 255, 0));
        al_set_target_backbuffer(kvf_display);
        for (int l = 0; l < GLZ_LEVEL_MAX_LAYERS; l++)
            glz_radar_bitmap[l] = radar;
        glz_radar_offset_x = glz_radar_offset_y = 1;
        glz_radar_objects = 0;
        glz_winner = -1;
        glz_replay_player = -1;
        glz_tick = 0;
        memset(glz_option, 0, sizeof(glz_option));
        glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_EXPLORE;
    }

    // Takes every player out of the match again.
    void TearDownPlayers()
    {
        for (int s = 0; s < GLZ_MAX_PLAYERS; s++) {
            GLZ_PLAYER *p = &glz_player[s];
            kvf_destroy_view(p->view);
            kvf_destroy_collision_object(p->object[0]);
            kvf_destroy_collision_object(p->object[1]);
            memset(p, 0, offsetof(GLZ_PLAYER, paintball));
            if (glz_client_game)
                glz_client_game->player[s]->playing = glz_client_game->player[s]->local = 0;
        }
    }

    void TearDown() override
    {
        if (!started)
            return;
        TearDownPlayers();
        for (int l = 0; l < GLZ_LEVEL_MAX_LAYERS; l++)
            glz_radar_bitmap[l] = NULL;
        al_destroy_bitmap(radar);
        for (int i = 0; i < GLZ_MAX_CONTROLLERS; i++) {
            kvf_destroy_controller(glz_controller[i]);
            glz_controller[i] = NULL;
        }
        sorvik_destroy_game(glz_client_game);
        glz_client_game = NULL;
        glz_destroy_character(character);
        glz_destroy_level(glz_level);
        glz_level = NULL;
        release_tables();
        kvf_finish();
        EXPECT_EQ(chdir(cwd.c_str()), 0);
    }

    static void release_tables()
    {
        for (KVF_ANIMATION *&a : glz_object_animation) {
            kvf_destroy_animation(a);
            a = NULL;
        }
        for (KVF_ANIMATION *&a : glz_animation) {
            kvf_destroy_animation(a);
            a = NULL;
        }
        for (ALLEGRO_BITMAP *&b : glz_bitmap) {
            if (b && !kvf_destroy_resource(b))
                al_destroy_bitmap(b);
            b = NULL;
        }
        for (ALLEGRO_FONT *&f : glz_font) {
            if (f && !kvf_destroy_resource(f))
                al_destroy_font(f);
            f = NULL;
        }
        kvf_destroy_atlas(glz_object_atlas);
        glz_object_atlas = NULL;
    }

    // Visible bounds of the default view.
    float L() const { return kvf_default_view->left; }
    float T() const { return kvf_default_view->top; }
    float R() const { return kvf_default_view->right; }
    float B() const { return kvf_default_view->bottom; }

    // A player in play at world (x, y) with a pane at (vx, vy, vw, vh) in
    // the default view's units, its camera centred on it.
    GLZ_PLAYER *add_player(int slot, float x, float y, bool local, float vx, float vy, float vw, float vh,
                           int view_slot)
    {
        GLZ_PLAYER *p = &glz_player[slot];
        p->character = character;
        const int *b0 = character->state[0].box;
        const int *b64 = character->state[GLZ_CHARACTER_STATE_DUCK_R_R].box;
        p->object[0] = kvf_create_collision_object((float)b0[0], (float)b0[1], (float)b0[2], (float)b0[3], 32, 32, 0);
        p->object[1] = kvf_create_collision_object((float)b0[0], (float)b64[1], (float)b0[2],
                                                   (float)(b0[3] + b0[1] - b64[1]), 32, 32, 0);
        for (KVF_COLLISION_OBJECT *o : p->object)
            kvf_move_collision_object_xy(o, x, y);
        p->x = x;
        p->y = y;
        p->flags = GLZ_PLAYER_FLAG_ACTIVE;
        p->playing = true;
        p->index = slot;
        p->controller = slot;
        p->target = -1;
        p->selection = -1;
        p->layer = 1 < glz_level->tilemap->layers ? 1 : 0;
        snprintf(p->name, sizeof(p->name), "Player %d", slot + 1);
        p->view = kvf_create_view(vx, vy, vw, vh, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN);
        kvf_set_view_virtual_dimensions(p->view, 960, 540);
        kvf_select_view(p->view);
        p->view_slot = view_slot;
        p->camera_x = x - 480;
        p->camera_y = y - 270;
        p->camera_z = 0;
        glz_client_game->player[slot]->playing = 1;
        glz_client_game->player[slot]->local = local;
        return p;
    }

    // n local players laid out as the match set-up does on a normal level.
    void local_players(int n)
    {
        float l = L(), t = T(), w = R() - L(), h = B() - T();
        float lt = truncf(l), tt = truncf(t);
        for (int i = 0; i < n; i++) {
            float x = 400.0f + 200.0f * (float)i, y = 300.0f;
            if (n == 1)
                add_player(i, x, y, true, l, t, w, h, -1);
            else if (n == 2)
                add_player(i, x, y, true, i == 0 ? lt : 480, tt, w / 2, truncf(h), i);
            else {
                static const float qx[4] = {0, 480, 480, 0}, qy[4] = {0, 270, 0, 270};
                add_player(i, x, y, true, i == 0 || i == 3 ? lt : qx[i], i == 0 || i == 2 ? tt : qy[i], w / 2, h / 2,
                           i);
            }
        }
    }

    static Shot grab() { return grab_back_buffer(); }

    // Draws one frame with `draw` on the back buffer and reads it back; with
    // GLZ_RENDER_SHOTS set the frame is also saved there as `name`.png.
    template <class F>
    Shot frame(F draw, const char *name = nullptr)
    {
        al_set_target_backbuffer(kvf_display);
        kvf_select_view(kvf_default_view);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        draw();
        al_hold_bitmap_drawing(false);
        Shot s = grab();
        const char *dir = getenv("GLZ_RENDER_SHOTS");
        if (dir && name)
            al_save_bitmap((std::string(dir) + "/" + name + ".png").c_str(), al_get_backbuffer(kvf_display));
        return s;
    }
};

// A rectangle of a view's virtual coordinates on the display, clamped to it.
struct Rect {
    int x0, y0, x1, y1;
    int area() const { return (x1 - x0) * (y1 - y0); }
};
inline Rect screen_rect(const KVF_VIEW *v, float x0, float y0, float x1, float y1)
{
    ALLEGRO_TRANSFORM t = v->transform;
    al_transform_coordinates(&t, &x0, &y0);
    al_transform_coordinates(&t, &x1, &y1);
    auto c = [](float f, int hi) { return f < 0 ? 0 : f > (float)hi ? hi : (int)f; };
    return {c(x0, 960), c(y0, 540), c(x1, 960), c(y1, 540)};
}
// Where a player's sprite lies in a pane: its state-0 box with a margin.
inline Rect sprite_rect(const GLZ_PLAYER *viewer, const GLZ_PLAYER *p)
{
    const int *b = p->character->state[0].box;
    float x = p->x - viewer->camera_x, y = p->y - viewer->camera_y;
    return screen_rect(viewer->view, x + (float)b[0] - 12, y + (float)b[1] - 12, x + (float)(b[0] + b[2]) + 12,
                       y + (float)(b[1] + b[3]) + 12);
}
// Sum over a rectangle of the absolute channel differences of two shots.
inline long change(const Shot &a, const Shot &b, Rect r)
{
    long n = 0;
    for (int y = r.y0; y < r.y1; y++)
        for (int x = r.x0; x < r.x1; x++)
            for (int c = 0; c < 3; c++)
                n += labs((long)a.at(x, y)[c] - (long)b.at(x, y)[c]);
    return n;
}
