// The player records, the shared jet particle ring, and one simulation step
// of a player: state choice from the buttons, jumping and dropping through
// one-way floors, gravity and flying, walking speed and friction, then the
// shared physics (conveyors, walls, edges, floors, ceilings) and the timers.
// Everything here is part of the lock-step simulation: float arithmetic in
// single precision, in the order written.
#include "game/world/player.h"
#include "game/world/game.h"
#include "game/world/paintball.h"
#include "game/world/sound.h"
#include "game/world/weapon.h"
#include "game/controls.h"
#include "game/tables.h"

#include <math.h>

GLZ_PLAYER glz_player[GLZ_MAX_PLAYERS];
GLZ_PARTICLE glz_particle[GLZ_MAX_PARTICLES];
int glz_current_particle = 0;

// (state mod 8) x pi/4, worked out in double and stored as float.
#define GLZ_AIM_ANGLE(aim) ((float)((aim)*3.14159265358979323846 / 4.0))
#define GLZ_AIM_ANGLES                                                                                          \
    GLZ_AIM_ANGLE(0), GLZ_AIM_ANGLE(1), GLZ_AIM_ANGLE(2), GLZ_AIM_ANGLE(3), GLZ_AIM_ANGLE(4), GLZ_AIM_ANGLE(5), \
        GLZ_AIM_ANGLE(6), GLZ_AIM_ANGLE(7)
float glz_angle_table[GLZ_CHARACTER_STATES] = {
    GLZ_AIM_ANGLES, GLZ_AIM_ANGLES, GLZ_AIM_ANGLES, GLZ_AIM_ANGLES, GLZ_AIM_ANGLES,
    GLZ_AIM_ANGLES, GLZ_AIM_ANGLES, GLZ_AIM_ANGLES, GLZ_AIM_ANGLES, GLZ_AIM_ANGLES,
};

// ---- record helpers ----

void glz_player_change_state(GLZ_PLAYER *player, int state)
{
    if (glz_state_is_walking(state)) {
        if (!glz_state_is_walking(player->state))
            player->tick = 0;
    } else if (state != player->state) {
        player->tick = 0;
    }
    player->state = state;
}

int glz_create_particle(GLZ_PLAYER *player, float x, float y, float z)
{
    for (int i = 0; i < GLZ_MAX_PARTICLES; i++) {
        GLZ_PARTICLE *particle = &player->particle[i];
        if (particle->flags & 0x01)
            continue;
        particle->x = x;
        particle->y = y;
        particle->z = z;
        particle->fly = 0;
        particle->tick = 0;
        particle->flags = 0x01;
        return i;
    }
    return -1;
}

bool glz_player_create_objects(GLZ_PLAYER *player)
{
    const int *stand = player->character->state[GLZ_CHARACTER_STATE_STAND_R_R].box;
    const int *duck = player->character->state[GLZ_CHARACTER_STATE_DUCK_R_R].box;
    float x = (float)stand[0], y = (float)stand[1], w = (float)stand[2], h = (float)stand[3];
    float duck_y = (float)duck[1];
    player->object[0] = kvf_create_collision_object(x, y, w, h, 32, 32, 0);
    player->object[1] = kvf_create_collision_object(x, duck_y, w, h + y - duck_y, 32, 32, 0);
    if (stand[2] <= 2 * GLZ_PLAYER_HEAD_ROOM_MARGIN)
        player->object_extra = kvf_create_collision_object(x, y, w, h, 32, 32, 0);
    else
        player->object_extra = kvf_create_collision_object(x + GLZ_PLAYER_HEAD_ROOM_MARGIN, y,
                                                           w - 2 * GLZ_PLAYER_HEAD_ROOM_MARGIN, h, 32, 32, 0);
    if (!player->object[0] || !player->object[1] || !player->object_extra) {
        glz_player_destroy_objects(player);
        return false;
    }
    return true;
}

void glz_player_destroy_objects(GLZ_PLAYER *player)
{
    kvf_destroy_collision_object(player->object_extra);
    if (player->object[1] != player->object_extra)
        kvf_destroy_collision_object(player->object[1]);
    if (player->object[0] != player->object_extra && player->object[0] != player->object[1])
        kvf_destroy_collision_object(player->object[0]);
    player->object_extra = NULL;
    player->object[1] = NULL;
    player->object[0] = NULL;
}

