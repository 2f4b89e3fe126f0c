// The level record, the level file (".zql") in its current and its older
// layout, and the fortifying of the lowest floors.
//
// Current layout (little-endian; a presence byte is non-zero when its item
// follows):
//   16-byte header: "GLZLEVEL" (no terminator), byte 8 must be 0, bytes 9
//     to 14 reserved (ignored), version byte 15 (0; any other value: an
//     empty level)
//   name 128 bytes, author 128 bytes, comment 256 bytes
//   presence byte, then one PNG image (no length prefix; its own chunk
//     lengths give its size)
//   a whole "KVF_TILESET" record, a whole "KVF_TILEMAP" record (L layers)
//   L times: presence byte, then a whole "KVF_CTILEMAP" record
//   presence byte + ".kva" background, presence byte + ".kva" foreground
//   int32 n, then n placements: int32 x, y, layer, type, flags
//   int32 t (at most 16), then t texts: five int32, int32 length k (at most
//     1023), k bytes without terminator
//   int32 a (at most 32), then a ".kva" records
//   int32 r (at most 64), then r records of five int32
//   int32 bound_left, bound_top, bound_right, bound_bottom, flags
// Older layout: the same up to the tile map; then one "KVF_CTILEMAP" record
// without presence byte; background and foreground as above; int32 n and n
// placements of int32 x, y, type, flags; no texts; extra animations and
// records as above; one byte: the level's layer; bounds and flags.
//
// Counts of placements and records are bounded by the bytes left; a
// placement's layer must lie below the 32-layer capacity, but it may name a
// layer without a collision map (or beyond the tile map's layers): the file
// is kept and the match loader drops such a placement. A short file or
// anything out of bounds fails the load and frees what was made.
#include "game/file/file.h"

#include <stdlib.h>
#include <string.h>

GLZ_LEVEL *glz_create_level(void) { return (GLZ_LEVEL *)calloc(1, sizeof(GLZ_LEVEL)); }

void glz_destroy_level(GLZ_LEVEL *level)
{
    if (!level)
        return;
    if (level->tileset)
        kvf_destroy_tileset(level->tileset);
    // Every collision map the level holds, whether or not its layer exists.
    for (int i = 0; i < GLZ_LEVEL_MAX_LAYERS; i++) {
        if (level->collision[i])
            kvf_destroy_collision_tilemap(level->collision[i]);
    }
    if (level->tilemap)
        kvf_destroy_tilemap(level->tilemap);
    if (level->background)
        kvf_destroy_animation(level->background);
    if (level->foreground)
        kvf_destroy_animation(level->foreground);
    int extra = level->extra_animations;
    if (extra > GLZ_LEVEL_MAX_EXTRA_ANIMATIONS)
        extra = GLZ_LEVEL_MAX_EXTRA_ANIMATIONS;
    for (int i = 0; i < extra; i++) {
        if (level->extra_animation[i])
            kvf_destroy_animation(level->extra_animation[i]);
    }
    free(level->object);
    if (level->preview)
        al_destroy_bitmap(level->preview);
    free(level);
}

