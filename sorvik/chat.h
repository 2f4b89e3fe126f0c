// Chat channel message ids and handlers (payloads described at the handlers).
#pragma once

#include "sorvik/client.h"
#include "sorvik/server.h"

#define SORVIK_CHAT_MESSAGE_SET_NAME   0
#define SORVIK_CHAT_MESSAGE_SET_GROUP  1
#define SORVIK_CHAT_MESSAGE_CHAT       2
#define SORVIK_CHAT_MESSAGE_GROUP_CHAT 3
#define SORVIK_CHAT_MESSAGE_VOIP       4
#define SORVIK_CHAT_MESSAGE_GROUP_VOIP 5

// The relay packet: type 2 with [w n][w m][name\0][text\0].
ENetPacket *sorvik_create_chat_packet(SORVIK_SERIAL_DATA *serial_data, const char *name, const char *text);
void sorvik_handle_server_chat_message(SORVIK_SERVER *server, SORVIK_MESSAGE *message);
void sorvik_handle_client_chat_message(SORVIK_CLIENT *client, SORVIK_MESSAGE *message);
