// Texture atlases: shelf packing onto one page with one-pixel borders, and
// rebuilding every page after the display is lost.
#include "kvf/kvf.h"

#include <stdlib.h>
#include <string.h>

#define KVF_ATLAS_PAGE_FLAGS (ALLEGRO_NO_PRESERVE_TEXTURE | ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR)

KVF_ATLAS *kvf_atlas[KVF_MAX_ATLASES];
int kvf_atlases = 0;

// Creates the page with the atlas flags and clears it to transparent black.
static ALLEGRO_BITMAP *kvf_create_atlas_page(int width, int height)
{
    int flags = al_get_new_bitmap_flags();
    al_set_new_bitmap_flags(KVF_ATLAS_PAGE_FLAGS);
    ALLEGRO_BITMAP *page = al_create_bitmap(width, height);
    al_set_new_bitmap_flags(flags);
    if (!page)
        return NULL;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
    al_set_target_bitmap(page);
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    al_restore_state(&state);
    return page;
}

static void kvf_reset_atlas_cursor(KVF_ATLAS *atlas)
{
    atlas->x = 1;
    atlas->y = 1;
    atlas->line_height = 0;
}

KVF_ATLAS *kvf_create_atlas(int width, int height)
{
    if (kvf_atlases >= KVF_MAX_ATLASES || width <= 0 || height <= 0)
        return NULL;
    KVF_ATLAS *atlas = (KVF_ATLAS *)calloc(1, sizeof(KVF_ATLAS));
    if (!atlas)
        return NULL;
    atlas->page = kvf_create_atlas_page(width, height);
    if (!atlas->page) {
        free(atlas);
        return NULL;
    }
    atlas->width = width;
    atlas->height = height;
    kvf_reset_atlas_cursor(atlas);
    atlas->bitmaps = 0;
    kvf_atlas[kvf_atlases++] = atlas;
    return atlas;
}

void kvf_destroy_atlas(KVF_ATLAS *atlas)
{
    if (!atlas)
        return;
    for (int i = 0; i < kvf_atlases; i++) {
        if (kvf_atlas[i] == atlas) {
            for (int j = i; j < kvf_atlases - 1; j++)
                kvf_atlas[j] = kvf_atlas[j + 1];
            kvf_atlases--;
            kvf_atlas[kvf_atlases] = NULL;
            break;
        }
    }
    if (atlas->page)
        al_destroy_bitmap(atlas->page);
    free(atlas);
}

ALLEGRO_BITMAP *kvf_put_bitmap_on_atlas(KVF_ATLAS *atlas, ALLEGRO_BITMAP **bitmap_pointer, int mode)
{
    if (!atlas || !atlas->page || !bitmap_pointer || !*bitmap_pointer)
        return NULL;
    ALLEGRO_BITMAP *bitmap = *bitmap_pointer;
    int bw = al_get_bitmap_width(bitmap);
    int bh = al_get_bitmap_height(bitmap);
    int page_w = al_get_bitmap_width(atlas->page);
    int page_h = al_get_bitmap_height(atlas->page);
    if (atlas->y >= page_h)
        return NULL; // the page is full
    if (atlas->x + bw + 2 >= page_w) {
        // New shelf; it is as tall as the tallest cell placed so far.
        atlas->x = 1;
        atlas->y = atlas->y + atlas->line_height;
        if (atlas->y + bh + 2 >= page_h)
            return NULL;
    }
    // An image that would reach past the page edge even on a fresh shelf
    // cannot be placed.
    if (atlas->x + 1 + bw > page_w || atlas->y + 1 + bh > page_h)
        return NULL;

    int x = atlas->x, y = atlas->y;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER | ALLEGRO_STATE_TRANSFORM);
    al_set_target_bitmap(atlas->page);
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    al_use_transform(&identity);
    if (mode == KVF_ATLAS_BORDER_EXTEND) {
        // The eight neighbours leave the edge pixels in the border; the
        // centre copy then overwrites the interior.
        static const int neighbour[8][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 0}, {1, 2}, {0, 1}, {2, 1}};
        for (int i = 0; i < 8; i++)
            al_draw_bitmap(bitmap, (float)(x + neighbour[i][0]), (float)(y + neighbour[i][1]), 0);
    }
    if (mode == KVF_ATLAS_BORDER_EXTEND || mode == KVF_ATLAS_BORDER_EMPTY)
        al_draw_bitmap(bitmap, (float)(x + 1), (float)(y + 1), 0);
    al_restore_state(&state);

    ALLEGRO_BITMAP *sub = al_create_sub_bitmap(atlas->page, x + 1, y + 1, bw, bh);
    if (!sub)
        return NULL;
    atlas->x = x + bw + 2;
    if (bh + 1 >= atlas->line_height)
        atlas->line_height = bh + 2;
    return sub;
}

