// game/interface/menu.h: the menus: one table of GUIs addressed by menu id,
// the menu on screen and its history, Back and controller navigation, the
// alignment of the items at the screen's edges, the menu screen, the fixed
// menus, the match settings menus and presets, and the main, replay, pause
// and game-over actions.
#pragma once

#include "kvf/kvf.h"
#include "game/tables.h"

#include <stdint.h>

#define GLZ_MAX_MENUS                    64    // entries of glz_menu
#define GLZ_MENU_HISTORY_SIZE            16    // entries of glz_previous_menu
#define GLZ_MENU_TEXT_ROWS               32    // caption buffers of glz_menu_text
#define GLZ_MENU_TEXT_SIZE               64    // bytes of one caption buffer
#define GLZ_CONTROLLER_BINDING_TEXT_ROWS 11    // title, nine bindings, device name
#define GLZ_CONTROLLER_BINDING_TEXT_SIZE 128   // bytes of one of those rows
#define GLZ_GAME_MODE_NAMES              16    // entries of glz_game_mode_text
#define GLZ_MENU_LOCAL_CONTROLLERS       4     // controllers that navigate the menus
#define GLZ_MENU_BACKGROUND_SPEED        0.25f // pixels per tick the background drifts
#define GLZ_MENU_BACKGROUND_WRAP         64.0f // drift after which it jumps back
#define GLZ_MENU_MESSAGE_TIME            300   // ticks a refusal stays on screen

// Menu ids. 14 and 16 are never built; 11 is the wait menu of a request to
// the master server or a listed server.
enum {
    GLZ_MENU_MAIN = 0,
    GLZ_MENU_PLAY = 1,
    GLZ_MENU_QUICK_PLAY = 2,
    GLZ_MENU_CUSTOM_GAME = 3,
    GLZ_MENU_STOCK = 4,
    GLZ_MENU_AMMO = 5,
    GLZ_MENU_POWERUPS = 6,
    GLZ_MENU_SETTINGS = 7,
    GLZ_MENU_EXPLORE = 8,
    GLZ_MENU_NETPLAY = 9,
    GLZ_MENU_ONLINE = 10,
    GLZ_MENU_NETWORK_WAIT = 11,
    GLZ_MENU_SERVER_LIST = 12,
    GLZ_MENU_LAN = 13,
    GLZ_MENU_HOST_IP = 15,
    GLZ_MENU_OPTIONS = 17,
    GLZ_MENU_CONTROLLERS = 18,
    GLZ_MENU_CONTROLLER = 19,
    GLZ_MENU_AUDIO = 20,
    GLZ_MENU_VIDEO = 21,
    GLZ_MENU_NETWORK = 22,
    GLZ_MENU_NETWORK_ID = 23,
    GLZ_MENU_PROFILES = 24,
    GLZ_MENU_HOST = 25,
    GLZ_MENU_HOST_NAME = 26,
    GLZ_MENU_CLIENT = 27,
    GLZ_MENU_GAME = 28,
    GLZ_MENU_GAME_OVER = 29,
    GLZ_MENU_PAUSED = 30,
    GLZ_MENU_NEW_PROFILE = 31,
    GLZ_MENU_OVERLAY_BACK = 32,
    GLZ_MENU_OVERLAY_PLAYER_SETUP = 33,
    GLZ_MENU_OVERLAY_LEVEL_SETUP = 34,
    GLZ_MENU_OVERLAY_CLIENT = 35,
    GLZ_MENU_LEAVE = 36,    // over a match, on a machine not in control: Disconnect, Back
    GLZ_MENU_NO_ANSWER = 37 // the master's request unanswered: Disconnect
};

typedef int (*GLZ_MENU_PROC)(void *data, int element, KVF_GUI *gui);

// ---- menu system ----

extern KVF_GUI *glz_menu[GLZ_MAX_MENUS];                           // menus by id; NULL where none is built
extern int glz_current_menu;                                       // id processed and drawn
extern int glz_previous_menu[GLZ_MENU_HISTORY_SIZE];               // history, oldest first
extern int glz_menu_stack_size;                                    // ids in the history
extern char glz_menu_text[GLZ_MENU_TEXT_ROWS][GLZ_MENU_TEXT_SIZE]; // value and statistics captions
extern char glz_controller_binding_text[GLZ_CONTROLLER_BINDING_TEXT_ROWS][GLZ_CONTROLLER_BINDING_TEXT_SIZE];
extern float glz_menu_offset;             // background scroll, 0 down to above -64
extern bool glz_menu_joystick_disabled;   // controller navigation off (text-entry menus)
extern int glz_menu_joystick_skip;        // ticks controller navigation is still ignored
extern bool glz_joystick_menu_activation; // a controller's Fire is activating an item

