// Screens whose logic and render are not built yet: they do nothing. Each
// screen's own module replaces its pair here.
#include "game/glz.h"

void glz_intro_logic(void) {}
void glz_intro_render(void) {}
void glz_title_logic(void) {}
void glz_title_render(void) {}
void glz_menu_logic(void) {}
void glz_menu_render(void) {}
void glz_player_setup_logic(void) {}
void glz_player_setup_render(void) {}
void glz_level_setup_logic(void) {}
void glz_level_setup_render(void) {}
void glz_game_logic(void) {}
void glz_game_render(void) {}
void glz_game_paused_logic(void) {}
void glz_game_paused_render(void) {}
void glz_game_over_logic(void) {}
void glz_game_over_render(void) {}
void glz_replay_logic(void) {}
void glz_replay_render(void) {}
void glz_t_title_menu_logic(void) {}
void glz_t_title_menu_render(void) {}
