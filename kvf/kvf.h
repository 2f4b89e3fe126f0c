// kvf/kvf.h: the application framework's public header. Programs include
// this one file; it brings in every framework module.
#pragma once

#include "kvf/base.h"
#include "kvf/file.h"
#include "kvf/misc.h"
#include "kvf/view.h"
#include "kvf/display.h"
#include "kvf/resource.h"
#include "kvf/atlas.h"
#include "kvf/animation.h"
#include "kvf/font.h"
#include "kvf/music.h"
#include "kvf/sound.h"
#include "kvf/collision.h"
#include "kvf/tilemap.h"
#include "kvf/controller.h"
#include "kvf/gui.h"
#include "kvf/vector.h"
