// Level objects: the pool, pickups and their respawners, power-ups, springs,
// coins and the animated tiles that keep collision cells in step with the
// tile they show.
#include "game/world/objects.h"
#include "game/world/game.h"
#include "game/world/sound.h"
#include "game/world/weapon.h"
#include "game/glz.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// ---- pickup tables ----

// Pickup types in the order of the random-items list, with the option that
// enables each and, for ammunition, its ammunition type.
static const struct {
    int type, option, ammo;
} glz_pickup[] = {
    {GLZ_OBJECT_TYPE_AMMO_NORMAL, GLZ_OPTION_AMMO_NORMAL, GLZ_AMMO_TYPE_NORMAL},
    {GLZ_OBJECT_TYPE_AMMO_SPLITTER, GLZ_OPTION_AMMO_SPLITTER, GLZ_AMMO_TYPE_SPLITTER},
    {GLZ_OBJECT_TYPE_AMMO_MINE, GLZ_OPTION_AMMO_MINE, GLZ_AMMO_TYPE_MINE},
    {GLZ_OBJECT_TYPE_AMMO_BOUNCER, GLZ_OPTION_AMMO_BOUNCER, GLZ_AMMO_TYPE_BOUNCER},
    {GLZ_OBJECT_TYPE_AMMO_SEEKER, GLZ_OPTION_AMMO_SEEKER, GLZ_AMMO_TYPE_SEEKER},
    {GLZ_OBJECT_TYPE_AMMO_REFLECTOR, GLZ_OPTION_AMMO_REFLECTOR, GLZ_AMMO_TYPE_REFLECTOR},
    {GLZ_OBJECT_TYPE_AMMO_PROXIMITY_MINE, GLZ_OPTION_AMMO_PROXIMITY_MINE, GLZ_AMMO_TYPE_PROXIMITY_MINE},
    {GLZ_OBJECT_TYPE_AMMO_GHOST, GLZ_OPTION_AMMO_GHOST, GLZ_AMMO_TYPE_GHOST},
    {GLZ_OBJECT_TYPE_POWER_UP_CLOAK, GLZ_OPTION_POWER_UP_CLOAK, -1},
    {GLZ_OBJECT_TYPE_POWER_UP_JUMP, GLZ_OPTION_POWER_UP_JUMP, -1},
    {GLZ_OBJECT_TYPE_POWER_UP_RUN, GLZ_OPTION_POWER_UP_RUN, -1},
    {GLZ_OBJECT_TYPE_POWER_UP_DEFLECT, GLZ_OPTION_POWER_UP_DEFLECT, -1},
    {GLZ_OBJECT_TYPE_POWER_UP_FLY, GLZ_OPTION_POWER_UP_FLY, -1},
    {GLZ_OBJECT_TYPE_POWER_UP_TURBO, GLZ_OPTION_POWER_UP_TURBO, -1},
};
#define GLZ_PICKUP_TYPES ((int)(sizeof(glz_pickup) / sizeof(glz_pickup[0])))

static int pickup_entry(int type)
{
    for (int i = 0; i < GLZ_PICKUP_TYPES; i++) {
        if (glz_pickup[i].type == type)
            return i;
    }
    return -1;
}

bool glz_object_is_pickup(int type) { return pickup_entry(type) >= 0; }

int glz_object_pickup_option(int type)
{
    int i = pickup_entry(type);
    return i < 0 ? -1 : glz_pickup[i].option;
}

// ---- level look-ups ----

static KVF_TILEMAP_LAYER *object_layer(int layer)
{
    if (!glz_level || !glz_level->tilemap || layer < 0 || layer >= glz_level->tilemap->layers ||
        layer >= KVF_TILEMAP_MAX_LAYERS)
        return NULL;
    return glz_level->tilemap->layer[layer];
}

static KVF_COLLISION_TILEMAP *object_map(int layer)
{
    if (!glz_level || layer < 0 || layer >= GLZ_LEVEL_MAX_LAYERS)
        return NULL;
    return glz_level->collision[layer];
}

