// Screens whose logic and render are not built yet do nothing: these weak
// defaults give way to each screen's own module.
#include "game/glz.h"

__attribute__((weak)) void glz_intro_logic(void) {}
__attribute__((weak)) void glz_intro_render(void) {}
__attribute__((weak)) void glz_title_logic(void) {}
__attribute__((weak)) void glz_title_render(void) {}
__attribute__((weak)) void glz_menu_logic(void) {}
__attribute__((weak)) void glz_menu_render(void) {}
__attribute__((weak)) void glz_player_setup_logic(void) {}
__attribute__((weak)) void glz_player_setup_render(void) {}
__attribute__((weak)) void glz_level_setup_logic(void) {}
__attribute__((weak)) void glz_level_setup_render(void) {}
__attribute__((weak)) void glz_game_logic(void) {}
__attribute__((weak)) void glz_game_render(void) {}
__attribute__((weak)) void glz_game_paused_logic(void) {}
__attribute__((weak)) void glz_game_paused_render(void) {}
__attribute__((weak)) void glz_game_over_logic(void) {}
__attribute__((weak)) void glz_game_over_render(void) {}
__attribute__((weak)) void glz_replay_logic(void) {}
__attribute__((weak)) void glz_replay_render(void) {}
__attribute__((weak)) void glz_t_title_menu_logic(void) {}
__attribute__((weak)) void glz_t_title_menu_render(void) {}
