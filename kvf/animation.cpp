// Animations: bitmap table and timed frames, the ".kva" file, drawing by
// tick with depth projection and flips, and bitmap resizing to fit the
// largest texture of the display.
#include "kvf/kvf.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define KVF_ANIMATION_MAGIC_SIZE 11 // "RYMAS" and six zero bytes
#define KVF_ANIMATION_VERSION    1  // version written

static const char ani_header[KVF_ANIMATION_MAGIC_SIZE] = {'R', 'Y', 'M', 'A', 'S', 0, 0, 0, 0, 0, 0};

// ---- creation and destruction ----

KVF_ANIMATION *kvf_create_animation(void)
{
    KVF_ANIMATION *animation = (KVF_ANIMATION *)calloc(1, sizeof(KVF_ANIMATION));
    if (!animation)
        return NULL;
    animation->data = (KVF_ANIMATION_DATA *)calloc(1, sizeof(KVF_ANIMATION_DATA));
    if (!animation->data) {
        free(animation);
        return NULL;
    }
    return animation;
}

static void kvf_destroy_animation_bitmap(ALLEGRO_BITMAP *bitmap)
{
    if (bitmap && !kvf_destroy_resource(bitmap))
        al_destroy_bitmap(bitmap);
}

void kvf_destroy_animation(KVF_ANIMATION *animation)
{
    if (!animation)
        return;
    for (int i = 0; i < animation->frames; i++)
        free(animation->frame[i]);
    KVF_ANIMATION_DATA *data = animation->data;
    if (data && !(animation->flags & KVF_ANIMATION_FLAG_SHARED_BITMAPS)) {
        for (int i = 0; i < data->bitmaps; i++) {
            kvf_destroy_animation_bitmap(data->bitmap[i]);
            data->bitmap[i] = NULL;
        }
        // Records and atlas entries still naming a slot of this table (a slot
        // left empty by a failed reload) must not outlive it.
        kvf_forget_resources(data->bitmap, sizeof(data->bitmap));
        kvf_atlas_forget_bitmaps(data->bitmap, KVF_ANIMATION_MAX_BITMAPS);
        free(data);
    }
    free(animation);
}

// ---- bitmaps and frames ----

bool kvf_animation_add_bitmap(KVF_ANIMATION *animation, ALLEGRO_BITMAP *bitmap)
{
    KVF_ANIMATION_DATA *data = animation->data;
    if (!data || data->bitmaps >= KVF_ANIMATION_MAX_BITMAPS)
        return false;
    data->bitmap[data->bitmaps++] = bitmap;
    return true;
}

bool kvf_animation_delete_bitmap(KVF_ANIMATION *animation, int index)
{
    KVF_ANIMATION_DATA *data = animation->data;
    if (!data || index < 0 || index >= data->bitmaps)
        return false;
    kvf_destroy_animation_bitmap(data->bitmap[index]);
    kvf_forget_resources(&data->bitmap[index], sizeof(data->bitmap[index]));
    for (int i = index; i < data->bitmaps - 1; i++) {
        data->bitmap[i] = data->bitmap[i + 1];
        kvf_retarget_resources(&data->bitmap[i + 1], &data->bitmap[i]);
    }
    data->bitmaps--;
    data->bitmap[data->bitmaps] = NULL;
    return true;
}

static int kvf_frame_list_length(const KVF_ANIMATION *animation)
{
    int total = 0;
    for (int i = 0; i < animation->frames; i++) {
        if (animation->frame[i]->ticks > 0)
            total += animation->frame[i]->ticks;
        if (total > KVF_ANIMATION_MAX_TICKS)
            return total;
    }
    return total;
}

void kvf_animation_build_frame_list(KVF_ANIMATION *animation)
{
    animation->frame_list_total = 0;
    for (int i = 0; i < animation->frames; i++) {
        for (int t = 0; t < animation->frame[i]->ticks; t++) {
            if (animation->frame_list_total >= KVF_ANIMATION_MAX_TICKS)
                return;
            animation->frame_list[animation->frame_list_total++] = i;
        }
    }
}

