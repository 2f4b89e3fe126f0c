// game/pending.h: symbols a module calls before their owner declares them,
// each in a section named after the module that needs it. Placeholders are
// in game/pending.cpp.
#pragma once

#include "game/world/player.h"

// ---- needed by player ----
// Step 10 of the player step: firing, the weapon wheel and the reload countdown.
void glz_player_fire_logic(GLZ_PLAYER *player);
// Step 12 of the player step: seeker target and Coin Rush arrow.
void glz_player_target_logic(GLZ_PLAYER *player);
