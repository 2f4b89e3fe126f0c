// Paintball flight and impacts: movement by kind against the tiles, the
// trail entry of each step, removal outside the room, hits on and deflection
// by players, and the end of a paintball with its sound, splat and children.
#include "game/world/world.h"
#include "game/profile.h"

#include <math.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define GLZ_PAINTBALL_STUCK                                                                 \
    (GLZ_PAINTBALL_FLAG_FLOOR | GLZ_PAINTBALL_FLAG_CEILING | GLZ_PAINTBALL_FLAG_LEFT_WALL | \
     GLZ_PAINTBALL_FLAG_RIGHT_WALL)
#define GLZ_PAINTBALL_TRAIL_LIFE       6       // steps of a trail entry
#define GLZ_PAINTBALL_GHOST_TRAIL_LIFE 3       // ... of a ghost's
#define GLZ_PAINTBALL_FALL_LIMIT       14.0f   // largest vy of a falling mine
#define GLZ_PAINTBALL_BOUNCE_SPEED     -6.0f   // vy of a bouncer leaving a floor
#define GLZ_PAINTBALL_SEEKER_SPEED     8.0     // speed of a steering seeker
#define GLZ_PAINTBALL_SEEKER_TURN      0.0625f // steering per step
#define GLZ_PAINTBALL_SEEKER_SLACK     0.2f    // off-course angle it tolerates
#define GLZ_PAINTBALL_PROXIMITY        96.0f   // proximity mine range
#define GLZ_PAINTBALL_DEFLECT_COOLDOWN 2
#define GLZ_PAINTBALL_RESTING          0.01f // slower than this on both axes: a deflect destroys it

static const double glz_two_pi = 2 * GLZ_WEAPON_PI;

static GLZ_PLAYER *glz_paintball_owner(const GLZ_PAINTBALL *paintball)
{
    return paintball->owner >= 0 && paintball->owner < GLZ_MAX_PLAYERS ? &glz_player[paintball->owner] : NULL;
}

static void glz_paintball_box_centre(const GLZ_PAINTBALL *paintball, float *x, float *y)
{
    const KVF_COLLISION_OBJECT *box = paintball->object;
    *x = box->x + box->top.point[0][0];
    *y = box->y + box->left.point[0][1];
}

// A sound of the owner's character at the paintball's box centre.
static void glz_paintball_sound(const GLZ_PAINTBALL *paintball, int slot, float speed)
{
    GLZ_PLAYER *owner = glz_paintball_owner(paintball);
    if (!owner || !paintball->object)
        return;
    float x, y;
    glz_paintball_box_centre(paintball, &x, &y);
    glz_weapon_play(owner->character, slot, x, y, 1.0f, speed);
}

// ---- stuck paintballs ----

// Whether any point of the list has a tile with all of `want` under the mask.
static bool glz_paintball_points(const KVF_COLLISION_TILEMAP *map, const KVF_COLLISION_LIST *list, float x, float y,
                                 float dx, float dy, int mask, int want)
{
    int count = list->points < KVF_COLLISION_MAX_POINTS ? list->points : KVF_COLLISION_MAX_POINTS;
    for (int i = 0; i < count; i++) {
        if (kvf_get_collision_tilemap_flag(map, x + list->point[i][0] + dx, y + list->point[i][1] + dy, mask) == want)
            return true;
    }
    return false;
}

bool glz_paintball_on_floor(GLZ_PAINTBALL *paintball)
{
    KVF_COLLISION_TILEMAP *map = glz_weapon_collision_map(paintball->layer);
    const KVF_COLLISION_OBJECT *box = paintball->object;
    if (!map || !box)
        return false;
    float x = paintball->x, y = paintball->y;
    if (paintball->flags & GLZ_PAINTBALL_FLAG_FLOOR)
        return glz_paintball_points(map, &box->bottom, x, y, 0, 1, KVF_COLLISION_TILE_SOLID_TOP,
                                    KVF_COLLISION_TILE_SOLID_TOP);
    if (paintball->flags & GLZ_PAINTBALL_FLAG_CEILING)
        return glz_paintball_points(map, &box->top, x, y, 0, -1, KVF_COLLISION_TILE_SOLID_BOTTOM,
                                    KVF_COLLISION_TILE_SOLID_BOTTOM);
    if (paintball->flags & GLZ_PAINTBALL_FLAG_LEFT_WALL)
        return glz_paintball_points(map, &box->left, x, y, -1, 0, KVF_COLLISION_TILE_SOLID_RIGHT,
                                    KVF_COLLISION_TILE_SOLID_RIGHT);
    if (paintball->flags & GLZ_PAINTBALL_FLAG_RIGHT_WALL)
        return glz_paintball_points(map, &box->right, x, y, 1, 0, KVF_COLLISION_TILE_SOLID_LEFT,
                                    KVF_COLLISION_TILE_SOLID_LEFT);
    return false;
}