bool kvf_add_bitmap_to_atlas(KVF_ATLAS *atlas, ALLEGRO_BITMAP **bitmap_pointer, int mode)
{
    if (!atlas || !bitmap_pointer || !*bitmap_pointer)
        return false;
    // A full record list behaves like a full page: the bitmap stays standalone.
    if (atlas->bitmaps >= KVF_ATLAS_MAX_BITMAPS)
        return true;
    ALLEGRO_BITMAP *sub = kvf_put_bitmap_on_atlas(atlas, bitmap_pointer, mode);
    if (!sub)
        return true;
    al_destroy_bitmap(*bitmap_pointer);
    *bitmap_pointer = sub;
    atlas->bitmap[atlas->bitmaps] = bitmap_pointer;
    atlas->mode[atlas->bitmaps] = mode;
    atlas->bitmaps++;
    return true;
}

void kvf_atlas_forget_bitmaps(ALLEGRO_BITMAP **first, int count)
{
    uintptr_t begin = (uintptr_t)first, end = begin + sizeof(*first) * (size_t)(count > 0 ? count : 0);
    for (int a = 0; a < kvf_atlases; a++) {
        KVF_ATLAS *atlas = kvf_atlas[a];
        int kept = 0;
        for (int i = 0; i < atlas->bitmaps; i++) {
            uintptr_t pointer = (uintptr_t)atlas->bitmap[i];
            if (pointer >= begin && pointer < end)
                continue;
            atlas->bitmap[kept] = atlas->bitmap[i];
            atlas->mode[kept] = atlas->mode[i];
            kept++;
        }
        atlas->bitmaps = kept;
    }
}

void kvf_unload_atlases(void)
{
    for (int a = 0; a < kvf_atlases; a++) {
        KVF_ATLAS *atlas = kvf_atlas[a];
        if (!atlas->page)
            continue;
        // Sub-bitmaps go before the page they live on.
        for (int i = 0; i < atlas->bitmaps; i++) {
            ALLEGRO_BITMAP **pointer = atlas->bitmap[i];
            if (*pointer && al_get_parent_bitmap(*pointer) == atlas->page) {
                al_destroy_bitmap(*pointer);
                *pointer = NULL;
            }
        }
        al_destroy_bitmap(atlas->page);
        atlas->page = NULL;
    }
}

bool kvf_rebuild_atlases(void)
{
    for (int a = 0; a < kvf_atlases; a++) {
        KVF_ATLAS *atlas = kvf_atlas[a];
        if (atlas->page)
            continue; // never unloaded: still intact
        atlas->page = kvf_create_atlas_page(atlas->width, atlas->height);
        if (!atlas->page)
            return false;
        kvf_reset_atlas_cursor(atlas);
        for (int i = 0; i < atlas->bitmaps; i++) {
            ALLEGRO_BITMAP **pointer = atlas->bitmap[i];
            if (!*pointer)
                continue; // its reload failed: nothing to place
            ALLEGRO_BITMAP *sub = kvf_put_bitmap_on_atlas(atlas, pointer, atlas->mode[i]);
            if (sub) {
                al_destroy_bitmap(*pointer);
                *pointer = sub;
            }
        }
    }
    return true;
}
