// Firing and the weapon wheel: the shot with its muzzle snap out of walls,
// ammunition and the automatic switch, the reload countdown, the seeker's
// target search and the Coin Rush arrow.
#include "game/world/world.h"
#include "game/network/network.h"
#include "game/controls.h"
#include "game/profile.h"

#include <limits.h>
#include <math.h>

// ---- shared helpers of the weapon, contact and paintball code ----

int glz_weapon_trunc(float value)
{
    // Truncation toward zero; values no int can hold (and NaN) are held at
    // the ends so that a stray position never converts out of range.
    if (!(value > -2147483520.0f))
        return value != value ? 0 : -2147483520;
    if (value > 2147483520.0f)
        return 2147483520;
    return (int)value;
}

bool glz_weapon_player_is_local(int slot)
{
    if (!glz_client_game || slot < 0 || slot >= glz_client_game->players || slot >= SORVIK_MAX_PLAYERS)
        return false;
    SORVIK_GAME_PLAYER *player = glz_client_game->player[slot];
    return player && player->local;
}

GLZ_PROFILE *glz_weapon_profile(const GLZ_PLAYER *player)
{
    if (!glz_weapon_player_is_local(player->index))
        return NULL;
    if (player->profile < 0 || player->profile > GLZ_MAX_PROFILES)
        return NULL;
    return &glz_profiles.item[player->profile];
}

KVF_COLLISION_TILEMAP *glz_weapon_collision_map(int layer)
{
    if (!glz_level || layer < 0 || layer >= GLZ_LEVEL_MAX_LAYERS)
        return NULL;
    return glz_level->collision[layer];
}

float glz_weapon_layer_depth(int layer)
{
    if (!glz_level || !glz_level->tilemap || layer < 0 || layer >= glz_level->tilemap->layers ||
        layer >= KVF_TILEMAP_MAX_LAYERS || !glz_level->tilemap->layer[layer])
        return 0.0f;
    return glz_level->tilemap->layer[layer]->z;
}

GLZ_CHARACTER_STATE *glz_weapon_character_state(const GLZ_PLAYER *player, int state)
{
    if (!player->character || state < 0 || state >= GLZ_CHARACTER_STATES)
        return NULL;
    return &player->character->state[state];
}

KVF_ANIMATION *glz_weapon_character_animation(const GLZ_CHARACTER *character, int index)
{
    if (!character || index < 0 || index >= GLZ_CHARACTER_MAX_ANIMATIONS || index >= character->animations)
        return NULL;
    return character->animation[index];
}

void glz_weapon_frame_size(const KVF_ANIMATION *animation, float *w, float *h)
{
    *w = 0.0f;
    *h = 0.0f;
    if (animation && animation->frames > 0 && animation->frame[0]) {
        *w = animation->frame[0]->width;
        *h = animation->frame[0]->height;
    }
}

void glz_weapon_play(const GLZ_CHARACTER *character, int slot, float x, float y, float gain, float speed)
{
    if (character && slot >= 0 && slot < GLZ_CHARACTER_MAX_SAMPLES && character->sample[slot])
        glz_play_sample(character->sample[slot], x, y, gain, speed);
}

// ---- launching a paintball ----