// Appends a new frame holding these values (the caller has checked the room
// and the values); false when it cannot be allocated.
static bool kvf_append_frame(KVF_ANIMATION *animation, int bitmap, float x, float y, float z, float width, float height,
                             float angle, int ticks, int flags)
{
    KVF_ANIMATION_FRAME *frame = (KVF_ANIMATION_FRAME *)malloc(sizeof(KVF_ANIMATION_FRAME));
    if (!frame)
        return false;
    frame->bitmap = bitmap;
    frame->x = x;
    frame->y = y;
    frame->z = z;
    frame->width = width;
    frame->height = height;
    frame->angle = angle;
    frame->ticks = ticks;
    frame->flags = flags;
    animation->frame[animation->frames++] = frame;
    return true;
}

bool kvf_animation_add_frame(KVF_ANIMATION *animation, int bitmap, float x, float y, float z, float width, float height,
                             float angle, int ticks, int flags)
{
    if (animation->frames >= KVF_ANIMATION_MAX_FRAMES)
        return false;
    // The tick-to-frame list has room for one cycle of 1024 ticks.
    if (ticks > 0 &&
        (ticks > KVF_ANIMATION_MAX_TICKS || kvf_frame_list_length(animation) + ticks > KVF_ANIMATION_MAX_TICKS))
        return false;
    ALLEGRO_BITMAP *source = NULL;
    if (animation->data && bitmap >= 0 && bitmap < animation->data->bitmaps)
        source = animation->data->bitmap[bitmap];
    if (width < 0)
        width = source ? (float)al_get_bitmap_width(source) : 0.0f;
    if (height < 0)
        height = source ? (float)al_get_bitmap_height(source) : 0.0f;
    if (!kvf_append_frame(animation, bitmap, x, y, z, width, height, angle, ticks, flags))
        return false;
    kvf_animation_build_frame_list(animation);
    return true;
}

bool kvf_animation_delete_frame(KVF_ANIMATION *animation, int index)
{
    if (index < 0 || index >= animation->frames)
        return false;
    free(animation->frame[index]);
    for (int i = index; i < animation->frames - 1; i++)
        animation->frame[i] = animation->frame[i + 1];
    animation->frames--;
    animation->frame[animation->frames] = NULL;
    kvf_animation_build_frame_list(animation);
    return true;
}

// ---- frame choice ----

KVF_ANIMATION_FRAME *kvf_animation_get_frame(KVF_ANIMATION *animation, int tick)
{
    if (!animation || animation->frames <= 0)
        return NULL;
    int total = animation->frame_list_total;
    if (total <= 0)
        return NULL; // no frame is ever shown
    int entry;
    if (tick >= total && (animation->flags & KVF_ANIMATION_FLAG_ONCE))
        entry = total - 1;
    else
        entry = ((tick % total) + total) % total; // negative ticks count back from the end
    int index = animation->frame_list[entry];
    if (index < 0 || index >= animation->frames)
        return NULL;
    return animation->frame[index];
}

static ALLEGRO_BITMAP *kvf_frame_bitmap(const KVF_ANIMATION *animation, const KVF_ANIMATION_FRAME *frame)
{
    const KVF_ANIMATION_DATA *data = animation->data;
    if (!frame || !data || frame->bitmap < 0 || frame->bitmap >= data->bitmaps)
        return NULL;
    return data->bitmap[frame->bitmap];
}

ALLEGRO_BITMAP *kvf_animation_get_bitmap(KVF_ANIMATION *animation, int tick)
{
    return kvf_frame_bitmap(animation, kvf_animation_get_frame(animation, tick));
}

// ---- drawing ----

// What a drawer needs of the chosen frame: the bitmap, the flip bits in
// effect and the offset that mirrors the frame about frame 0's box.
typedef struct KVF_FRAME_DRAW {
    KVF_ANIMATION_FRAME *frame; // the chosen frame
    ALLEGRO_BITMAP *bitmap;     // its bitmap (a missing one draws nothing)
    float delta_x, delta_y;     // mirrored offset minus the plain offset
    int flags;                  // effective flip bits
} KVF_FRAME_DRAW;

static bool kvf_prepare_frame(KVF_ANIMATION *animation, int tick, int flags, KVF_FRAME_DRAW *draw)
{
    draw->frame = kvf_animation_get_frame(animation, tick);
    if (!draw->frame)
        return false;
    draw->bitmap = kvf_frame_bitmap(animation, draw->frame);
    if (!draw->bitmap)
        return false;
    const KVF_ANIMATION_FRAME *f = draw->frame;
    const KVF_ANIMATION_FRAME *f0 = animation->frame[0];
    draw->flags = (f->flags ^ flags) & (ALLEGRO_FLIP_HORIZONTAL | ALLEGRO_FLIP_VERTICAL);
    draw->delta_x = 0.0f;
    draw->delta_y = 0.0f;
    if (draw->flags & ALLEGRO_FLIP_HORIZONTAL)
        draw->delta_x = (f0->x + f0->width) - (f->x + f->width) - (f->x - f0->x);
    if (draw->flags & ALLEGRO_FLIP_VERTICAL)
        draw->delta_y = (f0->y + f0->height) - (f->y + f->height) - (f->y - f0->y);
    return true;
}

