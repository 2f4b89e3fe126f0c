// Fixture of the player tests: a level built in memory (one collision map of
// 20 x 12 tiles of 32 pixels, empty until a test lays tiles), a character
// whose standing box is (0, 0, 32, 48) and ducking box top is at 24, and
// players driven through controllers whose raw button states the test sets
// before every step, as the match tick does.
#pragma once

#include "game/world/world.h"
#include "game/controls.h"
#include "game/tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace player_fixture {

// Button bits of a step (bit k = binding k).
enum : unsigned {
    U = 1u << GLZ_BUTTON_UP,
    D = 1u << GLZ_BUTTON_DOWN,
    L = 1u << GLZ_BUTTON_LEFT,
    R = 1u << GLZ_BUTTON_RIGHT,
    J = 1u << GLZ_BUTTON_JUMP,
    F = 1u << GLZ_BUTTON_FIRE,
    SEL = 1u << GLZ_BUTTON_SELECT,
    STR = 1u << GLZ_BUTTON_STRAFE,
};

// Tiles used by the tests.
enum {
    ONE_WAY = KVF_COLLISION_TILE_SOLID_TOP,
    SOLID = 0x0F,
    ICE = KVF_COLLISION_TILE_SOLID_TOP | GLZ_COLLISION_TILE_ICE,
    SOLID_ICE = 0x0F | GLZ_COLLISION_TILE_ICE,
    CONVEYOR = KVF_COLLISION_TILE_SOLID_TOP | GLZ_COLLISION_TILE_CONVEYOR,
    SLOPE = KVF_COLLISION_TILE_SOLID_TOP | KVF_COLLISION_TILE_SLOPE,
};

// Expected values after one step.
struct Row {
    unsigned buttons;
    float x, y, vx, vy;
    int state;
};

class PlayerTest : public ::testing::Test {
  protected:
    GLZ_LEVEL *level = nullptr;
    KVF_COLLISION_TILEMAP *map = nullptr;
    GLZ_CHARACTER *character = nullptr;
    GLZ_CHARACTER *legacy_character = nullptr;
    KVF_ANIMATION *jet = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        memset(glz_player, 0, sizeof(glz_player));
        memset(glz_particle, 0, sizeof(glz_particle));
        glz_current_particle = 0;
        memset(glz_option, 0, sizeof(int) * GLZ_MAX_OPTIONS);
        glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_EXPLORE;
        glz_winner = -1;
        glz_radar_objects = 0;

        level = glz_create_level();
        ASSERT_NE(level, nullptr);
        map = kvf_create_collision_tilemap(20, 12, 32, 32);
        ASSERT_NE(map, nullptr);
        level->collision[0] = map;
        glz_level = level;

        character = make_character(0);
        legacy_character = make_character(GLZ_CHARACTER_FLAG_LEGACY);