KVF_COLLISION_TILEMAP *glz_player_collision_map(const GLZ_PLAYER *player)
{
    if (!glz_level || player->layer < 0 || player->layer >= GLZ_LEVEL_MAX_LAYERS)
        return NULL;
    return glz_level->collision[player->layer];
}

// ---- boxes and floors ----

void glz_player_move_object_x(GLZ_PLAYER *player)
{
    // A box shared between two entries is moved once, so that its previous
    // position stays the one before this move.
    kvf_move_collision_object_x(player->object[0], player->x);
    if (player->object[1] != player->object[0])
        kvf_move_collision_object_x(player->object[1], player->x);
    if (player->object_extra != player->object[0] && player->object_extra != player->object[1])
        kvf_move_collision_object_x(player->object_extra, player->x);
}

void glz_player_move_object_y(GLZ_PLAYER *player)
{
    kvf_move_collision_object_y(player->object[0], player->y);
    if (player->object[1] != player->object[0])
        kvf_move_collision_object_y(player->object[1], player->y);
    if (player->object_extra != player->object[0] && player->object_extra != player->object[1])
        kvf_move_collision_object_y(player->object_extra, player->y);
}

static KVF_COLLISION_OBJECT *current_box(const GLZ_PLAYER *player)
{
    return player->object[player->current_object == 1 ? 1 : 0];
}

bool glz_player_partial_floor(GLZ_PLAYER *player)
{
    KVF_COLLISION_TILEMAP *map = glz_player_collision_map(player);
    if (!map)
        return true;
    const KVF_COLLISION_LIST *bottom = &current_box(player)->bottom;
    for (int i = 0; i < bottom->points && i < KVF_COLLISION_MAX_POINTS; i++) {
        int flags = kvf_get_collision_tilemap_flag(map, player->x + bottom->point[i][0],
                                                   player->y + bottom->point[i][1] + 1.0f, 0x0F);
        if ((flags & KVF_COLLISION_TILE_SOLID_TOP) && (flags & 0x0E))
            return false;
    }
    return true;
}

// True when a bottom point of the current box has a floor right under it.
static bool has_floor(const GLZ_PLAYER *player, const KVF_COLLISION_TILEMAP *map)
{
    const KVF_COLLISION_LIST *bottom = &current_box(player)->bottom;
    for (int i = 0; i < bottom->points && i < KVF_COLLISION_MAX_POINTS; i++) {
        if (kvf_get_collision_tilemap_flag(map, player->x + bottom->point[i][0], player->y + bottom->point[i][1] + 1.0f,
                                           KVF_COLLISION_TILE_SOLID_TOP))
            return true;
    }
    return false;
}

void glz_player_rules(GLZ_PLAYER *player)
{
    int mode = glz_option[GLZ_OPTION_GAME_MODE];
    if (mode != GLZ_GAME_MODE_ELIMINATION && mode != GLZ_GAME_MODE_DEATH_MATCH && mode != GLZ_GAME_MODE_COIN_RUSH)
        return;
    if (player->life <= 0 && player->fade_timer == 0) {
        player->fade_timer = GLZ_PLAYER_FADE_TICKS;
        player->fading_in = 0;
    }
}

// ---- input and the speed steps ----

void glz_player_read_input(const GLZ_PLAYER *player, GLZ_PLAYER_INPUT *input)
{
    const KVF_CONTROLLER *controller = NULL;
    if (player->controller >= 0 && player->controller < GLZ_MAX_CONTROLLERS)
        controller = glz_controller[player->controller];
    for (int i = 0; i < 8; i++) {
        bool bound = controller && i < controller->bindings;
        input->held[i] = bound && controller->state[i].held;
        input->pressed[i] = bound && controller->state[i].pressed;
    }
}

float glz_player_speed(const GLZ_PLAYER *player)
{
    return (player->flags & GLZ_PLAYER_FLAG_RUN) ? GLZ_PLAYER_RUN_SPEED : GLZ_PLAYER_WALK_SPEED;
}

void glz_player_play_sample_at_feet(GLZ_PLAYER *player, int slot)
{
    const KVF_COLLISION_OBJECT *box = player->object[0];
    glz_play_sample(player->character->sample[slot], player->x + box->bottom.point[0][0],
                    player->y + box->bottom.point[0][1], 1.0f, 1.0f);
}