void kvf_draw_animation(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float x, float y, float z, int flags)
{
    KVF_FRAME_DRAW d;
    if (!kvf_prepare_frame(animation, tick, flags, &d))
        return;
    kvf_draw_scaled_bitmap(d.bitmap, tint, x + d.frame->x + d.delta_x, y + d.frame->y + d.delta_y, z + d.frame->z,
                           d.frame->width, d.frame->height, d.flags);
}

void kvf_draw_scaled_animation(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float x, float y, float z,
                               float scale, int flags)
{
    KVF_FRAME_DRAW d;
    if (!kvf_prepare_frame(animation, tick, flags, &d))
        return;
    kvf_draw_scaled_bitmap(d.bitmap, tint, x + scale * (d.frame->x + d.delta_x), y + scale * (d.frame->y + d.delta_y),
                           z + d.frame->z, scale * d.frame->width, scale * d.frame->height, d.flags);
}

// The frame at `tick` rotated about (cx, cy): stretched by the frame's own
// size, or by `scale` on both axes when `uniform` is set (the pivot uses the
// frame's stretch either way).
static void kvf_draw_rotated_frame(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float cx, float cy, float x,
                                   float y, float z, float angle, bool uniform, float scale, int flags)
{
    KVF_FRAME_DRAW d;
    if (!kvf_prepare_frame(animation, tick, flags, &d))
        return;
    float sx = d.frame->width / (float)al_get_bitmap_width(d.bitmap);
    float sy = d.frame->height / (float)al_get_bitmap_height(d.bitmap);
    kvf_draw_scaled_rotated_bitmap(d.bitmap, tint, cx / sx - d.frame->x, cy / sy - d.frame->y, x + d.delta_x,
                                   y + d.delta_y, z + d.frame->z, angle, uniform ? scale : sx, uniform ? scale : sy,
                                   d.flags);
}

void kvf_draw_rotated_animation(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float cx, float cy, float x,
                                float y, float z, float angle, int flags)
{
    kvf_draw_rotated_frame(animation, tint, tick, cx, cy, x, y, z, angle, false, 1.0f, flags);
}

void kvf_draw_rotated_scaled_animation(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float cx, float cy,
                                       float x, float y, float z, float angle, float scale, int flags)
{
    kvf_draw_rotated_frame(animation, tint, tick, cx, cy, x, y, z, angle, true, scale, flags);
}

void kvf_draw_scaled_rotated_animation_region(KVF_ANIMATION *animation, float source_x, float source_y, float source_w,
                                              float source_h, ALLEGRO_COLOR tint, int tick, float cx, float cy, float x,
                                              float y, float z, float angle, float scale, int flags)
{
    KVF_ANIMATION_FRAME *f = kvf_animation_get_frame(animation, tick);
    ALLEGRO_BITMAP *bitmap = kvf_frame_bitmap(animation, f);
    if (!bitmap)
        return;
    float sx = f->width / (float)al_get_bitmap_width(bitmap);
    float sy = f->height / (float)al_get_bitmap_height(bitmap);
    float unit = kvf_project_x(1.0f, z) - kvf_project_x(0.0f, z);
    al_draw_tinted_scaled_rotated_bitmap_region(
        bitmap, source_x / sx, source_y / sy, source_w / sx, source_h / sy, tint, cx / sx - f->x, cy / sy - f->y,
        kvf_project_x(x, z), kvf_project_y(y, z), unit * scale * sx, unit * scale * sy, angle, flags);
}

// ---- loading and saving ----
//
// ".kva" animation, little-endian:
//   [11 bytes] "RYMAS" and six zero bytes
//   [s8 version] 1 written; 0 and 1 read as below; negative: not an
//                animation; 2 to 127: an empty animation, nothing more read
//   [i16 n]      bitmaps, at most 256
//   n bitmaps    version 1: length-prefixed PNG ([u32 size] + PNG bytes);
//                version 0: a raw PNG stream
//   [i16 m]      frames, at most 1024
//   m frames     [i16 bitmap] (below n), text floats x, y, z, width, height,
//                angle, [i32 ticks], [i32 flags]; the positive ticks of all
//                frames add up to at most 1024
//   [i32 flags]  animation flags (the shared-table bit is ignored)
// A short read, an out-of-range count or index makes the whole load fail.