        // The jet particle of flying players takes its size from this.
        jet = kvf_create_animation();
        kvf_animation_add_bitmap(jet, al_create_bitmap(8, 8));
        kvf_animation_add_frame(jet, 0, 0, 0, 0, 8, 8, 0, 4, 0);
        kvf_animation_build_frame_list(jet);
        glz_object_animation[GLZ_OBJECT_TYPE_JET] = jet;

        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            glz_controller[i] = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
            ASSERT_NE(glz_controller[i], nullptr);
        }
    }

    void TearDown() override
    {
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            if (glz_player[i].object[0])
                glz_player_destroy_objects(&glz_player[i]);
            kvf_destroy_controller(glz_controller[i]);
            glz_controller[i] = nullptr;
        }
        glz_object_animation[GLZ_OBJECT_TYPE_JET] = nullptr;
        kvf_destroy_animation(jet);
        glz_destroy_character(character);
        glz_destroy_character(legacy_character);
        glz_level = nullptr;
        glz_destroy_level(level);
        al_uninstall_system();
    }

    static GLZ_CHARACTER *make_character(int flags)
    {
        GLZ_CHARACTER *c = glz_create_character();
        for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
            int box[4] = {0, glz_state_is_ducking(s) ? 24 : 0, 32, glz_state_is_ducking(s) ? 24 : 48};
            memcpy(c->state[s].box, box, sizeof(box));
        }
        c->paintball_radius = 4;
        c->flags = flags;
        return c;
    }

    void tile(int column, int row, int flags) { map->tile[row][column].flags = flags; }
    void row_of(int row, int first, int last, int flags)
    {
        for (int c = first; c <= last; c++)
            tile(c, row, flags);
    }
    // A conveyor tile moving `speed` pixels per step (16.16 in user data 0).
    void conveyor(int column, int row, float speed)
    {
        KVF_COLLISION_TILE *t = &map->tile[row][column];
        t->flags = CONVEYOR;
        if (!t->user_data)
            t->user_data = (int *)calloc(1, sizeof(int));
        t->user_data_count = 1;
        t->user_data[0] = (int)(speed * 65536.0f);
    }
    // A sloped floor tile whose surface lies `profile(i)` below the tile top.
    template <typename F>
    void slope(int column, int row, F profile, int flags = SLOPE)
    {
        KVF_COLLISION_TILE *t = &map->tile[row][column];
        t->flags = flags;
        if (!t->slope)
            t->slope = (signed char *)calloc(32, 1);
        for (int i = 0; i < 32; i++)
            t->slope[i] = (signed char)profile(i);
    }

    // Player `slot` in play at (x, y), standing still; on the ground when asked.
    // Every other player leaves play unless `keep_others`.
    GLZ_PLAYER *place(int slot, float x, float y, bool on_ground, bool legacy = false, bool keep_others = false)
    {
        if (!keep_others) {
            for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
                glz_player[i].flags = 0;
        }
        GLZ_PLAYER *p = &glz_player[slot];
        KVF_COLLISION_OBJECT *box[3] = {p->object[0], p->object[1], p->object_extra};
        memset(p, 0, sizeof(*p));
        p->object[0] = box[0];
        p->object[1] = box[1];
        p->object_extra = box[2];
        p->character = legacy ? legacy_character : character;
        if (!p->object[0]) {
            EXPECT_TRUE(glz_player_create_objects(p));
        }
        p->index = slot;
        p->controller = slot;
        p->playing = true;
        p->layer = 0;
        p->target = -1;
        p->selection = -1;
        p->life = 3;
        p->x = x;
        p->y = y;
        glz_player_move_object_x(p);
        glz_player_move_object_x(p);
        glz_player_move_object_y(p);
        glz_player_move_object_y(p);
        p->flags = GLZ_PLAYER_FLAG_ACTIVE | (on_ground ? GLZ_PLAYER_FLAG_ON_GROUND : 0);
        return p;
    }

    // Sets the raw button states of the player's controller and updates it.
    void press(GLZ_PLAYER *p, unsigned buttons)
    {
        KVF_CONTROLLER *c = glz_controller[p->controller];
        for (int b = 0; b < 8; b++)
            c->state[b].down = (buttons >> b) & 1u;
        kvf_update_controller(c);
    }

    // One match step of one player with these buttons held.
    void step(GLZ_PLAYER *p, unsigned buttons)
    {
        press(p, buttons);
        glz_radar_objects = 0;
        glz_player_logic(p);
    }

    // Runs the table from the player's present state, checking every step.
    void run(GLZ_PLAYER *p, const Row *rows, size_t count, const char *what)
    {
        for (size_t i = 0; i < count; i++) {
            step(p, rows[i].buttons);
            SCOPED_TRACE(testing::Message() << what << ", step " << i + 1);
            EXPECT_EQ(p->x, rows[i].x);
            EXPECT_EQ(p->y, rows[i].y);
            EXPECT_EQ(p->vx, rows[i].vx);
            EXPECT_EQ(p->vy, rows[i].vy);
            EXPECT_EQ(p->state, rows[i].state);
            if (p->x != rows[i].x || p->y != rows[i].y || p->vx != rows[i].vx || p->vy != rows[i].vy ||
                p->state != rows[i].state)
                return; // one failing step is enough to read
        }
    }
};

} // namespace player_fixture
