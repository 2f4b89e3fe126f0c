// kvf/collision_tilemap.cpp: the one-sided, per-axis tests of a moved
// collision object against a collision tile map, the snap positions, the
// slope cascade and the walk position.
//
// Lock-step play and replays need the same result on every machine, so the
// arithmetic below follows one fixed order in single precision: rem is
// fmodf (sign of the dividend, so negative below and left of 0), trunc goes
// toward zero, and row tops use integer division toward zero.
#include "kvf/kvf.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>

// Truncation toward zero that is defined for every float: NaN gives 0,
// values beyond the int range give its ends.
static int collision_trunc(float v)
{
    if (v != v)
        return 0;
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return (int)v;
}

// Beyond the int range: the remainder as it is (exact, and rare).
static __attribute__((noinline, cold)) float collision_rem_far(float u, int size) { return fmodf(u, (float)size); }

// rem(u, size) = fmodf(u, size), the exact remainder with the sign of u.
// Inside the int range it is computed without a division by a float:
// u - trunc(u) is exact, trunc(u) mod size is an integer below size, and
// their sum is the remainder itself (representable, so the one float
// addition is exact). The result is the value fmodf gives; only the sign of
// a zero result may differ, which no comparison or truncation sees.
static inline float collision_rem(float u, int size)
{
    if (fabsf(u) < 2147483520.0f) {
        int i = (int)u;
        float fraction = u - (float)i;
        return (float)kvf_collision_mod(i, size) + fraction;
    }
    return collision_rem_far(u, size);
}

// The crossing rule for one point moved from `from` to `to`: a move down
// or right (`forward`) crossed when rem(from) > rem(to), any other when
// rem(from) < rem(to). Both remainders are u - size * (trunc(u) div size)
// exactly, so when the two ends share that quotient the remainders compare
// as the ends themselves do and neither needs working out.
static inline __attribute__((always_inline)) bool collision_crossed(float from, float to, int size, bool forward)
{
    if (fabsf(from) < 2147483520.0f && fabsf(to) < 2147483520.0f) {
        int i_from = (int)from, i_to = (int)to;
        int q_from = kvf_collision_div(i_from, size), q_to = kvf_collision_div(i_to, size);
        if (q_from == q_to)
            return forward ? from > to : from < to;
        float rem_from = (float)(i_from - q_from * size) + (from - (float)i_from);
        float rem_to = (float)(i_to - q_to * size) + (to - (float)i_to);
        return forward ? rem_from > rem_to : rem_from < rem_to;
    }
    float rem_from = collision_rem(from, size), rem_to = collision_rem(to, size);
    return forward ? rem_from > rem_to : rem_from < rem_to;
}

// Top of the tile row (or left of the column) holding v, unwrapped.
static int64_t collision_rowtop(float v, int size)
{
    return (int64_t)size * (kvf_collision_div(collision_trunc(v), size));
}

// Pixel column of u inside its tile, as a profile index. Left of the origin
// the remainder is negative; the column is then taken from the remainder
// plus one tile, which is the pixel of the wrapped tile that u lies in.
static int collision_column(float u, int size)
{
    float r = collision_rem(u, size);
    if (r < 0.0f)
        return collision_trunc(r + (float)size);
    return collision_trunc(r);
}

static inline int collision_column_of(const KVF_COLLISION_TILEMAP *map, float u)
{
    return kvf_collision_wrap(u, map->width, map->tile_width);
}

static inline int collision_row_of(const KVF_COLLISION_TILEMAP *map, float v)
{
    return kvf_collision_wrap(v, map->height, map->tile_height);
}

static inline const KVF_COLLISION_TILE *collision_at(const KVF_COLLISION_TILEMAP *map, float u, float v)
{
    return &map->tile[collision_row_of(map, v)][collision_column_of(map, u)];
}

static int collision_points(const KVF_COLLISION_LIST *list)
{
    return list->points < KVF_COLLISION_MAX_POINTS ? list->points : KVF_COLLISION_MAX_POINTS;
}