// Loads bitmap `index` of a version 1 file, falling back to a memory bitmap
// when the display does not take it, and squeezing memory bitmaps to fit the
// largest texture.
static bool kvf_load_animation_bitmap(KVF_ANIMATION_DATA *data, int index, ALLEGRO_FILE *file, const char *filename)
{
    ALLEGRO_BITMAP **slot = &data->bitmap[index];
    int64_t position = al_ftell(file);
    kvf_load_resource_f(slot, KVF_RESOURCE_TYPE_BITMAP, file, filename, 0, 0);
    if (*slot && (al_get_bitmap_flags(*slot) & ALLEGRO_MEMORY_BITMAP)) {
        ALLEGRO_BITMAP *memory = *slot;
        ALLEGRO_BITMAP *squeezed = kvf_squeeze_bitmap(memory, NULL, NULL);
        if (squeezed) {
            *slot = squeezed;
            al_destroy_bitmap(memory);
        }
    } else if (!*slot) {
        // A stream refused before decoding is refused as a memory bitmap too.
        if (kvf_png_was_refused())
            return false;
        if (position < 0 || !al_fseek(file, position, ALLEGRO_SEEK_SET))
            return false;
        int flags = al_get_new_bitmap_flags();
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        ALLEGRO_BITMAP *memory = kvf_load_bitmap_f(file);
        al_set_new_bitmap_flags(flags);
        if (memory) {
            *slot = kvf_squeeze_bitmap(memory, NULL, NULL);
            al_destroy_bitmap(memory);
        }
    }
    return *slot != NULL;
}

KVF_ANIMATION *kvf_load_animation_f(ALLEGRO_FILE *file, const char *filename)
{
    if (!file)
        return NULL;
    KVF_IMAGE_BUDGET_SCOPE budget;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    unsigned char header[KVF_ANIMATION_MAGIC_SIZE + 1];
    if (!kvf_reader_bytes(&reader, header, sizeof(header)))
        return NULL;
    if (memcmp(header, ani_header, KVF_ANIMATION_MAGIC_SIZE) != 0)
        return NULL;
    int version = (signed char)header[KVF_ANIMATION_MAGIC_SIZE];
    if (version < 0)
        return NULL;
    KVF_ANIMATION *animation = kvf_create_animation();
    if (!animation)
        return NULL;
    if (version > KVF_ANIMATION_VERSION) {
        kvf_animation_build_frame_list(animation);
        return animation;
    }

    KVF_ANIMATION_DATA *data = animation->data;
    int bitmaps = kvf_reader_count_i16(&reader, KVF_ANIMATION_MAX_BITMAPS);
    for (int i = 0; i < bitmaps && kvf_reader_ok(&reader); i++) {
        data->bitmaps = i + 1; // counted at once, so a failure frees it
        bool loaded;
        if (version == 0)
            loaded = kvf_load_resource_f(&data->bitmap[i], KVF_RESOURCE_TYPE_BITMAP, file, filename, 1, 0) != NULL;
        else
            loaded = kvf_load_animation_bitmap(data, i, file, filename);
        if (!loaded)
            kvf_reader_fail(&reader);
    }

    int frames = kvf_reader_count_i16(&reader, KVF_ANIMATION_MAX_FRAMES);
    int ticks_total = 0;
    for (int i = 0; i < frames && kvf_reader_ok(&reader); i++) {
        int bitmap = kvf_reader_i16(&reader);
        float x = kvf_reader_float(&reader);
        float y = kvf_reader_float(&reader);
        float z = kvf_reader_float(&reader);
        float width = kvf_reader_float(&reader);
        float height = kvf_reader_float(&reader);
        float angle = kvf_reader_float(&reader);
        int32_t ticks = kvf_reader_i32(&reader);
        int32_t flags = kvf_reader_i32(&reader);
        if (!kvf_reader_ok(&reader))
            break;
        if (ticks > 0)
            ticks_total += ticks > KVF_ANIMATION_MAX_TICKS ? KVF_ANIMATION_MAX_TICKS + 1 : ticks;
        if (bitmap < 0 || bitmap >= bitmaps || ticks_total > KVF_ANIMATION_MAX_TICKS) {
            kvf_reader_fail(&reader);
            break;
        }
        if (!kvf_append_frame(animation, bitmap, x, y, z, width, height, angle, ticks, flags)) {
            kvf_reader_fail(&reader);
            break;
        }
    }
    // A loaded animation always owns its bitmap table: a shared-table bit in
    // the file would leave the table and its bitmaps unfreed.
    animation->flags = kvf_reader_i32(&reader) & ~KVF_ANIMATION_FLAG_SHARED_BITMAPS;
    if (!kvf_reader_ok(&reader)) {
        kvf_destroy_animation(animation);
        return NULL;
    }
    kvf_animation_build_frame_list(animation);
    return animation;
}

