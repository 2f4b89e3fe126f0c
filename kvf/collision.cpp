// kvf/collision.cpp: collision objects and collision tile maps, with their
// "KVF_COBJECT" and "KVF_CTILEMAP" records.
#include "kvf/kvf.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// ---- collision objects ----

// Fills one edge list. `along0` and `extent` run along the edge, `fixed` is
// the coordinate across it; `along_x` says whether the edge runs along x.
// Point 0 is the centre, then one point every `spacing` pixels while below
// the end, then the far corner. Spacings below 1 (which would never reach
// the end) count as 1, and an edge that would need more than
// KVF_COLLISION_MAX_STEPS spaced points gets the smallest whole spacing that
// fits, so the list never overflows and the loop always ends.
static void collision_list_build(KVF_COLLISION_LIST *list, bool along_x, float along0, float extent, float fixed,
                                 int spacing)
{
    float step = spacing < 1 ? 1.0f : (float)spacing;
    if (isfinite(extent) && extent > step * KVF_COLLISION_MAX_STEPS)
        step = ceilf(extent / KVF_COLLISION_MAX_STEPS);
    int a = along_x ? 0 : 1; // index of the coordinate along the edge
    int b = 1 - a;
    int count = 0;
    list->point[count][a] = along0 + extent * 0.5f;
    list->point[count][b] = fixed;
    count++;
    float end = along0 + extent;
    if (end > along0) {
        for (float v = along0; v < end && count < 1 + KVF_COLLISION_MAX_STEPS; v += step) {
            list->point[count][a] = v;
            list->point[count][b] = fixed;
            count++;
        }
    }
    list->point[count][a] = along0 + extent - 1;
    list->point[count][b] = fixed;
    count++;
    list->points = count;
}

static void collision_object_build(KVF_COLLISION_OBJECT *object, float x0, float y0, float w, float h, int sx, int sy,
                                   int flags)
{
    collision_list_build(&object->top, true, x0, w, y0, sx);
    collision_list_build(&object->bottom, true, x0, w, y0 + h - 1, sx);
    collision_list_build(&object->left, false, y0, h, x0, sy);
    collision_list_build(&object->right, false, y0, h, x0 + w - 1, sy);
    object->flags = flags;
}

KVF_COLLISION_OBJECT *kvf_create_collision_object(float x0, float y0, float w, float h, int sx, int sy, int flags)
{
    KVF_COLLISION_OBJECT *object = (KVF_COLLISION_OBJECT *)calloc(1, sizeof(*object));
    if (!object)
        return NULL;
    collision_object_build(object, x0, y0, w, h, sx, sy, flags);
    return object;
}

KVF_COLLISION_OBJECT *kvf_recreate_collision_object(KVF_COLLISION_OBJECT *object, float x0, float y0, float w, float h,
                                                    int sx, int sy, int flags)
{
    if (!object)
        return NULL;
    collision_object_build(object, x0, y0, w, h, sx, sy, flags);
    object->x = 0.0f;
    object->y = 0.0f;
    return object;
}

void kvf_destroy_collision_object(KVF_COLLISION_OBJECT *object) { free(object); }

float kvf_get_object_left_x(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b)
{
    float l = a->left.point[0][0];
    float r = a->right.point[0][0];
    return kvf_get_collision_object_left_x(b) - (l + (r - l + 1));
}

float kvf_get_object_right_x(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b)
{
    return kvf_get_collision_object_right_x(b) - a->left.point[0][0] + 1;
}

float kvf_get_object_top_y(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b)
{
    float t = a->top.point[0][1];
    float c = a->bottom.point[0][1];
    return kvf_get_collision_object_top_x(b) - (t + (c - t + 1));
}

float kvf_get_object_bottom_y(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b)
{
    return kvf_get_collision_object_bottom_x(b) - a->top.point[0][1] + 1;
}

float kvf_get_object_collision_x(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b)
{
    if (a->vx < 0)
        return kvf_get_object_right_x(a, b);
    if (a->vx > 0)
        return kvf_get_object_left_x(a, b);
    return a->x;
}

float kvf_get_object_collision_y(const KVF_COLLISION_OBJECT *a, const KVF_COLLISION_OBJECT *b)
{
    if (a->vy < 0)
        return kvf_get_object_bottom_y(a, b);
    if (a->vy > 0)
        return kvf_get_object_top_y(a, b);
    return a->y;
}

