// game/controls.h: the game's 16 controllers. Entries 0 to 3 are the local
// controllers; entry i also carries the decoded input of player slot i in
// every match step.
#pragma once

#include "kvf/kvf.h"

#define GLZ_MAX_CONTROLLERS     16
#define GLZ_CONTROLLER_BINDINGS 9

// Bindings of a game controller.
enum {
    GLZ_BUTTON_UP = 0,
    GLZ_BUTTON_DOWN = 1,
    GLZ_BUTTON_LEFT = 2,
    GLZ_BUTTON_RIGHT = 3,
    GLZ_BUTTON_JUMP = 4,
    GLZ_BUTTON_FIRE = 5,
    GLZ_BUTTON_SELECT = 6,
    GLZ_BUTTON_STRAFE = 7,
    GLZ_BUTTON_SHOW_SCORES = 8
};

extern KVF_CONTROLLER *glz_controller[GLZ_MAX_CONTROLLERS];
