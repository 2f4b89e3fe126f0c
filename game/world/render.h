// game/world/render.h: drawing the match: players, panes, head-up display,
// radar and the scoreboard.
#pragma once

#include "game/world/player.h"

// One row of the scoreboard.
typedef struct GLZ_SCOREBOARD_ENTRY {
    int player; // player slot
    int score;  // score of the game mode
} GLZ_SCOREBOARD_ENTRY;

void glz_player_render(GLZ_PLAYER *player, float *camera);
void render_viewport_backdrop(void);
void render_single_viewport_backdrop(int quadrant, ALLEGRO_COLOR tint);
void glz_game_render_player_view(int slot);
void glz_game_render_hud_weapon_type(int slot, int type, ALLEGRO_COLOR tint);
ALLEGRO_COLOR glz_game_get_ammo_color(int slot, int type, float alpha);
void glz_game_render_scoreboard(const char *title);
// "Waiting for the server..." over the match while its server is silent,
// centred in what the window shows of the virtual screen.
void glz_game_render_waiting_notice(void);
int glz_scoreboard_sorter(const void *a, const void *b);

// Slot `slot` of the network game is played from this machine / takes part
// (false without a network game or outside its slots).
bool glz_render_slot_local(int slot);
bool glz_render_slot_playing(int slot);
// The tint a player is drawn with: fade, cloak or hit flash.
ALLEGRO_COLOR glz_player_render_tint(const GLZ_PLAYER *player);
// The head-up display's left-column lines (at most 3, the count returned) and
// clock (empty when the mode shows none) of a player, by game mode.
int glz_game_hud_lines(int slot, char lines[3][64], char clock[16]);
// The machine drives the network game: no client, or the master client.
bool glz_in_control(void);
// Menu navigation of the paused screen (glz_process_menu); it works on the
// menus' own copies of the local controllers' records.
extern void (*glz_paused_menu_proc)(void);
// The own menu of a machine not in control, over a running match, the
// game-over screen or the paused screen (menu 36): open; Escape opens or
// closes it (true when this machine has one, else false and nothing
// happened); closed, the menu current before it is current again.
bool glz_match_menu_open(void);
bool glz_toggle_match_menu(void);
void glz_close_match_menu(void);
// Once per tick after the state's logic, and once per frame after its
// drawing, over a running match or the game-over screen: its navigation on
// the menus' own records, and the menu over the dimmed match.
void glz_match_menu_logic(void);
void glz_match_menu_render(void);

// Rows of the scoreboard for the current mode, highest score first; -1 in a
// mode without a scoreboard. `rows` holds GLZ_MAX_PLAYERS entries.
int glz_scoreboard_rows(GLZ_SCOREBOARD_ENTRY *rows);
