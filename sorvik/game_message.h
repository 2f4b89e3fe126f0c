// Game channel message ids (payloads are described at their handlers).
#pragma once

#define SORVIK_GAME_MESSAGE_CONNECT 0
#define SORVIK_GAME_MESSAGE_CONNECT_FAILED 1
#define SORVIK_GAME_MESSAGE_DISCONNECT 2
#define SORVIK_GAME_MESSAGE_ADD_PLAYER 3
#define SORVIK_GAME_MESSAGE_REMOVE_PLAYER 4
#define SORVIK_GAME_MESSAGE_PLAYER_OPTIONS 6
#define SORVIK_GAME_MESSAGE_ASSIGN_MASTER 7
#define SORVIK_GAME_MESSAGE_SPECTATE 8
#define SORVIK_GAME_MESSAGE_LEAVE 10
#define SORVIK_GAME_MESSAGE_CONTENT_LIST 11
#define SORVIK_GAME_MESSAGE_SELECT_CONTENT 12
#define SORVIK_GAME_MESSAGE_GAME_OPTIONS 13
#define SORVIK_GAME_MESSAGE_START 14
#define SORVIK_GAME_MESSAGE_PAUSE 15
#define SORVIK_GAME_MESSAGE_RESUME 16
#define SORVIK_GAME_MESSAGE_END 17
#define SORVIK_GAME_MESSAGE_INPUT 18
#define SORVIK_GAME_MESSAGE_REPEAT_INPUT 19
#define SORVIK_GAME_MESSAGE_SELECT_PLAYER 20
#define SORVIK_GAME_MESSAGE_CHECK_ID 21
#define SORVIK_GAME_MESSAGE_CHECK_ID_FAIL 22
#define SORVIK_GAME_MESSAGE_GAME_OPTION 23
#define SORVIK_GAME_MESSAGE_INPUT_OVERFLOW 24

#include "sorvik/message.h"

struct SORVIK_SERVER;
struct SORVIK_CLIENT;

// Server side: applies a client's request to sorvik_current_server_game.
void sorvik_handle_server_game_message(SORVIK_SERVER *server, SORVIK_MESSAGE *message);
// Server side: a lost connection's players leave; returns 1.
int sorvik_server_internal_game_callback(ENetEvent *event);
// Server side: rebuilds the master content list of a row.
void sorvik_build_master_content_list(int row);
// Client side: applies a server message to sorvik_current_game. Returns 0
// when the message is held back to take effect at its frame (a removal
// during a match), 1 when the callbacks get it now.
int sorvik_handle_client_game_message(SORVIK_CLIENT *client, SORVIK_MESSAGE *message);