void glz_player_vertical_speed(GLZ_PLAYER *player, const GLZ_PLAYER_INPUT *input)
{
    bool on_ground = (player->flags & GLZ_PLAYER_FLAG_ON_GROUND) != 0;
    bool jump_held = input->held[GLZ_BUTTON_JUMP];
    if (player->flags & GLZ_PLAYER_FLAG_FLY) {
        if (jump_held && !player->jump_lock) {
            glz_generate_fly_particle(player);
            player->vy -= GLZ_PLAYER_FLY_THRUST;
            if (player->tick % GLZ_PLAYER_FLY_SOUND_PERIOD == 0)
                glz_player_play_sample_at_feet(player, GLZ_SAMPLE_FLY);
        } else if (!on_ground) {
            player->vy += GLZ_PLAYER_GRAVITY;
        }
        if (player->vy < GLZ_PLAYER_FLY_LIMIT)
            player->vy = GLZ_PLAYER_FLY_LIMIT;
        if (player->vy > GLZ_PLAYER_FALL_LIMIT)
            player->vy = GLZ_PLAYER_FALL_LIMIT;
    } else if (!on_ground) {
        if (player->vy < 0.0f && !jump_held)
            player->vy += GLZ_PLAYER_GRAVITY_RELEASED;
        else if (player->flags & GLZ_PLAYER_FLAG_JUMP)
            player->vy += GLZ_PLAYER_GRAVITY_JUMP;
        else
            player->vy += GLZ_PLAYER_GRAVITY;
        if (player->vy > GLZ_PLAYER_FALL_LIMIT)
            player->vy = GLZ_PLAYER_FALL_LIMIT;
    }
}

void glz_player_horizontal_speed(GLZ_PLAYER *player, const GLZ_PLAYER_INPUT *input, float speed, bool blocked)
{
    // Right is tested first; a blocked direction leaves `direction` as it was.
    if (input->held[GLZ_BUTTON_RIGHT]) {
        if (!blocked && player->vx < speed) {
            player->direction = 1.0f;
            player->vx = player->vx + GLZ_PLAYER_ACCELERATION;
            if (player->vx > speed)
                player->vx = speed;
        }
    } else if (input->held[GLZ_BUTTON_LEFT]) {
        if (!blocked && player->vx > -speed) {
            player->direction = -1.0f;
            player->vx = player->vx - GLZ_PLAYER_ACCELERATION;
            if (player->vx < -speed)
                player->vx = -speed;
        }
    } else {
        player->direction = 0.0f;
    }
}

void glz_player_friction(GLZ_PLAYER *player)
{
    bool stopped = false;
    if (player->vx < 0.0f) {
        player->vx += GLZ_PLAYER_FRICTION;
        if (player->vx >= 0.0f) {
            player->vx = 0.0f;
            stopped = true;
        }
    }
    if (player->vx > 0.0f) {
        player->vx -= GLZ_PLAYER_FRICTION;
        if (player->vx <= 0.0f) {
            player->vx = 0.0f;
            stopped = true;
        }
    }
    // The walk animation's tick carries over into the standing state.
    if (stopped && glz_state_is_walking(player->state))
        player->state -= 16;
}

void glz_player_drop_through(GLZ_PLAYER *player, int fall_state)
{
    glz_player_change_state(player, fall_state);
    player->vy = 0.0f;
    player->flags &= ~GLZ_PLAYER_FLAG_ON_GROUND;
    // Moved twice: the previous position equals the new one, so the next
    // floor test does not see the platform being crossed.
    player->y += 1.0f;
    glz_player_move_object_y(player);
    glz_player_move_object_y(player);
    player->jump_lock = 1;
    player->current_object = 0;
    glz_player_play_sample_at_feet(player, GLZ_SAMPLE_JUMP);
}

// ---- state choice ----