// "KVF_COBJECT" record, little-endian:
//   0  12  magic "KVF_COBJECT" and a zero byte (all 12 bytes compared)
//   12  3  reserved, written 0, ignored
//   15  1  version, 0
//   16  .  text floats x0 (left point 0's x), y0 (top point 0's y),
//          w (right - left + 1), h (bottom - top + 1)
//   .   4  flags, int32
// The point spacings are not stored; the reader takes them from its caller.
static const char collision_object_magic[12] = {'K', 'V', 'F', '_', 'C', 'O', 'B', 'J', 'E', 'C', 'T', 0};

KVF_COLLISION_OBJECT *kvf_load_collision_object_f(ALLEGRO_FILE *fp, int sx, int sy)
{
    if (!fp)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, fp);
    unsigned char header[16] = {0};
    kvf_reader_bytes(&reader, header, sizeof(header));
    if (!kvf_reader_ok(&reader) || memcmp(header, collision_object_magic, 12) != 0)
        return NULL;
    KVF_COLLISION_OBJECT *object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
    if (!object || header[15] != 0)
        return object;
    float x0 = kvf_reader_float(&reader);
    float y0 = kvf_reader_float(&reader);
    float w = kvf_reader_float(&reader);
    float h = kvf_reader_float(&reader);
    int flags = kvf_reader_i32(&reader);
    // A truncated record or a box that is not finite describes no box.
    if (!kvf_reader_ok(&reader) || !isfinite(x0) || !isfinite(y0) || !isfinite(w) || !isfinite(h)) {
        kvf_destroy_collision_object(object);
        return NULL;
    }
    return kvf_recreate_collision_object(object, x0, y0, w, h, sx, sy, flags);
}

KVF_COLLISION_OBJECT *kvf_load_collision_object(const char *path, int sx, int sy)
{
    ALLEGRO_FILE *fp = al_fopen(path, "rb");
    if (!fp)
        return NULL;
    KVF_COLLISION_OBJECT *object = kvf_load_collision_object_f(fp, sx, sy);
    al_fclose(fp);
    return object;
}

int kvf_save_collision_object_f(const KVF_COLLISION_OBJECT *object, ALLEGRO_FILE *fp)
{
    float l = object->left.point[0][0];
    float r = object->right.point[0][0];
    float t = object->top.point[0][1];
    float c = object->bottom.point[0][1];
    bool ok = kvf_write_header(fp, "KVF_COBJECT", 0);
    ok = ok && kvf_fwrite_float(fp, l);
    ok = ok && kvf_fwrite_float(fp, t);
    ok = ok && kvf_fwrite_float(fp, r - l + 1);
    ok = ok && kvf_fwrite_float(fp, c - t + 1);
    ok = ok && kvf_write_i32(fp, object->flags);
    return ok && !al_ferror(fp) ? 1 : 0;
}

int kvf_save_collision_object(const KVF_COLLISION_OBJECT *object, const char *path)
{
    ALLEGRO_FILE *fp = al_fopen(path, "wb");
    if (!fp)
        return 0;
    int result = kvf_save_collision_object_f(object, fp);
    if (!al_fclose(fp))
        result = 0;
    return result;
}

// ---- collision tile maps ----

KVF_COLLISION_TILEMAP *kvf_create_collision_tilemap(int width, int height, int tile_width, int tile_height)
{
    // The wrap divides by every one of these sizes.
    if (width < 1 || height < 1 || tile_width < 1 || tile_height < 1 || width > KVF_COLLISION_MAX_SIZE ||
        height > KVF_COLLISION_MAX_SIZE || tile_width > KVF_COLLISION_MAX_SIZE || tile_height > KVF_COLLISION_MAX_SIZE)
        return NULL;
    KVF_COLLISION_TILEMAP *map = (KVF_COLLISION_TILEMAP *)calloc(1, sizeof(*map));
    if (!map)
        return NULL;
    map->tile = (KVF_COLLISION_TILE **)calloc((size_t)height, sizeof(*map->tile));
    // All tiles live in one block; the row pointers point into it.
    KVF_COLLISION_TILE *tiles = (KVF_COLLISION_TILE *)calloc((size_t)width * (size_t)height, sizeof(*tiles));
    if (!map->tile || !tiles) {
        free(tiles);
        free(map->tile);
        free(map);
        return NULL;
    }
    for (int r = 0; r < height; r++)
        map->tile[r] = tiles + (size_t)r * (size_t)width;
    map->width = width;
    map->height = height;
    map->tile_width = tile_width;
    map->tile_height = tile_height;
    return map;
}