bool glz_paintball_slip(GLZ_PAINTBALL *paintball)
{
    KVF_COLLISION_TILEMAP *map = glz_weapon_collision_map(paintball->layer);
    const KVF_COLLISION_OBJECT *box = paintball->object;
    if (!map || !box || !(paintball->flags & GLZ_PAINTBALL_FLAG_FLOOR))
        return false;
    const int mask = KVF_COLLISION_TILE_SOLID_TOP | GLZ_COLLISION_TILE_ICE;
    const KVF_COLLISION_LIST *bottom = &box->bottom;
    int count = bottom->points < KVF_COLLISION_MAX_POINTS ? bottom->points : KVF_COLLISION_MAX_POINTS;
    float x = paintball->x, y = paintball->y;
    if (count > 0 &&
        kvf_get_collision_tilemap_flag(map, x + bottom->point[0][0], y + bottom->point[0][1] + 1, mask) == mask)
        return true;
    for (int i = 1; i < count; i++) {
        if (kvf_get_collision_tilemap_flag(map, x + bottom->point[i][0], y + bottom->point[i][1] + 1, mask) ==
            KVF_COLLISION_TILE_SOLID_TOP)
            return false;
    }
    return true;
}

int glz_paintball_convey(GLZ_PAINTBALL *paintball)
{
    KVF_COLLISION_TILEMAP *map = glz_weapon_collision_map(paintball->layer);
    const KVF_COLLISION_OBJECT *box = paintball->object;
    if (!map || !box)
        return 0;
    const int mask = KVF_COLLISION_TILE_SOLID_TOP | GLZ_COLLISION_TILE_CONVEYOR;
    const KVF_COLLISION_LIST *bottom = &box->bottom;
    int count = bottom->points < KVF_COLLISION_MAX_POINTS ? bottom->points : KVF_COLLISION_MAX_POINTS;
    float x = paintball->x, y = paintball->y;
    for (int i = 0; i < count; i++) {
        float px = x + bottom->point[i][0], py = y + bottom->point[i][1] + 1;
        if (kvf_get_collision_tilemap_flag(map, px, py, mask) == mask)
            return kvf_get_collision_tilemap_data(map, px, py, 0);
    }
    return 0;
}

// ---- the end of a paintball ----

void glz_destroy_paintball(GLZ_PAINTBALL *paintball, int side)
{
    // The slot stays taken while the children are made, so that none of them
    // lands in it when the paintball is destroyed a second time in a step
    // (its slot already free): each child then gets the angle it is meant to.
    int owner = paintball->owner;
    float x = paintball->x, y = paintball->y, angle = paintball->angle;
    paintball->flags |= GLZ_PAINTBALL_FLAG_ACTIVE;
    if (paintball->type == GLZ_AMMO_TYPE_SPLITTER) {
        glz_create_paintball(owner, GLZ_AMMO_TYPE_NORMAL, x, y, (float)(angle - 3 * GLZ_WEAPON_PI / 4));
        glz_create_paintball(owner, GLZ_AMMO_TYPE_NORMAL, x, y, (float)(angle + 3 * GLZ_WEAPON_PI / 4));
    } else if (paintball->type == GLZ_AMMO_TYPE_PROXIMITY_MINE) {
        for (int k = 0; k < 8; k++)
            glz_create_paintball(owner, GLZ_AMMO_TYPE_NORMAL, x, y, (float)(k * GLZ_WEAPON_PI / 4));
    }
    paintball->flags = 0;
    double d = sorvik_drand();
    glz_paintball_sound(paintball, GLZ_SAMPLE_SPLAT, (float)(d * 0.25 + 1 - 0.125));
    glz_create_splat(paintball, side);
}

// ---- one step ----

