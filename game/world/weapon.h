// game/world/weapon.h: firing and the weapon wheel, player-to-player
// contact, hits and coin drops.
#pragma once

#include "game/world/player.h"

// Launches a paintball from player slot `owner`; pool index or -1 when full.
int glz_create_paintball(int owner, int type, float x, float y, float angle);
// Moves the weapon to the next type with ammunition.
void glz_player_next_weapon(GLZ_PLAYER *player);
// True when the tile under any point of the list, in the collision map of
// `layer`, has every bit of `flags`.
bool glz_player_check_paintball_side_collision(const KVF_COLLISION_LIST *points, int layer, int flags, float x, float y);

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
void glz_player_weapon_logic(GLZ_PLAYER *player);
void glz_player_target_logic(GLZ_PLAYER *player);
