// The network game library: client and server connections over ENet, the chat
// channel, and the network game model with its lock-step input frames and
// shared random numbers.
#pragma once

#include "sorvik/constants.h"
#include "sorvik/serialize.h"
#include "sorvik/message.h"
#include "sorvik/input_buffer.h"
#include "sorvik/client.h"
#include "sorvik/server.h"
#include "sorvik/chat.h"
#include "sorvik/game.h"
#include "sorvik/game_message.h"

// Starts the transport; 1 on success.
int sorvik_init();
void sorvik_exit();
// Starts a connection attempt to host:port and drops it at once.
void sorvik_ping(const char *host, int port);