static void glz_paintball_trail(GLZ_PAINTBALL *paintball, GLZ_PLAYER *owner)
{
    if (owner->trail_pos < 0 || owner->trail_pos >= GLZ_MAX_PAINTBALL_TRAIL)
        owner->trail_pos = 0;
    GLZ_PAINTBALL_TRAIL *trail = &owner->trail[owner->trail_pos];
    trail->x = paintball->x;
    trail->y = paintball->y;
    trail->z = paintball->z;
    trail->cx = paintball->cx;
    trail->cy = paintball->cy;
    trail->angle = paintball->angle;
    trail->owner = paintball->owner;
    trail->tick = paintball->tick;
    trail->life = paintball->type == GLZ_AMMO_TYPE_GHOST ? GLZ_PAINTBALL_GHOST_TRAIL_LIFE : GLZ_PAINTBALL_TRAIL_LIFE;
    trail->active = true;
    owner->trail_pos = owner->trail_pos + 1 < GLZ_MAX_PAINTBALL_TRAIL ? owner->trail_pos + 1 : 0;
}

// Angular distance of a from b, 0 to pi.
static float glz_paintball_angle_distance(float a, float b)
{
    float diff = (float)fmod((double)(a - b), glz_two_pi);
    if (a < b)
        diff = (float)(diff + glz_two_pi);
    if (diff >= GLZ_WEAPON_PI)
        diff = (float)(glz_two_pi - diff);
    return diff;
}

static void glz_paintball_steer(GLZ_PAINTBALL *paintball)
{
    if (paintball->owner_grace > 0 || paintball->target < 0)
        return;
    if (paintball->target >= GLZ_MAX_PLAYERS) {
        paintball->target = -1;
        return;
    }
    GLZ_PLAYER *target = &glz_player[paintball->target];
    KVF_COLLISION_OBJECT *box = glz_weapon_current_box(target);
    if ((target->flags & GLZ_PLAYER_FLAG_CLOAK) || target->life <= 0 || !box) {
        paintball->target = -1;
        return;
    }
    float tx = box->x + box->top.point[0][0], ty = box->y + box->left.point[0][1];
    float desired = (float)atan2((double)(ty - paintball->y), (double)(tx - paintball->x));
    if (desired < 0)
        desired = (float)(desired + glz_two_pi);
    float diff = glz_paintball_angle_distance(paintball->angle, desired);
    if (diff > GLZ_PAINTBALL_SEEKER_SLACK) {
        float turned = glz_paintball_angle_distance(paintball->angle - GLZ_PAINTBALL_SEEKER_TURN, desired);
        float angle = diff <= turned ? paintball->angle + GLZ_PAINTBALL_SEEKER_TURN
                                     : paintball->angle - GLZ_PAINTBALL_SEEKER_TURN;
        paintball->angle = (float)fmod((double)angle, glz_two_pi);
    }
    paintball->vx = (float)(GLZ_PAINTBALL_SEEKER_SPEED * cos((double)paintball->angle));
    paintball->vy = (float)(GLZ_PAINTBALL_SEEKER_SPEED * sin((double)paintball->angle));
}

// A reflector's bounce on one axis; false when it has none left.
static bool glz_paintball_reflect(GLZ_PAINTBALL *paintball, float *v)
{
    if (paintball->reflections <= 0)
        return false;
    *v = -*v;
    paintball->angle = (float)atan2((double)paintball->vy, (double)paintball->vx);
    glz_paintball_sound(paintball, GLZ_SAMPLE_BOUNCE, 1.0f);
    paintball->reflections--;
    return true;
}