void glz_player_strafe_logic(GLZ_PLAYER *player)
{
    GLZ_PLAYER_INPUT input;
    glz_player_read_input(player, &input);
    int state = player->state;
    int action = glz_state_action(state);
    bool left = input.held[GLZ_BUTTON_LEFT], right = input.held[GLZ_BUTTON_RIGHT];
    switch (action) {
    case GLZ_CHARACTER_ACTION_STAND:
    case GLZ_CHARACTER_ACTION_WALK:
    case GLZ_CHARACTER_ACTION_DUCK:
        if (input.held[GLZ_BUTTON_DOWN]) {
            glz_player_change_state(player, state % 16 + 64);
            player->current_object = 1;
            break;
        }
        if (left)
            glz_player_change_state(player, state % 8 + 24);
        else if (right)
            glz_player_change_state(player, state % 8 + 16);
        else
            glz_player_change_state(player, state % 16);
        player->current_object = 0;
        break;
    case GLZ_CHARACTER_ACTION_JUMP:
        if (left)
            glz_player_change_state(player, state % 8 + 40);
        else if (right)
            glz_player_change_state(player, state % 8 + 32);
        break;
    case GLZ_CHARACTER_ACTION_FALL:
        if (left)
            glz_player_change_state(player, state % 8 + 56);
        else if (right)
            glz_player_change_state(player, state % 8 + 48);
        break;
    default:
        break;
    }
}

// The state of `action` facing the way `state` faces, aiming `aim`.
static int facing_state(int state, int action, int aim) { return action * 16 + (state / 8 % 2) * 8 + aim; }

// Straight ahead for the facing of `state`.
static int straight_aim(int state) { return state / 8 % 2 ? GLZ_CHARACTER_AIM_L : GLZ_CHARACTER_AIM_R; }

// Directions without Strafe: Left beats Right, Up beats Down.
static void choose_state(GLZ_PLAYER *player, const GLZ_PLAYER_INPUT *input)
{
    int state = player->state;
    int action = glz_state_action(state);
    bool up = input->held[GLZ_BUTTON_UP], down = input->held[GLZ_BUTTON_DOWN];
    bool left = input->held[GLZ_BUTTON_LEFT], right = input->held[GLZ_BUTTON_RIGHT];
    if (action < 0)
        return;
    if (action == GLZ_CHARACTER_ACTION_DUCK && player->crush_timer != 0)
        return;
    if (action == GLZ_CHARACTER_ACTION_STAND || action == GLZ_CHARACTER_ACTION_WALK ||
        action == GLZ_CHARACTER_ACTION_DUCK) {
        // Down with a direction walks from standing, but stays ducked.
        int down_action = action == GLZ_CHARACTER_ACTION_DUCK ? GLZ_CHARACTER_ACTION_DUCK : GLZ_CHARACTER_ACTION_WALK;
        if (left) {
            if (up)
                glz_player_change_state(player, GLZ_CHARACTER_STATE_WALK_L_UL);
            else if (down)
                glz_player_change_state(player, GLZ_CHARACTER_STATE(down_action, 1, GLZ_CHARACTER_AIM_DL));
            else
                glz_player_change_state(player, GLZ_CHARACTER_STATE_WALK_L_L);
        } else if (right) {
            if (up)
                glz_player_change_state(player, GLZ_CHARACTER_STATE_WALK_R_UR);
            else if (down)
                glz_player_change_state(player, GLZ_CHARACTER_STATE(down_action, 0, GLZ_CHARACTER_AIM_DR));
            else
                glz_player_change_state(player, GLZ_CHARACTER_STATE_WALK_R_R);
        } else if (up) {
            glz_player_change_state(player, facing_state(state, GLZ_CHARACTER_ACTION_STAND, GLZ_CHARACTER_AIM_U));
        } else if (down) {
            glz_player_change_state(player, facing_state(state, GLZ_CHARACTER_ACTION_DUCK, straight_aim(state)));
            player->current_object = 1;
        } else {
            glz_player_change_state(player, facing_state(state, GLZ_CHARACTER_ACTION_STAND, straight_aim(state)));
        }
        return;
    }
    // In the air: the action is kept, the facing and aim follow the buttons.
    if (left) {
        int aim = up ? GLZ_CHARACTER_AIM_UL : down ? GLZ_CHARACTER_AIM_DL : GLZ_CHARACTER_AIM_L;
        glz_player_change_state(player, GLZ_CHARACTER_STATE(action, 1, aim));
    } else if (right) {
        int aim = up ? GLZ_CHARACTER_AIM_UR : down ? GLZ_CHARACTER_AIM_DR : GLZ_CHARACTER_AIM_R;
        glz_player_change_state(player, GLZ_CHARACTER_STATE(action, 0, aim));
    } else if (up) {
        glz_player_change_state(player, facing_state(state, action, GLZ_CHARACTER_AIM_U));
    } else if (down) {
        glz_player_change_state(player, facing_state(state, action, GLZ_CHARACTER_AIM_D));
        player->current_object = 1;
    } else {
        glz_player_change_state(player, facing_state(state, action, straight_aim(state)));
    }
    state = player->state;
    if (glz_state_action(state) == GLZ_CHARACTER_ACTION_JUMP && player->vy >= 0.0f)
        glz_player_change_state(player, state + 16);
    else if (glz_state_action(state) == GLZ_CHARACTER_ACTION_FALL && player->vy < 0.0f)
        glz_player_change_state(player, state - 16);
}

