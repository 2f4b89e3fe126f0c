// kvf/collision.h: collision objects (boxes sampled by four edge point
// lists), wrapping collision tile maps with slopes, flags and user data, and
// the one-sided per-axis tests of an object against a tile map.
#pragma once
#include "kvf/base.h"

// ---- tunables and limits ----
#define KVF_COLLISION_MAX_POINTS    32    // sample points per edge list
#define KVF_COLLISION_MAX_STEPS     30    // spaced points per edge (plus centre and far corner)
#define KVF_COLLISION_MAX_SIZE      32767 // largest map or tile side (int16 in files)
#define KVF_COLLISION_MAX_USER_DATA 127   // user data values per tile in files

// ---- collision objects ----

// One edge's sample points, relative to the object's position. The count
// comes first so that it shares a cache line with the first points.
typedef struct KVF_COLLISION_LIST {
    int points;                               // points in use (2 to 32)
    float point[KVF_COLLISION_MAX_POINTS][2]; // (x, y) pairs; point 0 is the edge's centre
} KVF_COLLISION_LIST;

// A moving box for collision purposes. The position fields come first: a
// move and its test touch them, the count and the first points of one list
// per axis, and nothing else for small boxes.
typedef struct KVF_COLLISION_OBJECT {
    float x, y;                // current position in world pixels
    float old_x, old_y;        // position before the last move on that axis
    float vx, vy;              // last move on that axis (new minus old)
    int flags;                 // caller's flags, stored and saved only
    KVF_COLLISION_LIST top;    // points along the top edge
    KVF_COLLISION_LIST bottom; // points along the bottom edge
    KVF_COLLISION_LIST left;   // points along the left edge
    KVF_COLLISION_LIST right;  // points along the right edge
} KVF_COLLISION_OBJECT;

// Builds the lists from the box (x0, y0, w, h) with point spacings sx
// (horizontal edges) and sy (vertical edges). An edge that would need more
// than 30 spaced points gets a wider spacing so that it still fits.
KVF_COLLISION_OBJECT *kvf_create_collision_object(float x0, float y0, float w, float h, int sx, int sy, int flags);
// Rebuilds the lists; x and y become 0, the previous position and last move stay.
KVF_COLLISION_OBJECT *kvf_recreate_collision_object(KVF_COLLISION_OBJECT *object, float x0, float y0, float w, float h,
                                                    int sx, int sy, int flags);
void kvf_destroy_collision_object(KVF_COLLISION_OBJECT *object);

// Moves on one axis keep the old position and the move; defined here so
// that the hot loops of the match take them inline.
inline KVF_COLLISION_OBJECT *kvf_move_collision_object_x(KVF_COLLISION_OBJECT *object, float new_x)
{
    object->old_x = object->x;
    object->x = new_x;
    object->vx = new_x - object->old_x;
    return object;
}

inline KVF_COLLISION_OBJECT *kvf_move_collision_object_y(KVF_COLLISION_OBJECT *object, float new_y)
{
    object->old_y = object->y;
    object->y = new_y;
    object->vy = new_y - object->old_y;
    return object;
}

inline KVF_COLLISION_OBJECT *kvf_move_collision_object_xy(KVF_COLLISION_OBJECT *object, float new_x, float new_y)
{
    kvf_move_collision_object_x(object, new_x);
    return kvf_move_collision_object_y(object, new_y);
}

// Edges in world coordinates, taken from point 0 of each list.
inline float kvf_get_collision_object_left_x(const KVF_COLLISION_OBJECT *object)
{
    return object->x + object->left.point[0][0];
}

inline float kvf_get_collision_object_right_x(const KVF_COLLISION_OBJECT *object)
{
    return object->x + object->right.point[0][0];
}

inline float kvf_get_collision_object_top_x(const KVF_COLLISION_OBJECT *object) // top edge's y
{
    return object->y + object->top.point[0][1];
}

inline float kvf_get_collision_object_bottom_x(const KVF_COLLISION_OBJECT *object) // bottom edge's y
{
    return object->y + object->bottom.point[0][1];
}

