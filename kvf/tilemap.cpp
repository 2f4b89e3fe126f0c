// kvf/tilemap.cpp: tilesets, layered tile maps, their records and drawing.
#include "kvf/kvf.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- tiles and tilesets ----

KVF_TILE *kvf_create_tile(void) { return (KVF_TILE *)calloc(1, sizeof(KVF_TILE)); }

void kvf_destroy_tile(KVF_TILE *tile)
{
    if (!tile)
        return;
    if (tile->animation)
        kvf_destroy_animation(tile->animation);
    free(tile);
}

static const KVF_TILE *tileset_tile(const KVF_TILESET *tileset, int index)
{
    if (!tileset || index < 0 || index >= tileset->tiles || index >= KVF_TILESET_MAX_TILES)
        return NULL;
    return tileset->tile[index];
}

int kvf_get_tile(const KVF_TILESET *tileset, int index, int tick)
{
    const KVF_TILE *tile = tileset_tile(tileset, index);
    if (!tile || !(tile->flags & KVF_TILE_ANIMATED))
        return index;
    int n = tile->frame_list_size;
    if (n > KVF_TILE_MAX_FRAMES)
        n = KVF_TILE_MAX_FRAMES;
    if (n <= 0)
        return index;
    if ((tile->flags & KVF_TILE_ANIMATE_ONCE) && tick >= n)
        return tile->frame_list[n - 1];
    int entry = tick % n;
    if (entry < 0) // ticks before 0 count back from the end of the cycle
        entry += n;
    return tile->frame_list[entry];
}

KVF_TILESET *kvf_create_tileset(int width, int height)
{
    KVF_TILESET *tileset = (KVF_TILESET *)calloc(1, sizeof(KVF_TILESET));
    if (!tileset)
        return NULL;
    tileset->width = width;
    tileset->height = height;
    return tileset;
}

int kvf_add_tile(KVF_TILESET *tileset, KVF_ANIMATION *animation)
{
    if (!tileset || tileset->tiles < 0 || tileset->tiles >= KVF_TILESET_MAX_TILES)
        return 0;
    KVF_TILE *tile = kvf_create_tile();
    if (!tile)
        return 0;
    tile->animation = animation;
    tileset->tile[tileset->tiles++] = tile;
    return 1;
}

void kvf_destroy_tileset(KVF_TILESET *tileset)
{
    if (!tileset)
        return;
    int tiles = tileset->tiles < KVF_TILESET_MAX_TILES ? tileset->tiles : KVF_TILESET_MAX_TILES;
    for (int i = 0; i < tiles; i++)
        kvf_destroy_tile(tileset->tile[i]);
    if (tileset->atlas)
        kvf_destroy_atlas(tileset->atlas);
    free(tileset);
}

int kvf_atlas_tileset(KVF_TILESET *tileset)
{
    if (!tileset)
        return 0;
    if (tileset->atlas) // already packed: the tiles' bitmaps live on that page
        return 1;
    tileset->atlas = kvf_create_atlas(KVF_TILESET_ATLAS_SIZE, KVF_TILESET_ATLAS_SIZE);
    if (!tileset->atlas)
        return 0;
    for (int i = 0; i < tileset->tiles && i < KVF_TILESET_MAX_TILES; i++) {
        KVF_TILE *tile = tileset->tile[i];
        if (!tile || !tile->animation)
            continue;
        if (!kvf_add_animation_to_atlas(tileset->atlas, tile->animation, KVF_ATLAS_BORDER_EXTEND))
            printf("sprite sheet failed\n");
    }
    return 1;
}

// ---- layers and maps ----

