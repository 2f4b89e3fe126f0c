// Legacy levels (".zwl") read into the game's level record.
//
// File layout (little-endian; tags are bytes):
//   tileset tag "T", "S", 21
//   palette: 256 x (red, green, blue), each 0 to 63
//   2 int16 not used
//   256 tile slots: 4 bytes; "T", "I", "L", 21 starts a tile:
//     2 int16 not used, 50 int32 values, one legacy animation record;
//     any other 4 bytes are the whole (empty) slot
//   tile map tag "T", "M", 21
//   2 int16 not used
//   int16 layer count (1 to 32), int16 collision layer (below the count)
//   int32 bounds in tiles: left, top, bottom, right (in that order)
//   per layer: "T", "M", "L", 23; int16 width, int16 height;
//     int32 horizontal and vertical parallax speed (16.16 fixed point);
//     50 int16 not used; height rows of width bytes (tile indices)
//   256 objects: int32 type, x, y (half-size pixels), active, 16 int32 flag
//     values (non-zero value k sets flag bit k)
// Tile value k non-zero sets legacy flag bit k (k - 32 from value 32 on);
// value 4 is the next tile of its animation chain, 5 its delay, 11 its
// conveyor speed (doubled). An empty slot becomes a tile without frames, so
// that every index 0 to 255 names a tile; a chain's next tile outside 0 to
// 255 ends the chain. Layer cells and positions are read only after
// checking that the file holds them.
#include "game/legacy/legacy.h"
#include "game/tables.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

int glz_legacy_tile_used[GLZ_LEGACY_TILES];