// Steps 5 to 8 for characters of the current format.
static void player_input(GLZ_PLAYER *player)
{
    GLZ_PLAYER_INPUT input;
    glz_player_read_input(player, &input);
    bool left = input.held[GLZ_BUTTON_LEFT], right = input.held[GLZ_BUTTON_RIGHT];

    // 5. State choice.
    float speed = glz_player_speed(player);
    if (input.held[GLZ_BUTTON_STRAFE])
        glz_player_strafe_logic(player);
    else if (!player->selecting)
        choose_state(player, &input);

    // 6. Jump, or drop through a one-way floor with Down held.
    if (input.pressed[GLZ_BUTTON_JUMP]) {
        bool on_ground = (player->flags & GLZ_PLAYER_FLAG_ON_GROUND) != 0;
        bool jump = true;
        if (input.held[GLZ_BUTTON_DOWN]) {
            jump = false;
            if (on_ground) {
                if (glz_player_partial_floor(player) && !(glz_level->flags & GLZ_LEVEL_FLAG_LEGACY))
                    glz_player_drop_through(player, player->state % 16 + 48);
                else
                    jump = true;
            }
        }
        if (jump && on_ground) {
            glz_player_change_state(player, player->state % 16 + 32);
            player->vy = GLZ_PLAYER_JUMP_SPEED;
            player->flags &= ~GLZ_PLAYER_FLAG_ON_GROUND;
            player->current_object = 0;
            glz_player_play_sample_at_feet(player, GLZ_SAMPLE_JUMP);
        }
    }
    if (glz_state_action(player->state) == GLZ_CHARACTER_ACTION_JUMP && player->vy > 0.0f) {
        glz_player_change_state(player, player->state + 16);
        player->current_object = 0;
    }

    // 7. Jump lock, and whether friction applies (judged on vx before the
    // acceleration).
    if (!input.held[GLZ_BUTTON_JUMP])
        player->jump_lock = 0;
    bool friction =
        !((left || right) && !glz_state_is_still(player->state) && -speed <= player->vx && player->vx <= speed);

    // 8. Vertical and horizontal speed.
    glz_player_vertical_speed(player, &input);
    glz_player_horizontal_speed(player, &input, speed, glz_state_is_still(player->state));
    if (friction)
        glz_player_friction(player);
}

// ---- physics ----

// Current box overlaps the current box of another active player.
static bool overlaps_player(const GLZ_PLAYER *player)
{
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        const GLZ_PLAYER *other = &glz_player[i];
        if (other == player || !(other->flags & GLZ_PLAYER_FLAG_ACTIVE))
            continue;
        if (kvf_check_object_collision(current_box(player), current_box(other)))
            return true;
    }
    return false;
}

// Head against a ceiling: slide sideways to the next tile column when only
// a corner of the head is under it, else stop.
static void ceiling(GLZ_PLAYER *player, const KVF_COLLISION_TILEMAP *map)
{
    if (!kvf_check_tilemap_collision_top(player->object_extra, map)) {
        const KVF_COLLISION_OBJECT *stand = player->object[0];
        const KVF_COLLISION_OBJECT *extra = player->object_extra;
        int tile = map->tile_width;
        float left = stand->left.point[0][0], right = stand->right.point[0][0];
        float x = player->x;
        float a = (float)fmod((double)(extra->x + extra->left.point[0][0]), 32.0);
        float b = (float)fmod((double)(x + left), 32.0);
        float new_x;
        if (b > a)
            new_x = (float)((int)(x + left) / tile * tile + tile - (int)left);
        else
            new_x = (float)((int)(x + right) / tile * tile) - (right - left) - 1.0f - (float)(int)left;
        if (new_x < 0.0f)
            new_x -= (float)tile;
        player->x = new_x;
        glz_player_move_object_x(player);
        if (!overlaps_player(player))
            return;
        player->x = x;
        glz_player_move_object_x(player);
    }
    player->y = kvf_get_tilemap_collision_y(current_box(player), map);
    player->vy = 0.0f;
    glz_player_move_object_y(player);
    if (!(player->flags & GLZ_PLAYER_FLAG_FLY)) {
        const KVF_COLLISION_OBJECT *stand = player->object[0];
        glz_play_sample(player->character->sample[GLZ_SAMPLE_BUMP], player->x + stand->top.point[0][0],
                        player->y + stand->top.point[0][1], 1.0f, 1.0f);
    }
}

