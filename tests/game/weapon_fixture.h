// A small in-memory match for the weapon, contact, paintball and particle
// tests: one level layer of 24 x 16 tiles of 32 pixels with its collision
// map, an object pool, characters whose paintball piece is an 8 x 8 image
// with a 6 x 6 box, players with their boxes and controllers.
#pragma once

#include "glz_test.h"
#include "game/world/world.h"
#include "game/network/network.h"
#include "game/controls.h"
#include "game/profile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Every sound the match plays, instead of playing it.
struct WeaponSound {
    int player, slot; // from the fake sample of the fixture's characters
    float gain, pan, speed;
};

inline std::vector<WeaponSound> &weapon_sounds()
{
    static std::vector<WeaponSound> sounds;
    return sounds;
}

// Fake samples name the character's player slot and the sound slot; they are
// never played or destroyed.
inline ALLEGRO_SAMPLE *weapon_fake_sample(int player, int slot)
{
    return (ALLEGRO_SAMPLE *)(uintptr_t)(0x100000 + player * 256 + slot);
}

inline bool weapon_record_sound(ALLEGRO_SAMPLE *sample, float gain, float pan, float speed)
{
    uintptr_t v = (uintptr_t)sample - 0x100000;
    weapon_sounds().push_back({(int)(v / 256), (int)(v % 256), gain, pan, speed});
    return true;
}