// Installs the default GUI driver, builds every fixed menu and aligns the
// edge items of all of them.
void glz_menu_initialize(void);
// Puts "< Back" at the visible left edge (inside it by the lift of its
// text), items ending in ">" ("Next >", "Start Game >") at the visible right
// edge, and both one line above the visible bottom, so that they follow a
// resized or cropped screen.
void glz_adjust_menu(KVF_GUI *menu);
// Every menu's edge items; the pointer, which did not move, is not taken
// for a motion by the new shape's mapping, so the selection stands.
void glz_adjust_menus(void);
// A window resized by hand: the edge items, and the Video menu's
// "Resolution" caption while that menu is on screen.
void glz_menus_follow_display(void);
// The selected item of a menu: its handler and which of the items with that
// handler it is (a toggle's two arrows share one); proc NULL for none.
typedef struct GLZ_MENU_ITEM_REF {
    GLZ_MENU_PROC proc;
    int nth;
} GLZ_MENU_ITEM_REF;
GLZ_MENU_ITEM_REF glz_menu_selected_item(const KVF_GUI *menu);
// Selects that item in a rebuilt menu, so that Fire on a value's arrow steps
// it again; nothing when the menu has no such item.
void glz_select_menu_item(KVF_GUI *menu, GLZ_MENU_ITEM_REF item);
// Pushes the current menu (a full history takes no more), opens `id` and
// preselects its first choosable item when a controller's Fire opened it.
void glz_select_menu(int id);
void glz_select_previous_menu(void);
// Empties the history.
void glz_clear_menu_history(void);
// This machine's menu after leaving a match: the host menu while hosting,
// the client menu with a network client, else the main menu; the history is
// emptied.
void glz_select_role_menu(void);
// True when this machine drives the network game: no network client, or
// the client is the master client.
bool glz_menu_in_control(void);
// Keyboard-free navigation of the current menu, once per tick: the four
// local controllers, then the mouse and touch.
void glz_process_menu(void);
int glz_menu_proc_overlay_back(void *data, int element, KVF_GUI *gui);
// Plays a menu sound (GLZ_SAMPLE_MENU_ENTER or GLZ_SAMPLE_MENU_RIGHT).
void glz_menu_sound(int sample);
// Adds a red refusal or hint to the on-screen messages.
void glz_menu_refuse(const char *text);
// Visible edges of the default view (the whole virtual screen without one).
float glz_menu_view_left(void);
float glz_menu_view_right(void);
float glz_menu_view_bottom(void);
// Half the distance between the "<" and ">" of a value row, in the menu
// font: half the reference text's width (integer half), widened by
// glz_menu_arrow_clear to the widest caption the row can show, so that the
// arrows stay put while the value changes and never sit on its caption.
int glz_menu_arrow_reference(const char *reference);
// `half`, or half the width of `caption` and a blank when that is more, so
// that `caption` centred between the arrows keeps clear of either of them.
int glz_menu_arrow_clear(int half, const char *caption);

// ---- match settings (custom game, presets, Next and Start) ----

extern const char *glz_game_mode_text[GLZ_GAME_MODE_NAMES]; // names of modes 0 to 2, the rest NULL

// One step of glz_option slot `slot` within its range (glz_option_lowest to
// glz_option_highest), with the menu's click.
void glz_menu_option_left(int slot);
void glz_menu_option_right(int slot);
void glz_menu_option_toggle(int slot);
void glz_menu_update_stock(void);
void glz_menu_update_ammo(void);
void glz_menu_update_powerups(void);
void glz_generate_custom_game_menu(void);
void glz_generate_custom_game_settings_menu(void);
// Loads the preview of the remembered level (or of the first level of the
// network game's list when the list does not hold it) for level setup;
// false, with a refusal, when there is no level at all.
bool glz_menu_get_level_preview(void);