static void collision_note(const char *text) { printf("%s\n", text); }

// Scans one edge list for a point that crossed a tile boundary on the moved
// axis (`vertical`: y) and now lies in a tile with a bit of `mask`; points
// are taken in order and the first hit ends the scan. `forward` is a move
// down or right: a point crossed when its offset inside the tile went down;
// otherwise when it went up. *crossed tells whether any point crossed. The
// points of one edge normally share the moved coordinate, so the crossing
// and the row (or column) are worked out once per distinct value.
static inline __attribute__((always_inline)) bool collision_edge_scan(const KVF_COLLISION_OBJECT *o,
                                                                      const KVF_COLLISION_TILEMAP *m,
                                                                      const KVF_COLLISION_LIST *list, bool vertical,
                                                                      bool forward, int mask, bool *crossed)
{
    int n = collision_points(list);
    int a = vertical ? 1 : 0; // coordinate on the moved axis
    int size = vertical ? m->tile_height : m->tile_width;
    float from = vertical ? o->old_y : o->old_x;
    float to = vertical ? o->y : o->x;
    float across = vertical ? o->x : o->y;
    if (n <= 0)
        return false;
    // The usual lists share the moved coordinate: when point 0 did not
    // cross, neither did the run of points after it at the same coordinate.
    float last = list->point[0][a];
    bool cross = collision_crossed(from + last, to + last, size, forward);
    int line = 0; // row (vertical) or column of the point's new position
    int i = 0;
    if (cross) {
        line = vertical ? collision_row_of(m, to + last) : collision_column_of(m, to + last);
    } else {
        i = 1;
        while (i < n && list->point[i][a] == last)
            i++;
    }
    for (; i < n; i++) {
        float pa = list->point[i][a];
        if (!(pa == last)) {
            last = pa;
            cross = collision_crossed(from + pa, to + pa, size, forward);
            if (cross)
                line = vertical ? collision_row_of(m, to + pa) : collision_column_of(m, to + pa);
        }
        if (!cross)
            continue;
        *crossed = true;
        float pb = across + list->point[i][1 - a];
        const KVF_COLLISION_TILE *t =
            vertical ? &m->tile[line][collision_column_of(m, pb)] : &m->tile[collision_row_of(m, pb)][line];
        if (t->flags & mask)
            return true;
    }
    return false;
}

bool kvf_check_tilemap_collision_top(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    bool crossed = false;
    return o->vy < 0 && collision_edge_scan(o, m, &o->top, true, false, KVF_COLLISION_TILE_SOLID_BOTTOM, &crossed);
}

bool kvf_check_tilemap_collision_left(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    bool crossed = false;
    return o->vx < 0 && collision_edge_scan(o, m, &o->left, false, false, KVF_COLLISION_TILE_SOLID_RIGHT, &crossed);
}

bool kvf_check_tilemap_collision_right(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    bool crossed = false;
    return o->vx > 0 && collision_edge_scan(o, m, &o->right, false, true, KVF_COLLISION_TILE_SOLID_LEFT, &crossed);
}

// surf(t, u, v): world y of tile t's slope surface at x = u, in v's row.
static int64_t collision_surface(const KVF_COLLISION_TILEMAP *m, const KVF_COLLISION_TILE *t, float u, float v)
{
    return kvf_get_collision_tile_slope(m, t, collision_column(u, m->tile_width)) + collision_rowtop(v, m->tile_height);
}

// The bottom centre passes tile t at u in v's row: on or above the surface
// before the move (at oy), below it after (at y).
static bool collision_passes(const KVF_COLLISION_TILEMAP *m, const KVF_COLLISION_TILE *t, float u, float v, float oy,
                             float y)
{
    if (!t->slope)
        return false;
    float s = (float)collision_surface(m, t, u, v);
    return oy <= s && y > s;
}