// NORMAL, SPLITTER, SEEKER, BOUNCER and REFLECTOR.
static void glz_paintball_fly(GLZ_PAINTBALL *paintball, KVF_COLLISION_TILEMAP *map)
{
    KVF_COLLISION_OBJECT *box = paintball->object;
    int type = paintball->type;

    paintball->x += paintball->vx;
    kvf_move_collision_object_x(box, paintball->x);
    if (map &&
        !kvf_get_collision_tilemap_flag(map, box->x + box->bottom.point[0][0], box->y + box->bottom.point[0][1],
                                        KVF_COLLISION_TILE_SLOPE) &&
        (kvf_check_tilemap_collision_left(box, map) || kvf_check_tilemap_collision_right(box, map))) {
        paintball->x = kvf_get_tilemap_collision_x(box, map);
        if (type == GLZ_AMMO_TYPE_REFLECTOR) {
            kvf_move_collision_object_x(box, paintball->x);
            if (!glz_paintball_reflect(paintball, &paintball->vx))
                glz_destroy_paintball(paintball, 1);
        } else {
            glz_destroy_paintball(paintball, 1);
        }
    }

    // The y part runs even after the x part destroyed the paintball.
    paintball->y += paintball->vy;
    kvf_move_collision_object_y(box, paintball->y);
    if (map && (kvf_check_tilemap_collision_top(box, map) || kvf_check_tilemap_collision_bottom(box, map))) {
        paintball->y = kvf_get_tilemap_collision_y(box, map);
        if (type == GLZ_AMMO_TYPE_BOUNCER) {
            kvf_move_collision_object_y(box, paintball->y);
            paintball->vy = paintball->vy > 0 ? GLZ_PAINTBALL_BOUNCE_SPEED : -paintball->vy;
            glz_paintball_sound(paintball, GLZ_SAMPLE_BOUNCE, 1.0f);
        } else if (type == GLZ_AMMO_TYPE_REFLECTOR) {
            kvf_move_collision_object_y(box, paintball->y);
            if (!glz_paintball_reflect(paintball, &paintball->vy))
                glz_destroy_paintball(paintball, 2);
        } else {
            glz_destroy_paintball(paintball, 2);
        }
    }

    if (type == GLZ_AMMO_TYPE_SEEKER)
        glz_paintball_steer(paintball);
}

// MINE and PROXIMITY_MINE.
static void glz_paintball_mine(GLZ_PAINTBALL *paintball, KVF_COLLISION_TILEMAP *map)
{
    KVF_COLLISION_OBJECT *box = paintball->object;

    paintball->x += paintball->vx;
    if (paintball->flags & GLZ_PAINTBALL_FLAG_FLOOR) {
        int speed = glz_paintball_convey(paintball);
        if (speed != 0)
            paintball->x += glz_fixtof(speed);
    }
    kvf_move_collision_object_x(box, paintball->x);
    if (map && kvf_check_tilemap_collision_left(box, map)) {
        paintball->x = kvf_get_tilemap_collision_x(box, map);
        kvf_move_collision_object_x(box, paintball->x);
        paintball->flags |= GLZ_PAINTBALL_FLAG_LEFT_WALL;
        paintball->vx = paintball->vy = 0;
    }
    if (map && kvf_check_tilemap_collision_right(box, map)) {
        paintball->x = kvf_get_tilemap_collision_x(box, map);
        kvf_move_collision_object_x(box, paintball->x);
        paintball->flags |= GLZ_PAINTBALL_FLAG_RIGHT_WALL;
        paintball->vx = paintball->vy = 0;
    }

    paintball->y += paintball->vy;
    kvf_move_collision_object_y(box, paintball->y);
    if (map && kvf_check_tilemap_collision_bottom(box, map)) {
        paintball->y = kvf_get_tilemap_collision_y(box, map);
        kvf_move_collision_object_y(box, paintball->y);
        paintball->flags |= GLZ_PAINTBALL_FLAG_FLOOR;
        paintball->vy = 0;
        if (!glz_paintball_slip(paintball))
            paintball->vx = 0;
    } else if (map && kvf_check_tilemap_collision_top(box, map)) {
        paintball->y = kvf_get_tilemap_collision_y(box, map);
        kvf_move_collision_object_y(box, paintball->y);
        paintball->flags |= GLZ_PAINTBALL_FLAG_CEILING;
        paintball->vx = paintball->vy = 0;
    }

    if (!glz_paintball_on_floor(paintball))
        paintball->flags &= ~GLZ_PAINTBALL_STUCK;
    if (paintball->flags & GLZ_PAINTBALL_STUCK) {
        if (paintball->type != GLZ_AMMO_TYPE_PROXIMITY_MINE)
            return;
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            GLZ_PLAYER *player = &glz_player[i];
            KVF_COLLISION_OBJECT *body = glz_weapon_current_box(player);
            if (!(player->flags & GLZ_PLAYER_FLAG_ACTIVE) || i == paintball->owner || !body)
                continue;
            float cx = body->x + body->top.point[0][0], cy = body->y + body->left.point[0][1];
            if (kvf_distance(cx, cy, paintball->x, paintball->y) < GLZ_PAINTBALL_PROXIMITY) {
                glz_destroy_paintball(paintball, 0);
                break;
            }
        }
        return;
    }
    paintball->angle = (float)atan2((double)(box->y - box->old_y), (double)(box->x - box->old_x));
    paintball->vy += 1;
    if (paintball->vy > GLZ_PAINTBALL_FALL_LIMIT)
        paintball->vy = GLZ_PAINTBALL_FALL_LIMIT;
}