// Walking off an edge: the falling state of a legacy character.
static int legacy_fall_state(int state)
{
    switch (state) {
    case GLZ_CHARACTER_STATE_STAND_R_R:
    case GLZ_CHARACTER_STATE_STAND_R_U:
    case GLZ_CHARACTER_STATE_WALK_R_R:
    case GLZ_CHARACTER_STATE_DUCK_R_R:
        return GLZ_CHARACTER_STATE_FALL_R_R;
    case GLZ_CHARACTER_STATE_STAND_L_L:
    case GLZ_CHARACTER_STATE_STAND_L_U:
    case GLZ_CHARACTER_STATE_WALK_L_L:
    case GLZ_CHARACTER_STATE_DUCK_L_L:
        return GLZ_CHARACTER_STATE_FALL_L_L;
    default:
        return state;
    }
}

// Step 9: conveyors, walls, edges, floors and ceilings.
static void physics(GLZ_PLAYER *player, KVF_COLLISION_TILEMAP *map)
{
    bool legacy = (player->character->flags & GLZ_CHARACTER_FLAG_LEGACY) != 0;

    // a, b: the box of the state, and the conveyor under the feet.
    player->conveyor_speed = 0.0f;
    player->current_object = glz_state_is_ducking(player->state) ? 1 : 0;
    if (player->flags & GLZ_PLAYER_FLAG_ON_GROUND) {
        const KVF_COLLISION_LIST *bottom = &current_box(player)->bottom;
        for (int i = 0; i < bottom->points && i < KVF_COLLISION_MAX_POINTS; i++) {
            float px = player->x + bottom->point[i][0];
            float py = player->y + bottom->point[i][1] + 1.0f;
            int conveyor = KVF_COLLISION_TILE_SOLID_TOP | GLZ_COLLISION_TILE_CONVEYOR;
            if (kvf_get_collision_tilemap_flag(map, px, py, conveyor) == conveyor) {
                int speed = kvf_get_collision_tilemap_data(map, px, py, 0);
                if (speed != 0)
                    player->conveyor_speed = glz_fixtof(speed);
                break;
            }
        }
    }

    // c. Horizontal move and pushes.
    player->x = (player->conveyor_speed + player->vx) + player->x;
    glz_player_move_object_x(player);
    glz_handle_player_to_player_collisions_x(player);

    // d. Walls, except on slopes. A conveyor pushing into a wall leaves vx.
    KVF_COLLISION_OBJECT *box = current_box(player);
    if (!kvf_get_collision_tilemap_flag(map, player->x + box->bottom.point[0][0], player->y + box->bottom.point[0][1],
                                        KVF_COLLISION_TILE_SLOPE) &&
        (kvf_check_tilemap_collision_left(box, map) || kvf_check_tilemap_collision_right(box, map))) {
        player->x = kvf_get_tilemap_collision_x(box, map);
        glz_player_move_object_x(player);
        if (player->conveyor_speed == 0.0f) {
            player->vx = 0.0f;
            if (glz_state_is_walking(player->state))
                glz_player_change_state(player, player->state % 16);
        }
    }

    // e. Walking off an edge.
    if ((player->flags & GLZ_PLAYER_FLAG_ON_GROUND) && !has_floor(player, map)) {
        player->flags &= ~GLZ_PLAYER_FLAG_ON_GROUND;
        if (!legacy) {
            if (player->state >= 0 && player->state < GLZ_CHARACTER_STATES)
                player->state = player->state % 16 + 48;
        } else {
            glz_player_change_state(player, legacy_fall_state(player->state));
        }
    }

    // f. Vertical move, landing on and bumping into players.
    player->y += player->vy;
    glz_player_move_object_y(player);
    glz_handle_player_to_player_collisions_y(player);

    // g. Floor.
    box = current_box(player);
    if (kvf_check_tilemap_collision_bottom(box, map)) {
        player->y = kvf_get_tilemap_collision_y(box, map);
        glz_player_move_object_y(player);
        player->flags |= GLZ_PLAYER_FLAG_ON_GROUND;
        player->vy = 0.0f;
        if (player->state >= 0 && player->state < GLZ_CHARACTER_STATES)
            player->state = player->state % 16;
        const KVF_COLLISION_OBJECT *stand = player->object[0];
        glz_play_sample(player->character->sample[GLZ_SAMPLE_LAND], player->x + stand->top.point[0][0],
                        player->y + stand->bottom.point[0][1], 1.0f, 1.0f);
    } else if (kvf_check_tilemap_collision_top(box, map)) {
        // h. Ceiling.
        ceiling(player, map);
    }
}