// The slope cascade of the bottom test, once one of the tiles around the
// bottom centre is sloped: N new tile, O old tile, S old column in the new
// row, D new column in the old row; (X, Y) the centre now, (OX, OY) before.
// Kept apart so the common flat case stays small.
static __attribute__((noinline)) bool collision_slope_cascade(const KVF_COLLISION_TILEMAP *m,
                                                              const KVF_COLLISION_TILE *N, const KVF_COLLISION_TILE *O,
                                                              const KVF_COLLISION_TILE *S, const KVF_COLLISION_TILE *D,
                                                              float X, float Y, float OX, float OY, bool crossed)
{
    if (N->slope && Y > (float)collision_surface(m, N, X, Y))
        collision_note("slope overlap");
    if (collision_rem(OX, m->tile_width) > collision_rem(X, m->tile_width))
        collision_note("xcross");

    if (N == O && collision_passes(m, N, X, Y, OY, Y)) {
        collision_note("test 1");
        return true;
    }
    if (N != D && crossed) {
        if (collision_passes(m, D, X, OY, OY, Y)) {
            collision_note("test 2");
            return true;
        }
        if (collision_passes(m, N, X, Y, OY, Y)) {
            collision_note("test 2b");
            return true;
        }
    }
    // Walking within one tile: the surface at the new column rose above the old height.
    if (N == S && N->slope && OY <= (float)collision_surface(m, N, OX, Y) &&
        OY > (float)collision_surface(m, N, X, Y)) {
        collision_note("test 3");
        return true;
    }
    if (N == O)
        return false;

    collision_note("pregap");
    if (collision_passes(m, N, X, Y, OY, Y)) {
        collision_note("test 4");
        return true;
    }
    if (O->slope) {
        collision_note("would 5");
        if (collision_passes(m, O, OX, OY, OY, Y)) {
            collision_note("test 5");
            return true;
        }
    }
    if (D->slope) {
        collision_note("would 8");
        if (collision_passes(m, D, X, OY, OY, Y)) {
            collision_note("test 8");
            return true;
        }
    }
    if (S->slope && N->slope) {
        collision_note("would 9");
        if (OY <= (float)collision_surface(m, S, OX, Y) && OY > (float)collision_surface(m, S, X, Y)) {
            collision_note("test 9");
            return true;
        }
    }
    return false;
}

bool kvf_check_tilemap_collision_bottom(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    if (!(o->vy > 0) || collision_points(&o->bottom) <= 0)
        return false;

    // Flat floors: any bottom point that entered a new row of solid tops.
    bool crossed = false;
    if (collision_edge_scan(o, m, &o->bottom, true, true, KVF_COLLISION_TILE_SOLID_TOP, &crossed))
        return true;

    // Slopes, judged by the bottom centre alone. N and S share the new row,
    // N and D the new column; the old row is looked up only when needed.
    float cx = o->bottom.point[0][0], cy = o->bottom.point[0][1];
    float X = o->x + cx, Y = o->y + cy, OX = o->old_x + cx, OY = o->old_y + cy;
    int row = collision_row_of(m, Y);
    int column = collision_column_of(m, X);
    int old_column = OX == X ? column : collision_column_of(m, OX);
    const KVF_COLLISION_TILE *N = &m->tile[row][column];     // new tile
    const KVF_COLLISION_TILE *S = &m->tile[row][old_column]; // old column, new row
    bool s_slope = (S->flags & KVF_COLLISION_TILE_SLOPE) != 0;
    if (s_slope)
        collision_note("pxslope");
    if (!(N->flags & KVF_COLLISION_TILE_SLOPE) && !s_slope && !crossed)
        return false;
    int old_row = OY == Y ? row : collision_row_of(m, OY);
    const KVF_COLLISION_TILE *D = &m->tile[old_row][column]; // new column, old row
    if (!(N->flags & KVF_COLLISION_TILE_SLOPE) && !s_slope && !(D->flags & KVF_COLLISION_TILE_SLOPE))
        return false;
    const KVF_COLLISION_TILE *O = &m->tile[old_row][old_column]; // old tile
    return collision_slope_cascade(m, N, O, S, D, X, Y, OX, OY, crossed);
}