KVF_TILEMAP_LAYER *kvf_create_tilemap_layer(int width, int height)
{
    if (width < 0 || height < 0)
        return NULL;
    KVF_TILEMAP_LAYER *layer = (KVF_TILEMAP_LAYER *)calloc(1, sizeof(KVF_TILEMAP_LAYER));
    if (!layer)
        return NULL;
    // Rows point into one block of cells; an empty layer still gets both.
    size_t cells = (size_t)width * (size_t)height;
    layer->data = (int16_t **)calloc(height > 0 ? (size_t)height : 1, sizeof(int16_t *));
    int16_t *block = (int16_t *)calloc(cells > 0 ? cells : 1, sizeof(int16_t));
    if (!layer->data || !block) {
        free(block);
        free(layer->data);
        free(layer);
        return NULL;
    }
    layer->data[0] = block;
    for (int r = 1; r < height; r++)
        layer->data[r] = block + (size_t)r * (size_t)width;
    layer->width = width;
    layer->height = height;
    layer->scale = 1.0f;
    layer->speed_x = 1.0f;
    layer->speed_y = 1.0f;
    return layer;
}

void kvf_destroy_tilemap_layer(KVF_TILEMAP_LAYER *layer)
{
    if (!layer)
        return;
    if (layer->data)
        free(layer->data[0]);
    free(layer->data);
    free(layer);
}

static KVF_TILEMAP *tilemap_alloc(void) { return (KVF_TILEMAP *)calloc(1, sizeof(KVF_TILEMAP)); }

KVF_TILEMAP *kvf_create_tilemap(int width, int height, int layers)
{
    if (layers < 0 || layers > KVF_TILEMAP_MAX_LAYERS)
        return NULL;
    KVF_TILEMAP *map = tilemap_alloc();
    if (!map)
        return NULL;
    for (int i = 0; i < layers; i++) {
        map->layer[i] = kvf_create_tilemap_layer(width, height);
        if (!map->layer[i]) {
            kvf_destroy_tilemap(map);
            return NULL;
        }
        map->layers = i + 1;
    }
    return map;
}

void kvf_destroy_tilemap(KVF_TILEMAP *map)
{
    if (!map)
        return;
    for (int i = 0; i < map->layers && i < KVF_TILEMAP_MAX_LAYERS; i++)
        kvf_destroy_tilemap_layer(map->layer[i]);
    free(map);
}

// ---- records ----

// "KVF_TILESET" record, little-endian:
//   0  12  magic "KVF_TILESET" and a zero byte (all 12 bytes compared)
//   12  3  zero, ignored      15  1  version, 0
//   16  2  tile count n, int16 (0 to 1024)
//   18  .  n tile entries: a whole animation record; tile flags, int32;
//          only with flag 0x04 the 16 user values, int32 each; frame list
//          size m, int32 (0 to 1024); m tile indices, int16 each
//   .   4  width, int32   .  4  height, int32   .  4  flags, int32
//
// "KVF_TILEMAP" record, little-endian:
//   0  12  magic "KVF_TILEMAP" and a zero byte   12 3 zero   15 1 version, 0
//   16  2  layer count L, int16 (0 to 32)
//   18  .  L layer entries: width w, height h, int16 each (0 or more);
//          h x w cells, int16, row by row from the top; text floats x, y,
//          z, scale, speed_x, speed_y; layer flags, int32
//   .   4  map flags, int32
// A version other than 0 reads as an empty record.
static const char tileset_magic[12] = {'K', 'V', 'F', '_', 'T', 'I', 'L', 'E', 'S', 'E', 'T', 0};
static const char tilemap_magic[12] = {'K', 'V', 'F', '_', 'T', 'I', 'L', 'E', 'M', 'A', 'P', 0};

// Reads the 16-byte header: -1 for a bad magic or a short read, else the version.
static int record_header(KVF_FILE_READER *reader, const char magic[12])
{
    unsigned char header[16];
    if (!kvf_reader_bytes(reader, header, sizeof(header)) || memcmp(header, magic, 12) != 0)
        return -1;
    return header[15];
}