void kvf_destroy_collision_tilemap(KVF_COLLISION_TILEMAP *map)
{
    if (!map)
        return;
    if (map->tile) {
        for (int r = 0; r < map->height; r++) {
            for (int c = 0; c < map->width; c++) {
                free(map->tile[r][c].user_data);
                free(map->tile[r][c].slope);
            }
        }
        free(map->tile[0]);
        free(map->tile);
    }
    free(map);
}

// The wrap for the coordinates kvf_collision_wrap leaves: brought into
// [0, count * size) in double precision with an exact floating remainder
// (the value that repeated adding or subtracting of the span gives, without
// a loop), truncated, divided by the tile size. Not finite reads as 0.
int kvf_collision_wrap_slow(float v, int count, int size)
{
    if (v >= 0.0f && v < 2147483520.0f) {
        // For v >= 0 the remainder truncated is trunc(v) mod span.
        int span = count * size;
        int i = (int)v;
        if (i >= span)
            i %= span;
        return kvf_collision_div(i, size);
    }
    double span = (double)count * (double)size;
    double d = v;
    if (d >= 0.0 && d < span) {
        // already inside: the remainder is the value itself
    } else if (d < 0.0 && d >= -span) {
        d += span; // one step, as fmod and the correction below would do
        if (d >= span)
            d -= span;
    } else {
        if (!isfinite(d))
            d = 0.0;
        d = fmod(d, span);
        if (d < 0.0)
            d += span;
        if (d >= span)
            d -= span;
    }
    int cell = (int)d / size;
    return cell < count ? cell : count - 1;
}

int kvf_get_collision_tilemap_data(const KVF_COLLISION_TILEMAP *map, float x, float y, int index)
{
    const KVF_COLLISION_TILE *tile = kvf_get_collision_tile(map, x, y);
    if (!tile->user_data || index < 0)
        return 0;
    int count = tile->user_data_count > 0 ? tile->user_data_count : 1;
    return index < count ? tile->user_data[index] : 0;
}

bool kvf_check_collision_tilemap_flag(const KVF_COLLISION_TILEMAP *map, float x, float y, int flags, int not_flags)
{
    int f = kvf_get_collision_tile(map, x, y)->flags;
    return (f & flags) != 0 && (f & not_flags) == 0;
}

static int collision_profile_size(const KVF_COLLISION_TILEMAP *map)
{
    return map->tile_width > map->tile_height ? map->tile_width : map->tile_height;
}

int kvf_get_collision_tile_slope(const KVF_COLLISION_TILEMAP *map, const KVF_COLLISION_TILE *tile, int index)
{
    if (!tile->slope)
        return 0;
    int size = collision_profile_size(map);
    if (index < 0)
        index = 0;
    if (index >= size)
        index = size - 1;
    return tile->slope[index];
}

// "KVF_CTILEMAP" record, little-endian:
//   0  12  magic "KVF_CTILEMAP" (no terminator)
//   12  3  zero; byte 12 must be 0, bytes 13 and 14 are ignored
//   15  1  version, 0
//   16  2  width, int16     18  2  height, int16
//   20  2  tile_width, int16 22 2  tile_height, int16
//   24  4  record flags, int32
//   28  .  height x width tile entries, row by row from the top:
//          flag 0x1 only: count byte n (signed; 1 to 127 values follow as
//            int32, otherwise none and the tile has no user data)
//          flag 0x2 only: presence byte; when not 0, max(tile_width,
//            tile_height) signed profile bytes follow
//          tile flags, int32
// Sizes must be 1 to 32767, and the file must hold at least the smallest
// tile entries for the whole grid before any of it is allocated.
static const char collision_tilemap_magic[12] = {'K', 'V', 'F', '_', 'C', 'T', 'I', 'L', 'E', 'M', 'A', 'P'};

static bool collision_tile_read(KVF_FILE_READER *reader, KVF_COLLISION_TILE *tile, int flags, int profile_size)
{
    if (flags & KVF_COLLISION_TILEMAP_USER_DATA) {
        int n = (signed char)kvf_reader_u8(reader);
        if (n >= 1 && kvf_reader_ok(reader)) {
            if (kvf_reader_left(reader) < (int64_t)n * 4)
                return false;
            tile->user_data = (int *)malloc(sizeof(int) * (size_t)n);
            if (!tile->user_data)
                return false;
            tile->user_data_count = n;
            for (int i = 0; i < n; i++)
                tile->user_data[i] = kvf_reader_i32(reader);
        }
    }
    if (flags & KVF_COLLISION_TILEMAP_SLOPES) {
        if (kvf_reader_u8(reader) != 0 && kvf_reader_ok(reader)) {
            if (kvf_reader_left(reader) < profile_size)
                return false;
            tile->slope = (signed char *)malloc((size_t)profile_size);
            if (!tile->slope)
                return false;
            if (!kvf_reader_bytes(reader, tile->slope, (size_t)profile_size))
                return false;
        }
    }
    tile->flags = kvf_reader_i32(reader);
    return kvf_reader_ok(reader);
}

