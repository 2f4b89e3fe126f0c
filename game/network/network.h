// game/network/network.h: the game's side of the network game library: its
// one network game record and the message callback that follows it.
#pragma once

#include "sorvik/sorvik.h"

// The game's network game; local play and network clients alike use it.
extern SORVIK_GAME *glz_client_game;

// Message callback of glz_client_game: the game follows every change of the
// network game here (players, choices, start, pause, resume, end).
int glz_game_channel_callback(SORVIK_MESSAGE *message);
