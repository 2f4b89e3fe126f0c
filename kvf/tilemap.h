// kvf/tilemap.h: tilesets (animated tiles with flags and user data) and
// layered tile maps drawn through the current view's depth projection, with
// their "KVF_TILESET" and "KVF_TILEMAP" records.
#pragma once
#include "kvf/base.h"
#include "kvf/animation.h"
#include "kvf/atlas.h"

#include <stdint.h>

// ---- tunables and limits ----
#define KVF_TILESET_MAX_TILES   1024 // tiles per tileset
#define KVF_TILE_MAX_FRAMES     1024 // entries of an animated tile's frame list
#define KVF_TILE_USER_DATA_SIZE 16   // user values per tile
#define KVF_TILEMAP_MAX_LAYERS  32   // layers per tile map
#define KVF_TILEMAP_MAX_DRAWN   4096 // cells drawn per axis of one layer at most
#define KVF_TILESET_ATLAS_SIZE  1024 // side of the atlas page kvf_atlas_tileset makes

#define KVF_TILE_ANIMATED     0x01 // shown through its frame list
#define KVF_TILE_ANIMATE_ONCE 0x02 // the frame list stops at its last entry
#define KVF_TILE_USER_DATA    0x04 // the user data is stored in files

#define KVF_TILEMAP_LAYER_STATIC 0x01 // drawn fixed to the screen
#define KVF_TILEMAP_LAYER_SOLID  0x02 // tile 0 is drawn too, without blending

typedef struct KVF_TILE {
    KVF_ANIMATION *animation;                // the tile's picture (owned)
    int user_data[KVF_TILE_USER_DATA_SIZE];  // user values
    int flags;                               // KVF_TILE_*
    int16_t frame_list[KVF_TILE_MAX_FRAMES]; // tile indices shown one per tick
    int16_t frame_list_size;                 // entries in use
} KVF_TILE;

typedef struct KVF_TILESET {
    KVF_ATLAS *atlas;                      // atlas holding the tiles' bitmaps, once packed (owned)
    KVF_TILE *tile[KVF_TILESET_MAX_TILES]; // the tiles; 0 is the empty tile of most maps
    int tiles;                             // tiles in use
    int width, height;                     // tile size in pixels
    int flags;                             // stored in files, not interpreted
} KVF_TILESET;

typedef struct KVF_TILEMAP_LAYER {
    int16_t **data;         // `height` rows of `width` tile indices
    int width, height;      // size in tiles (0 for an empty layer, which draws nothing)
    float x, y, z;          // top-left corner in world pixels, and depth
    float scale;            // drawing scale
    float speed_x, speed_y; // parallax: layer motion per unit of camera motion
    int flags;              // KVF_TILEMAP_LAYER_*
} KVF_TILEMAP_LAYER;

typedef struct KVF_TILEMAP {
    KVF_TILEMAP_LAYER *layer[KVF_TILEMAP_MAX_LAYERS]; // the layers (owned)
    int layers;                                       // layers in use
    int flags;                                        // stored in files, not interpreted
} KVF_TILEMAP;

// ---- tiles and tilesets ----
KVF_TILE *kvf_create_tile(void);
void kvf_destroy_tile(KVF_TILE *tile);
// The tile index to draw for tile `index` at `tick` (follows one frame list).
int kvf_get_tile(const KVF_TILESET *tileset, int index, int tick);

KVF_TILESET *kvf_create_tileset(int width, int height);
// Appends a tile showing `animation` (which the tileset then owns); 0 when
// the tileset is full or memory runs out (the caller keeps the animation).
int kvf_add_tile(KVF_TILESET *tileset, KVF_ANIMATION *animation);
void kvf_destroy_tileset(KVF_TILESET *tileset);
// Packs every tile's animation onto a new atlas; 0 when it cannot be made.
int kvf_atlas_tileset(KVF_TILESET *tileset);

// ---- layers and maps ----
// NULL for a negative size or when memory runs out.
KVF_TILEMAP_LAYER *kvf_create_tilemap_layer(int width, int height);
void kvf_destroy_tilemap_layer(KVF_TILEMAP_LAYER *layer);
// NULL for more than 32 layers, a negative size or no memory.
KVF_TILEMAP *kvf_create_tilemap(int width, int height, int layers);
void kvf_destroy_tilemap(KVF_TILEMAP *map);

// ---- records ----
// NULL for a bad magic, counts beyond the capacities, a truncated record,
// an unreadable tile animation or no memory; another version loads empty.
KVF_TILESET *kvf_load_tileset_f(ALLEGRO_FILE *fp, const char *file_name);
KVF_TILESET *kvf_load_tileset(const char *path);
int kvf_save_tileset_f(const KVF_TILESET *tileset, ALLEGRO_FILE *fp);
int kvf_save_tileset(const KVF_TILESET *tileset, const char *path);
KVF_TILEMAP *kvf_load_tilemap_f(ALLEGRO_FILE *fp);
KVF_TILEMAP *kvf_load_tilemap(const char *path);
int kvf_save_tilemap_f(const KVF_TILEMAP *map, ALLEGRO_FILE *fp);
int kvf_save_tilemap(const KVF_TILEMAP *map, const char *path);

// ---- drawing ----

// The cells a normal layer draws for a camera position: columns first_column
// to first_column + columns - 1, rows likewise (unwrapped). False when the
// layer draws nothing (no cells, scale or depth that projects to nothing,
// positions that are not finite).
typedef struct KVF_TILEMAP_RANGE {
    int first_column, columns; // unwrapped columns drawn
    int first_row, rows;       // unwrapped rows drawn
    float step_x, step_y;      // world pixels per column and row (tile size times scale)
    float z;                   // layer depth relative to the camera
} KVF_TILEMAP_RANGE;
bool kvf_get_tilemap_range(const KVF_TILEMAP_LAYER *layer, const KVF_TILESET *tileset, float camera_x, float camera_y,
                           float camera_z, KVF_TILEMAP_RANGE *range);

// Draws layer number `layer` (static or normal by its flags).
void kvf_render_tilemap(const KVF_TILEMAP *map, const KVF_TILESET *tileset, int layer, int tick, float camera_x,
                        float camera_y, float camera_z, ALLEGRO_COLOR tint);
void kvf_render_normal_tilemap(const KVF_TILEMAP *map, const KVF_TILESET *tileset, int layer, int tick, float camera_x,
                               float camera_y, float camera_z, ALLEGRO_COLOR tint);
void kvf_render_static_tilemap(const KVF_TILEMAP *map, const KVF_TILESET *tileset, int layer, int tick,
                               ALLEGRO_COLOR tint);
