// Legacy animations: the palette, the 8-bit bitmap resource handler and the
// ".ani" record reader.
//
// ".ani" record (little-endian):
//   4 bytes tag "A", "N", "I", 21
//   int32 width W, int32 height H, int32 frame count F
//   int32 delay: ticks per frame, 0 or less counts as 1
//   byte palette present; when non-zero 768 palette bytes follow (skipped)
//   F x W x H bytes: palette indices, rows from the top, frame after frame
// F of 0 or less gives an animation without frames. Otherwise the reader
// refuses F above 256 (one bitmap each), F times the delay above the 1024
// ticks of one cycle, sides outside 1 to 32767 and frame data longer than
// what is left of the file. Each frame is a tracked resource of handler 8
// (option W | H << 16, flags the colour mode), drawn at twice its size.
#include "game/legacy/legacy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

ALLEGRO_COLOR legacy_palette[GLZ_LEGACY_PALETTE_COLORS];
int glz_legacy_color_type = GLZ_LEGACY_COLOR_PLAIN;

namespace {

const unsigned char legacy_ani_tag[4] = {'A', 'N', 'I', 21};

// The pixel for palette index `c` in colour mode `mode`.
ALLEGRO_COLOR legacy_pixel(int c, int mode)
{
    ALLEGRO_COLOR color = legacy_palette[c];
    if (mode == GLZ_LEGACY_COLOR_TRANSLUCENT) {
        float alpha = c == 0 ? color.a : 0.5f;
        return al_map_rgba_f(color.r * alpha, color.g * alpha, color.b * alpha, alpha);
    }
    if (mode == GLZ_LEGACY_COLOR_LIGHT) {
        float m = (color.r + color.g + color.b) / 3.0f;
        if (m < 0.5f)
            return al_map_rgba_f(0.0f, 0.0f, 0.0f, (0.5f - m) * 2.0f);
        if (m > 0.5f)
            return al_map_rgba_f(1.0f, 1.0f, 1.0f, (m - 0.5f) * 2.0f);
    }
    // Drawing blends premultiplied colours: the palette colour with its alpha
    // applied, so that index 0 (alpha 0, whatever its colour) is transparent.
    return al_map_rgba_f(color.r * color.a, color.g * color.a, color.b * color.a, color.a);
}

// A width x height bitmap of the palette indices in `pixels`.
ALLEGRO_BITMAP *legacy_make_bitmap(const unsigned char *pixels, int width, int height, int mode)
{
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS | ALLEGRO_STATE_TARGET_BITMAP);
    // The resource manager reloads these after a display loss.
    al_set_new_bitmap_flags(al_get_new_bitmap_flags() | ALLEGRO_NO_PRESERVE_TEXTURE);
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(width, height);
    if (bitmap && al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY)) {
        al_set_target_bitmap(bitmap);
        for (int y = 0; y < height; y++) {
            const unsigned char *row = pixels + (size_t)y * (size_t)width;
            for (int x = 0; x < width; x++)
                al_put_pixel(x, y, legacy_pixel(row[x], mode));
        }
        al_unlock_bitmap(bitmap);
    } else if (bitmap) {
        al_destroy_bitmap(bitmap);
        bitmap = NULL;
    }
    al_restore_state(&state);
    return bitmap;
}

// Reads width x height indices at the stream position into a new bitmap.
ALLEGRO_BITMAP *legacy_read_bitmap(ALLEGRO_FILE *file, int width, int height, int mode)
{
    size_t size = (size_t)width * (size_t)height;
    unsigned char *pixels = (unsigned char *)malloc(size);
    if (!pixels)
        return NULL;
    ALLEGRO_BITMAP *bitmap = NULL;
    if (al_fread(file, pixels, size) == size)
        bitmap = legacy_make_bitmap(pixels, width, height, mode);
    free(pixels);
    return bitmap;
}

} // namespace

void *glz_legacy_character_bitmap_resource_handler_proc(ALLEGRO_FILE *file, const char *path, int option, int flags,
                                                        int offset)
{
    int width = (int)((unsigned)option & 0xFFFFu);
    int height = (int)(((unsigned)option >> 16) & 0xFFFFu);
    if (width <= 0 || height <= 0)
        return NULL;
    int mode = flags >= GLZ_LEGACY_COLOR_PLAIN && flags <= GLZ_LEGACY_COLOR_LIGHT ? flags : GLZ_LEGACY_COLOR_PLAIN;
    if (file)
        return legacy_read_bitmap(file, width, height, mode);
    if (offset == 0 || !path)
        return NULL;
    // Reload: the frame's bytes are at `offset` of the file it was read from.
    ALLEGRO_FILE *reopened = al_fopen(path, "rb");
    if (!reopened)
        return NULL;
    ALLEGRO_BITMAP *bitmap = NULL;
    if (al_fseek(reopened, offset, ALLEGRO_SEEK_SET))
        bitmap = legacy_read_bitmap(reopened, width, height, mode);
    al_fclose(reopened);
    return bitmap;
}

void glz_legacy_character_bitmap_resource_handler_destroy_proc(void *bitmap)
{
    if (bitmap)
        al_destroy_bitmap((ALLEGRO_BITMAP *)bitmap);
}