namespace {

const unsigned char legacy_tileset_tag[3] = {'T', 'S', 21};
const unsigned char legacy_tile_tag[4] = {'T', 'I', 'L', 21};
const unsigned char legacy_tilemap_tag[3] = {'T', 'M', 21};
const unsigned char legacy_layer_tag[4] = {'T', 'M', 'L', 23};

enum {
    LEGACY_VALUE_NEXT = 4,       // next tile of the animation chain
    LEGACY_VALUE_DELAY = 5,      // steps the tile is shown in its chain
    LEGACY_VALUE_CONVEYOR = 11,  // conveyor speed, 16.16 fixed point
    LEGACY_LAYER_UNUSED = 50,    // int16 values after a layer's speeds
    LEGACY_TILE_DATA_FLAGS = 15, // tile user data keeping the legacy flags
};

bool legacy_tag(KVF_FILE_READER *reader, const unsigned char *tag, size_t size)
{
    unsigned char bytes[4];
    return kvf_reader_bytes(reader, bytes, size) && memcmp(bytes, tag, size) == 0;
}

// A doubled position; the reader fails when it does not fit 32 bits.
int legacy_double(KVF_FILE_READER *reader, int32_t value)
{
    int64_t doubled = (int64_t)value * 2;
    if (doubled < INT32_MIN || doubled > INT32_MAX) {
        kvf_reader_fail(reader);
        return 0;
    }
    return (int)doubled;
}

// The palette of the level becomes the palette of every legacy image.
bool legacy_read_palette(KVF_FILE_READER *reader)
{
    unsigned char bytes[GLZ_LEGACY_PALETTE_BYTES];
    if (!kvf_reader_bytes(reader, bytes, sizeof(bytes)))
        return false;
    for (int i = 0; i < GLZ_LEGACY_PALETTE_COLORS; i++) {
        legacy_palette[i] = al_map_rgba_f(bytes[i * 3] / 63.0f, bytes[i * 3 + 1] / 63.0f, bytes[i * 3 + 2] / 63.0f,
                                          i == 0 ? 0.0f : 1.0f);
    }
    return true;
}

// One tile slot appended to the tileset; legacy flags go to *legacy_flags.
bool legacy_read_tile(KVF_FILE_READER *reader, KVF_TILESET *tileset, const char *path, int *legacy_flags)
{
    unsigned char slot[4];
    if (!kvf_reader_bytes(reader, slot, sizeof(slot)))
        return false;
    int flags = 0;
    int32_t value[GLZ_LEGACY_TILE_VALUES] = {0};
    KVF_ANIMATION *animation = NULL;
    if (memcmp(slot, legacy_tile_tag, sizeof(slot)) == 0) {
        kvf_reader_skip(reader, 4); // 2 int16 not used
        for (int k = 0; k < GLZ_LEGACY_TILE_VALUES; k++) {
            value[k] = kvf_reader_i32(reader);
            if (value[k] != 0)
                flags |= (int)(1u << (k < 32 ? k : k - 32));
        }
        if (!kvf_reader_ok(reader))
            return false;
        glz_legacy_color_type = (flags & GLZ_LEGACY_TILE_ICE)     ? GLZ_LEGACY_COLOR_TRANSLUCENT
                                : (flags & GLZ_LEGACY_TILE_LIGHT) ? GLZ_LEGACY_COLOR_LIGHT
                                                                  : GLZ_LEGACY_COLOR_PLAIN;
        animation = glz_legacy_load_ani_fp(reader->fp, path, 0);
    } else {
        animation = kvf_create_animation(); // an empty slot shows nothing
    }
    if (!animation)
        return false;
    if (!kvf_add_tile(tileset, animation)) {
        kvf_destroy_animation(animation);
        return false;
    }
    KVF_TILE *tile = tileset->tile[tileset->tiles - 1];
    tile->user_data[0] = value[LEGACY_VALUE_NEXT];
    tile->user_data[1] = value[LEGACY_VALUE_DELAY];
    tile->user_data[2] = (int)((uint32_t)value[LEGACY_VALUE_CONVEYOR] * 2u);
    tile->flags = flags;
    *legacy_flags = flags;
    return true;
}

bool legacy_read_layer(KVF_FILE_READER *reader, KVF_TILEMAP *map, int index, bool collision_layer)
{
    if (!legacy_tag(reader, legacy_layer_tag, sizeof(legacy_layer_tag)))
        return false;
    int width = kvf_reader_i16(reader);
    int height = kvf_reader_i16(reader);
    int32_t speed_x = kvf_reader_i32(reader);
    int32_t speed_y = kvf_reader_i32(reader);
    kvf_reader_skip(reader, LEGACY_LAYER_UNUSED * 2);
    if (!kvf_reader_ok(reader) || width < 0 || height < 0 || (int64_t)width * height > kvf_reader_left(reader))
        return false;
    KVF_TILEMAP_LAYER *layer = kvf_create_tilemap_layer(width, height);
    if (!layer)
        return false;
    map->layer[index] = layer;
    map->layers = index + 1;
    layer->speed_x = glz_fixtof(speed_x);
    layer->speed_y = glz_fixtof(speed_y);
    layer->flags = 0;
    unsigned char *row = (unsigned char *)malloc(width > 0 ? (size_t)width : 1);
    if (!row)
        return false;
    for (int y = 0; y < height; y++) {
        if (!kvf_reader_bytes(reader, row, (size_t)width))
            break;
        for (int x = 0; x < width; x++) {
            layer->data[y][x] = row[x];
            if (collision_layer)
                glz_legacy_tile_used[row[x]] = 1;
        }
    }
    free(row);
    return kvf_reader_ok(reader);
}

bool legacy_read_objects(KVF_FILE_READER *reader, GLZ_LEVEL *level, int layer)
{
    level->object = (GLZ_LEVEL_OBJECT *)calloc(GLZ_LEGACY_OBJECTS, sizeof(GLZ_LEVEL_OBJECT));
    if (!level->object)
        return false;
    for (int i = 0; i < GLZ_LEGACY_OBJECTS; i++) {
        int32_t type = kvf_reader_i32(reader);
        int32_t x = kvf_reader_i32(reader);
        int32_t y = kvf_reader_i32(reader);
        int32_t active = kvf_reader_i32(reader);
        int flags = 0;
        for (int k = 0; k < GLZ_LEGACY_OBJECT_FLAGS; k++) {
            if (kvf_reader_i32(reader) != 0)
                flags |= 1 << k;
        }
        if (!kvf_reader_ok(reader))
            return false;
        if (!active)
            continue;
        GLZ_LEVEL_OBJECT *object = &level->object[level->objects++];
        object->type = type;
        object->x = legacy_double(reader, x);
        object->y = legacy_double(reader, y);
        object->flags = flags;
        object->layer = layer;
    }
    return kvf_reader_ok(reader);
}

// The collision layer's map from the legacy flags of its tiles.
bool legacy_build_collision(GLZ_LEVEL *level, int layer_index, const int *legacy_flags)
{
    const KVF_TILEMAP_LAYER *layer = level->tilemap->layer[layer_index];
    KVF_COLLISION_TILEMAP *map =
        kvf_create_collision_tilemap(layer->width, layer->height, GLZ_LEGACY_TILE_SIZE, GLZ_LEGACY_TILE_SIZE);
    if (!map)
        return false;
    level->collision[layer_index] = map;
    for (int y = 0; y < layer->height; y++) {
        for (int x = 0; x < layer->width; x++) {
            int index = layer->data[y][x];
            int legacy = legacy_flags[index];
            KVF_COLLISION_TILE *tile = &map->tile[y][x];
            tile->flags = legacy & GLZ_LEGACY_TILE_SOLID_MASK;
            if (legacy & GLZ_LEGACY_TILE_ICE)
                tile->flags |= GLZ_COLLISION_TILE_ICE;
            if (legacy & GLZ_LEGACY_TILE_CONVEYOR) {
                tile->flags |= GLZ_COLLISION_TILE_CONVEYOR;
                tile->user_data = (int *)malloc(sizeof(int));
                if (!tile->user_data)
                    return false;
                tile->user_data[0] = level->tileset->tile[index]->user_data[2];
                tile->user_data_count = 1;
                // Conveyor speeds are kept when the level is written again.
                map->flags |= KVF_COLLISION_TILEMAP_USER_DATA;
            }
        }
    }
    return true;
}

// Tile j's chain of next tiles as its frame list (see the file comment).
void legacy_animate_tile(KVF_TILESET *tileset, int j)
{
    KVF_TILE *first = tileset->tile[j];
    bool visited[GLZ_LEGACY_TILES] = {false};
    first->frame_list_size = 0;
    first->flags = 0;
    int current = j;
    int delay = first->user_data[1];
    bool append = true;
    for (;;) {
        KVF_TILE *tile = tileset->tile[current];
        if (append) {
            for (int t = 0; t < delay && first->frame_list_size < KVF_TILE_MAX_FRAMES; t++)
                first->frame_list[first->frame_list_size++] = (int16_t)current;
        }
        visited[current] = true;
        int next = tile->user_data[0];
        if (next < 0 || next >= GLZ_LEGACY_TILES) {
            // The chain leaves the tileset: it ends here.
            first->flags = KVF_TILE_ANIMATED | KVF_TILE_ANIMATE_ONCE;
            return;
        }
        if (visited[next] || next == j) {
            first->flags = KVF_TILE_ANIMATED;
            return;
        }
        const KVF_TILE *following = tileset->tile[next];
        if ((following->user_data[LEGACY_TILE_DATA_FLAGS] & GLZ_LEGACY_TILE_SOLID_MASK) !=
            (first->user_data[LEGACY_TILE_DATA_FLAGS] & GLZ_LEGACY_TILE_SOLID_MASK))
            glz_legacy_tile_used[j] = 2;
        if (delay == 0 || following->user_data[0] == next) {
            first->flags = KVF_TILE_ANIMATED | KVF_TILE_ANIMATE_ONCE;
            return;
        }
        current = next;
        delay = following->user_data[1];
        append = delay > 0;
        if (!append)
            delay = 0;
    }
}

// Animated-tile placements for the collision-layer cells whose tile changes
// its solidity as it animates.
bool legacy_add_animated_tile_objects(GLZ_LEVEL *level, int layer_index)
{
    const KVF_TILEMAP_LAYER *layer = level->tilemap->layer[layer_index];
    int64_t extra = 0;
    for (int y = 0; y < layer->height; y++) {
        for (int x = 0; x < layer->width; x++)
            extra += glz_legacy_tile_used[layer->data[y][x]] == 2;
    }
    if (extra == 0)
        return true;
    int64_t total = level->objects + extra;
    if (total > INT_MAX / (int64_t)sizeof(GLZ_LEVEL_OBJECT))
        return false;
    GLZ_LEVEL_OBJECT *grown = (GLZ_LEVEL_OBJECT *)realloc(level->object, (size_t)total * sizeof(GLZ_LEVEL_OBJECT));
    if (!grown)
        return false;
    level->object = grown;
    for (int y = 0; y < layer->height; y++) {
        for (int x = 0; x < layer->width; x++) {
            if (glz_legacy_tile_used[layer->data[y][x]] != 2)
                continue;
            GLZ_LEVEL_OBJECT *object = &level->object[level->objects++];
            object->x = x * GLZ_LEGACY_TILE_SIZE;
            object->y = y * GLZ_LEGACY_TILE_SIZE;
            object->layer = layer_index;
            object->type = GLZ_OBJECT_TYPE_ANIMATED_TILE;
            object->flags = 0;
        }
    }
    return true;
}

bool legacy_read_level(KVF_FILE_READER *reader, GLZ_LEVEL *level, const char *path, bool atlas)
{
    if (!legacy_tag(reader, legacy_tileset_tag, sizeof(legacy_tileset_tag)))
        return false;
    level->tileset = kvf_create_tileset(GLZ_LEGACY_TILE_SIZE, GLZ_LEGACY_TILE_SIZE);
    if (!level->tileset || !legacy_read_palette(reader) || !kvf_reader_skip(reader, 4))
        return false;
    int legacy_flags[GLZ_LEGACY_TILES];
    for (int i = 0; i < GLZ_LEGACY_TILES; i++) {
        if (!legacy_read_tile(reader, level->tileset, path, &legacy_flags[i]))
            return false;
    }

    if (!legacy_tag(reader, legacy_tilemap_tag, sizeof(legacy_tilemap_tag)))
        return false;
    level->tilemap = kvf_create_tilemap(0, 0, 0);
    if (!level->tilemap)
        return false;
    kvf_reader_skip(reader, 4); // 2 int16 not used
    int layers = kvf_reader_i16(reader);
    int collision_layer = kvf_reader_i16(reader);
    int32_t bounds[4];
    for (int i = 0; i < 4; i++)
        bounds[i] = kvf_reader_i32(reader);
    if (!kvf_reader_ok(reader) || layers < 1 || layers > GLZ_LEVEL_MAX_LAYERS || collision_layer < 0 ||
        collision_layer >= layers)
        return false;
    for (int i = 0; i < layers; i++) {
        if (!legacy_read_layer(reader, level->tilemap, i, i == collision_layer))
            return false;
    }
    level->tilemap->layer[0]->flags |= KVF_TILEMAP_LAYER_SOLID;

    if (!legacy_read_objects(reader, level, collision_layer))
        return false;
    // Stored left, top, bottom, right.
    level->bound_left = bounds[0];
    level->bound_top = bounds[1];
    level->bound_bottom = bounds[2];
    level->bound_right = bounds[3];

    if (!legacy_build_collision(level, collision_layer, legacy_flags))
        return false;
    for (int i = 0; i < GLZ_LEGACY_TILES; i++)
        level->tileset->tile[i]->user_data[LEGACY_TILE_DATA_FLAGS] = legacy_flags[i];
    for (int j = 0; j < GLZ_LEGACY_TILES; j++) {
        const KVF_TILE *tile = level->tileset->tile[j];
        if (tile->user_data[0] != 0 && tile->user_data[0] != j && tile->user_data[1] != 0)
            legacy_animate_tile(level->tileset, j);
    }
    if (atlas)
        kvf_atlas_tileset(level->tileset);
    if (!legacy_add_animated_tile_objects(level, collision_layer))
        return false;
    level->flags = GLZ_LEVEL_FLAG_LEGACY;
    return true;
}

} // namespace

GLZ_LEVEL *glz_load_legacy_level_f(ALLEGRO_FILE *file, const char *path, bool atlas)
{
    if (!file)
        return NULL;
    GLZ_LEVEL *level = glz_create_level();
    if (!level)
        return NULL;
    memset(glz_legacy_tile_used, 0, sizeof(glz_legacy_tile_used));
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    bool ok = legacy_read_level(&reader, level, path, atlas);
    // The tiles' colour modes stay with their bitmaps; images read later
    // (characters, object animations) are plain again.
    glz_legacy_color_type = GLZ_LEGACY_COLOR_PLAIN;
    if (!ok) {
        glz_destroy_level(level);
        return NULL;
    }
    return level;
}

GLZ_LEVEL *glz_load_legacy_level(const char *path, bool atlas)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    GLZ_LEVEL *level = glz_load_legacy_level_f(file, path, atlas);
    al_fclose(file);
    return level;
}