float kvf_get_tilemap_collision_x(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    int tw = m->tile_width;
    float l = o->left.point[0][0];
    float r = o->right.point[0][0];
    if (o->old_x > o->x) {
        // Moved left: the left side goes to the first x right of its column.
        int64_t b = (int64_t)tw * (kvf_collision_div(collision_trunc(o->x + l), tw) + 1);
        int64_t v = b - collision_trunc(l);
        return (float)(b < 0 ? v - tw : v);
    }
    if (o->old_x < o->x) {
        // Moved right: the right side goes one pixel left of its column.
        float v = (float)((int64_t)tw * (kvf_collision_div(collision_trunc(o->x + r), tw))) - (r - l) - 1.0f -
                  (float)collision_trunc(l);
        return v < 0.0f ? v - (float)tw : v;
    }
    return o->x;
}

float kvf_get_tilemap_walk_position(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m, int flags)
{
    if (!(flags & KVF_TILEMAP_WALK))
        return 0.0f;
    const int sloped = KVF_COLLISION_TILE_SOLID_TOP | KVF_COLLISION_TILE_SLOPE;
    int th = m->tile_height, tw = m->tile_width;
    float cx = o->bottom.point[0][0], cy = o->bottom.point[0][1];
    float t = o->top.point[0][1];
    float X = o->x + cx, Y = o->y + cy, k = cy - t;
    const KVF_COLLISION_TILE *A = collision_at(m, X, Y);
    const KVF_COLLISION_TILE *below = collision_at(m, X, Y + (float)th);
    const KVF_COLLISION_TILE *above = collision_at(m, X, Y - (float)th);
    int column = collision_column(X, tw);
    if ((A->flags & sloped) == sloped)
        return (float)kvf_get_collision_tile_slope(m, A, column) + ((float)collision_rowtop(Y, th) - k) - 1.0f;
    if ((below->flags & sloped) == sloped)
        return (float)kvf_get_collision_tile_slope(m, below, column) +
               ((float)collision_rowtop(Y + (float)th, th) - k) - 1.0f;
    if ((above->flags & sloped) == sloped)
        return (float)kvf_get_collision_tile_slope(m, above, column) +
               ((float)collision_rowtop(Y - (float)th, th) - k) - 1.0f;
    if ((A->flags & sloped) == KVF_COLLISION_TILE_SOLID_TOP)
        return (float)(collision_rowtop(Y, th) - collision_trunc(k) - 1);
    if (below->flags & KVF_COLLISION_TILE_SOLID_TOP)
        return (float)(collision_rowtop(Y + (float)th, th) - collision_trunc(k) - 1);
    return o->y;
}

float kvf_get_tilemap_collision_y(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    int th = m->tile_height;
    float t = o->top.point[0][1];
    if (o->old_y > o->y) {
        // Moved up: the top side goes to the first y below its row.
        int64_t b = (int64_t)th * (kvf_collision_div(collision_trunc(o->y + t), th) + 1);
        int64_t v = b - collision_trunc(t);
        return (float)(b < 0 ? v - th : v);
    }
    if (o->old_y < o->y) {
        float cx = o->bottom.point[0][0], cy = o->bottom.point[0][1];
        if (kvf_get_collision_tilemap_flag(m, o->x + cx, o->y + cy, KVF_COLLISION_TILE_SLOPE) ||
            kvf_get_collision_tilemap_flag(m, o->x + cx, o->old_y + cy, KVF_COLLISION_TILE_SLOPE))
            return kvf_get_tilemap_walk_position(o, m, KVF_TILEMAP_WALK);
        // Moved down onto a flat floor: the bottom side one pixel above its row.
        return (float)(collision_rowtop(o->y + cy, th) - collision_trunc(cy - t) - collision_trunc(t) - 1);
    }
    return o->y;
}

