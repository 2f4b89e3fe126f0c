// game/world/paintball.h: paintball flight and impacts, splats, jet and
// splat particles and paintball trails. `camera` points at the viewing
// player's camera_x, camera_y, camera_z.
#pragma once

#include "game/world/player.h"

void glz_paintball_logic(GLZ_PAINTBALL *paintball);
// Every paintball of the player's pool, in slot order.
void glz_paintball_pool_logic(GLZ_PLAYER *player);
// side: 0 no surface, 1 a wall (x axis), 2 a floor or ceiling (y axis).
void glz_destroy_paintball(GLZ_PAINTBALL *paintball, int side);
bool glz_paintball_on_floor(GLZ_PAINTBALL *paintball);
bool glz_paintball_slip(GLZ_PAINTBALL *paintball);
int glz_paintball_convey(GLZ_PAINTBALL *paintball);

void glz_generate_fly_particle(GLZ_PLAYER *player);
void glz_create_splat(GLZ_PAINTBALL *paintball, int side);
void glz_particle_logic(GLZ_PARTICLE *particle);
// The shared ring's slots in use, taken at the start of a step; within the
// step only glz_generate_fly_particle starts one, and it adds its slot.
void glz_particle_ring_take(void);
// glz_particle_logic for each slot of the ring taken, in slot order; a slot
// that ends leaves the set.
void glz_particle_ring_logic(void);
void glz_particle_render(GLZ_PARTICLE *particle, float *camera);
void glz_paintball_trail_logic(GLZ_PAINTBALL_TRAIL *trail);
void glz_paintball_trail_render(GLZ_PAINTBALL_TRAIL *trail, float *camera);
void glz_paintball_render(GLZ_PAINTBALL *paintball, float *camera);
// Its two halves: the highlight (from the object atlas) and the ball (from
// the character's atlas). A pane draws all highlights of a player's pool and
// then all its balls, so the drawing is batched per texture instead of
// switching pages twice for every paintball.
void glz_paintball_render_highlight(GLZ_PAINTBALL *paintball, float *camera);
void glz_paintball_render_ball(GLZ_PAINTBALL *paintball, float *camera);