namespace {

// The 16-byte header; false for a wrong magic or a non-zero byte 8.
bool read_header(KVF_FILE_READER *reader, int *version)
{
    unsigned char header[16];
    if (!kvf_reader_bytes(reader, header, sizeof(header)))
        return false;
    if (memcmp(header, "GLZLEVEL", 8) != 0 || header[8] != 0)
        return false;
    *version = header[15];
    return true;
}

// A presence byte; true when the item follows.
bool read_present(KVF_FILE_READER *reader) { return kvf_reader_u8(reader) != 0 && kvf_reader_ok(reader); }

// Optional animation behind a presence byte.
bool read_optional_animation(KVF_FILE_READER *reader, const char *file_name, KVF_ANIMATION **animation)
{
    if (!read_present(reader))
        return kvf_reader_ok(reader);
    *animation = kvf_load_animation_f(reader->fp, file_name);
    return *animation != NULL;
}

// The embedded preview: one PNG image without a length prefix, read through
// the framework's bounded PNG reader (its chunks are walked first, so a cut
// or oversized image is refused before decoding).
ALLEGRO_BITMAP *read_png(KVF_FILE_READER *reader)
{
    ALLEGRO_BITMAP *bitmap = kvf_load_png_f(reader->fp);
    if (!bitmap)
        kvf_reader_fail(reader);
    return bitmap;
}

// Items 4 to 10: texts, preview, tileset and tile map.
bool read_front(KVF_FILE_READER *reader, GLZ_LEVEL *level, const char *file_name)
{
    kvf_reader_text(reader, level->name, sizeof(level->name));
    kvf_reader_text(reader, level->author, sizeof(level->author));
    kvf_reader_text(reader, level->comment, sizeof(level->comment));
    if (read_present(reader)) {
        level->preview = read_png(reader);
        if (!level->preview)
            return false;
    }
    if (!kvf_reader_ok(reader))
        return false;
    level->tileset = kvf_load_tileset_f(reader->fp, file_name);
    if (!level->tileset)
        return false;
    level->tilemap = kvf_load_tilemap_f(reader->fp);
    if (!level->tilemap)
        return false;
    return level->tilemap->layers >= 0 && level->tilemap->layers <= GLZ_LEVEL_MAX_LAYERS;
}

// A placement's layer within the level's layer capacity; whether that layer
// has a collision map is the match loader's question.
bool placement_layer_ok(int layer) { return layer >= 0 && layer < GLZ_LEVEL_MAX_LAYERS; }

// Placement count n of `size`-byte entries, bounded by the bytes left, and
// the array for them.
bool allocate_objects(KVF_FILE_READER *reader, GLZ_LEVEL *level, int size)
{
    int32_t n = kvf_reader_i32(reader);
    if (!kvf_reader_ok(reader) || n < 0 || (int64_t)n * size > kvf_reader_left(reader))
        return false;
    level->object = (GLZ_LEVEL_OBJECT *)calloc(n > 0 ? (size_t)n : 1, sizeof(GLZ_LEVEL_OBJECT));
    if (!level->object)
        return false;
    level->objects = n;
    return true;
}

bool read_texts(KVF_FILE_READER *reader, GLZ_LEVEL *level)
{
    level->texts = kvf_reader_count_i32(reader, GLZ_LEVEL_MAX_TEXTS);
    for (int i = 0; i < level->texts && kvf_reader_ok(reader); i++) {
        GLZ_LEVEL_TEXT *text = &level->text[i];
        for (int k = 0; k < 5; k++)
            text->data[k] = kvf_reader_i32(reader);
        int length = kvf_reader_count_i32(reader, GLZ_LEVEL_TEXT_SIZE - 1);
        kvf_reader_bytes(reader, text->text, (size_t)length);
    }
    return kvf_reader_ok(reader);
}

// Items 20 to 24: extra animations, records, bounds and flags (the older
// layout puts its layer byte before the bounds).
bool read_extra_animations(KVF_FILE_READER *reader, GLZ_LEVEL *level, const char *file_name)
{
    int count = kvf_reader_count_i32(reader, GLZ_LEVEL_MAX_EXTRA_ANIMATIONS);
    if (!kvf_reader_ok(reader))
        return false;
    for (int i = 0; i < count; i++) {
        level->extra_animation[i] = kvf_load_animation_f(reader->fp, file_name);
        if (!level->extra_animation[i])
            return false;
        level->extra_animations = i + 1;
    }
    return true;
}

bool read_records(KVF_FILE_READER *reader, GLZ_LEVEL *level)
{
    level->records = kvf_reader_count_i32(reader, GLZ_LEVEL_MAX_RECORDS);
    for (int i = 0; i < level->records; i++) {
        for (int k = 0; k < 5; k++)
            level->record[i][k] = kvf_reader_i32(reader);
    }
    return kvf_reader_ok(reader);
}

bool read_bounds(KVF_FILE_READER *reader, GLZ_LEVEL *level)
{
    level->bound_left = kvf_reader_i32(reader);
    level->bound_top = kvf_reader_i32(reader);
    level->bound_right = kvf_reader_i32(reader);
    level->bound_bottom = kvf_reader_i32(reader);
    level->flags = kvf_reader_i32(reader);
    return kvf_reader_ok(reader);
}

bool read_body(KVF_FILE_READER *reader, GLZ_LEVEL *level, const char *file_name)
{
    if (!read_front(reader, level, file_name))
        return false;
    for (int i = 0; i < level->tilemap->layers; i++) {
        if (read_present(reader)) {
            level->collision[i] = kvf_load_collision_tilemap_f(reader->fp);
            if (!level->collision[i])
                return false;
        }
        if (!kvf_reader_ok(reader))
            return false;
    }
    if (!read_optional_animation(reader, file_name, &level->background) ||
        !read_optional_animation(reader, file_name, &level->foreground))
        return false;
    if (!allocate_objects(reader, level, GLZ_LEVEL_OBJECT_BYTES))
        return false;
    for (int i = 0; i < level->objects; i++) {
        GLZ_LEVEL_OBJECT *object = &level->object[i];
        object->x = kvf_reader_i32(reader);
        object->y = kvf_reader_i32(reader);
        object->layer = kvf_reader_i32(reader);
        object->type = kvf_reader_i32(reader);
        object->flags = kvf_reader_i32(reader);
        if (!kvf_reader_ok(reader) || !placement_layer_ok(object->layer))
            return false;
    }
    return read_texts(reader, level) && read_extra_animations(reader, level, file_name) &&
           read_records(reader, level) && read_bounds(reader, level);
}

bool read_old_body(KVF_FILE_READER *reader, GLZ_LEVEL *level, const char *file_name)
{
    if (!read_front(reader, level, file_name))
        return false;
    KVF_COLLISION_TILEMAP *collision = kvf_load_collision_tilemap_f(reader->fp);
    if (!collision)
        return false;
    // Held in slot 0 until the layer byte says where it belongs.
    level->collision[0] = collision;
    if (!read_optional_animation(reader, file_name, &level->background) ||
        !read_optional_animation(reader, file_name, &level->foreground))
        return false;
    if (!allocate_objects(reader, level, GLZ_LEVEL_OLD_OBJECT_BYTES))
        return false;
    for (int i = 0; i < level->objects; i++) {
        GLZ_LEVEL_OBJECT *object = &level->object[i];
        object->x = kvf_reader_i32(reader);
        object->y = kvf_reader_i32(reader);
        object->type = kvf_reader_i32(reader);
        object->flags = kvf_reader_i32(reader);
    }
    if (!kvf_reader_ok(reader) || !read_extra_animations(reader, level, file_name) || !read_records(reader, level))
        return false;
    int layer = kvf_reader_u8(reader);
    if (!kvf_reader_ok(reader) || layer >= level->tilemap->layers)
        return false;
    level->collision[0] = NULL;
    level->collision[layer] = collision;
    for (int i = 0; i < level->objects; i++)
        level->object[i].layer = layer;
    return read_bounds(reader, level);
}

GLZ_LEVEL *load_level(ALLEGRO_FILE *file, const char *file_name, bool atlas, bool old)
{
    KVF_IMAGE_BUDGET_SCOPE budget;
    if (!file)
        return NULL;
    GLZ_LEVEL *level = glz_create_level();
    if (!level)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    int version = 0;
    if (!read_header(&reader, &version)) {
        glz_destroy_level(level);
        return NULL;
    }
    // Another version: an empty level (no tileset, no tile map), which
    // callers skip.
    if (version != 0)
        return level;
    bool ok = old ? read_old_body(&reader, level, file_name) : read_body(&reader, level, file_name);
    if (!ok) {
        glz_destroy_level(level);
        return NULL;
    }
    if (atlas)
        kvf_atlas_tileset(level->tileset);
    return level;
}

GLZ_LEVEL *load_level_path(const char *path, bool atlas, bool old)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    GLZ_LEVEL *level = load_level(file, path, atlas, old);
    al_fclose(file);
    return level;
}

} // namespace