// True when the boxes overlap, edges inclusive.
inline bool kvf_check_object_collision(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b)
{
    return kvf_get_collision_object_bottom_x(b) >= kvf_get_collision_object_top_x(a) &&
           kvf_get_collision_object_bottom_x(a) >= kvf_get_collision_object_top_x(b) &&
           kvf_get_collision_object_right_x(b) >= kvf_get_collision_object_left_x(a) &&
           kvf_get_collision_object_right_x(a) >= kvf_get_collision_object_left_x(b);
}
// Position for `a` that puts it just beside obstacle `b`.
float kvf_get_object_left_x(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b);
float kvf_get_object_right_x(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b);
float kvf_get_object_top_y(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b);
float kvf_get_object_bottom_y(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b);
// The placement against the direction of a's last move (its own x/y when it did not move).
float kvf_get_object_collision_x(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b);
float kvf_get_object_collision_y(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b);

// "KVF_COBJECT" records. Loading returns NULL for a bad magic, a box that is
// not finite or no memory; a record of another version loads as a 32 x 32 box.
KVF_COLLISION_OBJECT *kvf_load_collision_object_f(ALLEGRO_FILE *fp, int sx, int sy);
KVF_COLLISION_OBJECT *kvf_load_collision_object(const char *path, int sx, int sy);
int kvf_save_collision_object_f(const KVF_COLLISION_OBJECT *object, ALLEGRO_FILE *fp);
int kvf_save_collision_object(const KVF_COLLISION_OBJECT *object, const char *path);

// ---- collision tile maps ----

#define KVF_COLLISION_TILE_SOLID_TOP    0x01 // a floor: stops downward motion
#define KVF_COLLISION_TILE_SOLID_BOTTOM 0x02 // stops upward motion
#define KVF_COLLISION_TILE_SOLID_LEFT   0x04 // stops rightward motion
#define KVF_COLLISION_TILE_SOLID_RIGHT  0x08 // stops leftward motion
#define KVF_COLLISION_TILE_SLOPE        0x10 // floor or wall follows the slope profile

#define KVF_COLLISION_TILEMAP_USER_DATA 0x1 // tiles carry user data in the file
#define KVF_COLLISION_TILEMAP_SLOPES    0x2 // tiles carry slope profiles in the file

// The flags lead and the two ints share a word, so a tile takes 24 bytes:
// the tests read the flags of tiles all over the map.
typedef struct KVF_COLLISION_TILE {
    int flags;           // tile flags
    int user_data_count; // values in user_data (0 is taken as 1 when user_data is set)
    int *user_data;      // user data values (malloc'd, owned), or NULL
    signed char *slope;  // height profile of max(tile_width, tile_height) entries, or NULL
} KVF_COLLISION_TILE;

typedef struct KVF_COLLISION_TILEMAP {
    KVF_COLLISION_TILE **tile; // `height` rows of `width` tiles
    int width;                 // columns
    int height;                // rows
    int tile_width;            // pixels per tile horizontally
    int tile_height;           // pixels per tile vertically
    int flags;                 // record flags: what the file stores
} KVF_COLLISION_TILEMAP;

// NULL when a size is not 1 to 32767 or memory runs out.
KVF_COLLISION_TILEMAP *kvf_create_collision_tilemap(int width, int height, int tile_width, int tile_height);
void kvf_destroy_collision_tilemap(KVF_COLLISION_TILEMAP *map);

// Wrapped lookups: every world position is valid (NaN and infinities read as
// 0); kvf_get_collision_tile_x/y, kvf_get_collision_tile and
// kvf_get_collision_tilemap_flag are defined inline after kvf_collision_wrap.
// Element `index` of the tile's user data; 0 when the tile has no such element.
int kvf_get_collision_tilemap_data(const KVF_COLLISION_TILEMAP *map, float x, float y, int index);
bool kvf_check_collision_tilemap_flag(const KVF_COLLISION_TILEMAP *map, float x, float y, int flags, int not_flags);
// Profile entry `index` of a tile, clamped into the profile; 0 without one.
int kvf_get_collision_tile_slope(const KVF_COLLISION_TILEMAP *map, const KVF_COLLISION_TILE *tile, int index);

// "KVF_CTILEMAP" records: NULL for a bad magic, another version, bad sizes,
// a truncated record or no memory.
KVF_COLLISION_TILEMAP *kvf_load_collision_tilemap_f(ALLEGRO_FILE *fp);
KVF_COLLISION_TILEMAP *kvf_load_collision_tilemap(const char *path);
int kvf_save_collision_tilemap_f(const KVF_COLLISION_TILEMAP *map, ALLEGRO_FILE *fp);
int kvf_save_collision_tilemap(const KVF_COLLISION_TILEMAP *map, const char *path);

