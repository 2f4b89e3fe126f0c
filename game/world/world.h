// game/world/world.h: everything of the match in one include.
#pragma once

#include "game/world/player.h"
#include "game/world/weapon.h"
#include "game/world/paintball.h"
#include "game/world/objects.h"
#include "game/world/rules.h"
#include "game/world/game.h"
#include "game/world/render.h"
#include "game/world/replay.h"
#include "game/world/sound.h"
#include "game/world/message.h"