int glz_create_paintball(int owner, int type, float x, float y, float angle)
{
    if (owner < 0 || owner >= GLZ_MAX_PLAYERS)
        return -1;
    GLZ_PLAYER *player = &glz_player[owner];
    int slot = -1;
    for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++) {
        if (!(player->paintball[i].flags & GLZ_PAINTBALL_FLAG_ACTIVE)) {
            slot = i;
            break;
        }
    }
    if (slot < 0)
        return -1;

    GLZ_PAINTBALL *paintball = &player->paintball[slot];
    paintball->x = x;
    paintball->y = y;
    paintball->owner = owner;
    paintball->type = type;
    paintball->layer = player->layer;
    paintball->z = glz_weapon_layer_depth(player->layer);
    GLZ_CHARACTER_STATE *state = glz_weapon_character_state(player, player->state);
    paintball->cx = state ? state->paintball.cx : 0.0f;
    paintball->cy = state ? state->paintball.cy : 0.0f;
    paintball->angle = angle;
    paintball->vx = (float)(16.0 * cos((double)angle));
    paintball->vy = (float)(16.0 * sin((double)angle));
    paintball->owner_grace = 2;
    if (paintball->object) {
        float w, h;
        glz_weapon_frame_size(
            state ? glz_weapon_character_animation(player->character, state->paintball.animation) : NULL, &w, &h);
        float r = (float)(player->character ? player->character->paintball_radius : 0);
        kvf_recreate_collision_object(paintball->object, w / 2 - r, h / 2 - r, 2 * r, 2 * r, 32, 32, 0);
        paintball->object->x = x;
        paintball->object->y = y;
        paintball->object->old_x = x;
        paintball->object->old_y = y;
    }
    paintball->tick = 0;
    paintball->flags = GLZ_PAINTBALL_FLAG_ACTIVE;
    return slot;
}

void glz_player_next_weapon(GLZ_PLAYER *player)
{
    player->previous_weapon = player->weapon;
    int start = player->weapon;
    int weapon = start;
    // Eight moves at most: a weapon number outside 0-7 never comes back to itself.
    for (int n = 0; n < GLZ_AMMO_TYPES; n++) {
        weapon = weapon >= 0 && weapon < GLZ_AMMO_TYPES - 1 ? weapon + 1 : 0;
        if (player->ammo[weapon] != 0 || weapon == start)
            break;
    }
    player->weapon = weapon;
}

bool glz_player_check_paintball_side_collision(const KVF_COLLISION_LIST *points, int layer, int flags, float x, float y)
{
    KVF_COLLISION_TILEMAP *map = glz_weapon_collision_map(layer);
    if (!map || !points)
        return false;
    int count = points->points < KVF_COLLISION_MAX_POINTS ? points->points : KVF_COLLISION_MAX_POINTS;
    for (int i = 0; i < count; i++) {
        if (kvf_get_collision_tilemap_flag(map, x + points->point[i][0], y + points->point[i][1], flags) == flags)
            return true;
    }
    return false;
}

// ---- firing ----

#define GLZ_WEAPON_RELOAD         35         // fire_timer after a shot or a wheel change
#define GLZ_WEAPON_SNAP_GRID      32         // muzzle snap column and row size
#define GLZ_WEAPON_SHOT_GRACE     4          // steps a fired shot cannot hit its owner
#define GLZ_WEAPON_REFLECTIONS    5          // wall bounces of a reflector
#define GLZ_WEAPON_SWITCH_DISPLAY 32         // highlight after an automatic switch
#define GLZ_WEAPON_WHEEL_DISPLAY  30         // highlight after a wheel change
#define GLZ_WEAPON_SEARCH_START   1000000.0f // target search start distance

// Aims (state mod 8).
enum { GLZ_AIM_R, GLZ_AIM_DR, GLZ_AIM_D, GLZ_AIM_DL, GLZ_AIM_L, GLZ_AIM_UL, GLZ_AIM_U, GLZ_AIM_UR };
enum { GLZ_SNAP_LEFT = 1, GLZ_SNAP_RIGHT = 2, GLZ_SNAP_UP = 4, GLZ_SNAP_DOWN = 8 };