KVF_COLLISION_TILEMAP *kvf_load_collision_tilemap_f(ALLEGRO_FILE *fp)
{
    if (!fp)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, fp);
    unsigned char header[16] = {0};
    if (!kvf_reader_bytes(&reader, header, sizeof(header)))
        printf("read failed\n");
    if (memcmp(header, collision_tilemap_magic, 12) != 0 || header[12] != 0) {
        char text[sizeof(header) + 1];
        memcpy(text, header, sizeof(header));
        text[sizeof(header)] = 0;
        printf("collision header fail %s\n", text);
        return NULL;
    }
    if (header[15] != 0 || !kvf_reader_ok(&reader))
        return NULL;
    int width = kvf_reader_i16(&reader);
    int height = kvf_reader_i16(&reader);
    int tile_width = kvf_reader_i16(&reader);
    int tile_height = kvf_reader_i16(&reader);
    int flags = kvf_reader_i32(&reader);
    if (!kvf_reader_ok(&reader) || width < 1 || height < 1 || tile_width < 1 || tile_height < 1)
        return NULL;
    int64_t smallest =
        4 + ((flags & KVF_COLLISION_TILEMAP_USER_DATA) ? 1 : 0) + ((flags & KVF_COLLISION_TILEMAP_SLOPES) ? 1 : 0);
    if (kvf_reader_left(&reader) / smallest < (int64_t)width * height)
        return NULL;
    KVF_COLLISION_TILEMAP *map = kvf_create_collision_tilemap(width, height, tile_width, tile_height);
    if (!map)
        return NULL;
    map->flags = flags;
    int profile_size = collision_profile_size(map);
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++) {
            if (!collision_tile_read(&reader, &map->tile[r][c], flags, profile_size)) {
                kvf_destroy_collision_tilemap(map);
                return NULL;
            }
        }
    }
    return map;
}

KVF_COLLISION_TILEMAP *kvf_load_collision_tilemap(const char *path)
{
    ALLEGRO_FILE *fp = al_fopen(path, "rb");
    if (!fp)
        return NULL;
    KVF_COLLISION_TILEMAP *map = kvf_load_collision_tilemap_f(fp);
    al_fclose(fp);
    return map;
}

int kvf_save_collision_tilemap_f(const KVF_COLLISION_TILEMAP *map, ALLEGRO_FILE *fp)
{
    int profile_size = collision_profile_size(map);
    bool ok = kvf_write_bytes(fp, collision_tilemap_magic, sizeof(collision_tilemap_magic));
    ok = ok && kvf_write_i32(fp, 0); // bytes 12 to 14 zero, version 0 at byte 15
    ok = ok && kvf_write_i16(fp, map->width);
    ok = ok && kvf_write_i16(fp, map->height);
    ok = ok && kvf_write_i16(fp, map->tile_width);
    ok = ok && kvf_write_i16(fp, map->tile_height);
    ok = ok && kvf_write_i32(fp, map->flags);
    for (int r = 0; ok && r < map->height; r++) {
        for (int c = 0; ok && c < map->width; c++) {
            const KVF_COLLISION_TILE *tile = &map->tile[r][c];
            if (map->flags & KVF_COLLISION_TILEMAP_USER_DATA) {
                // One value is kept; a tile without user data stores the count 0.
                if (tile->user_data)
                    ok = ok && kvf_write_u8(fp, 1) && kvf_write_i32(fp, tile->user_data[0]);
                else
                    ok = ok && kvf_write_u8(fp, 0);
            }
            if (map->flags & KVF_COLLISION_TILEMAP_SLOPES) {
                if (tile->slope)
                    ok = ok && kvf_write_u8(fp, 1) && kvf_write_bytes(fp, tile->slope, (size_t)profile_size);
                else
                    ok = ok && kvf_write_u8(fp, 0);
            }
            ok = ok && kvf_write_i32(fp, tile->flags);
        }
    }
    return ok && !al_ferror(fp) ? 1 : 0;
}

int kvf_save_collision_tilemap(const KVF_COLLISION_TILEMAP *map, const char *path)
{
    ALLEGRO_FILE *fp = al_fopen(path, "wb");
    if (!fp)
        return 0;
    int result = kvf_save_collision_tilemap_f(map, fp);
    if (!al_fclose(fp))
        result = 0;
    return result;
}
