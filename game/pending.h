// game/pending.h: symbols a module calls before their owner declares them,
// each in a section named after the module that needs it. Placeholders are
// in game/pending.cpp.
#pragma once

#include "game/world/player.h"

// ---- needed by weapons ----
// Aim angle of every character state: (state mod 8) x pi/4.
extern float glz_angle_table[GLZ_CHARACTER_STATES];
