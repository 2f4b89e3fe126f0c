// game/interface/options.h: the options menus (controllers, volumes,
// display, network id) and the statistics menu.
#pragma once

#include "kvf/kvf.h"

extern int glz_menu_selected_controller; // controller 0 to 3 shown by the controller menu
extern char glz_menu_controller_name[];  // "Multiple Control Sources" when that is the device line
extern int glz_selected_profile;         // statistics page: 0 everyone, else that profile

// The device line of a controller: its first binding's device, or "Multiple
// Control Sources" when one of bindings 1 to 7 names another.
const char *glz_get_menu_controller_name(int controller);
// Title, device line and the nine binding names of a controller.
void glz_menu_update_controller_text(int controller);
// True when "force_fullscreen" of the framework settings is exactly "true".
bool glz_check_fullscreen_config(void);
// "%d%%" of a volume, held within 0 to 100.
void glz_menu_volume_text(char *text, float volume);
// (Re)builds the statistics menu for glz_selected_profile.
void glz_generate_profiles_menu(void);
int glz_menu_proc_profiles_left(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_profiles_right(void *data, int element, KVF_GUI *gui);
