// game/world/render.h: drawing the match: players, panes, head-up display,
// radar and the scoreboard.
#pragma once

#include "game/world/player.h"

typedef struct GLZ_SCOREBOARD_ENTRY GLZ_SCOREBOARD_ENTRY; // defined with the scoreboard

void glz_player_render(GLZ_PLAYER *player, float *camera);
void render_viewport_backdrop(void);
void render_single_viewport_backdrop(int quadrant, ALLEGRO_COLOR tint);
void glz_game_render_player_view(int slot);
void glz_game_render_hud_weapon_type(int slot, int type, ALLEGRO_COLOR tint);
ALLEGRO_COLOR glz_game_get_ammo_color(int slot, int type, float alpha);
void glz_game_render_scoreboard(const char *title);
int glz_scoreboard_sorter(const void *a, const void *b);