// Flags under a point of the box's bottom list (the cell just below it); 0
// without a map.
static int flags_under(const KVF_COLLISION_TILEMAP *map, const GLZ_OBJECT *object, int point, int mask)
{
    if (!map)
        return 0;
    const float *p = object->object->bottom.point[point];
    return kvf_get_collision_tilemap_flag(map, object->x + p[0], object->y + p[1] + 1, mask);
}

static void box_centre(const KVF_COLLISION_OBJECT *box, float *x, float *y)
{
    *x = box->x + box->top.point[0][0];
    *y = box->y + box->left.point[0][1];
}

static bool player_touches(const GLZ_PLAYER *player, const KVF_COLLISION_OBJECT *box)
{
    if (!(player->flags & GLZ_PLAYER_FLAG_ACTIVE))
        return false;
    int current = player->current_object == 1 ? 1 : 0;
    const KVF_COLLISION_OBJECT *own = player->object[current];
    return own && kvf_check_object_collision(own, box);
}

static void play_character_sample(const GLZ_PLAYER *player, int slot, float x, float y)
{
    if (player->character)
        glz_play_sample(player->character->sample[slot], x, y, 1.0f, 1.0f);
}

// At the centre of the player's standing box.
static void play_player_sample(const GLZ_PLAYER *player, int slot)
{
    if (!player->object[0])
        return;
    float x, y;
    box_centre(player->object[0], &x, &y);
    play_character_sample(player, slot, x, y);
}

// ---- collision cells changed by animated tiles ----

// Per pool entry: the cell its animated tile changed, the flags it had when
// first changed in this match and the flags last written. Only the first
// entry to change a cell owns it.
typedef struct GLZ_SAVED_TILE {
    const KVF_COLLISION_TILEMAP *map; // NULL: nothing saved
    int column, row;
    int flags;   // as loaded
    int written; // last written by an animated tile
    bool owner;  // false: another entry saved this cell first
} GLZ_SAVED_TILE;

static GLZ_SAVED_TILE *glz_saved_tile = NULL;
static int glz_saved_tiles = 0;
static const GLZ_OBJECT *glz_saved_pool = NULL;
static const GLZ_LEVEL *glz_saved_level = NULL;

void glz_forget_object_tiles(void)
{
    free(glz_saved_tile);
    glz_saved_tile = NULL;
    glz_saved_tiles = 0;
    glz_saved_pool = NULL;
    glz_saved_level = NULL;
}

// The saved cells belong to one pool of one level; anything else is stale.
static bool saved_tiles_current(void)
{
    return glz_saved_tile && glz_saved_pool == glz_object && glz_saved_level == glz_level &&
           glz_saved_tiles == glz_object_size;
}

static GLZ_SAVED_TILE *saved_tile_slot(const GLZ_OBJECT *object)
{
    if (!glz_object || object < glz_object || object >= glz_object + glz_object_size)
        return NULL;
    if (!saved_tiles_current()) {
        glz_forget_object_tiles();
        glz_saved_tile = (GLZ_SAVED_TILE *)calloc((size_t)glz_object_size, sizeof(GLZ_SAVED_TILE));
        if (!glz_saved_tile)
            return NULL;
        glz_saved_tiles = glz_object_size;
        glz_saved_pool = glz_object;
        glz_saved_level = glz_level;
    }
    return &glz_saved_tile[object - glz_object];
}

static void restore_saved_tile(GLZ_SAVED_TILE *saved)
{
    if (saved->map && saved->owner) {
        KVF_COLLISION_TILE *cell = &saved->map->tile[saved->row][saved->column];
        // Flags other than the last written mean the map is not the one saved from.
        if (cell->flags == saved->written)
            cell->flags = saved->flags;
    }
    saved->map = NULL;
}

void glz_restore_object_tiles(void)
{
    if (!saved_tiles_current())
        return;
    for (int i = glz_saved_tiles - 1; i >= 0; i--)
        restore_saved_tile(&glz_saved_tile[i]);
}

