// Input step of characters imported from the predecessor game: twelve
// states (stand, walk, jump, fall, duck facing either way, and standing
// aiming up), and ice floors that keep a sliding player going. The physics
// that follows is the shared one of the player step.
#include "game/world/player.h"
#include "game/world/game.h"
#include "game/controls.h"
#include "game/tables.h"

// A state change of the table: the body box is the standing one unless a
// duck is entered.
static void set_state(GLZ_PLAYER *player, int state, bool keep_tick)
{
    player->state = state;
    if (!keep_tick)
        player->tick = 0;
    player->current_object = glz_state_is_ducking(state) ? 1 : 0;
}

static void jump(GLZ_PLAYER *player, int state)
{
    set_state(player, state, false);
    player->vy = GLZ_PLAYER_JUMP_SPEED;
    player->flags &= ~GLZ_PLAYER_FLAG_ON_GROUND;
    glz_player_play_sample_at_feet(player, GLZ_SAMPLE_JUMP);
}

// The state step. Jumps need the ground under the feet (a player spawned
// above the floor stands in a ground state while it falls).
static void legacy_state(GLZ_PLAYER *player, const GLZ_PLAYER_INPUT *input)
{
    bool on_ground = (player->flags & GLZ_PLAYER_FLAG_ON_GROUND) != 0;
    bool jump_pressed = input->pressed[GLZ_BUTTON_JUMP] && on_ground;
    bool up = input->held[GLZ_BUTTON_UP], down = input->held[GLZ_BUTTON_DOWN];
    bool left = input->held[GLZ_BUTTON_LEFT], right = input->held[GLZ_BUTTON_RIGHT];
    bool strafe = input->held[GLZ_BUTTON_STRAFE];

    switch (player->state) {
    case GLZ_CHARACTER_STATE_STAND_R_R:
        if (jump_pressed)
            jump(player, GLZ_CHARACTER_STATE_JUMP_R_R);
        else if (right)
            set_state(player, GLZ_CHARACTER_STATE_WALK_R_R, false);
        else if (left)
            set_state(player, strafe ? GLZ_CHARACTER_STATE_WALK_R_R : GLZ_CHARACTER_STATE_WALK_L_L, strafe);
        else if (up)
            set_state(player, GLZ_CHARACTER_STATE_STAND_R_U, false);
        else if (down)
            set_state(player, GLZ_CHARACTER_STATE_DUCK_R_R, false);
        break;
    case GLZ_CHARACTER_STATE_STAND_R_U:
        if (jump_pressed)
            jump(player, GLZ_CHARACTER_STATE_JUMP_R_R);
        else if (!up)
            set_state(player, GLZ_CHARACTER_STATE_STAND_R_R, false);
        break;
    case GLZ_CHARACTER_STATE_STAND_L_L:
        if (jump_pressed)
            jump(player, GLZ_CHARACTER_STATE_JUMP_L_L);
        else if (right)
            set_state(player, strafe ? GLZ_CHARACTER_STATE_WALK_L_L : GLZ_CHARACTER_STATE_WALK_R_R, strafe);
        else if (left)
            set_state(player, GLZ_CHARACTER_STATE_WALK_L_L, false);
        else if (up)
            set_state(player, GLZ_CHARACTER_STATE_STAND_L_U, false);
        else if (down)
            set_state(player, GLZ_CHARACTER_STATE_DUCK_L_L, false);
        break;
    case GLZ_CHARACTER_STATE_STAND_L_U:
        if (jump_pressed)
            jump(player, GLZ_CHARACTER_STATE_JUMP_L_L);
        else if (!up)
            set_state(player, GLZ_CHARACTER_STATE_STAND_L_L, false);
        break;
    case GLZ_CHARACTER_STATE_WALK_R_R:
        if (jump_pressed) {
            jump(player, GLZ_CHARACTER_STATE_JUMP_R_R);
        } else if (!right) {
            if (!strafe)
                set_state(player, GLZ_CHARACTER_STATE_STAND_R_R, false);
        } else if (!left) {
            if (down)
                set_state(player, GLZ_CHARACTER_STATE_DUCK_R_R, false);
            else if (up)
                set_state(player, GLZ_CHARACTER_STATE_STAND_R_U, false);
        } else if (!strafe) {
            set_state(player, GLZ_CHARACTER_STATE_WALK_L_L, false);
        }
        break;
    case GLZ_CHARACTER_STATE_WALK_L_L:
        if (jump_pressed) {
            jump(player, GLZ_CHARACTER_STATE_JUMP_L_L);
        } else if (!left) {
            if (!strafe)
                set_state(player, GLZ_CHARACTER_STATE_STAND_L_L, false);
        } else if (!right) {
            if (down)
                set_state(player, GLZ_CHARACTER_STATE_DUCK_L_L, false);
            else if (up)
                set_state(player, GLZ_CHARACTER_STATE_STAND_L_U, false);
        } else if (!strafe) {
            set_state(player, GLZ_CHARACTER_STATE_WALK_R_R, false);
        }
        break;
    case GLZ_CHARACTER_STATE_JUMP_R_R:
        if (player->vy > 0.0f)
            set_state(player, GLZ_CHARACTER_STATE_FALL_R_R, false);
        else if (left && !strafe)
            set_state(player, GLZ_CHARACTER_STATE_JUMP_L_L, true);
        break;
    case GLZ_CHARACTER_STATE_JUMP_L_L:
        if (player->vy > 0.0f)
            set_state(player, GLZ_CHARACTER_STATE_FALL_L_L, false);
        else if (right && !strafe)
            set_state(player, GLZ_CHARACTER_STATE_JUMP_R_R, true);
        break;
    case GLZ_CHARACTER_STATE_FALL_R_R:
        if (player->vy < 0.0f)
            set_state(player, GLZ_CHARACTER_STATE_JUMP_R_R, false);
        else if (left && !strafe)
            set_state(player, GLZ_CHARACTER_STATE_FALL_L_L, true);
        break;
    case GLZ_CHARACTER_STATE_FALL_L_L:
        if (player->vy < 0.0f)
            set_state(player, GLZ_CHARACTER_STATE_JUMP_L_L, false);
        else if (right && !strafe)
            set_state(player, GLZ_CHARACTER_STATE_FALL_R_R, true);
        break;
    case GLZ_CHARACTER_STATE_DUCK_R_R:
    case GLZ_CHARACTER_STATE_DUCK_L_L: {
        bool facing_left = player->state == GLZ_CHARACTER_STATE_DUCK_L_L;
        // Only a one-way floor of a current-format level lets a ducking
        // player drop; on anything else Jump does nothing.
        if (jump_pressed && glz_level && glz_player_partial_floor(player) &&
            !(glz_level->flags & GLZ_LEVEL_FLAG_LEGACY)) {
            glz_player_drop_through(player, facing_left ? GLZ_CHARACTER_STATE_FALL_L_L : GLZ_CHARACTER_STATE_FALL_R_R);
            break;
        }
        if (!down && player->crush_timer == 0)
            set_state(player, facing_left ? GLZ_CHARACTER_STATE_STAND_L_L : GLZ_CHARACTER_STATE_STAND_R_R, false);
        break;
    }
    default:
        break;
    }
}

