// game/glz.h: the game's spine: program states, the per-tick logic and
// render callbacks, start-up and shutdown.
#pragma once

#include "kvf/kvf.h"

// Program states: which screen's logic and render run.
enum {
    GLZ_STATE_INTRO = 0,
    GLZ_STATE_TITLE = 1,
    GLZ_STATE_MENU = 2,
    GLZ_STATE_PLAYER_SETUP = 3,
    GLZ_STATE_LEVEL_SETUP = 4,
    GLZ_STATE_GAME = 5,
    GLZ_STATE_GAME_PAUSED = 6,
    GLZ_STATE_GAME_OVER = 7,
    GLZ_STATE_REPLAY = 8,
    GLZ_STATE_T_TITLE_MENU = 9,
    GLZ_STATE_COUNT = 10
};

#define GLZ_PROGRAM_NAME   "Glazwick"
#define GLZ_VIRTUAL_WIDTH  960
#define GLZ_VIRTUAL_HEIGHT 540
#define GLZ_LOGIC_RATE     60.0
#define GLZ_KVF_FLAGS      0x54F // keyboard, mouse, joystick, sound, aspect, touch, fill

#define GLZ_LOAD_TEXT_SIZE 1024
#define GLZ_THEME_MUSIC    "data/music/theme.ogg"
// The chat line sits this far above the visible bottom of the virtual screen
// (at y 464 when nothing is cropped).
#define GLZ_CHAT_LINE_BOTTOM_MARGIN 76

extern int glz_state;
extern int glz_tick;
extern bool glz_use_ffmpeg;
extern char glz_load_text[GLZ_LOAD_TEXT_SIZE]; // status line of the loading screen
extern int glz_load_counter;                   // loading frames drawn since the program started

bool glz_initialize(int argc, char **argv);
bool glz_startup(int argc, char **argv);
void glz_exit(void);
void glz_logic(void *data);
// The client's turn of glz_logic: polls it, and destroys it once it has lost
// its connection.
void glz_client_logic(void);
void glz_render(void *data);
void glz_event_handler(ALLEGRO_EVENT *event, void *data);
void glz_setup_directories(void);
// Draws one loading frame with the status line `text` (NULL keeps the last
// one) straight onto the display and presents it.
void glz_show_load_screen(const char *text);
// The program's tick timer around a blocking step (a load, a dialog, a
// connection attempt); both do nothing without a timer.
void glz_stop_timer(void);
void glz_start_timer(void);
// Called by glz_show_load_screen with the status line in force, after the
// frame is shown; NULL (the default) for none. The start-up benchmark times
// the steps through it.
extern void (*glz_load_screen_callback)(const char *text);
// The chat line over every screen, at the visible left edge and near the
// visible bottom of the default view (drawn by glz_render in chat mode).
void glz_chat_line_render(void);
// Top of what the default view shows, in virtual units truncated toward zero
// (0 at 16:9, 64 at 21:9, 0 without a display): where the fixed items of the
// title, menu and paused screens hang from.
float glz_visible_top(void);
// The Escape key by what is on screen (text entry first), and the chat key;
// steps 4 and 5 of glz_logic.
void glz_escape_logic(void);
void glz_chat_key_logic(void);
// True when the arguments after the program name hold "--enable-capture".
bool glz_scan_command_line(int argc, char **argv);

// The screens, one logic and one render function per state.
void glz_intro_logic(void);
void glz_intro_render(void);
void glz_title_logic(void);
void glz_title_render(void);
void glz_menu_logic(void);
void glz_menu_render(void);
void glz_player_setup_logic(void);
void glz_player_setup_render(void);
void glz_level_setup_logic(void);
void glz_level_setup_render(void);
void glz_game_logic(void);
void glz_game_render(void);
void glz_game_paused_logic(void);
void glz_game_paused_render(void);
void glz_game_over_logic(void);
void glz_game_over_render(void);
void glz_replay_logic(void);
void glz_replay_render(void);
void glz_t_title_menu_logic(void);
void glz_t_title_menu_render(void);
