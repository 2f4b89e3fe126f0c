// game/world/objects.h: live level objects (portals, pickups, power-ups,
// springs, coins, animated tiles) in one fixed pool.
#pragma once

#include "game/world/player.h"
#include "game/tables.h"

#define GLZ_OBJECT_FLAG_ACTIVE   0x01 // the entry is in use
#define GLZ_OBJECT_FLAG_GROUNDED 0x02 // a coin rests on the ground

typedef struct GLZ_OBJECT {
    KVF_COLLISION_OBJECT *object; // collision box, owned by the entry for the whole match
    float x, y, z;                // world pixels; z = depth of its layer
    float vx, vy;                 // velocity (coins only)
    int type;                     // GLZ_OBJECT_TYPE_*; also its animation slot
    int layer;                    // tile-map layer
    int respawn_type;             // respawners: the type to bring back
    int tick;                     // steps since creation
    int timer;                    // respawners: steps left
    int flags;                    // GLZ_OBJECT_FLAG_*
} GLZ_OBJECT;

// New object in the first free pool entry; its index, or -1 when full.
int glz_generate_object(float x, float y, int layer, int type, int flags, int respawn_type);
void glz_object_logic(GLZ_OBJECT *object);
void glz_object_render(GLZ_OBJECT *object, float *camera);

#define GLZ_OBJECT_RESPAWN_TICKS 1800 // a taken pickup comes back after 30 seconds
#define GLZ_POWER_UP_TICKS       600  // a power-up runs for 10 seconds

// True for the ammunition and power-up types (2 to 10, 28, 36 to 39).
bool glz_object_is_pickup(int type);
// The option slot that enables a pickup type, or -1 for other types.
int glz_object_pickup_option(int type);
// Collision cells changed by animated tiles keep their flags as the level
// was loaded; a new object of type GLZ_OBJECT_TYPE_ANIMATED_TILE puts its
// cell back to them, so a rewind or rematch starts from the loaded map. The
// match tear-down forgets them (also done on its own when the level or its
// maps change).
void glz_restore_object_tiles(void);
// The saved cells as bytes (one entry per pool entry; 0 without a match),
// for replay snapshots: `save` copies them into `bytes`, else back from it.
size_t glz_object_tiles_bytes(void);
void glz_copy_object_tiles(void *bytes, bool save);
void glz_forget_object_tiles(void);
