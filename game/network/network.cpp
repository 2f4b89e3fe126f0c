// The game's network game record and its message callback.
#include "game/network/network.h"

SORVIK_GAME *glz_client_game = NULL;

// The game does not follow network game messages yet: the callback takes
// every message and does nothing with it.
int glz_game_channel_callback(SORVIK_MESSAGE *message)
{
    (void)message;
    return 0;
}