// Moves a fresh shot out of the wall it starts in, by the aim.
static void glz_weapon_snap(GLZ_PAINTBALL *paintball, int aim)
{
    KVF_COLLISION_OBJECT *box = paintball->object;
    if (!box)
        return;
    const int side = KVF_COLLISION_TILE_SOLID_LEFT | KVF_COLLISION_TILE_SOLID_RIGHT;  // 0x0C
    const int floor = KVF_COLLISION_TILE_SOLID_TOP | KVF_COLLISION_TILE_SOLID_BOTTOM; // 0x03
    float X = paintball->x, Y = paintball->y;
    int layer = paintball->layer;
#define GLZ_SIDE_TEST(list, f) glz_player_check_paintball_side_collision(&box->list, layer, f, X, Y)
    int snap = 0;
    switch (aim) {
    case GLZ_AIM_R:
        if (GLZ_SIDE_TEST(right, side))
            snap = GLZ_SNAP_LEFT;
        break;
    case GLZ_AIM_DR:
        if (GLZ_SIDE_TEST(right, side) || GLZ_SIDE_TEST(bottom, floor))
            snap = GLZ_SNAP_LEFT | GLZ_SNAP_UP;
        break;
    case GLZ_AIM_D:
        if (GLZ_SIDE_TEST(bottom, floor))
            snap = GLZ_SNAP_UP;
        break;
    case GLZ_AIM_DL:
        if (GLZ_SIDE_TEST(left, side) || GLZ_SIDE_TEST(bottom, floor))
            snap = GLZ_SNAP_RIGHT | GLZ_SNAP_UP;
        break;
    case GLZ_AIM_L:
        if (GLZ_SIDE_TEST(left, side))
            snap = GLZ_SNAP_RIGHT;
        break;
    case GLZ_AIM_UL:
        if (GLZ_SIDE_TEST(left, side) || GLZ_SIDE_TEST(top, floor))
            snap = GLZ_SNAP_RIGHT | GLZ_SNAP_DOWN;
        break;
    case GLZ_AIM_U:
        if (GLZ_SIDE_TEST(top, floor))
            snap = GLZ_SNAP_DOWN;
        break;
    case GLZ_AIM_UR:
        if (GLZ_SIDE_TEST(right, side) || GLZ_SIDE_TEST(top, floor))
            snap = GLZ_SNAP_LEFT | GLZ_SNAP_DOWN;
        break;
    }
#undef GLZ_SIDE_TEST
    float L = box->left.point[0][0], R = box->right.point[0][0];
    float T = box->top.point[0][1], B = box->bottom.point[0][1];
    const int G = GLZ_WEAPON_SNAP_GRID;
    if (snap & (GLZ_SNAP_LEFT | GLZ_SNAP_RIGHT)) {
        if (snap & GLZ_SNAP_LEFT)
            X = (float)((glz_weapon_trunc(X + R) / G) * G) - (R - L) - 1 - (float)glz_weapon_trunc(L);
        else
            X = (float)((glz_weapon_trunc(X + L) / G + 1) * G - glz_weapon_trunc(L));
        paintball->x = X;
        box->x = X;
        box->old_x = X;
    }
    if (snap & (GLZ_SNAP_UP | GLZ_SNAP_DOWN)) {
        if (snap & GLZ_SNAP_UP)
            Y = (float)((glz_weapon_trunc(Y + B) / G) * G) - (B - T) - 1 - (float)glz_weapon_trunc(T);
        else
            Y = (float)((glz_weapon_trunc(Y + T) / G + 1) * G - glz_weapon_trunc(T));
        paintball->y = Y;
        box->y = Y;
        box->old_y = Y;
    }
}

static bool glz_weapon_held(const GLZ_PLAYER *player, int button)
{
    if (player->controller < 0 || player->controller >= GLZ_MAX_CONTROLLERS)
        return false;
    KVF_CONTROLLER *controller = glz_controller[player->controller];
    if (!controller || button >= controller->bindings)
        return false;
    return controller->state[button].held;
}

static bool glz_weapon_valid(int weapon) { return weapon >= 0 && weapon < GLZ_AMMO_TYPES; }