size_t glz_object_tiles_bytes(void)
{
    return glz_object && glz_object_size > 0 ? (size_t)glz_object_size * sizeof(GLZ_SAVED_TILE) : 0;
}

void glz_copy_object_tiles(void *bytes, bool save)
{
    size_t n = glz_object_tiles_bytes();
    if (n == 0 || !bytes)
        return;
    if (save) {
        if (saved_tiles_current())
            memcpy(bytes, glz_saved_tile, n);
        else
            memset(bytes, 0, n); // nothing saved reads as entries without a cell
        return;
    }
    if (!saved_tiles_current() && !saved_tile_slot(glz_object))
        return;
    memcpy(glz_saved_tile, bytes, n);
}

// Cell of an animated tile: true when it lies inside both the layer's tile
// map and its collision map.
static bool animated_tile_cell(const GLZ_OBJECT *object, KVF_TILEMAP_LAYER **layer, KVF_COLLISION_TILEMAP **map,
                               int *column, int *row)
{
    *layer = object_layer(object->layer);
    *map = object_map(object->layer);
    if (!*layer || !*map || !(*layer)->data)
        return false;
    float fx = object->x / 32.0f, fy = object->y / 32.0f;
    if (!(fx > -1.0f && fx < 32768.0f && fy > -1.0f && fy < 32768.0f)) // truncated toward zero
        return false;
    *column = (int)fx;
    *row = (int)fy;
    return *column < (*layer)->width && *row < (*layer)->height && *column < (*map)->width && *row < (*map)->height;
}

static void save_tile(const GLZ_OBJECT *object, KVF_COLLISION_TILEMAP *map, int column, int row, int written)
{
    GLZ_SAVED_TILE *saved = saved_tile_slot(object);
    if (!saved)
        return;
    if (saved->map != map || saved->column != column || saved->row != row) {
        saved->map = map;
        saved->column = column;
        saved->row = row;
        saved->flags = map->tile[row][column].flags;
        saved->owner = true;
        for (int i = 0; i < glz_saved_tiles; i++) {
            GLZ_SAVED_TILE *other = &glz_saved_tile[i];
            if (other != saved && other->owner && other->map == map && other->column == column && other->row == row) {
                saved->owner = false;
                other->written = written;
                break;
            }
        }
    } else if (!saved->owner) {
        for (int i = 0; i < glz_saved_tiles; i++) {
            GLZ_SAVED_TILE *other = &glz_saved_tile[i];
            if (other->owner && other->map == map && other->column == column && other->row == row)
                other->written = written;
        }
    }
    saved->written = written;
}

// ---- the pool ----

int glz_generate_object(float x, float y, int layer, int type, int flags, int respawn_type)
{
    (void)flags;
    if (!glz_object)
        return -1;
    for (int i = 0; i < glz_object_size; i++) {
        GLZ_OBJECT *object = &glz_object[i];
        if (object->flags & GLZ_OBJECT_FLAG_ACTIVE)
            continue;
        if (object->object)
            kvf_recreate_collision_object(object->object, 0, 0, 32, 32, 32, 32, 0);
        else
            object->object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
        if (!object->object)
            return -1;
        object->x = x;
        object->y = y;
        object->layer = layer;
        object->type = type;
        object->respawn_type = respawn_type;
        KVF_TILEMAP_LAYER *l = object_layer(layer);
        object->z = l ? l->z : 0.0f;
        object->tick = 0;
        // Every caller that uses these sets them; a fresh start keeps a rerun
        // of the match equal to its first run.
        object->vx = 0.0f;
        object->vy = 0.0f;
        object->timer = 0;
        object->flags = GLZ_OBJECT_FLAG_ACTIVE;
        if (type == GLZ_OBJECT_TYPE_ANIMATED_TILE && saved_tiles_current())
            restore_saved_tile(&glz_saved_tile[i]);
        return i;
    }
    return -1;
}

static void move_box(GLZ_OBJECT *object)
{
    kvf_move_collision_object_x(object->object, object->x);
    kvf_move_collision_object_y(object->object, object->y);
}

