// Declarations of symbols whose owners have not defined them yet; each has a
// weak placeholder in game/pending.cpp. Sections are named after the module
// that needs them.
#pragma once

#include "kvf/kvf.h"
#include "sorvik/sorvik.h"

// ---- needed by render ----
extern SORVIK_CLIENT *glz_client;          // network client, NULL in a local game
extern bool show_scores;                   // a local controller holds Show Scores this tick
extern KVF_GUI *glz_menu[64];              // menus by GLZ_MENU_* id
extern int glz_current_menu;               // the menu processed and drawn
extern bool glz_joystick_menu_activation;  // a controller's Fire is activating
void glz_process_menu(void);               // controller and mouse navigation of the current menu