KVF_ANIMATION *kvf_load_animation(const char *path)
{
    if (!path)
        return NULL;
    ALLEGRO_FILE *file = al_fopen(path, "rb");
    if (!file)
        return NULL;
    KVF_ANIMATION *animation = kvf_load_animation_f(file, path);
    al_fclose(file);
    return animation;
}

bool kvf_save_animation_f(KVF_ANIMATION *animation, ALLEGRO_FILE *file)
{
    if (!animation || !file)
        return false;
    const KVF_ANIMATION_DATA *data = animation->data;
    int bitmaps = data ? data->bitmaps : 0;
    bool ok = kvf_write_bytes(file, ani_header, sizeof(ani_header)) && kvf_write_u8(file, KVF_ANIMATION_VERSION) &&
              kvf_write_i16(file, bitmaps);
    for (int i = 0; ok && i < bitmaps; i++) {
        if (!kvf_save_bitmap_f(file, data->bitmap[i])) {
            printf("failed to save bitmap\n");
            return false;
        }
    }
    ok = ok && kvf_write_i16(file, animation->frames);
    for (int i = 0; ok && i < animation->frames; i++) {
        const KVF_ANIMATION_FRAME *f = animation->frame[i];
        ok = kvf_write_i16(file, f->bitmap);
        kvf_fwrite_float(file, f->x);
        kvf_fwrite_float(file, f->y);
        kvf_fwrite_float(file, f->z);
        kvf_fwrite_float(file, f->width);
        kvf_fwrite_float(file, f->height);
        kvf_fwrite_float(file, f->angle);
        ok = ok && kvf_write_i32(file, f->ticks) && kvf_write_i32(file, f->flags);
    }
    ok = ok && kvf_write_i32(file, animation->flags);
    return ok && !al_ferror(file);
}

bool kvf_save_animation(KVF_ANIMATION *animation, const char *path)
{
    if (!path)
        return false;
    ALLEGRO_FILE *file = al_fopen(path, "wb");
    if (!file)
        return false;
    bool ok = kvf_save_animation_f(animation, file);
    if (!al_fclose(file))
        ok = false;
    return ok;
}

KVF_ANIMATION *kvf_load_animation_from_bitmap(const char *filename)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    if (!animation)
        return NULL;
    KVF_ANIMATION_DATA *data = animation->data;
    if (!kvf_load_resource(&data->bitmap[0], KVF_RESOURCE_TYPE_BITMAP, filename, 0, 0, 0)) {
        kvf_destroy_animation(animation);
        return NULL;
    }
    data->bitmaps = 1;
    ALLEGRO_BITMAP *bitmap = data->bitmap[0];
    if (!kvf_animation_add_frame(animation, 0, 0, 0, 0, (float)al_get_bitmap_width(bitmap),
                                 (float)al_get_bitmap_height(bitmap), 0, 1, 0)) {
        kvf_destroy_animation(animation);
        return NULL;
    }
    return animation;
}

KVF_ANIMATION *kvf_clone_animation(KVF_ANIMATION *animation)
{
    if (!animation)
        return NULL;
    KVF_ANIMATION *copy = kvf_create_animation();
    if (!copy)
        return NULL;
    if (animation->flags & KVF_ANIMATION_FLAG_SHARED_BITMAPS) {
        free(copy->data);
        copy->data = animation->data;
        copy->flags = KVF_ANIMATION_FLAG_SHARED_BITMAPS; // the table is never freed through the copy
    } else if (animation->data) {
        for (int i = 0; i < animation->data->bitmaps; i++) {
            copy->data->bitmaps = i + 1;
            if (!kvf_clone_resource(&copy->data->bitmap[i], animation->data->bitmap[i])) {
                printf("failed to clone bitmap\n");
                kvf_destroy_animation(copy);
                return NULL;
            }
        }
    }
    for (int i = 0; i < animation->frames; i++) {
        const KVF_ANIMATION_FRAME *f = animation->frame[i];
        if (!kvf_animation_add_frame(copy, f->bitmap, f->x, f->y, f->z, f->width, f->height, f->angle, f->ticks,
                                     f->flags)) {
            kvf_destroy_animation(copy);
            return NULL;
        }
    }
    copy->flags = animation->flags;
    return copy;
}

