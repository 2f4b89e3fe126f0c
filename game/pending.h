// game/pending.h: symbols a module calls before their owner declares them,
// each in a section named after the module that needs it. Placeholders are
// in game/pending.cpp.
#pragma once

#include "game/world/player.h"
#include "sorvik/sorvik.h"

// ---- needed by weapons ----
// Aim angle of every character state: (state mod 8) x pi/4.
extern float glz_angle_table[GLZ_CHARACTER_STATES];

// ---- needed by render ----
extern SORVIK_CLIENT *glz_client;          // network client, NULL in a local game
extern bool show_scores;                   // a local controller holds Show Scores this tick
extern KVF_GUI *glz_menu[64];              // menus by GLZ_MENU_* id
extern int glz_current_menu;               // the menu processed and drawn
extern bool glz_joystick_menu_activation;  // a controller's Fire is activating
void glz_process_menu(void);               // controller and mouse navigation of the current menu