GLZ_LEVEL *glz_load_level_f(ALLEGRO_FILE *file, const char *file_name, bool atlas)
{
    return load_level(file, file_name, atlas, false);
}

GLZ_LEVEL *glz_load_level(const char *path, bool atlas) { return load_level_path(path, atlas, false); }

GLZ_LEVEL *glz_load_old_level_f(ALLEGRO_FILE *file, const char *file_name, bool atlas)
{
    return load_level(file, file_name, atlas, true);
}

GLZ_LEVEL *glz_load_old_level(const char *path, bool atlas) { return load_level_path(path, atlas, true); }

namespace {

int clamp_count(int count, int max) { return count < 0 ? 0 : count > max ? max : count; }

bool write_optional_animation(ALLEGRO_FILE *file, KVF_ANIMATION *animation)
{
    if (!kvf_write_u8(file, animation ? 1 : 0))
        return false;
    return !animation || kvf_save_animation_f(animation, file);
}

} // namespace

int glz_save_level_f(GLZ_LEVEL *level, ALLEGRO_FILE *file)
{
    // A level without tile graphics or tile map (an empty record) has no
    // current-layout form.
    if (!level || !file || !level->tileset || !level->tilemap)
        return 0;
    bool ok = kvf_write_header(file, "GLZLEVEL", 0) && kvf_write_bytes(file, level->name, sizeof(level->name)) &&
              kvf_write_bytes(file, level->author, sizeof(level->author)) &&
              kvf_write_bytes(file, level->comment, sizeof(level->comment)) &&
              kvf_write_u8(file, level->preview ? 1 : 0);
    if (ok && level->preview)
        ok = al_save_bitmap_f(file, ".png", level->preview);
    ok = ok && kvf_save_tileset_f(level->tileset, file) && kvf_save_tilemap_f(level->tilemap, file);
    int layers = clamp_count(level->tilemap->layers, GLZ_LEVEL_MAX_LAYERS);
    for (int i = 0; ok && i < layers; i++) {
        KVF_COLLISION_TILEMAP *collision = level->collision[i];
        ok = kvf_write_u8(file, collision ? 1 : 0) && (!collision || kvf_save_collision_tilemap_f(collision, file));
    }
    ok = ok && write_optional_animation(file, level->background) && write_optional_animation(file, level->foreground);
    int objects = level->object ? clamp_count(level->objects, INT32_MAX) : 0;
    ok = ok && kvf_write_i32(file, objects);
    for (int i = 0; ok && i < objects; i++) {
        const GLZ_LEVEL_OBJECT *object = &level->object[i];
        ok = kvf_write_i32(file, object->x) && kvf_write_i32(file, object->y) && kvf_write_i32(file, object->layer) &&
             kvf_write_i32(file, object->type) && kvf_write_i32(file, object->flags);
    }
    int texts = clamp_count(level->texts, GLZ_LEVEL_MAX_TEXTS);
    ok = ok && kvf_write_i32(file, texts);
    for (int i = 0; ok && i < texts; i++) {
        const GLZ_LEVEL_TEXT *text = &level->text[i];
        for (int k = 0; ok && k < 5; k++)
            ok = kvf_write_i32(file, text->data[k]);
        size_t length = strnlen(text->text, GLZ_LEVEL_TEXT_SIZE - 1);
        ok = ok && kvf_write_i32(file, (int32_t)length) && kvf_write_bytes(file, text->text, length);
    }
    int extra = clamp_count(level->extra_animations, GLZ_LEVEL_MAX_EXTRA_ANIMATIONS);
    ok = ok && kvf_write_i32(file, extra);
    for (int i = 0; ok && i < extra; i++)
        ok = level->extra_animation[i] && kvf_save_animation_f(level->extra_animation[i], file);
    int records = clamp_count(level->records, GLZ_LEVEL_MAX_RECORDS);
    ok = ok && kvf_write_i32(file, records);
    for (int i = 0; ok && i < records; i++) {
        for (int k = 0; ok && k < 5; k++)
            ok = kvf_write_i32(file, level->record[i][k]);
    }
    ok = ok && kvf_write_i32(file, level->bound_left) && kvf_write_i32(file, level->bound_top) &&
         kvf_write_i32(file, level->bound_right) && kvf_write_i32(file, level->bound_bottom) &&
         kvf_write_i32(file, level->flags);
    return ok && !al_ferror(file) ? 1 : 0;
}

int glz_save_level(GLZ_LEVEL *level, const char *path)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "wb") : NULL;
    if (!file)
        return 0;
    int ok = glz_save_level_f(level, file);
    return al_fclose(file) && ok ? 1 : 0;
}

void glz_fortify_level(GLZ_LEVEL *level)
{
    if (!level || level->objects < 1 || !level->object)
        return;
    int layer = level->object[0].layer;
    if (layer < 0 || layer >= GLZ_LEVEL_MAX_LAYERS || !level->collision[layer])
        return;
    KVF_COLLISION_TILEMAP *map = level->collision[layer];
    for (int x = 0; x < map->width; x++) {
        for (int y = map->height - 1; y >= 0; y--) {
            KVF_COLLISION_TILE *tile = &map->tile[y][x];
            if (tile->flags & KVF_COLLISION_TILE_SOLID_TOP) {
                tile->flags |= KVF_COLLISION_TILE_SOLID_BOTTOM;
                break;
            }
        }
    }
}
