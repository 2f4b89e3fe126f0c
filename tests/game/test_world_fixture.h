// A small in-memory match world for the object and rules tests: a level of
// one layer with its tile map, tileset and collision map, an object pool,
// players with their boxes, and a recorder of the sounds played.
#pragma once

#include "glz_test.h"
#include "game/world/world.h"
#include "game/glz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

struct PlayedSample {
    ALLEGRO_SAMPLE *sample;
    float gain, pan, speed;
};

inline std::vector<PlayedSample> &played_samples()
{
    static std::vector<PlayedSample> played;
    return played;
}

inline bool record_sample(ALLEGRO_SAMPLE *sample, float gain, float pan, float speed)
{
    played_samples().push_back({sample, gain, pan, speed});
    return true;
}

class WorldTest : public ::testing::Test {
  protected:
    static const int COLUMNS = 24, ROWS = 16;
    GLZ_LEVEL *level = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        memset(glz_player, 0, sizeof(glz_player));
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
            glz_player[i].index = i;
        memset(glz_option, 0, sizeof(glz_option));
        glz_radar_objects = 0;
        glz_local_player = -1;
        glz_replay_player = -1;
        glz_winner = -1;
        glz_tick = 0;
        played_samples().clear();
        glz_sample_play_proc = record_sample;

        level = glz_create_level();
        level->tileset = kvf_create_tileset(32, 32);
        level->tilemap = kvf_create_tilemap(COLUMNS, ROWS, 1);
        level->tilemap->layer[0]->z = 3.0f;
        level->collision[0] = kvf_create_collision_tilemap(COLUMNS, ROWS, 32, 32);
        level->bound_right = COLUMNS - 1;
        level->bound_bottom = ROWS - 1;
        glz_level = level;
        make_pool(32);
    }

    void TearDown() override
    {
        free_pool();
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            if (glz_player[i].character) {
                memset(glz_player[i].character->sample, 0, sizeof(glz_player[i].character->sample));
                glz_destroy_character(glz_player[i].character);
            }
            kvf_destroy_collision_object(glz_player[i].object[0]);
            kvf_destroy_collision_object(glz_player[i].object[1]);
            kvf_destroy_collision_object(glz_player[i].object_extra);
        }
        memset(glz_player, 0, sizeof(glz_player));
        glz_forget_object_tiles();
        glz_destroy_level(level);
        glz_level = nullptr;
        glz_sample_play_proc = kvf_play_sample;
        memset(glz_sample, 0, sizeof(glz_sample));
        al_uninstall_system();
    }

    void make_pool(int size)
    {
        free_pool();
        glz_object = (GLZ_OBJECT *)calloc((size_t)size, sizeof(GLZ_OBJECT));
        for (int i = 0; i < size; i++)
            glz_object[i].object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
        glz_object_size = size;
    }

    void free_pool()
    {
        for (int i = 0; i < glz_object_size; i++)
            kvf_destroy_collision_object(glz_object[i].object);
        free(glz_object);
        glz_object = nullptr;
        glz_object_size = 0;
    }

    KVF_COLLISION_TILE &cell(int column, int row) { return level->collision[0]->tile[row][column]; }

    void set_row(int row, int c0, int c1, int flags)
    {
        for (int c = c0; c <= c1; c++)
            cell(c, row).flags = flags;
    }

    void set_data(int column, int row, int value)
    {
        KVF_COLLISION_TILE &t = cell(column, row);
        free(t.user_data);
        t.user_data = (int *)malloc(sizeof(int));
        t.user_data[0] = value;
        t.user_data_count = 1;
    }

    // A player in play with a standing box (0, 0, w, h) at (x, y).
    GLZ_PLAYER *add_player(int slot, float x, float y, float w = 32, float h = 48)
    {
        GLZ_PLAYER *p = &glz_player[slot];
        for (int i = 0; i < 2; i++) {
            if (!p->object[i])
                p->object[i] = kvf_create_collision_object(0, 0, w, h, 32, 32, 0);
        }
        if (!p->object_extra)
            p->object_extra = kvf_create_collision_object(0, 0, w, h, 32, 32, 0);
        p->flags = GLZ_PLAYER_FLAG_ACTIVE;
        p->playing = true;
        p->life = 1;
        put_player(p, x, y);
        return p;
    }

    // Stand-in sounds: never played, only recorded, so any distinct address does.
    static ALLEGRO_SAMPLE *marker(int player, int slot)
    {
        return reinterpret_cast<ALLEGRO_SAMPLE *>((uintptr_t)(0x10000 + player * 0x100 + slot * 8));
    }

    // A character whose sound slots hold markers, and default sounds likewise.
    void give_character(GLZ_PLAYER *p)
    {
        p->character = glz_create_character();
        for (int s = 0; s < GLZ_MAX_SAMPLES; s++) {
            p->character->sample[s] = marker(p->index + 1, s);
            glz_sample[s] = marker(0, s);
        }
    }

    void put_player(GLZ_PLAYER *p, float x, float y)
    {
        p->x = x;
        p->y = y;
        kvf_move_collision_object_xy(p->object[0], x, y);
        kvf_move_collision_object_xy(p->object[1], x, y);
        kvf_move_collision_object_xy(p->object_extra, x, y);
    }

    // One pass of the object logic over the pool, as a match step runs it.
    void step_objects()
    {
        for (int i = 0; i < glz_object_size; i++)
            glz_object_logic(&glz_object[i]);
        glz_tick++;
    }

    int count_active(int type)
    {
        int n = 0;
        for (int i = 0; i < glz_object_size; i++)
            n += (glz_object[i].flags & GLZ_OBJECT_FLAG_ACTIVE) && glz_object[i].type == type;
        return n;
    }

    int find_active(int type)
    {
        for (int i = 0; i < glz_object_size; i++) {
            if ((glz_object[i].flags & GLZ_OBJECT_FLAG_ACTIVE) && glz_object[i].type == type)
                return i;
        }
        return -1;
    }

    // A coin as the match makes one: a 16 by 16 box at its position.
    GLZ_OBJECT *add_coin(float x, float y, float vx, float vy)
    {
        int i = glz_generate_object(x, y, 0, GLZ_OBJECT_TYPE_COIN, 0, 0);
        EXPECT_GE(i, 0);
        GLZ_OBJECT *coin = &glz_object[i];
        coin->vx = vx;
        coin->vy = vy;
        kvf_recreate_collision_object(coin->object, 0, 0, 16, 16, 32, 32, 0);
        kvf_move_collision_object_xy(coin->object, x, y);
        return coin;
    }
};