void glz_register_legacy_character_bitmap_resource_loader(void)
{
    kvf_register_resource_handler(GLZ_RESOURCE_TYPE_LEGACY_BITMAP, glz_legacy_character_bitmap_resource_handler_proc,
                                  glz_legacy_character_bitmap_resource_handler_destroy_proc);
}

bool glz_legacy_load_palette(const char *path)
{
    if (!path)
        return false;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_ALL);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *image = al_load_bitmap(path);
    bool ok = image && al_get_bitmap_width(image) >= GLZ_LEGACY_PALETTE_SIDE &&
              al_get_bitmap_height(image) >= GLZ_LEGACY_PALETTE_SIDE;
    if (ok) {
        for (int i = 0; i < GLZ_LEGACY_PALETTE_COLORS; i++)
            legacy_palette[i] = al_get_pixel(image, i % GLZ_LEGACY_PALETTE_SIDE, i / GLZ_LEGACY_PALETTE_SIDE);
        legacy_palette[0].a = 0.0f; // index 0 is the transparent colour
    }
    if (image)
        al_destroy_bitmap(image);
    al_restore_state(&state);
    return ok;
}

KVF_ANIMATION *glz_legacy_load_ani_fp(ALLEGRO_FILE *file, const char *path, int palette_flag)
{
    (void)palette_flag; // a stored palette is skipped whatever the caller says
    if (!file)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    unsigned char tag[4];
    if (!kvf_reader_bytes(&reader, tag, sizeof(tag)) || memcmp(tag, legacy_ani_tag, sizeof(tag)) != 0)
        return NULL;
    int32_t width = kvf_reader_i32(&reader);
    int32_t height = kvf_reader_i32(&reader);
    int32_t frames = kvf_reader_i32(&reader);
    int32_t delay = kvf_reader_i32(&reader);
    if (kvf_reader_u8(&reader) != 0)
        kvf_reader_skip(&reader, GLZ_LEGACY_PALETTE_BYTES);
    if (!kvf_reader_ok(&reader))
        return NULL;
    int ticks = delay > 0 ? delay : 1;
    if (frames > 0) {
        if (frames > GLZ_LEGACY_ANI_MAX_FRAMES || (int64_t)frames * ticks > GLZ_LEGACY_ANI_MAX_TICKS || width < 1 ||
            width > GLZ_LEGACY_ANI_MAX_SIDE || height < 1 || height > GLZ_LEGACY_ANI_MAX_SIDE ||
            (int64_t)frames * width * height > kvf_reader_left(&reader))
            return NULL;
    }
    KVF_ANIMATION *animation = kvf_create_animation();
    if (!animation || frames <= 0)
        return animation;
    int option = (int)((uint32_t)width | ((uint32_t)height << 16));
    for (int i = 0; i < frames; i++) {
        KVF_ANIMATION_DATA *data = animation->data;
        if (!kvf_load_resource_f(&data->bitmap[i], GLZ_RESOURCE_TYPE_LEGACY_BITMAP, file, path ? path : "", option,
                                 glz_legacy_color_type)) {
            printf("failed to load legacy character bitmap resource\n");
            kvf_destroy_animation(animation);
            return NULL;
        }
        data->bitmaps = i + 1;
        if (!kvf_animation_add_frame(animation, i, 0.0f, 0.0f, 0.0f, 2.0f * width, 2.0f * height, 0.0f, ticks, 0)) {
            kvf_destroy_animation(animation);
            return NULL;
        }
    }
    return animation;
}

KVF_ANIMATION *glz_legacy_load_animation(const char *path)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    KVF_ANIMATION *animation = glz_legacy_load_ani_fp(file, path, 0);
    al_fclose(file);
    return animation;
}

bool glz_legacy_save_animation_f(ALLEGRO_FILE *file, int width, int height, int frames, int delay,
                                 const uint8_t *pixels, const uint8_t *palette)
{
    int ticks = delay > 0 ? delay : 1;
    if (!file || frames < 0 || frames > GLZ_LEGACY_ANI_MAX_FRAMES || (int64_t)frames * ticks > GLZ_LEGACY_ANI_MAX_TICKS)
        return false;
    if (frames > 0 &&
        (width < 1 || width > GLZ_LEGACY_ANI_MAX_SIDE || height < 1 || height > GLZ_LEGACY_ANI_MAX_SIDE || !pixels))
        return false;
    bool ok = kvf_write_bytes(file, legacy_ani_tag, sizeof(legacy_ani_tag)) && kvf_write_i32(file, width) &&
              kvf_write_i32(file, height) && kvf_write_i32(file, frames) && kvf_write_i32(file, delay) &&
              kvf_write_u8(file, palette ? 1 : 0);
    if (ok && palette)
        ok = kvf_write_bytes(file, palette, GLZ_LEGACY_PALETTE_BYTES);
    if (ok && frames > 0)
        ok = kvf_write_bytes(file, pixels, (size_t)frames * (size_t)width * (size_t)height);
    return ok && !al_ferror(file);
}

bool glz_legacy_save_animation(const char *path, int width, int height, int frames, int delay, const uint8_t *pixels,
                               const uint8_t *palette)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "wb") : NULL;
    if (!file)
        return false;
    bool ok = glz_legacy_save_animation_f(file, width, height, frames, delay, pixels, palette);
    return al_fclose(file) && ok;
}