// The shot itself, once the conditions hold.
static void glz_player_fire(GLZ_PLAYER *player)
{
    GLZ_CHARACTER_STATE *state = glz_weapon_character_state(player, player->state);
    float muzzle_x = player->x + (state ? state->paintball.x : 0.0f);
    float muzzle_y = player->y + (state ? state->paintball.y : 0.0f);
    float angle = player->state >= 0 && player->state < GLZ_CHARACTER_STATES ? glz_angle_table[player->state] : 0.0f;
    int slot = glz_create_paintball(player->index, player->weapon, muzzle_x, muzzle_y, angle);
    float sound_x = muzzle_x, sound_y = muzzle_y;
    if (slot >= 0) {
        GLZ_PAINTBALL *paintball = &glz_player[player->index].paintball[slot];
        glz_weapon_snap(paintball, player->state & 7);
        paintball->owner_grace = GLZ_WEAPON_SHOT_GRACE;
        if (paintball->type == GLZ_AMMO_TYPE_SEEKER)
            paintball->target = player->target;
        if (paintball->type == GLZ_AMMO_TYPE_REFLECTOR)
            paintball->reflections = GLZ_WEAPON_REFLECTIONS;
        sound_x = paintball->x;
        sound_y = paintball->y;
    }
    glz_weapon_play(player->character, GLZ_SAMPLE_SHOOT, sound_x, sound_y, 1.0f, 1.0f);

    if (glz_replay_player < 0 && glz_option[GLZ_OPTION_GAME_MODE] != GLZ_GAME_MODE_EXPLORE) {
        GLZ_PROFILE *profile = glz_weapon_profile(player);
        if (profile)
            profile->shots++;
        player->shots++;
    }

    player->ammo[player->weapon]--;
    if (player->ammo[player->weapon] <= 0) {
        glz_player_next_weapon(player);
        if (glz_weapon_valid(player->weapon) && player->ammo[player->weapon] > 0) {
            player->fire_timer = GLZ_WEAPON_RELOAD;
            player->weapon_display_timer = GLZ_WEAPON_SWITCH_DISPLAY;
        }
    } else {
        player->fire_timer = GLZ_WEAPON_RELOAD;
    }
}

// Type chosen on the wheel by the held directions, -1 for none.
int glz_weapon_wheel_choice(bool up, bool down, bool left, bool right)
{
    if (up && !right && !left)
        return GLZ_AMMO_TYPE_NORMAL;
    if (up && right)
        return GLZ_AMMO_TYPE_SPLITTER;
    if (right && !up && !down)
        return GLZ_AMMO_TYPE_MINE;
    if (down && right && !up)
        return GLZ_AMMO_TYPE_BOUNCER;
    if (down && !up && !left && !right)
        return GLZ_AMMO_TYPE_SEEKER;
    if (down && left && !right)
        return GLZ_AMMO_TYPE_REFLECTOR;
    if (left && !up && !down && !right)
        return GLZ_AMMO_TYPE_PROXIMITY_MINE;
    if (up && left && !down && !right)
        return GLZ_AMMO_TYPE_GHOST;
    return -1;
}

static void glz_player_wheel(GLZ_PLAYER *player)
{
    if (glz_weapon_held(player, GLZ_BUTTON_SELECT)) {
        if (!player->selecting) {
            player->selecting = true;
            player->selection = -1;
        }
        int type = glz_weapon_wheel_choice(
            glz_weapon_held(player, GLZ_BUTTON_UP), glz_weapon_held(player, GLZ_BUTTON_DOWN),
            glz_weapon_held(player, GLZ_BUTTON_LEFT), glz_weapon_held(player, GLZ_BUTTON_RIGHT));
        if (type >= 0 && player->ammo[type] != 0)
            player->selection = type;
    } else if (player->selecting) {
        int selection = player->selection;
        if (glz_weapon_valid(selection) && player->ammo[selection] != 0 && selection != player->weapon) {
            player->weapon = selection;
            player->fire_timer = GLZ_WEAPON_RELOAD;
            player->weapon_display_timer = GLZ_WEAPON_WHEEL_DISPLAY;
        }
        player->selecting = false;
    }
}

