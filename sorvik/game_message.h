// Game channel message ids (payloads are described at their handlers).
#pragma once

#define SORVIK_GAME_MESSAGE_CONNECT        0
#define SORVIK_GAME_MESSAGE_CONNECT_FAILED 1
#define SORVIK_GAME_MESSAGE_DISCONNECT     2
#define SORVIK_GAME_MESSAGE_ADD_PLAYER     3
#define SORVIK_GAME_MESSAGE_REMOVE_PLAYER  4
#define SORVIK_GAME_MESSAGE_PLAYER_OPTIONS 6
#define SORVIK_GAME_MESSAGE_ASSIGN_MASTER  7
#define SORVIK_GAME_MESSAGE_SPECTATE       8
#define SORVIK_GAME_MESSAGE_LEAVE          10
#define SORVIK_GAME_MESSAGE_CONTENT_LIST   11
#define SORVIK_GAME_MESSAGE_SELECT_CONTENT 12
#define SORVIK_GAME_MESSAGE_GAME_OPTIONS   13
#define SORVIK_GAME_MESSAGE_START          14
#define SORVIK_GAME_MESSAGE_PAUSE          15
#define SORVIK_GAME_MESSAGE_RESUME         16
#define SORVIK_GAME_MESSAGE_END            17
#define SORVIK_GAME_MESSAGE_INPUT          18
#define SORVIK_GAME_MESSAGE_REPEAT_INPUT   19
#define SORVIK_GAME_MESSAGE_SELECT_PLAYER  20
#define SORVIK_GAME_MESSAGE_CHECK_ID       21
#define SORVIK_GAME_MESSAGE_CHECK_ID_FAIL  22
#define SORVIK_GAME_MESSAGE_GAME_OPTION    23
#define SORVIK_GAME_MESSAGE_INPUT_OVERFLOW 24
// Types from here up are the program's own, relayed by the server; those
// between the library's and these mean nothing and stop at the library.
#define SORVIK_GAME_MESSAGE_OWN 64

#include "sorvik/message.h"

struct SORVIK_SERVER;
struct SORVIK_CLIENT;
struct SORVIK_GAME;

// Server side: applies a client's request to sorvik_current_server_game.
void sorvik_handle_server_game_message(SORVIK_SERVER *server, SORVIK_MESSAGE *message);
// Server side: a lost connection's players leave; returns 1.
int sorvik_server_internal_game_callback(ENetEvent *event);
// Server side: rebuilds the master content list of a row.
void sorvik_build_master_content_list(int row);
// Client side: applies a server message to sorvik_current_game. Returns 0
// when the message is held back to take effect at its frame (a removal
// during a match) or dropped as out of place, 1 when the callbacks get it
// now, 2 when they get it now and the poll pass ends after it (it changed
// the game's state: a start, pause, resume, end, or a refusal).
int sorvik_handle_client_game_message(SORVIK_CLIENT *client, SORVIK_MESSAGE *message);

// Where a client is, as far as the server's messages go (see the table in
// game_client.cpp).
#define SORVIK_CLIENT_PHASE_WAITING  0 // the hello sent, its answer not come
#define SORVIK_CLIENT_PHASE_LOBBY    1 // attached, no match
#define SORVIK_CLIENT_PHASE_PLAYING  2 // attached, a match running
#define SORVIK_CLIENT_PHASE_PAUSED   3 // attached, the match paused
#define SORVIK_CLIENT_PHASE_DETACHED 4 // refused, or the game attached elsewhere
#define SORVIK_CLIENT_PHASES         5

int sorvik_client_phase(const SORVIK_CLIENT *client, const SORVIK_GAME *g);
// 1 when a message of `type` has a meaning in `phase`, else 0.
int sorvik_client_message_accepted(int phase, int type);