// Whether friction slows the player this step. On the ground ice comes
// first: top-solid ice under the middle of the feet, or no plain floor under
// any other bottom point, lets the player slide on.
static bool legacy_friction(const GLZ_PLAYER *player, const GLZ_PLAYER_INPUT *input)
{
    bool normal = (!input->held[GLZ_BUTTON_LEFT] && !input->held[GLZ_BUTTON_RIGHT]) ||
                  glz_state_is_still(player->state) || player->selecting;
    if (!(player->flags & GLZ_PLAYER_FLAG_ON_GROUND))
        return normal;
    const KVF_COLLISION_TILEMAP *map = glz_player_collision_map(player);
    if (!map)
        return normal;
    const KVF_COLLISION_LIST *bottom = &player->object[player->current_object == 1 ? 1 : 0]->bottom;
    const int ice = KVF_COLLISION_TILE_SOLID_TOP | GLZ_COLLISION_TILE_ICE;
    int points = bottom->points < KVF_COLLISION_MAX_POINTS ? bottom->points : KVF_COLLISION_MAX_POINTS;
    for (int i = 0; i < points; i++) {
        int flags = kvf_get_collision_tilemap_flag(map, player->x + bottom->point[i][0],
                                                   player->y + bottom->point[i][1] + 1.0f, ice);
        if (i == 0) {
            if (flags == ice)
                return false;
        } else if (flags == KVF_COLLISION_TILE_SOLID_TOP) {
            return normal;
        }
    }
    return false;
}

void glz_legacy_player_logic(GLZ_PLAYER *player)
{
    GLZ_PLAYER_INPUT input;
    glz_player_read_input(player, &input);

    // 1, 2: speed and state; the wheel freezes the state and the jump.
    float speed = glz_player_speed(player);
    if (!player->selecting)
        legacy_state(player, &input);

    // 3. Jump lock.
    if (!input.held[GLZ_BUTTON_JUMP])
        player->jump_lock = 0;

    // 4 to 7. Friction test, gravity or thrust, acceleration, friction.
    bool friction = legacy_friction(player, &input);
    glz_player_vertical_speed(player, &input);
    glz_player_horizontal_speed(player, &input, speed, glz_state_is_still(player->state) || player->selecting);
    if (friction)
        glz_player_friction(player);
}
