// Players are solid to each other: sideways pushes share speed, a landing
// bounces the upper player and crushes the lower one (a hit with stomping
// on). Also the one place where a hit is applied, and the coins a Coin Rush
// player scatters when eliminated.
#include "game/world/world.h"
#include "game/profile.h"

#include <limits.h>
#include <math.h>

#define GLZ_CONTACT_STILL_SPEED  0.1f   // |vx| at or under which a pushed player is still
#define GLZ_CONTACT_PUSH_SHARE   0.5f   // share of the pusher's speed given to a moving player
#define GLZ_CONTACT_SPEED_LIMIT  5.0f   // shared speed after a push
#define GLZ_CONTACT_BOUNCE_SPEED -15.0f // vy of the upper player
#define GLZ_CONTACT_CRUSH_TICKS  2      // crush hold (one more for the higher slot below)
#define GLZ_CONTACT_HIT_TICKS    30     // hit timer
#define GLZ_CONTACT_COIN_SPEED   6.0    // coin throw speed
#define GLZ_CONTACT_COIN_SIZE    16     // dropped coin box side

static bool glz_contact_touchable(const GLZ_PLAYER *other)
{
    return (other->flags & GLZ_PLAYER_FLAG_ACTIVE) && (other->fade_timer <= 0 || other->fading_in);
}

// Every other player whose box overlaps the player's box, in slot order.
static void glz_contact_each(GLZ_PLAYER *player, void (*pair)(GLZ_PLAYER *, GLZ_PLAYER *))
{
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        GLZ_PLAYER *other = &glz_player[i];
        if (other == player || !glz_contact_touchable(other))
            continue;
        KVF_COLLISION_OBJECT *a = glz_weapon_current_box(player), *b = glz_weapon_current_box(other);
        if (a && b && kvf_check_object_collision(a, b))
            pair(player, other);
    }
}

void glz_handle_player_to_player_collisions_x(GLZ_PLAYER *player)
{
    glz_contact_each(player, glz_handle_player_to_player_collision_x);
}

void glz_handle_player_to_player_collisions_y(GLZ_PLAYER *player)
{
    glz_contact_each(player, glz_handle_player_to_player_collision_y);
}

void glz_handle_player_to_player_collision_x(GLZ_PLAYER *self, GLZ_PLAYER *other)
{
    KVF_COLLISION_OBJECT *a = glz_weapon_current_box(self), *b = glz_weapon_current_box(other);
    if (!a || !b)
        return;
    self->x = kvf_get_object_collision_x(a, b);
    float v = other->vx;
    if (v >= -GLZ_CONTACT_STILL_SPEED && v <= GLZ_CONTACT_STILL_SPEED)
        other->vx = v + self->vx;
    else if (fabsf(self->direction) > GLZ_CONTACT_STILL_SPEED)
        other->vx = v + GLZ_CONTACT_PUSH_SHARE * self->vx;
    v = other->vx;
    if (v > GLZ_CONTACT_SPEED_LIMIT) {
        v = GLZ_CONTACT_SPEED_LIMIT;
        other->vx = GLZ_CONTACT_SPEED_LIMIT;
    }
    if (v < -GLZ_CONTACT_SPEED_LIMIT) {
        v = -GLZ_CONTACT_SPEED_LIMIT;
        other->vx = -GLZ_CONTACT_SPEED_LIMIT;
    }
    self->vx = v;
    glz_player_move_object_x(self);
}

static bool glz_contact_legacy(const GLZ_PLAYER *player)
{
    return player->character && (player->character->flags & GLZ_CHARACTER_FLAG_LEGACY);
}

