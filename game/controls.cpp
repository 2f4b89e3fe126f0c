// The game's 16 controllers; start-up creates them, "glz.ini" and the
// autodetection fill in the bindings of the four local ones.
#include "game/controls.h"

KVF_CONTROLLER *glz_controller[GLZ_MAX_CONTROLLERS];