static void leave_respawner(GLZ_OBJECT *object)
{
    int i = glz_generate_object(object->x, object->y, object->layer, GLZ_OBJECT_TYPE_RESPAWNER, 0, object->type);
    if (i >= 0)
        glz_object[i].timer = GLZ_OBJECT_RESPAWN_TICKS;
}

static void respawner_logic(GLZ_OBJECT *object)
{
    object->timer--;
    if (object->timer <= 0) {
        glz_generate_object(object->x, object->y, object->layer, object->respawn_type, 0, 0);
        object->flags = 0;
    }
}

static void ammo_logic(GLZ_OBJECT *object, int ammo)
{
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        GLZ_PLAYER *player = &glz_player[i];
        if (!player_touches(player, object->object))
            continue;
        long long worth = glz_option[GLZ_OPTION_AMMO_WORTH];
        long long sum = (long long)player->ammo[ammo] + worth;
        int weapon = player->weapon;
        bool empty = weapon < 0 || weapon >= GLZ_PLAYER_AMMO_TYPES || player->ammo[weapon] <= 0;
        player->ammo[ammo] = sum > 99 ? 99 : (sum < INT32_MIN ? INT32_MIN : (int)sum);
        if (empty) {
            player->fire_timer = 35;
            player->weapon_display_timer = 32;
            glz_player_next_weapon(player);
            player->previous_weapon = -1;
        }
        play_player_sample(player, GLZ_SAMPLE_AMMO);
        leave_respawner(object);
        object->flags = 0;
        return;
    }
}

static void power_up_logic(GLZ_OBJECT *object)
{
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        GLZ_PLAYER *player = &glz_player[i];
        if (!player_touches(player, object->object))
            continue;
        int sample = 0;
        switch (object->type) {
        case GLZ_OBJECT_TYPE_POWER_UP_CLOAK:
            player->flags |= GLZ_PLAYER_FLAG_CLOAK;
            player->cloak_timer = GLZ_POWER_UP_TICKS;
            sample = GLZ_SAMPLE_CLOAK;
            break;
        case GLZ_OBJECT_TYPE_POWER_UP_JUMP:
            player->flags |= GLZ_PLAYER_FLAG_JUMP;
            player->jump_timer = GLZ_POWER_UP_TICKS;
            sample = GLZ_SAMPLE_PJUMP;
            break;
        case GLZ_OBJECT_TYPE_POWER_UP_RUN:
            player->flags |= GLZ_PLAYER_FLAG_RUN;
            player->run_timer = GLZ_POWER_UP_TICKS;
            sample = GLZ_SAMPLE_RUN;
            break;
        case GLZ_OBJECT_TYPE_POWER_UP_DEFLECT:
            player->flags |= GLZ_PLAYER_FLAG_DEFLECT;
            player->deflect_timer = GLZ_POWER_UP_TICKS;
            sample = GLZ_SAMPLE_DEFLECT;
            break;
        case GLZ_OBJECT_TYPE_POWER_UP_FLY:
            player->flags |= GLZ_PLAYER_FLAG_FLY;
            player->fly_timer = GLZ_POWER_UP_TICKS;
            sample = GLZ_SAMPLE_PFLY;
            break;
        default: // GLZ_OBJECT_TYPE_POWER_UP_TURBO
            player->flags |= GLZ_PLAYER_FLAG_TURBO;
            player->turbo_timer = GLZ_POWER_UP_TICKS;
            sample = GLZ_SAMPLE_PTURBO;
            break;
        }
        play_player_sample(player, sample);
        leave_respawner(object);
        object->flags = 0;
        return;
    }
}