bool kvf_add_animation_to_atlas(KVF_ATLAS *atlas, KVF_ANIMATION *animation, int mode)
{
    if (!animation || !animation->data)
        return false;
    bool ok = true;
    for (int i = 0; i < animation->data->bitmaps; i++) {
        if (!kvf_add_bitmap_to_atlas(atlas, &animation->data->bitmap[i], mode))
            ok = false;
    }
    return ok;
}

// ---- resizing ----

ALLEGRO_COLOR interpolate(ALLEGRO_COLOR a, ALLEGRO_COLOR b, float t)
{
    ALLEGRO_COLOR c;
    c.r = a.r + t * (b.r - a.r);
    c.g = a.g + t * (b.g - a.g);
    c.b = a.b + t * (b.b - a.b);
    c.a = a.a + t * (b.a - a.a);
    return c;
}

ALLEGRO_BITMAP *kvf_resize_bitmap(ALLEGRO_BITMAP *bitmap, int width, int height)
{
    if (!bitmap || width <= 0 || height <= 0)
        return NULL;
    int source_w = al_get_bitmap_width(bitmap);
    int source_h = al_get_bitmap_height(bitmap);
    if (width == source_w && height == source_h)
        return al_clone_bitmap(bitmap);
    ALLEGRO_BITMAP *result = al_create_bitmap(width, height);
    if (!result) {
        printf("failed to create return bitmap\n");
        return NULL;
    }
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
    bool source_locked = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY) != NULL;
    al_lock_bitmap(result, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_WRITEONLY);
    al_set_target_bitmap(result);
    for (int i = 0; i < height; i++) {
        float sy = (float)i / (float)height * (float)(source_h - 1);
        int y0 = (int)floorf(sy);
        float fy = sy - (float)y0;
        int y1 = y0 + 1 < source_h ? y0 + 1 : source_h - 1; // a one-pixel source has no next row
        for (int j = 0; j < width; j++) {
            float sx = (float)j / (float)width * (float)(source_w - 1);
            int x0 = (int)floorf(sx);
            float fx = sx - (float)x0;
            int x1 = x0 + 1 < source_w ? x0 + 1 : source_w - 1;
            ALLEGRO_COLOR top = interpolate(al_get_pixel(bitmap, x0, y0), al_get_pixel(bitmap, x1, y0), fx);
            ALLEGRO_COLOR bottom = interpolate(al_get_pixel(bitmap, x0, y1), al_get_pixel(bitmap, x1, y1), fx);
            al_put_pixel(j, i, interpolate(top, bottom, fy));
        }
    }
    al_unlock_bitmap(result);
    if (source_locked)
        al_unlock_bitmap(bitmap);
    al_restore_state(&state);
    return result;
}

ALLEGRO_BITMAP *kvf_squeeze_bitmap(ALLEGRO_BITMAP *bitmap, int *width_out, int *height_out)
{
    if (!bitmap)
        return NULL;
    ALLEGRO_DISPLAY *display = al_get_current_display();
    // Without a display only memory bitmaps exist, and they have no limit.
    int max = display ? al_get_display_option(display, ALLEGRO_MAX_BITMAP_SIZE) : INT_MAX;
    if (max <= 0)
        max = INT_MAX;
    printf("max size = %d\n", max);
    int width = al_get_bitmap_width(bitmap);
    int height = al_get_bitmap_height(bitmap);
    if (width_out)
        *width_out = width;
    if (height_out)
        *height_out = height;
    int nw = width < max ? width : max;
    int nh = height < max ? height : max;
    if (width <= nw && height <= nh) {
        printf("clone (%d, %d) (%d, %d)\n", width, height, nw, nh);
        return al_clone_bitmap(bitmap);
    }
    return kvf_resize_bitmap(bitmap, nw, nh);
}