static void glz_player_reload(GLZ_PLAYER *player)
{
    if (player->fire_timer == 0)
        return;
    int step = (player->flags & GLZ_PLAYER_FLAG_TURBO) ? 2 : 1;
    // The countdown runs on below 0 with Turbo; it stops short of overflowing.
    if (player->fire_timer >= INT_MIN + step)
        player->fire_timer -= step;
    if (player->fire_timer == 25 || player->fire_timer == 9) {
        KVF_COLLISION_OBJECT *box = player->object[0];
        float x = player->x + (box ? box->top.point[0][0] : 0.0f);
        float y = player->y + (box ? box->left.point[0][1] : 0.0f);
        glz_weapon_play(player->character, player->fire_timer == 25 ? GLZ_SAMPLE_RELOAD1 : GLZ_SAMPLE_RELOAD2, x, y,
                        1.0f, 1.0f);
    }
}

void glz_player_fire_logic(GLZ_PLAYER *player)
{
    if (glz_weapon_held(player, GLZ_BUTTON_FIRE) && glz_weapon_valid(player->weapon) &&
        player->ammo[player->weapon] != 0 && player->fire_timer <= 0 && glz_winner < 0)
        glz_player_fire(player);
    glz_player_wheel(player);
    glz_player_reload(player);
}

// ---- seeker target and Coin Rush arrow ----

int glz_player_seeker_choice(const GLZ_PLAYER *player)
{
    float best = GLZ_WEAPON_SEARCH_START;
    int target = -1;
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        GLZ_PLAYER *other = &glz_player[i];
        if (other == player || !(other->flags & GLZ_PLAYER_FLAG_ACTIVE) || (other->flags & GLZ_PLAYER_FLAG_CLOAK) ||
            other->fade_timer > 0)
            continue;
        float d = kvf_distance(player->x, player->y, other->x, other->y);
        if (d < best) {
            best = d;
            target = i;
        }
    }
    return target;
}

static void glz_player_seeker_target(GLZ_PLAYER *player)
{
    if (player->weapon != GLZ_AMMO_TYPE_SEEKER || player->ammo[GLZ_AMMO_TYPE_SEEKER] <= 0) {
        player->target = -1;
        return;
    }
    int target = glz_player_seeker_choice(player);
    if (target != player->target && target != -1)
        glz_weapon_play(player->character, GLZ_SAMPLE_TARGET, player->x, player->y, 1.0f, 1.0f);
    player->target = target;
}

static void glz_player_coin_pointer(GLZ_PLAYER *player)
{
    player->pointer_active = false;
    float best = GLZ_WEAPON_SEARCH_START;
    const KVF_COLLISION_OBJECT *found = NULL;
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        GLZ_PLAYER *other = &glz_player[i];
        if (other == player || !(other->flags & GLZ_PLAYER_FLAG_ACTIVE) || (other->flags & GLZ_PLAYER_FLAG_CLOAK) ||
            other->coins <= 0 || !other->object[0])
            continue;
        float d = kvf_distance(player->x, player->y, other->x, other->y);
        if (d < best) {
            best = d;
            found = other->object[0];
        }
    }
    for (int i = 0; glz_object && i < glz_object_size; i++) {
        GLZ_OBJECT *object = &glz_object[i];
        if (!(object->flags & GLZ_OBJECT_FLAG_ACTIVE) || object->type != GLZ_OBJECT_TYPE_COIN || !object->object)
            continue;
        float d = kvf_distance(player->x, player->y, object->x, object->y);
        if (d < best) {
            best = d;
            found = object->object;
        }
    }
    if (found) {
        player->pointer_active = true;
        player->pointer_x = found->x + found->top.point[0][0];
        player->pointer_y = found->y + found->left.point[0][1];
    }
}

void glz_player_target_logic(GLZ_PLAYER *player)
{
    glz_player_seeker_target(player);
    if (glz_option[GLZ_OPTION_GAME_MODE] == GLZ_GAME_MODE_COIN_RUSH)
        glz_player_coin_pointer(player);
}