static bool tile_read(KVF_FILE_READER *reader, KVF_TILE *tile)
{
    tile->flags = kvf_reader_i32(reader);
    if (tile->flags & KVF_TILE_USER_DATA) {
        for (int i = 0; i < KVF_TILE_USER_DATA_SIZE; i++)
            tile->user_data[i] = kvf_reader_i32(reader);
    }
    int m = kvf_reader_count_i32(reader, KVF_TILE_MAX_FRAMES);
    tile->frame_list_size = (int16_t)m;
    for (int i = 0; i < m; i++)
        tile->frame_list[i] = (int16_t)kvf_reader_i16(reader);
    return kvf_reader_ok(reader);
}

KVF_TILESET *kvf_load_tileset_f(ALLEGRO_FILE *fp, const char *file_name)
{
    if (!fp)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, fp);
    int version = record_header(&reader, tileset_magic);
    if (version < 0)
        return NULL;
    KVF_TILESET *tileset = kvf_create_tileset(0, 0);
    if (!tileset || version != 0)
        return tileset;
    int n = kvf_reader_count_i16(&reader, KVF_TILESET_MAX_TILES);
    if (!kvf_reader_ok(&reader)) {
        kvf_destroy_tileset(tileset);
        return NULL;
    }
    for (int i = 0; i < n; i++) {
        KVF_ANIMATION *animation = kvf_load_animation_f(fp, file_name);
        if (!animation) {
            printf("load animation failed\n");
            kvf_destroy_tileset(tileset);
            return NULL;
        }
        if (!kvf_add_tile(tileset, animation)) {
            kvf_destroy_animation(animation);
            kvf_destroy_tileset(tileset);
            return NULL;
        }
        if (!tile_read(&reader, tileset->tile[i])) {
            kvf_destroy_tileset(tileset);
            return NULL;
        }
    }
    tileset->width = kvf_reader_i32(&reader);
    tileset->height = kvf_reader_i32(&reader);
    tileset->flags = kvf_reader_i32(&reader);
    if (!kvf_reader_ok(&reader)) {
        kvf_destroy_tileset(tileset);
        return NULL;
    }
    return tileset;
}

KVF_TILESET *kvf_load_tileset(const char *path)
{
    ALLEGRO_FILE *fp = al_fopen(path, "rb");
    if (!fp)
        return NULL;
    KVF_TILESET *tileset = kvf_load_tileset_f(fp, path);
    al_fclose(fp);
    return tileset;
}

int kvf_save_tileset_f(const KVF_TILESET *tileset, ALLEGRO_FILE *fp)
{
    int tiles = tileset->tiles < 0 ? 0 : tileset->tiles;
    if (tiles > KVF_TILESET_MAX_TILES)
        tiles = KVF_TILESET_MAX_TILES;
    bool ok = kvf_write_header(fp, "KVF_TILESET", 0) && kvf_write_i16(fp, tiles);
    for (int i = 0; ok && i < tiles; i++) {
        const KVF_TILE *tile = tileset->tile[i];
        KVF_ANIMATION *blank = NULL;
        KVF_ANIMATION *animation = tile ? tile->animation : NULL;
        if (!animation) // a tile without a picture is stored with an empty one
            animation = blank = kvf_create_animation();
        ok = animation && kvf_save_animation_f(animation, fp);
        if (blank)
            kvf_destroy_animation(blank);
        int flags = tile ? tile->flags : 0;
        ok = ok && kvf_write_i32(fp, flags);
        if (flags & KVF_TILE_USER_DATA) {
            for (int j = 0; ok && j < KVF_TILE_USER_DATA_SIZE; j++)
                ok = kvf_write_i32(fp, tile->user_data[j]);
        }
        int m = tile ? tile->frame_list_size : 0;
        if (m < 0)
            m = 0;
        if (m > KVF_TILE_MAX_FRAMES)
            m = KVF_TILE_MAX_FRAMES;
        ok = ok && kvf_write_i32(fp, m);
        for (int j = 0; ok && j < m; j++)
            ok = kvf_write_i16(fp, tile->frame_list[j]);
    }
    ok = ok && kvf_write_i32(fp, tileset->width) && kvf_write_i32(fp, tileset->height) &&
         kvf_write_i32(fp, tileset->flags);
    return ok && !al_ferror(fp) ? 1 : 0;
}