static void spring_logic(GLZ_OBJECT *object)
{
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        GLZ_PLAYER *player = &glz_player[i];
        KVF_COLLISION_OBJECT *standing = player->object[0];
        if (!standing || !player_touches(player, object->object))
            continue;
        switch (object->type) {
        case GLZ_OBJECT_TYPE_SPRING_UP:
            if (!(player->vy > 0.0f))
                continue;
            player->vy = -28.0f;
            player->y = kvf_get_object_top_y(standing, object->object);
            glz_player_move_object_y(player);
            break;
        case GLZ_OBJECT_TYPE_SPRING_DOWN:
            if (!(player->vy < 0.0f))
                continue;
            player->vy = 14.0f;
            player->y = kvf_get_object_bottom_y(standing, object->object);
            glz_player_move_object_y(player);
            break;
        case GLZ_OBJECT_TYPE_SPRING_LEFT:
            if (!(player->vx > 0.0f))
                continue;
            player->vx = -28.0f;
            player->x = kvf_get_object_left_x(standing, object->object);
            glz_player_move_object_x(player);
            break;
        default: // GLZ_OBJECT_TYPE_SPRING_RIGHT
            if (!(player->vx < 0.0f))
                continue;
            player->vx = 28.0f;
            player->x = kvf_get_object_right_x(standing, object->object);
            glz_player_move_object_x(player);
            break;
        }
        float x, y;
        box_centre(object->object, &x, &y);
        play_character_sample(player, GLZ_SAMPLE_SPRING, x, y);
    }
}

static void coin_logic(GLZ_OBJECT *object)
{
    KVF_COLLISION_OBJECT *box = object->object;
    KVF_COLLISION_TILEMAP *map = object_map(object->layer);
    int points = box->bottom.points;
    if (points > KVF_COLLISION_MAX_POINTS)
        points = KVF_COLLISION_MAX_POINTS;

    // 1. Across, carried by a conveyor under the first bottom point on one.
    object->x += object->vx;
    for (int p = 0; p < points; p++) {
        if (flags_under(map, object, p, 0x201) == 0x201) {
            const float *pt = box->bottom.point[p];
            object->x += glz_fixtof(kvf_get_collision_tilemap_data(map, object->x + pt[0], object->y + pt[1] + 1, 0));
            break;
        }
    }
    kvf_move_collision_object_x(box, object->x);

    // 2. Walls turn it back.
    if (map && (kvf_check_tilemap_collision_left(box, map) || kvf_check_tilemap_collision_right(box, map))) {
        object->x = kvf_get_tilemap_collision_x(box, map);
        kvf_move_collision_object_x(box, object->x);
        object->vx = -object->vx;
    }

    // 3. Down (or up), stopped by a ceiling.
    object->y += object->vy;
    kvf_move_collision_object_y(box, object->y);
    if (map && kvf_check_tilemap_collision_top(box, map)) {
        object->y = kvf_get_tilemap_collision_y(box, map);
        kvf_move_collision_object_y(box, object->y);
        object->vy = 0.0f;
    }

    // 4. Landing: a bounce at half speed, or rest.
    if (map && kvf_check_tilemap_collision_bottom(box, map)) {
        if (object->vy > 2.0f) {
            float cx, cy;
            box_centre(box, &cx, &cy);
            glz_play_sample(glz_sample[GLZ_SAMPLE_COIN_LAND], cx, cy, (object->vy - 2.0f) / 13.0f, 1.0f);
        }
        object->y = kvf_get_tilemap_collision_y(box, map);
        kvf_move_collision_object_y(box, object->y);
        if (object->vy > 2.0f) {
            object->vy = -object->vy * 0.5f;
        } else {
            object->flags |= GLZ_OBJECT_FLAG_GROUNDED;
            object->vy = 0.0f;
        }
    }

    // 5. Friction on plain floor; ice under the centre keeps it sliding.
    bool gravity = true;
    if ((object->flags & GLZ_OBJECT_FLAG_GROUNDED) && flags_under(map, object, 0, 0x101) != 0x101) {
        for (int p = 1; p < points; p++) {
            if (flags_under(map, object, p, 0x101) != 0x01)
                continue;
            if (object->vx > 0.0f) {
                object->vx -= 0.5f;
                if (object->vx <= 0.0f)
                    object->vx = 0.0f;
            } else if (object->vx < 0.0f) {
                object->vx += 0.5f;
                if (object->vx >= 0.0f)
                    object->vx = 0.0f;
            }
            bool floor = false;
            for (int q = 0; q < points && !floor; q++)
                floor = flags_under(map, object, q, 0x01) == 0x01;
            if (!floor)
                object->flags &= ~GLZ_OBJECT_FLAG_GROUNDED;
            gravity = false;
            break;
        }
    }

    // 6. Gravity.
    if (gravity) {
        object->vy += 1.0f;
        if (object->vy > 14.0f)
            object->vy = 14.0f;
    }

    // 7. Collected by the first player with life left.
    float cx, cy;
    box_centre(box, &cx, &cy);
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        GLZ_PLAYER *player = &glz_player[i];
        if (player->life <= 0 || !player_touches(player, box))
            continue;
        player->coins++;
        object->flags = 0;
        play_character_sample(player, GLZ_SAMPLE_COIN_PICKUP, cx, cy);
        break;
    }

    // 8. Its radar dot, while there is room.
    if ((object->flags & GLZ_OBJECT_FLAG_ACTIVE) && glz_radar_objects >= 0 &&
        glz_radar_objects < GLZ_MAX_RADAR_OBJECTS) {
        GLZ_RADAR_OBJECT *dot = &glz_radar_object[glz_radar_objects++];
        dot->x = cx;
        dot->y = cy;
        dot->player = -1;
    }
}

