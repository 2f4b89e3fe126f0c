// game/network/network.h: the game's side of the network game library: its
// one network game record and the message callback that follows it.
#pragma once

#include "kvf/kvf.h"
#include "sorvik/sorvik.h"
#include "game/network/session.h"

// The game's own game-channel messages: which players are typing a chat
// line. Client to server without payload; server to clients
// [c n][c slot] x n, the sender's playing slots in ascending order.
#define GLZ_GAME_MESSAGE_TYPING      64
#define GLZ_GAME_MESSAGE_TYPING_DONE 65

#define GLZ_THEME_MUSIC "data/music/theme.ogg"

// The game's network game; local play and network clients alike use it.
extern SORVIK_GAME *glz_client_game;

// The hosting thread, NULL when not hosting.
extern ALLEGRO_THREAD *glz_server_thread;

// Message callback of glz_client_game: the game follows every change of the
// network game here (players, choices, start, pause, resume, end). Returns 0.
int glz_game_channel_callback(SORVIK_MESSAGE *message);
// Chat callback of glz_client: a received line becomes an on-screen message.
void glz_chat_callback(const char *name, const char *text);

// True when this machine drives the game: local play, or the master client.
bool glz_in_control(void);
// Sends one of the game's own payload-less messages (64, 65) to the server;
// false without a connection.
bool glz_send_game_message(int type);
// True while a started match's data is loaded (between a successful start
// message and the end of the match).
bool glz_match_loaded(void);
// Ends this machine's part in a match at once: finishes the recording and
// frees the match data when one is loaded. The end message does it; so must
// a lost connection.
void glz_leave_match(void);
// Where the menus lead back to for this machine's role: the host menu while
// hosting, the client menu with a connection, else the main menu.
int glz_role_menu(void);
// Escape while this machine waits after a match for a start that the master
// may never send: the role's menu. True when it left the waiting.
bool glz_stop_waiting_for_start(void);