class WeaponWorld : public ::testing::Test {
  protected:
    static const int COLUMNS = 24, ROWS = 16;
    GLZ_LEVEL *level = nullptr;
    GLZ_CHARACTER *character[GLZ_MAX_PLAYERS] = {};
    int pool = 0;

    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        memset(glz_player, 0, sizeof(glz_player));
        memset(glz_particle, 0, sizeof(glz_particle));
        glz_current_particle = 0;
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            glz_player[i].index = i;
            glz_player[i].controller = i;
            glz_player[i].target = -1;
        }
        memset(glz_option, 0, sizeof(glz_option));
        memset(&glz_profiles, 0, sizeof(glz_profiles));
        glz_winner = -1;
        glz_replay_player = -1;
        glz_replay_rewind = false;
        glz_local_player = -1;
        sorvik_srand(12345);
        weapon_sounds().clear();
        glz_sample_play_proc = weapon_record_sound;

        level = glz_create_level();
        level->tilemap = kvf_create_tilemap(COLUMNS, ROWS, 1);
        level->tilemap->layer[0]->z = 2.0f;
        level->collision[0] = kvf_create_collision_tilemap(COLUMNS, ROWS, 32, 32);
        level->bound_right = COLUMNS - 1;
        level->bound_bottom = ROWS - 1;
        glz_level = level;
        make_pool(64);
    }

    void TearDown() override
    {
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            GLZ_PLAYER *p = &glz_player[i];
            kvf_destroy_collision_object(p->object[0]);
            kvf_destroy_collision_object(p->object[1]);
            kvf_destroy_collision_object(p->object_extra);
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
                kvf_destroy_collision_object(p->paintball[j].object);
            if (character[i]) {
                memset(character[i]->sample, 0, sizeof(character[i]->sample));
                glz_destroy_character(character[i]);
            }
            character[i] = nullptr;
            if (glz_controller[i])
                kvf_destroy_controller(glz_controller[i]);
            glz_controller[i] = nullptr;
        }
        memset(glz_player, 0, sizeof(glz_player));
        free_pool();
        glz_destroy_level(level);
        glz_level = nullptr;
        if (glz_client_game)
            sorvik_destroy_game(glz_client_game);
        glz_client_game = nullptr;
        glz_sample_play_proc = kvf_play_sample;
        al_uninstall_system();
    }

    void make_pool(int size)
    {
        free_pool();
        glz_object = (GLZ_OBJECT *)calloc((size_t)size, sizeof(GLZ_OBJECT));
        glz_object_size = size;
        pool = size;
        for (int i = 0; i < size; i++)
            glz_object[i].object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
    }

    void free_pool()
    {
        for (int i = 0; i < pool; i++)
            kvf_destroy_collision_object(glz_object[i].object);
        free(glz_object);
        glz_object = nullptr;
        glz_object_size = 0;
        pool = 0;
    }

    static KVF_ANIMATION *make_animation(int w, int h, int frames, ALLEGRO_COLOR colour)
    {
        KVF_ANIMATION *animation = kvf_create_animation();
        ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
        al_set_target_bitmap(bitmap);
        al_clear_to_color(colour);
        al_restore_state(&state);
        kvf_animation_add_bitmap(animation, bitmap);
        for (int i = 0; i < frames; i++)
            kvf_animation_add_frame(animation, 0, 0, 0, 0, (float)w, (float)h, 0, 1, 0);
        kvf_animation_build_frame_list(animation);
        return animation;
    }

    // Character: animation 0 the 8 x 8 paintball, 1 the 4 x 4 splat particle;
    // every state's muzzle at (20, 10) with centre (4, 4); body box (8, 0, 16, 32),
    // ducking from y 16; paintball box 6 x 6 at (1, 1).
    GLZ_CHARACTER *make_character(int slot, bool legacy = false)
    {
        GLZ_CHARACTER *c = glz_create_character();
        for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++)
            c->sample[i] = weapon_fake_sample(slot, i);
        c->animation[0] = make_animation(8, 8, 1, al_map_rgba_f(1, 0, 0, 1));
        c->animation[1] = make_animation(4, 4, 1, al_map_rgba_f(0, 0, 1, 1));
        c->animations = 2;
        c->paintball_radius = 3;
        for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
            GLZ_CHARACTER_STATE *st = &c->state[s];
            st->paintball.animation = 0;
            st->paintball.x = 20;
            st->paintball.y = 10;
            st->paintball.cx = 4;
            st->paintball.cy = 4;
            st->particle.animation = 1;
            st->particle.cx = 2;
            st->particle.cy = 2;
            st->box[0] = 8;
            st->box[1] = s >= 64 ? 16 : 0;
            st->box[2] = 16;
            st->box[3] = s >= 64 ? 16 : 32;
        }
        if (legacy)
            c->flags |= GLZ_CHARACTER_FLAG_LEGACY;
        return c;
    }

    // A player in play at (x, y) with its boxes, paintball boxes and controller.
    GLZ_PLAYER *make_player(int slot, float x, float y, bool legacy = false)
    {
        GLZ_PLAYER *p = &glz_player[slot];
        character[slot] = make_character(slot, legacy);
        p->character = character[slot];
        p->playing = true;
        p->flags = GLZ_PLAYER_FLAG_ACTIVE;
        p->object[0] = kvf_create_collision_object(8, 0, 16, 32, 32, 32, 0);
        p->object[1] = kvf_create_collision_object(8, 16, 16, 16, 32, 32, 0);
        p->object_extra = kvf_create_collision_object(8, 0, 16, 32, 32, 32, 0);
        for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
            p->paintball[j].object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
        p->life = 3;
        glz_controller[slot] = kvf_create_controller(9);
        place(p, x, y);
        return p;
    }

    // Puts the player's boxes at (x, y) with no last move.
    static void place(GLZ_PLAYER *p, float x, float y)
    {
        p->x = x;
        p->y = y;
        for (KVF_COLLISION_OBJECT *box : {p->object[0], p->object[1], p->object_extra}) {
            kvf_move_collision_object_xy(box, x, y);
            kvf_move_collision_object_xy(box, x, y);
        }
    }

    // Moves the boxes to the player's position as a move on each axis.
    static void move_boxes(GLZ_PLAYER *p)
    {
        for (KVF_COLLISION_OBJECT *box : {p->object[0], p->object[1], p->object_extra}) {
            kvf_move_collision_object_x(box, p->x);
            kvf_move_collision_object_y(box, p->y);
        }
    }

    static void hold(int slot, int button, bool held) { glz_controller[slot]->state[button].held = held; }

    void set_tile(int column, int row, int flags, int data0 = 0)
    {
        KVF_COLLISION_TILE *tile = &level->collision[0]->tile[row][column];
        tile->flags = flags;
        if (data0) {
            free(tile->user_data);
            tile->user_data = (int *)calloc(1, sizeof(int));
            tile->user_data[0] = data0;
            tile->user_data_count = 1;
        }
    }

    // A paintball of `type` in the owner's pool slot 0 at (x, y) with speed (vx, vy).
    GLZ_PAINTBALL *shoot(int owner, int type, float x, float y, float vx, float vy)
    {
        int slot = glz_create_paintball(owner, type, x, y, 0);
        EXPECT_GE(slot, 0);
        GLZ_PAINTBALL *pb = &glz_player[owner].paintball[slot];
        pb->vx = vx;
        pb->vy = vy;
        pb->owner_grace = 0;
        pb->target = -1;
        return pb;
    }

    static int active_paintballs(int owner)
    {
        int n = 0;
        for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++)
            n += (glz_player[owner].paintball[i].flags & GLZ_PAINTBALL_FLAG_ACTIVE) ? 1 : 0;
        return n;
    }

    static int active_particles(int owner)
    {
        int n = 0;
        for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
            n += (glz_player[owner].particle[i].flags & 1) ? 1 : 0;
        return n;
    }

    // Makes the player slots local players of a network game.
    void make_local_game(int players)
    {
        glz_client_game = sorvik_create_game("test", 0, GLZ_MAX_PLAYERS, 4, nullptr);
        ASSERT_TRUE(glz_client_game);
        for (int i = 0; i < players && i < glz_client_game->players; i++)
            if (glz_client_game->player[i])
                glz_client_game->player[i]->local = 1;
    }

    // The sounds played, as (player, slot) pairs in order.
    static std::vector<std::pair<int, int>> sounds_played()
    {
        std::vector<std::pair<int, int>> v;
        for (const WeaponSound &s : weapon_sounds())
            v.push_back({s.player, s.slot});
        return v;
    }

    // Generator state after `seed` and the given draws: drand() counts 'd', rand() 'r'.
    static uint32_t state_after(uint32_t seed, const char *draws)
    {
        uint32_t saved = sorvik_random_seed;
        sorvik_srand(seed);
        for (const char *c = draws; *c; c++) {
            if (*c == 'd')
                sorvik_drand();
            else
                sorvik_rand();
        }
        uint32_t result = sorvik_random_seed;
        sorvik_random_seed = saved;
        return result;
    }
};