int glz_menu_proc_stock(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_ammo(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_powerups(void *data, int element, KVF_GUI *gui);
#define GLZ_MENU_DECLARE_PAIR(name)                                         \
    int glz_menu_proc_##name##_left(void *data, int element, KVF_GUI *gui); \
    int glz_menu_proc_##name##_right(void *data, int element, KVF_GUI *gui);
GLZ_MENU_DECLARE_PAIR(normal_stock)
GLZ_MENU_DECLARE_PAIR(splitter_stock)
GLZ_MENU_DECLARE_PAIR(mine_stock)
GLZ_MENU_DECLARE_PAIR(bouncer_stock)
GLZ_MENU_DECLARE_PAIR(seeker_stock)
GLZ_MENU_DECLARE_PAIR(reflector_stock)
GLZ_MENU_DECLARE_PAIR(pmine_stock)
GLZ_MENU_DECLARE_PAIR(ghost_stock)
GLZ_MENU_DECLARE_PAIR(normal_ammo)
GLZ_MENU_DECLARE_PAIR(splitter_ammo)
GLZ_MENU_DECLARE_PAIR(mine_ammo)
GLZ_MENU_DECLARE_PAIR(bouncer_ammo)
GLZ_MENU_DECLARE_PAIR(seeker_ammo)
GLZ_MENU_DECLARE_PAIR(reflector_ammo)
GLZ_MENU_DECLARE_PAIR(pmine_ammo)
GLZ_MENU_DECLARE_PAIR(ghost_ammo)
GLZ_MENU_DECLARE_PAIR(cloak_power)
GLZ_MENU_DECLARE_PAIR(jump_power)
GLZ_MENU_DECLARE_PAIR(run_power)
GLZ_MENU_DECLARE_PAIR(deflect_power)
GLZ_MENU_DECLARE_PAIR(fly_power)
GLZ_MENU_DECLARE_PAIR(turbo_power)
GLZ_MENU_DECLARE_PAIR(game_type)
GLZ_MENU_DECLARE_PAIR(e_hits)
GLZ_MENU_DECLARE_PAIR(life)
GLZ_MENU_DECLARE_PAIR(dm_frags)
GLZ_MENU_DECLARE_PAIR(time)
int glz_menu_proc_play_custom(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_settings(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_stomp_toggle(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_random_item_toggle(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_1_hit(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_21_stomp(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_death_match(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_coin_rush(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_battle_royale(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_explore(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_overlay_next(void *data, int element, KVF_GUI *gui);

// ---- main, replay, pause and game-over actions ----

int glz_menu_proc_main_play(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_quick_play(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_main_view_replay(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_main_capture_replay(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_main_quit(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_game_resume(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_game_end(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_game_rematch(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_game_play_again(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_game_new_game(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_game_quit(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_new_profile_ok(void *data, int element, KVF_GUI *gui);
// "Disconnect" over a match (menus 36 and 37): the session ends as the
// client menu's Disconnect (hosting, Close Server) ends it.
int glz_menu_proc_match_disconnect(void *data, int element, KVF_GUI *gui);
// "< Back" of menu 36: closes it; the match went on underneath.
int glz_menu_proc_match_menu_back(void *data, int element, KVF_GUI *gui);

// The native file dialog of View Replay and the replay player it starts,
// behind one table so that tests hand the action a list of files. The real
// table uses Allegro's native dialog and glz_play_replay.
typedef struct GLZ_REPLAY_CHOOSER {
    ALLEGRO_FILECHOOSER *(*create)(const char *initial_path, const char *title, const char *patterns, int mode);
    bool (*show)(ALLEGRO_DISPLAY *display, ALLEGRO_FILECHOOSER *dialog); // blocks until closed
    int (*count)(const ALLEGRO_FILECHOOSER *dialog);                     // files chosen
    const char *(*path)(const ALLEGRO_FILECHOOSER *dialog, int index);   // NULL when not available
    void (*destroy)(ALLEGRO_FILECHOOSER *dialog);
    bool (*play)(const char *path, int flags); // true when the playback started
} GLZ_REPLAY_CHOOSER;

extern const GLZ_REPLAY_CHOOSER glz_allegro_replay_chooser;
extern const GLZ_REPLAY_CHOOSER *glz_replay_chooser; // never NULL
// Installs `chooser`, or the real one with NULL.
void glz_set_replay_chooser(const GLZ_REPLAY_CHOOSER *chooser);
// Theater playlist: from glz_replay_file_number on, tries the files of
// glz_replay_filechooser until one starts (each try moves the number on);
// true when one started. The replay player calls it when a theater replay
// ends.
bool glz_replay_theater_next(void);
// Releases glz_replay_filechooser (nothing when there is none).
void glz_release_replay_chooser(void);

// What a replay playback overwrites (match options, seed, end option, the
// remembered level and the player slots' match fields), saved before View
// Replay and put back when no playback starts; the replay player puts them
// back when a playback it started ends.
void glz_menu_save_match_settings(void);
void glz_menu_restore_match_settings(void);

// ---- handlers of other modules that the catalogue installs ----

// Options (controllers, audio, video, network id).
int glz_menu_proc_main_options(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_controllers(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_controller_1(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_controller_2(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_controller_3(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_controller_4(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_controller_reset(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_up(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_down(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_left(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_right(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_jump(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_fire(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_select(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_strafe(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_controller_show_scores(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_audio(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_music_down(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_music_up(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_sound_down(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_sound_up(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_video(void *data, int element, KVF_GUI *gui);
// The Video menu's "Resolution" caption: the window's size now.
void glz_menu_update_display_size_text(void);
int glz_menu_proc_display_toggle(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_resolution_left(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_resolution_right(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_options_network(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_network_ok(void *data, int element, KVF_GUI *gui);
// Network play.
int glz_menu_proc_main_play_network(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_main_play_online(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_main_play_lan(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_network_id_ok(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_online_host(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_host_name_ok(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_online_join(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_server_list_select(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_lan_host(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_play_lan_join(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_host_ip_ok(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_main_disconnect(void *data, int element, KVF_GUI *gui);
int glz_menu_proc_main_close_server(void *data, int element, KVF_GUI *gui);
// Statistics.
int glz_menu_proc_main_profiles(void *data, int element, KVF_GUI *gui);