void glz_handle_player_to_player_collision_y(GLZ_PLAYER *self, GLZ_PLAYER *other)
{
    KVF_COLLISION_OBJECT *a = glz_weapon_current_box(self), *b = glz_weapon_current_box(other);
    if (!a || !b)
        return;
    float self_top = a->y + a->top.point[0][1];
    float other_top = b->y + b->top.point[0][1];
    GLZ_PLAYER *upper = self_top < other_top ? self : other;
    GLZ_PLAYER *lower = upper == self ? other : self;

    upper->vy = GLZ_CONTACT_BOUNCE_SPEED;
    lower->vy = 0;

    self->y = kvf_get_object_collision_y(a, b);
    glz_player_move_object_y(self);

    if (lower->state >= GLZ_CHARACTER_STATE_STAND_R_R && lower->state <= GLZ_CHARACTER_STATE_WALK_L_UR) {
        lower->tick = 0;
        if (glz_contact_legacy(lower))
            lower->state = lower->state % 16 >= 8 ? GLZ_CHARACTER_STATE_DUCK_L_L : GLZ_CHARACTER_STATE_DUCK_R_R;
        else
            lower->state = lower->state % 16 + GLZ_CHARACTER_STATE_DUCK_R_R;
        lower->crush_timer = GLZ_CONTACT_CRUSH_TICKS + (lower->index > upper->index ? 1 : 0);
    }

    int jump;
    if (glz_contact_legacy(upper))
        jump = upper->state % 16 <= 7 ? GLZ_CHARACTER_STATE_JUMP_R_R : GLZ_CHARACTER_STATE_JUMP_L_L;
    else
        jump = upper->state % 16 + GLZ_CHARACTER_STATE_JUMP_R_R;
    if (jump != upper->state) {
        upper->state = jump;
        upper->tick = 0;
    }
    upper->flags &= ~GLZ_PLAYER_FLAG_ON_GROUND;

    if (glz_option[GLZ_OPTION_STOMP] != 0)
        glz_player_receive_hit(lower, upper->index);
}

// Throws one coin; false when the object pool is full.
static bool glz_contact_drop_coin(GLZ_PLAYER *player)
{
    KVF_COLLISION_OBJECT *box = player->object[0];
    float x = player->x + (box ? box->top.point[0][0] : 0.0f) - 8;
    float y = player->y + (box ? box->left.point[0][1] : 0.0f) - 8;
    int index = glz_generate_object(x, y, player->layer, GLZ_OBJECT_TYPE_COIN, 0, 0);
    if (index < 0 || !glz_object || index >= glz_object_size)
        return false;
    GLZ_OBJECT *coin = &glz_object[index];
    float angle = (float)(sorvik_drand() * GLZ_WEAPON_PI + 3 * GLZ_WEAPON_PI / 2 - GLZ_WEAPON_PI / 2);
    coin->vx = (float)(cos((double)angle) * GLZ_CONTACT_COIN_SPEED);
    coin->vy = (float)(sin((double)angle) * GLZ_CONTACT_COIN_SPEED);
    // The draw happens with or without the coin animation.
    int r = sorvik_rand();
    KVF_ANIMATION *animation = glz_object_animation[GLZ_OBJECT_TYPE_COIN];
    int total = animation ? animation->frame_list_total : 0;
    coin->tick = total > 0 ? r % total : 0;
    if (coin->object) {
        kvf_recreate_collision_object(coin->object, 0, 0, GLZ_CONTACT_COIN_SIZE, GLZ_CONTACT_COIN_SIZE, 32, 32, 0);
        kvf_move_collision_object_xy(coin->object, coin->x, coin->y);
    }
    return true;
}

void glz_player_drop_coin(GLZ_PLAYER *player) { glz_contact_drop_coin(player); }

void glz_player_receive_hit(GLZ_PLAYER *victim, int attacker)
{
    if (attacker >= 0 && attacker < GLZ_MAX_PLAYERS)
        glz_player[attacker].hits++;
    int life = victim->life;
    if (victim->life > INT_MIN)
        victim->life--;
    // An elimination counts once: when life crosses from above 0 to 0 or below.
    if (life > 0 && victim->life <= 0) {
        if (attacker != victim->index && attacker >= 0 && attacker < GLZ_MAX_PLAYERS)
            glz_player[attacker].frags++;
        if (!glz_replay_rewind && victim->character && victim->character->sample[GLZ_SAMPLE_ELIMINATED])
            glz_sample_play_proc(victim->character->sample[GLZ_SAMPLE_ELIMINATED], 1.0f, 0.0f, 1.0f);
        if (glz_option[GLZ_OPTION_GAME_MODE] == GLZ_GAME_MODE_COIN_RUSH) {
            // Once the pool is full no later coin fits either (and none draws).
            for (int n = victim->coins; n > 0; n--) {
                if (!glz_contact_drop_coin(victim))
                    break;
            }
            victim->coins = 0;
        }
    }
    victim->hit_timer = GLZ_CONTACT_HIT_TICKS;
    if (glz_replay_player < 0) {
        GLZ_PROFILE *profile = glz_weapon_profile(victim);
        if (profile)
            profile->times_hit++;
        victim->times_hit++;
    }
}
