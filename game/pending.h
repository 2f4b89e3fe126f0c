// game/pending.h: symbols a module calls before their owner declares them,
// each in a section named after the module that needs it. Placeholders are
// in game/pending.cpp.
#pragma once

#include "kvf/kvf.h"
#include "sorvik/sorvik.h"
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

// ---- needed by shell ----

// Menus: the table of menus by id, the menu on screen, the history depth,
// building the fixed menus, edge re-layout and the Back handler.
// glz_menu and glz_current_menu: in the section of render.
extern int glz_menu_stack_size;
void glz_menu_initialize(void);
void glz_adjust_menus(void);
int glz_menu_proc_overlay_back(void *data, int element, KVF_GUI *gui);

// Text entry: mode (0 off, 1 menu field, 2 chat line), the line and its length.
extern int glz_entering_text;
extern char glz_entered_text[256];
extern int glz_entering_text_pos;
void glz_enter_text(void);

// Network client and hosting thread.
// glz_client: in the section of render.
extern int glz_client_disconnected;
extern ALLEGRO_THREAD *glz_server_thread;

// Credits scrolled by the title screen.
typedef struct GLZ_CREDIT {
    char text[128];
    ALLEGRO_COLOR color;
    float y;
} GLZ_CREDIT;

typedef struct GLZ_CREDITS {
    GLZ_CREDIT credit[256];
    int count;
} GLZ_CREDITS;

extern GLZ_CREDITS glz_credits;
void glz_title_build_credits(GLZ_CREDITS *credits);