int kvf_save_tileset(const KVF_TILESET *tileset, const char *path)
{
    ALLEGRO_FILE *fp = al_fopen(path, "wb");
    if (!fp)
        return 0;
    int result = kvf_save_tileset_f(tileset, fp);
    if (!al_fclose(fp))
        result = 0;
    return result;
}

static KVF_TILEMAP_LAYER *layer_read(KVF_FILE_READER *reader)
{
    int w = kvf_reader_i16(reader);
    int h = kvf_reader_i16(reader);
    // Refuse negative sizes and grids larger than what the file still holds.
    if (!kvf_reader_ok(reader) || w < 0 || h < 0 || kvf_reader_left(reader) / 2 < (int64_t)w * h)
        return NULL;
    KVF_TILEMAP_LAYER *layer = kvf_create_tilemap_layer(w, h);
    if (!layer)
        return NULL;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            layer->data[r][c] = (int16_t)kvf_reader_i16(reader);
    layer->x = kvf_reader_float(reader);
    layer->y = kvf_reader_float(reader);
    layer->z = kvf_reader_float(reader);
    layer->scale = kvf_reader_float(reader);
    layer->speed_x = kvf_reader_float(reader);
    layer->speed_y = kvf_reader_float(reader);
    layer->flags = kvf_reader_i32(reader);
    if (!kvf_reader_ok(reader)) {
        kvf_destroy_tilemap_layer(layer);
        return NULL;
    }
    return layer;
}

KVF_TILEMAP *kvf_load_tilemap_f(ALLEGRO_FILE *fp)
{
    if (!fp)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, fp);
    int version = record_header(&reader, tilemap_magic);
    if (version < 0)
        return NULL;
    KVF_TILEMAP *map = tilemap_alloc();
    if (!map || version != 0)
        return map;
    int layers = kvf_reader_count_i16(&reader, KVF_TILEMAP_MAX_LAYERS);
    for (int i = 0; i < layers && kvf_reader_ok(&reader); i++) {
        map->layer[i] = layer_read(&reader);
        if (!map->layer[i]) {
            kvf_destroy_tilemap(map);
            return NULL;
        }
        map->layers = i + 1;
    }
    map->flags = kvf_reader_i32(&reader);
    if (!kvf_reader_ok(&reader)) {
        kvf_destroy_tilemap(map);
        return NULL;
    }
    return map;
}

KVF_TILEMAP *kvf_load_tilemap(const char *path)
{
    ALLEGRO_FILE *fp = al_fopen(path, "rb");
    if (!fp)
        return NULL;
    KVF_TILEMAP *map = kvf_load_tilemap_f(fp);
    al_fclose(fp);
    return map;
}

int kvf_save_tilemap_f(const KVF_TILEMAP *map, ALLEGRO_FILE *fp)
{
    int layers = map->layers < 0 ? 0 : map->layers;
    if (layers > KVF_TILEMAP_MAX_LAYERS)
        layers = KVF_TILEMAP_MAX_LAYERS;
    bool ok = kvf_write_header(fp, "KVF_TILEMAP", 0) && kvf_write_i16(fp, layers);
    for (int i = 0; ok && i < layers; i++) {
        const KVF_TILEMAP_LAYER *layer = map->layer[i];
        ok = kvf_write_i16(fp, layer->width) && kvf_write_i16(fp, layer->height);
        for (int r = 0; ok && r < layer->height; r++)
            for (int c = 0; ok && c < layer->width; c++)
                ok = kvf_write_i16(fp, layer->data[r][c]);
        ok = ok && kvf_fwrite_float(fp, layer->x) && kvf_fwrite_float(fp, layer->y) && kvf_fwrite_float(fp, layer->z) &&
             kvf_fwrite_float(fp, layer->scale) && kvf_fwrite_float(fp, layer->speed_x) &&
             kvf_fwrite_float(fp, layer->speed_y) && kvf_write_i32(fp, layer->flags);
    }
    ok = ok && kvf_write_i32(fp, map->flags);
    return ok && !al_ferror(fp) ? 1 : 0;
}

