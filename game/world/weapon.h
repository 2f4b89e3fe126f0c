// game/world/weapon.h: firing and the weapon wheel, player-to-player
// contact, hits and coin drops.
#pragma once

#include "game/world/player.h"
#include "game/profile.h"

// Launches a paintball from player slot `owner`; pool index or -1 when full.
int glz_create_paintball(int owner, int type, float x, float y, float angle);
// Moves the weapon to the next type with ammunition.
void glz_player_next_weapon(GLZ_PLAYER *player);
// True when the tile under any point of the list, in the collision map of
// `layer`, has every bit of `flags`.
bool glz_player_check_paintball_side_collision(const KVF_COLLISION_LIST *points, int layer, int flags, float x,
                                               float y);

// Contact with every other player on one axis, and the single pair.
void glz_handle_player_to_player_collisions_x(GLZ_PLAYER *player);
void glz_handle_player_to_player_collisions_y(GLZ_PLAYER *player);
void glz_handle_player_to_player_collision_x(GLZ_PLAYER *self, GLZ_PLAYER *other);
void glz_handle_player_to_player_collision_y(GLZ_PLAYER *self, GLZ_PLAYER *other);
// One hit on `victim`, scored by player slot `attacker` (may be the victim).
void glz_player_receive_hit(GLZ_PLAYER *victim, int attacker);
// Throws one coin from the player.
void glz_player_drop_coin(GLZ_PLAYER *player);

// The two weapon sections of glz_player_logic: after the physics, firing,
// the weapon wheel and the reload countdown; after the timers, the seeker's
// target search and the Coin Rush arrow.
void glz_player_fire_logic(GLZ_PLAYER *player);
void glz_player_target_logic(GLZ_PLAYER *player);
// The player a seeker of `player` goes after: the nearest other player in
// play, neither cloaked nor fading; -1 for none.
int glz_player_seeker_choice(const GLZ_PLAYER *player);

// Type the weapon wheel chooses for the held directions, -1 for none.
int glz_weapon_wheel_choice(bool up, bool down, bool left, bool right);

#define GLZ_WEAPON_MAX_AMMO 99 // largest stock, pickup worth and count after a pickup

// ---- helpers shared by the weapon, contact, paintball and particle code ----
#define GLZ_WEAPON_PI 3.14159265358979323846
// Truncation toward zero, held inside the int range (NaN gives 0).
int glz_weapon_trunc(float value);
// Whether player slot `slot` is played on this machine.
bool glz_weapon_player_is_local(int slot);
// The profile a local player counts into, NULL for none.
GLZ_PROFILE *glz_weapon_profile(const GLZ_PLAYER *player);
// Collision map of a layer of the match's level, NULL when there is none.
KVF_COLLISION_TILEMAP *glz_weapon_collision_map(int layer);
// World x or y of a room bound (in tiles) moved out by `margin` tiles; wide
// arithmetic, so that no bound a level file holds can overflow.
static inline float glz_weapon_room_edge(int bound, int margin) { return (float)(((long long)bound + margin) * 32); }
// Depth of a tile-map layer of the match's level, 0 when there is none.
float glz_weapon_layer_depth(int layer);
GLZ_CHARACTER_STATE *glz_weapon_character_state(const GLZ_PLAYER *player, int state);
KVF_ANIMATION *glz_weapon_character_animation(const GLZ_CHARACTER *character, int index);
// Width and height of frame 0; 0 when there is none.
void glz_weapon_frame_size(const KVF_ANIMATION *animation, float *w, float *h);
// Plays a sound slot of a character at a world point; nothing when empty.
void glz_weapon_play(const GLZ_CHARACTER *character, int slot, float x, float y, float gain, float speed);
// The player's box in use.
static inline KVF_COLLISION_OBJECT *glz_weapon_current_box(const GLZ_PLAYER *player)
{
    return player->object[player->current_object == 1 ? 1 : 0];
}
