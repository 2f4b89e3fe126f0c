// game/interface/setup.h: the player setup and level setup screens, and the
// one shared line of text entry with the chat line.
#pragma once

#include "game/file/preview.h"
#include "game/world/player.h"

// ---- player setup ----

// Setup steps (the `setup_step` of each player, the network game's one
// player option). Values 2 and 5 are never assigned.
#define GLZ_PLAYER_SETUP_PROFILE             0 // choosing a profile; set on joining
#define GLZ_PLAYER_SETUP_PROFILE_SENT        1 // waiting for the echo of the profile choice
#define GLZ_PLAYER_SETUP_CHARACTER_REQUESTED 3 // waiting for the echo of the character choice
#define GLZ_PLAYER_SETUP_CHARACTER           4 // choosing a character
#define GLZ_PLAYER_SETUP_READY               6 // ready

#define GLZ_EMPTY_PREVIEW_PATH "data/graphics/empty.preview"
#define GLZ_NEW_PROFILE_TEXT   "New Profile"

// Preview of the character shown for each player slot; NULL when none could
// be loaded.
extern GLZ_CHARACTER_PREVIEW *glz_player_preview[GLZ_MAX_PLAYERS];

void glz_player_setup_logic(void);
void glz_player_setup_render(void);
// Every player back to the profile choice.
void glz_player_setup_reset(void);
// A local player's own request to leave slot `slot` (its removal is then not
// shown as being thrown out); true when such a request is pending, and the
// pending request is consumed.
void glz_player_setup_request_leave(int slot);
bool glz_player_setup_take_leave(int slot);
void glz_player_setup_clear_leave(int slot);
// Replaces the slot's preview (the old one is destroyed); NULL path: none.
void glz_set_player_preview(int slot, const char *path);
// The slot's voice: plays it (or the menu sound without one) and stops it.
void glz_play_player_voice(int slot);
void glz_stop_player_voice(int slot);

// Shared by both setup screens: the drifting menu background, and the
// background tiles with the screen's title.
void glz_setup_scroll_background(void);
void glz_setup_render_background(const char *title);
// Top of the setup screens' title: the visible top of the screen.
float glz_setup_title_y(void);

// Where the player setup places its players' blocks on the current screen:
// the local panels' origins and the networked rows' first y and spacing.
typedef struct GLZ_PLAYER_SETUP_LAYOUT {
    float panel_x[4], panel_y[4];
    float row_y, row_step;
} GLZ_PLAYER_SETUP_LAYOUT;
void glz_player_setup_layout(GLZ_PLAYER_SETUP_LAYOUT *layout);
// The binding was pressed at the controller's last update.
bool glz_setup_pressed(KVF_CONTROLLER *controller, int binding);
// Once a tick of the setup screens: a request of a slot that has gone
// unanswered for GLZ_SETUP_ANSWER_TICKS is sent again (a server refuses a
// request over its sender's budget without an answer), so no player's step
// waits on an answer that will not come.
void glz_setup_resend_unanswered(void);
// The player slot local controller `controller` drives, or -1.
int glz_setup_controller_slot(int controller);
// An index of a list of `count` (> 0) entries moved back (-1) or on (+1),
// wrapping at both ends, or drawn at random (0); an index outside the list
// is brought into it first.
int glz_setup_step_index(int index, int count, int direction);

// ---- level setup ----

extern int glz_level_choosing;               // index on show in the level content list
extern bool glz_level_chosen;                // the network game confirmed the level on show
extern GLZ_LEVEL_PREVIEW *glz_level_preview; // preview of the confirmed level, or NULL

void glz_level_setup_logic(void);
void glz_level_setup_render(void);
// At least one slot plays and every playing slot's character is confirmed.
bool glz_level_setup_players_ready(void);
int glz_level_setup_player_count(void);
// The level id shown (index glz_level_choosing of the level list, bounded),
// 0 when the list is empty or missing.
uint32_t glz_level_setup_shown_level(void);
// Asks the network game for the level on show, as player slot 0.
void glz_level_setup_choose(void);

// ---- text entry and chat line ----

#define GLZ_TEXT_ENTRY_OFF  0
#define GLZ_TEXT_ENTRY_MENU 1   // a menu's name field
#define GLZ_TEXT_ENTRY_CHAT 2   // the chat line
#define GLZ_TEXT_SIZE       256 // the line with its zero byte

extern int glz_entering_text;                // GLZ_TEXT_ENTRY_*
extern char glz_entered_text[GLZ_TEXT_SIZE]; // the line, zero-terminated
extern int glz_entering_text_pos;            // its length

// One step of text entry, once per tick.
void glz_enter_text(void);
// Starts an entry of `mode` with `text` (NULL: empty) and empties the typed
// characters waiting.
void glz_start_text_entry(int mode, const char *text);
// Opens the chat line and tells the server this machine is typing.
void glz_start_chat(void);
// Escape: ends any entry and empties the line; a chat line also tells the
// server the typing stopped.
void glz_cancel_text_entry(void);