int kvf_save_tilemap(const KVF_TILEMAP *map, const char *path)
{
    ALLEGRO_FILE *fp = al_fopen(path, "wb");
    if (!fp)
        return 0;
    int result = kvf_save_tilemap_f(map, fp);
    if (!al_fclose(fp))
        result = 0;
    return result;
}

// ---- drawing ----

// First cell drawn for the fractional cell v at the screen's edge: one to
// the left (or above), and one more left of the origin where truncation
// goes the other way.
static bool range_start(float v, int *first)
{
    if (!(v > -1.0e9f && v < 1.0e9f))
        return false;
    *first = (int)v - 1 - (v < 0.0f ? 1 : 0);
    return true;
}

// Cells across `extent` pixels of the screen for a projected cell size,
// plus the margin; 0 when none.
static int range_count(float extent, float projected)
{
    float n = extent / projected;
    if (!(n >= 0.0f))
        return 0;
    if (n > KVF_TILEMAP_MAX_DRAWN)
        return KVF_TILEMAP_MAX_DRAWN;
    return (int)n + 3;
}

bool kvf_get_tilemap_range(const KVF_TILEMAP_LAYER *layer, const KVF_TILESET *tileset, float camera_x, float camera_y,
                           float camera_z, KVF_TILEMAP_RANGE *range)
{
    if (!layer || !tileset || layer->width <= 0 || layer->height <= 0 || !layer->data)
        return false;
    float z = layer->z - camera_z;
    float p0x = kvf_project_x(0.0f, z);
    float p0y = kvf_project_y(0.0f, z);
    float u = kvf_project_x(1.0f, z) - p0x; // projected size of one pixel at that depth
    float sx = (float)tileset->width * layer->scale;
    float sy = (float)tileset->height * layer->scale;
    float pw = u * sx;
    float ph = u * sy;
    // A scale of 0, a depth at or behind the viewer (u = 0) or an empty tile
    // size leaves nothing to draw, and nothing to divide by.
    if (!(pw > 0.0f) || !(ph > 0.0f) || !isfinite(pw) || !isfinite(ph))
        return false;
    float L = (camera_x * layer->speed_x - layer->x) * u / pw - p0x / pw;
    float R = (camera_y * layer->speed_y - layer->y) * u / ph - p0y / ph;
    if (!range_start(L, &range->first_column) || !range_start(R, &range->first_row))
        return false;
    range->columns = range_count((float)kvf_virtual_display_width, pw);
    range->rows = range_count((float)kvf_virtual_display_height, ph);
    range->step_x = sx;
    range->step_y = sy;
    range->z = z;
    return range->columns >= 1 && range->rows >= 1;
}

// The animation shown for cell value t: one step through the animated-tile
// rule; NULL when the value or the tile it leads to is not in the tileset.
static KVF_ANIMATION *cell_animation(const KVF_TILESET *tileset, int t, int tick)
{
    const KVF_TILE *tile = tileset_tile(tileset, kvf_get_tile(tileset, t, tick));
    return tile ? tile->animation : NULL;
}

// Batching around one layer: hold bitmap drawing for the whole layer; a
// solid layer copies without blending and flushes its own batch.
typedef struct TILEMAP_BATCH {
    bool held;        // bitmap drawing was held before
    int op, src, dst; // the blender before
    int aop, asrc, adst;
    bool solid;
} TILEMAP_BATCH;

static void batch_begin(TILEMAP_BATCH *batch, bool solid)
{
    batch->held = al_is_bitmap_drawing_held();
    batch->solid = solid;
    al_get_separate_blender(&batch->op, &batch->src, &batch->dst, &batch->aop, &batch->asrc, &batch->adst);
    if (solid) {
        if (batch->held)
            al_hold_bitmap_drawing(false);
        al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    }
    al_hold_bitmap_drawing(true);
}