static void animated_tile_logic(GLZ_OBJECT *object)
{
    KVF_TILEMAP_LAYER *layer;
    KVF_COLLISION_TILEMAP *map;
    int column, row;
    if (!animated_tile_cell(object, &layer, &map, &column, &row))
        return;
    const KVF_TILESET *tileset = glz_level->tileset;
    int d = 0; // a frame outside the tileset shows nothing and stops nothing
    if (tileset) {
        int shown = kvf_get_tile(tileset, layer->data[row][column], glz_tick);
        if (shown >= 0 && shown < tileset->tiles && shown < KVF_TILESET_MAX_TILES && tileset->tile[shown])
            d = tileset->tile[shown]->user_data[15];
    }
    int flags = d & 0x0F;
    KVF_COLLISION_TILE *cell = &map->tile[row][column];
    if (cell->flags != flags) {
        save_tile(object, map, column, row, flags);
        cell->flags = flags;
    }
}

void glz_object_logic(GLZ_OBJECT *object)
{
    if (!object || !(object->flags & GLZ_OBJECT_FLAG_ACTIVE))
        return;
    if (!object->object) { // no box: nothing can touch it
        object->tick++;
        return;
    }
    int type = object->type;
    if (type == GLZ_OBJECT_TYPE_ANIMATED_TILE) {
        animated_tile_logic(object);
    } else if (type == GLZ_OBJECT_TYPE_COIN) {
        coin_logic(object);
    } else {
        move_box(object);
        int entry = pickup_entry(type);
        if (type == GLZ_OBJECT_TYPE_RESPAWNER) {
            respawner_logic(object);
        } else if (entry >= 0 && glz_pickup[entry].ammo >= 0) {
            ammo_logic(object, glz_pickup[entry].ammo);
        } else if (entry >= 0) {
            power_up_logic(object);
        } else if (type >= GLZ_OBJECT_TYPE_SPRING_UP && type <= GLZ_OBJECT_TYPE_SPRING_RIGHT) {
            spring_logic(object);
        } else {
            for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
                if (player_touches(&glz_player[i], object->object)) {
                    object->flags = 0;
                    break;
                }
            }
        }
    }
    object->tick++;
}

void glz_object_render(GLZ_OBJECT *object, float *camera)
{
    if (!object || !camera || !(object->flags & GLZ_OBJECT_FLAG_ACTIVE))
        return;
    if (object->type < 0 || object->type >= GLZ_MAX_OBJECT_ANIMATIONS)
        return;
    KVF_ANIMATION *animation = glz_object_animation[object->type];
    if (!animation)
        return;
    kvf_draw_animation(animation, al_map_rgba_f(1, 1, 1, 1), object->tick, object->x - camera[0], object->y - camera[1],
                       object->z - camera[2], 0);
}
