// The player records and the shared jet particle ring.
#include "game/world/player.h"

GLZ_PLAYER glz_player[GLZ_MAX_PLAYERS];
GLZ_PARTICLE glz_particle[GLZ_MAX_PARTICLES];
int glz_current_particle = 0;