// Steps 11 to 15: timers, power-ups and the radar dot.
static void timers(GLZ_PLAYER *player)
{
    if (player->hit_timer != 0)
        player->hit_timer--;
    player->tick++;

    glz_player_target_logic(player);

    if (player->weapon_display_timer > 0)
        player->weapon_display_timer--;
    if (player->crush_timer > 0)
        player->crush_timer--;

    int *timer[6] = {&player->cloak_timer,   &player->jump_timer, &player->run_timer,
                     &player->deflect_timer, &player->fly_timer,  &player->turbo_timer};
    static const int flag[6] = {GLZ_PLAYER_FLAG_CLOAK,   GLZ_PLAYER_FLAG_JUMP, GLZ_PLAYER_FLAG_RUN,
                                GLZ_PLAYER_FLAG_DEFLECT, GLZ_PLAYER_FLAG_FLY,  GLZ_PLAYER_FLAG_TURBO};
    for (int i = 0; i < 6; i++) {
        if (!(player->flags & flag[i]))
            continue;
        (*timer[i])--;
        if (*timer[i] <= 0)
            player->flags &= ~flag[i];
    }

    // One dot per active player; the list holds 64, further dots are dropped.
    if ((player->flags & GLZ_PLAYER_FLAG_ACTIVE) && glz_radar_objects >= 0 &&
        glz_radar_objects < GLZ_MAX_RADAR_OBJECTS) {
        const KVF_COLLISION_OBJECT *box = current_box(player);
        GLZ_RADAR_OBJECT *dot = &glz_radar_object[glz_radar_objects];
        dot->x = player->x + box->top.point[0][0];
        dot->y = player->y + box->left.point[0][1];
        dot->player = player->index;
        glz_radar_objects++;
    }
}

void glz_player_logic(GLZ_PLAYER *player)
{
    // 1, 2.
    if (!(player->flags & GLZ_PLAYER_FLAG_ACTIVE))
        return;
    glz_player_rules(player);

    // 3. Fading in or out: frozen.
    if (player->fading_in && player->fade_timer <= GLZ_PLAYER_FADE_TICKS - 1) {
        if (player->fade_timer == GLZ_PLAYER_FADE_TICKS - 1) {
            player->fade_timer = 0;
            player->fading_in = 0;
        } else {
            player->fade_timer++;
        }
        return;
    } else if (player->fade_timer > 0) {
        player->fade_timer--;
        if (player->fade_timer == 0) {
            player->flags = 0;
            int mode = glz_option[GLZ_OPTION_GAME_MODE];
            if ((mode == GLZ_GAME_MODE_DEATH_MATCH || mode == GLZ_GAME_MODE_COIN_RUSH) && glz_winner < 0)
                glz_game_spawn_player(player);
        }
        return;
    }

    // A player without a character, boxes or a collision map to move in
    // (refused by the match loader) stays where it is.
    KVF_COLLISION_TILEMAP *map = glz_player_collision_map(player);
    if (!map || !player->character || !player->object[0] || !player->object[1] || !player->object_extra)
        return;

    // 4 to 8: input, state, speeds.
    if (player->character->flags & GLZ_CHARACTER_FLAG_LEGACY)
        glz_legacy_player_logic(player);
    else
        player_input(player);

    // 9 to 15.
    physics(player, map);
    glz_player_fire_logic(player);
    timers(player);
}
