// kvf/animation.h: the framework's sprite: a table of bitmaps and a list of
// timed frames drawn by tick, stored in ".kva" files or embedded in bigger
// files; and the bitmap resizing that fits images into the largest texture.
#pragma once
#include "kvf/base.h"
#include "kvf/atlas.h"

#define KVF_ANIMATION_MAX_BITMAPS 256  // bitmap table size
#define KVF_ANIMATION_MAX_FRAMES  1024 // frames per animation
#define KVF_ANIMATION_MAX_TICKS   1024 // entries of the tick-to-frame list

#define KVF_ANIMATION_FLAG_ONCE           1 // play once and stay on the last frame
#define KVF_ANIMATION_FLAG_SHARED_BITMAPS 2 // the bitmap table belongs to another animation

// The bitmap table; may be shared by several animations.
typedef struct KVF_ANIMATION_DATA {
    ALLEGRO_BITMAP *bitmap[KVF_ANIMATION_MAX_BITMAPS]; // the bitmaps
    int bitmaps;                                       // number in use
} KVF_ANIMATION_DATA;

typedef struct KVF_ANIMATION_FRAME {
    int bitmap;          // index into the bitmap table
    float x, y;          // offset of the top-left corner from the origin
    float z;             // depth added to the drawing depth
    float width, height; // drawn size (the bitmap is stretched to it)
    float angle;         // stored and saved; not used for drawing
    int ticks;           // logic ticks the frame is shown
    int flags;           // flip bits: 1 horizontal, 2 vertical
} KVF_ANIMATION_FRAME;

typedef struct KVF_ANIMATION {
    KVF_ANIMATION_DATA *data;                             // the bitmap table
    KVF_ANIMATION_FRAME *frame[KVF_ANIMATION_MAX_FRAMES]; // the frames in order
    int frames;                                           // number of frames
    int frame_list[KVF_ANIMATION_MAX_TICKS];              // frame shown at each tick of one cycle
    int frame_list_total;                                 // cycle length in ticks
    int flags;                                            // KVF_ANIMATION_FLAG_*
} KVF_ANIMATION;

KVF_ANIMATION *kvf_create_animation(void);
void kvf_destroy_animation(KVF_ANIMATION *animation);
// `filename` names the file the stream belongs to (bitmaps are reloaded from it).
KVF_ANIMATION *kvf_load_animation_f(ALLEGRO_FILE *file, const char *filename);
KVF_ANIMATION *kvf_load_animation(const char *path);
// False when a bitmap or any other field could not be written.
bool kvf_save_animation_f(KVF_ANIMATION *animation, ALLEGRO_FILE *file);
bool kvf_save_animation(KVF_ANIMATION *animation, const char *path);
KVF_ANIMATION *kvf_load_animation_from_bitmap(const char *filename);
bool kvf_animation_add_bitmap(KVF_ANIMATION *animation, ALLEGRO_BITMAP *bitmap);
bool kvf_animation_delete_bitmap(KVF_ANIMATION *animation, int index);
bool kvf_animation_add_frame(KVF_ANIMATION *animation, int bitmap, float x, float y, float z, float width, float height,
                             float angle, int ticks, int flags);
bool kvf_animation_delete_frame(KVF_ANIMATION *animation, int index);
void kvf_animation_build_frame_list(KVF_ANIMATION *animation);
KVF_ANIMATION *kvf_clone_animation(KVF_ANIMATION *animation);
bool kvf_add_animation_to_atlas(KVF_ATLAS *atlas, KVF_ANIMATION *animation, int mode);

KVF_ANIMATION_FRAME *kvf_animation_get_frame(KVF_ANIMATION *animation, int tick);
ALLEGRO_BITMAP *kvf_animation_get_bitmap(KVF_ANIMATION *animation, int tick);

void kvf_draw_animation(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float x, float y, float z, int flags);
void kvf_draw_scaled_animation(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float x, float y, float z,
                               float scale, int flags);
void kvf_draw_rotated_animation(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float cx, float cy, float x,
                                float y, float z, float angle, int flags);
void kvf_draw_rotated_scaled_animation(KVF_ANIMATION *animation, ALLEGRO_COLOR tint, int tick, float cx, float cy,
                                       float x, float y, float z, float angle, float scale, int flags);
void kvf_draw_scaled_rotated_animation_region(KVF_ANIMATION *animation, float source_x, float source_y, float source_w,
                                              float source_h, ALLEGRO_COLOR tint, int tick, float cx, float cy, float x,
                                              float y, float z, float angle, float scale, int flags);

// Bilinear resize into a new bitmap.
ALLEGRO_BITMAP *kvf_resize_bitmap(ALLEGRO_BITMAP *bitmap, int width, int height);
// A new bitmap no larger than the display's largest texture; reports the
// source size through the optional outputs.
ALLEGRO_BITMAP *kvf_squeeze_bitmap(ALLEGRO_BITMAP *bitmap, int *width_out, int *height_out);
// a + t * (b - a) per channel.
ALLEGRO_COLOR interpolate(ALLEGRO_COLOR a, ALLEGRO_COLOR b, float t);