static bool glz_paintball_outside(const GLZ_PAINTBALL *paintball)
{
    if (!glz_level)
        return false;
    return paintball->x < glz_weapon_room_edge(glz_level->bound_left, -4) ||
           paintball->x > glz_weapon_room_edge(glz_level->bound_right, 5) ||
           paintball->y < glz_weapon_room_edge(glz_level->bound_top, -4) ||
           paintball->y > glz_weapon_room_edge(glz_level->bound_bottom, 5);
}

// Every player's body-box edges as a target, taken for a pool's pass when
// its first paintball reaches the players instead of from the players' boxes
// for every paintball. The edges are the same float sums the overlap test
// makes, so a test against them gives the same answer; a player that is no
// target (not active, fading, without a body box) has NaN edges, which
// overlap nothing. Nothing in a pass moves a player's box or changes whether
// it is a target; they are taken again after every contact all the same.
// Outside a pass the players are read directly.
typedef struct alignas(16) GLZ_PAINTBALL_TARGETS {
    float left[GLZ_MAX_PLAYERS], right[GLZ_MAX_PLAYERS], top[GLZ_MAX_PLAYERS], bottom[GLZ_MAX_PLAYERS];
} GLZ_PAINTBALL_TARGETS;

static GLZ_PAINTBALL_TARGETS glz_paintball_target;
static bool glz_paintball_in_pass;       // a pool's pass is under way
static bool glz_paintball_targets_fresh; // ... and the edges are taken for it

static void glz_paintball_take_targets(void)
{
    GLZ_PAINTBALL_TARGETS *t = &glz_paintball_target;
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        const GLZ_PLAYER *player = &glz_player[i];
        const KVF_COLLISION_OBJECT *body = glz_weapon_current_box(player);
        if ((player->flags & GLZ_PLAYER_FLAG_ACTIVE) && player->fade_timer <= 0 && body) {
            t->left[i] = body->x + body->left.point[0][0];
            t->right[i] = body->x + body->right.point[0][0];
            t->top[i] = body->y + body->top.point[0][1];
            t->bottom[i] = body->y + body->bottom.point[0][1];
        } else {
            t->left[i] = t->right[i] = t->top[i] = t->bottom[i] = NAN;
        }
    }
    glz_paintball_targets_fresh = glz_paintball_in_pass;
}

// One bit per player whose box the edges overlap (the framework's box
// overlap test, edges inclusive), from bit `from` on. With SSE2 the
// compares take four players at a time: the same ordered compares, false
// for NaN as the scalar ones are.
static unsigned glz_paintball_overlaps(float left, float right, float top, float bottom, int from)
{
    const GLZ_PAINTBALL_TARGETS *t = &glz_paintball_target;
    unsigned hits = 0;
#if defined(__SSE2__)
    static_assert(GLZ_MAX_PLAYERS % 4 == 0, "players in groups of four");
    const __m128 l = _mm_set1_ps(left), r = _mm_set1_ps(right), u = _mm_set1_ps(top), d = _mm_set1_ps(bottom);
    for (int i = 0; i < GLZ_MAX_PLAYERS; i += 4) {
        __m128 y = _mm_and_ps(_mm_cmpge_ps(_mm_load_ps(&t->bottom[i]), u), _mm_cmpge_ps(d, _mm_load_ps(&t->top[i])));
        __m128 x = _mm_and_ps(_mm_cmpge_ps(_mm_load_ps(&t->right[i]), l), _mm_cmpge_ps(r, _mm_load_ps(&t->left[i])));
        hits |= (unsigned)_mm_movemask_ps(_mm_and_ps(y, x)) << i;
    }
#else
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        if (t->bottom[i] >= top && bottom >= t->top[i] && t->right[i] >= left && right >= t->left[i])
            hits |= 1u << i;
    }
#endif
    return hits & (~0u << from);
}