// Integer division and remainder toward zero by a tile size (> 0); sizes
// that are powers of two (the usual 32) take shifts instead, with
// the rounding toward zero of negative values done without a branch.
static inline int kvf_collision_div(int v, int size)
{
    if ((size & (size - 1)) == 0) {
        int shift = __builtin_ctz((unsigned)size);
        // v >> 31 is all ones for negative v: adding size - 1 first turns
        // the shift's rounding down into rounding toward zero.
        return (v + ((v >> 31) & (size - 1))) >> shift;
    }
    return v / size;
}
static inline int kvf_collision_mod(int v, int size)
{
    if ((size & (size - 1)) == 0)
        return v - kvf_collision_div(v, size) * size;
    return v % size;
}
// The same division for v >= 0.
static inline int kvf_collision_div_positive(int v, int size)
{
    if ((size & (size - 1)) == 0)
        return (int)((unsigned)v >> __builtin_ctz((unsigned)size));
    return v / size;
}

// Cell index of a world coordinate on an axis of `count` cells of `size`
// pixels: the coordinate brought into [0, count * size) by whole spans,
// truncated, divided by the size. That is floor(v) mod span for every v
// that is at least 1 from 0 on the negative side; the rare rest (a small
// negative fraction, beyond the int range, not finite) takes the exact
// double-precision path of kvf_collision_wrap_slow (NaN and infinities
// read as 0).
int kvf_collision_wrap_slow(float v, int count, int size);
static inline int kvf_collision_wrap(float v, int count, int size)
{
    int span = count * size; // at most 32767 * 32767
    if (__builtin_fabsf(v) < 2147483520.0f && !(v < 0.0f && v > -1.0f)) {
        // floor(v), then into [0, span) by whole spans: exact, as |v| >= 1
        // on the negative side keeps the double sum of the wrap exact too.
        // Written to compile to conditional moves: the sign of a coordinate
        // is no more predictable than the object's direction.
        int i = (int)v;
        i -= v < (float)i ? 1 : 0;
        i += i < 0 ? span : 0;
        i -= i >= span ? span : 0;
        if ((unsigned)i >= (unsigned)span) {
            i %= span; // more than one span away: in (-span, span)
            i += i < 0 ? span : 0;
        }
        return kvf_collision_div_positive(i, size);
    }
    return kvf_collision_wrap_slow(v, count, size);
}

// The wrapped lookups, inline for the match's hot loops.
inline int kvf_get_collision_tile_x(const KVF_COLLISION_TILEMAP *map, float x)
{
    return kvf_collision_wrap(x, map->width, map->tile_width);
}

inline int kvf_get_collision_tile_y(const KVF_COLLISION_TILEMAP *map, float y)
{
    return kvf_collision_wrap(y, map->height, map->tile_height);
}

inline KVF_COLLISION_TILE *kvf_get_collision_tile(const KVF_COLLISION_TILEMAP *map, float x, float y)
{
    return &map->tile[kvf_get_collision_tile_y(map, y)][kvf_get_collision_tile_x(map, x)];
}

inline int kvf_get_collision_tilemap_flag(const KVF_COLLISION_TILEMAP *map, float x, float y, int mask)
{
    return kvf_get_collision_tile(map, x, y)->flags & mask;
}

// ---- tile-map collision tests (one-sided, per axis) ----

// True when the object's last move on that axis ran into a solid side.
bool kvf_check_tilemap_collision_top(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
bool kvf_check_tilemap_collision_bottom(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
bool kvf_check_tilemap_collision_left(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
bool kvf_check_tilemap_collision_right(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
// The position on that axis that puts the object against what it hit.
float kvf_get_tilemap_collision_x(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
float kvf_get_tilemap_collision_y(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);

#define KVF_TILEMAP_WALK 0x1 // kvf_get_tilemap_walk_position: compute the position

// The y that rests the object's bottom on the floor or slope it stands on.
float kvf_get_tilemap_walk_position(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map, int flags);
bool kvf_check_tilemap_collision_slope(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
bool kvf_check_tilemap_collision(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
float kvf_get_tilemap_slope_x(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
float kvf_get_tilemap_slope_y(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
float kvf_find_edge_top(const KVF_COLLISION_OBJECT *object);
float kvf_find_edge_bottom(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map);
float kvf_find_edge_left(const KVF_COLLISION_OBJECT *object);
float kvf_find_edge_right(const KVF_COLLISION_OBJECT *object);