static void batch_end(TILEMAP_BATCH *batch)
{
    if (batch->solid)
        al_hold_bitmap_drawing(false);
    al_set_separate_blender(batch->op, batch->src, batch->dst, batch->aop, batch->asrc, batch->adst);
    al_hold_bitmap_drawing(batch->held);
}

static int wrap_index(int64_t v, int size)
{
    int64_t m = v % size;
    return (int)(m < 0 ? m + size : m);
}

void kvf_render_normal_tilemap(const KVF_TILEMAP *map, const KVF_TILESET *tileset, int layer, int tick, float camera_x,
                               float camera_y, float camera_z, ALLEGRO_COLOR tint)
{
    if (!map || layer < 0 || layer >= map->layers || layer >= KVF_TILEMAP_MAX_LAYERS)
        return;
    const KVF_TILEMAP_LAYER *l = map->layer[layer];
    KVF_TILEMAP_RANGE range;
    if (!kvf_get_tilemap_range(l, tileset, camera_x, camera_y, camera_z, &range))
        return;
    bool solid = (l->flags & KVF_TILEMAP_LAYER_SOLID) != 0;
    TILEMAP_BATCH batch;
    batch_begin(&batch, solid);
    for (int64_t r = range.first_row; r < (int64_t)range.first_row + range.rows; r++) {
        const int16_t *row = l->data[wrap_index(r, l->height)];
        float y = (float)r * range.step_y + l->y - camera_y * l->speed_y;
        for (int64_t c = range.first_column; c < (int64_t)range.first_column + range.columns; c++) {
            int t = row[wrap_index(c, l->width)];
            if (t == 0 && !solid)
                continue;
            KVF_ANIMATION *animation = cell_animation(tileset, t, tick);
            if (!animation)
                continue;
            float x = (float)c * range.step_x + l->x - camera_x * l->speed_x;
            kvf_draw_scaled_animation(animation, tint, tick, x, y, range.z, l->scale, 0);
        }
    }
    batch_end(&batch);
}

void kvf_render_static_tilemap(const KVF_TILEMAP *map, const KVF_TILESET *tileset, int layer, int tick,
                               ALLEGRO_COLOR tint)
{
    if (!map || !tileset || layer < 0 || layer >= map->layers || layer >= KVF_TILEMAP_MAX_LAYERS)
        return;
    const KVF_TILEMAP_LAYER *l = map->layer[layer];
    int tw = tileset->width, th = tileset->height;
    if (!l || !l->data || tw <= 0 || th <= 0)
        return;
    // The screen grid, both ends inclusive; cells beyond a smaller layer are
    // left empty.
    int columns = kvf_virtual_display_width / tw + 1;
    int rows = kvf_virtual_display_height / th + 1;
    if (columns > l->width)
        columns = l->width;
    if (rows > l->height)
        rows = l->height;
    TILEMAP_BATCH batch;
    batch_begin(&batch, (l->flags & KVF_TILEMAP_LAYER_SOLID) != 0);
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < columns; c++) {
            KVF_ANIMATION *animation = cell_animation(tileset, l->data[r][c], tick);
            if (!animation)
                continue;
            kvf_draw_scaled_animation(animation, tint, tick, (float)c * (float)tw * l->scale,
                                      (float)r * (float)th * l->scale, 0.0f, l->scale, 0);
        }
    }
    batch_end(&batch);
}

void kvf_render_tilemap(const KVF_TILEMAP *map, const KVF_TILESET *tileset, int layer, int tick, float camera_x,
                        float camera_y, float camera_z, ALLEGRO_COLOR tint)
{
    if (!map || layer < 0 || layer >= map->layers || layer >= KVF_TILEMAP_MAX_LAYERS || !map->layer[layer])
        return;
    if (map->layer[layer]->flags & KVF_TILEMAP_LAYER_STATIC)
        kvf_render_static_tilemap(map, tileset, layer, tick, tint);
    else
        kvf_render_normal_tilemap(map, tileset, layer, tick, camera_x, camera_y, camera_z, tint);
}