static void glz_paintball_players(GLZ_PAINTBALL *paintball, GLZ_PLAYER *owner)
{
    // The paintball's edges are taken once: nothing below moves its box.
    const KVF_COLLISION_OBJECT *box = paintball->object;
    const float left = box->x + box->left.point[0][0], right = box->x + box->right.point[0][0];
    const float top = box->y + box->top.point[0][1], bottom = box->y + box->bottom.point[0][1];
    if (!glz_paintball_targets_fresh)
        glz_paintball_take_targets();
    unsigned hits = glz_paintball_overlaps(left, right, top, bottom, 0);
    while (hits) {
        int i = __builtin_ctz(hits);
        hits &= hits - 1;
        GLZ_PLAYER *player = &glz_player[i];
        if (i == paintball->owner && paintball->owner_grace > 0)
            continue;
        if (!(player->flags & GLZ_PLAYER_FLAG_DEFLECT)) {
            if (glz_winner < 0) {
                KVF_COLLISION_OBJECT *standing = player->object[0];
                if (standing)
                    glz_weapon_play(player->character, GLZ_SAMPLE_HIT, player->x + standing->top.point[0][0],
                                    player->y + standing->left.point[0][1], 1.0f, 1.0f);
                if (player->hit_timer <= 0)
                    glz_player_receive_hit(player, paintball->owner);
            }
            glz_destroy_paintball(paintball, 0);
        } else if (paintball->deflect_cooldown <= 0) {
            if (fabsf(paintball->vx) < GLZ_PAINTBALL_RESTING && fabsf(paintball->vy) < GLZ_PAINTBALL_RESTING) {
                glz_destroy_paintball(paintball, 0);
            } else {
                paintball->deflect_cooldown = GLZ_PAINTBALL_DEFLECT_COOLDOWN;
                paintball->vx = -paintball->vx;
                paintball->vy = -paintball->vy;
                if (paintball->type == GLZ_AMMO_TYPE_SEEKER) {
                    paintball->target = i == paintball->owner ? -1 : paintball->owner;
                    paintball->angle = (float)fmod((double)paintball->angle - GLZ_WEAPON_PI, glz_two_pi);
                }
                glz_paintball_sound(paintball, GLZ_SAMPLE_DEFLECTS, 1.0f);
            }
        }
        if (glz_replay_player < 0 && i != paintball->owner) {
            owner->hits_landed++;
            GLZ_PROFILE *profile = glz_weapon_profile(owner);
            if (profile)
                profile->hits++;
        }
        // The players after this one are tested against edges taken anew.
        glz_paintball_take_targets();
        hits = glz_paintball_overlaps(left, right, top, bottom, i + 1);
    }
}

void glz_paintball_logic(GLZ_PAINTBALL *paintball)
{
    if (!(paintball->flags & GLZ_PAINTBALL_FLAG_ACTIVE))
        return;
    GLZ_PLAYER *owner = glz_paintball_owner(paintball);
    if (!owner || !paintball->object) {
        paintball->flags = 0;
        return;
    }
    if (paintball->deflect_cooldown > 0)
        paintball->deflect_cooldown--;
    if (!(paintball->flags & GLZ_PAINTBALL_STUCK))
        glz_paintball_trail(paintball, owner);

    KVF_COLLISION_TILEMAP *map = glz_weapon_collision_map(paintball->layer);
    switch (paintball->type) {
    case GLZ_AMMO_TYPE_NORMAL:
    case GLZ_AMMO_TYPE_SPLITTER:
    case GLZ_AMMO_TYPE_SEEKER:
    case GLZ_AMMO_TYPE_BOUNCER:
    case GLZ_AMMO_TYPE_REFLECTOR:
        glz_paintball_fly(paintball, map);
        break;
    case GLZ_AMMO_TYPE_GHOST:
        paintball->x += paintball->vx;
        paintball->y += paintball->vy;
        kvf_move_collision_object_x(paintball->object, paintball->x);
        kvf_move_collision_object_y(paintball->object, paintball->y);
        break;
    case GLZ_AMMO_TYPE_MINE:
    case GLZ_AMMO_TYPE_PROXIMITY_MINE:
        glz_paintball_mine(paintball, map);
        break;
    }

    if (glz_paintball_outside(paintball)) {
        paintball->flags = 0;
        return;
    }
    glz_paintball_players(paintball, owner);
    if (paintball->owner_grace != 0)
        paintball->owner_grace--;
    paintball->tick++;
}

void glz_paintball_pool_logic(GLZ_PLAYER *player)
{
    glz_paintball_in_pass = true;
    glz_paintball_targets_fresh = false;
    for (int b = 0; b < GLZ_MAX_PAINTBALLS; b++) {
        if (player->paintball[b].flags & GLZ_PAINTBALL_FLAG_ACTIVE)
            glz_paintball_logic(&player->paintball[b]);
    }
    glz_paintball_in_pass = false;
    glz_paintball_targets_fresh = false;
}