bool kvf_check_tilemap_collision_slope(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    if (o->vy > 0)
        return kvf_get_collision_tilemap_flag(m, o->x + o->top.point[0][0], o->y + o->top.point[0][1], 0x12) == 0x12;
    return kvf_get_collision_tilemap_flag(m, o->x + o->bottom.point[0][0], o->y + o->bottom.point[0][1], 0x11) ==
               0x11 ||
           kvf_get_collision_tilemap_flag(m, o->x + o->left.point[0][0], o->y + o->left.point[0][1], 0x18) == 0x18 ||
           kvf_get_collision_tilemap_flag(m, o->x + o->right.point[0][0], o->y + o->right.point[0][1], 0x14) == 0x14;
}

bool kvf_check_tilemap_collision(const KVF_COLLISION_OBJECT *object, const KVF_COLLISION_TILEMAP *map)
{
    (void)object;
    (void)map;
    return false;
}

float kvf_get_tilemap_slope_x(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    float px, py;
    float lx = o->x + o->left.point[0][0], ly = o->y + o->left.point[0][1];
    float rx = o->x + o->right.point[0][0], ry = o->y + o->right.point[0][1];
    if (kvf_get_collision_tilemap_flag(m, lx, ly, 0x08 | KVF_COLLISION_TILE_SLOPE)) {
        px = lx;
        py = ly;
    } else if (kvf_get_collision_tilemap_flag(m, rx, ry, 0x04 | KVF_COLLISION_TILE_SLOPE)) {
        px = rx;
        py = ry;
    } else {
        return o->x;
    }
    const KVF_COLLISION_TILE *tile = collision_at(m, px, py);
    return (float)(kvf_get_collision_tile_slope(m, tile, collision_column(py, m->tile_height)) +
                   collision_rowtop(px, m->tile_width));
}

float kvf_get_tilemap_slope_y(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    int tw = m->tile_width, th = m->tile_height;
    float tx = o->x + o->top.point[0][0], ty = o->y + o->top.point[0][1];
    if (kvf_get_collision_tilemap_flag(m, tx, ty, 0x02 | KVF_COLLISION_TILE_SLOPE)) {
        const KVF_COLLISION_TILE *tile = collision_at(m, tx, ty);
        return (float)(kvf_get_collision_tile_slope(m, tile, collision_column(tx, tw)) + collision_rowtop(ty, th));
    }
    float cx = o->bottom.point[0][0], cy = o->bottom.point[0][1];
    float t = o->top.point[0][1];
    float bx = o->x + cx, by = o->y + cy;
    if (kvf_get_collision_tilemap_flag(m, bx, by, 0x01 | KVF_COLLISION_TILE_SLOPE)) {
        const KVF_COLLISION_TILE *tile = collision_at(m, bx, by);
        return ((float)collision_rowtop(by, th) - (cy - t)) +
               (float)kvf_get_collision_tile_slope(m, tile, collision_column(bx, tw));
    }
    return o->y;
}

float kvf_find_edge_top(const KVF_COLLISION_OBJECT *object) { return object->y; }

float kvf_find_edge_bottom(const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    int th = m->tile_height;
    float cx = o->bottom.point[0][0], cy = o->bottom.point[0][1];
    float X = o->x + cx, Y = o->y + cy, k = cy - o->top.point[0][1];
    int g = kvf_get_collision_tilemap_flag(m, X, Y, 0x11);
    if (!(g & KVF_COLLISION_TILE_SOLID_TOP))
        return o->y;
    if (g & KVF_COLLISION_TILE_SLOPE)
        return (float)kvf_get_collision_tile_slope(m, collision_at(m, X, Y), collision_column(X, m->tile_width)) +
               ((float)collision_rowtop(Y, th) - k);
    return (float)(collision_rowtop(Y, th) - collision_trunc(k));
}

float kvf_find_edge_left(const KVF_COLLISION_OBJECT *object) { return object->x; }

float kvf_find_edge_right(const KVF_COLLISION_OBJECT *object) { return object->x; }
