// kvf/atlas.h: texture atlases. Bitmaps are copied onto one large page in
// shelves, each with a one-pixel border, and the program's pointer is given a
// sub-bitmap of the page; the atlas remembers the pointers so that the page
// can be rebuilt after the display is lost.
#pragma once
#include "kvf/base.h"

#define KVF_MAX_ATLASES       32   // atlases in kvf_atlas
#define KVF_ATLAS_MAX_BITMAPS 1024 // placed bitmaps per atlas

// Border modes.
#define KVF_ATLAS_BORDER_EXTEND 0 // the border repeats the image's edge pixels
#define KVF_ATLAS_BORDER_EMPTY  1 // the border stays transparent
// Any other mode reserves the cell without copying the image.

typedef struct KVF_ATLAS {
    ALLEGRO_BITMAP *page;                           // the texture page
    int x, y;                                       // packing cursor: where the next cell starts
    int width, height;                              // page size as created
    int line_height;                                // height of the current shelf, cells included
    ALLEGRO_BITMAP **bitmap[KVF_ATLAS_MAX_BITMAPS]; // the pointers whose bitmaps were placed
    int mode[KVF_ATLAS_MAX_BITMAPS];                // border mode of each placed bitmap
    int bitmaps;                                    // number of placed bitmaps
} KVF_ATLAS;

extern KVF_ATLAS *kvf_atlas[KVF_MAX_ATLASES];
extern int kvf_atlases;

KVF_ATLAS *kvf_create_atlas(int width, int height);
void kvf_destroy_atlas(KVF_ATLAS *atlas);
// Places *bitmap_pointer and replaces it by the sub-bitmap; false only for a
// missing pointer or bitmap (a bitmap that does not fit stays standalone).
bool kvf_add_bitmap_to_atlas(KVF_ATLAS *atlas, ALLEGRO_BITMAP **bitmap_pointer, int mode);
// Copies onto the page and returns the sub-bitmap (or NULL); records nothing.
ALLEGRO_BITMAP *kvf_put_bitmap_on_atlas(KVF_ATLAS *atlas, ALLEGRO_BITMAP **bitmap_pointer, int mode);
// Forgets, on every atlas, the recorded pointers first[0] to first[count - 1]
// (the table holding them is going away).
void kvf_atlas_forget_bitmaps(ALLEGRO_BITMAP **first, int count);
// Destroys every page, after the sub-bitmaps on it (their pointers become NULL).
void kvf_unload_atlases(void);
// Creates the pages again and places what every recorded pointer now holds
// (pointers left NULL by a failed reload are skipped).
bool kvf_rebuild_atlases(void);
