// game/pending.h: symbols a module calls before their owner declares them,
// each in a section named after the module that needs it. Placeholders are
// in game/pending.cpp.
#pragma once

#include "kvf/kvf.h"

#include "sorvik/sorvik.h"
#include "game/world/player.h"
#include "sorvik/sorvik.h"

// ---- needed by setup ----

// The menu system: menus by id, the history and the overlay handlers.
#if __has_include("game/interface/menu.h")
#include "game/interface/menu.h"
#else
enum {
    GLZ_MENU_MAIN = 0,
    GLZ_MENU_PLAY = 1,
    GLZ_MENU_EXPLORE = 8,
    GLZ_MENU_HOST_IP = 15,
    GLZ_MENU_NETWORK = 22,
    GLZ_MENU_NETWORK_ID = 23,
    GLZ_MENU_HOST = 25,
    GLZ_MENU_HOST_NAME = 26,
    GLZ_MENU_CLIENT = 27,
    GLZ_MENU_GAME = 28,
    GLZ_MENU_GAME_OVER = 29,
    GLZ_MENU_NEW_PROFILE = 31,
    GLZ_MENU_OVERLAY_PLAYER_SETUP = 33,
    GLZ_MENU_OVERLAY_LEVEL_SETUP = 34,
    GLZ_MENU_OVERLAY_CLIENT = 35,
};
#define GLZ_MAX_MENUS       64
#define GLZ_MENU_STACK_SIZE 16
extern KVF_GUI *glz_menu[GLZ_MAX_MENUS];
extern int glz_current_menu;
extern int glz_previous_menu[GLZ_MENU_STACK_SIZE];
extern int glz_menu_stack_size;
extern float glz_menu_offset;
extern bool glz_menu_joystick_disabled;
extern bool glz_joystick_menu_activation;
void glz_select_menu(int id);
int glz_menu_proc_overlay_back(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_overlay_next(void *data, int element, KVF_GUI *gui);
#endif

// The game configuration: the player's network name.
#if __has_include("game/config.h")
#include "game/config.h"
#else
#define GLZ_NETWORK_ID_SIZE 256
extern char glz_network_id[GLZ_NETWORK_ID_SIZE];
#endif

// The state a paused match returns to.
extern int glz_old_state;

// ---- needed by render ----
extern SORVIK_CLIENT *glz_client;          // network client, NULL in a local game
extern bool show_scores;                   // a local controller holds Show Scores this tick
extern KVF_GUI *glz_menu[64];              // menus by GLZ_MENU_* id
extern int glz_current_menu;               // the menu processed and drawn
extern bool glz_joystick_menu_activation;  // a controller's Fire is activating
void glz_process_menu(void);               // controller and mouse navigation of the current menu

// ---- needed by shell ----

// Network client and hosting thread.
// glz_client: in the section of render.
extern int glz_client_disconnected;
extern ALLEGRO_THREAD *glz_server_thread;

// Credits scrolled by the title screen.
#include "game/interface/title.h"

// ---- needed by menus ----

// The theater selection of View Replay and the index of its next file.
extern ALLEGRO_FILECHOOSER *glz_replay_filechooser;
extern int glz_replay_file_number;
