// kvf_render_tilemap for one 960 x 540 pane of 4 layers of 32-pixel tiles
// packed on the tileset's atlas (one of them solid), with the frame shown.
// Needs a display; skipped without one.
#include "kvf/kvf.h"

#include <benchmark/benchmark.h>

namespace {

void BM_render_tilemap_pane(benchmark::State &state)
{
    if (!al_init()) {
        state.SkipWithError("no Allegro");
        return;
    }
    al_set_new_bitmap_flags(0);
    ALLEGRO_DISPLAY *display = al_create_display(960, 540);
    if (!display) {
        state.SkipWithError("no display");
        return;
    }
    int saved_width = kvf_virtual_display_width, saved_height = kvf_virtual_display_height;
    KVF_VIEW *saved_view = kvf_current_view;
    kvf_virtual_display_width = 960;
    kvf_virtual_display_height = 540;
    kvf_current_view = NULL;

    KVF_TILESET *tileset = kvf_create_tileset(32, 32);
    for (int i = 0; i < 64; i++) {
        ALLEGRO_BITMAP *bitmap = al_create_bitmap(32, 32);
        al_set_target_bitmap(bitmap);
        al_clear_to_color(al_map_rgba(i * 4, 255 - i * 4, (i * 37) & 255, i == 0 ? 0 : 255));
        KVF_ANIMATION *animation = kvf_create_animation();
        kvf_animation_add_bitmap(animation, bitmap);
        kvf_animation_add_frame(animation, 0, 0, 0, 0, 32, 32, 0, 1, 0);
        kvf_add_tile(tileset, animation);
    }
    tileset->tile[63]->flags = KVF_TILE_ANIMATED; // one animated tile
    for (int i = 0; i < 8; i++)
        tileset->tile[63]->frame_list[i] = (int16_t)(50 + i);
    tileset->tile[63]->frame_list_size = 8;
    kvf_atlas_tileset(tileset);

    KVF_TILEMAP *map = kvf_create_tilemap(200, 100, 4);
    for (int l = 0; l < 4; l++) {
        KVF_TILEMAP_LAYER *layer = map->layer[l];
        layer->speed_x = layer->speed_y = l == 0 ? 0.25f : l == 1 ? 0.5f : 1.0f;
        layer->flags = l == 0 ? KVF_TILEMAP_LAYER_SOLID : 0;
        for (int r = 0; r < 100; r++)
            for (int c = 0; c < 200; c++)
                layer->data[r][c] =
                    (int16_t)(l == 0 ? 1 + (r + c) % 62 : ((r * 7 + c * 3 + l) % (l + 2) == 0 ? (r + c) % 64 : 0));
    }
    al_set_target_backbuffer(display);
    ALLEGRO_COLOR white = al_map_rgb(255, 255, 255);
    int tick = 0;
    for (auto _ : state) {
        float camera_x = 1000.0f + (float)(tick % 600) * 3.5f;
        float camera_y = 800.0f + (float)(tick % 300) * 1.25f;
        for (int l = 0; l < 4; l++)
            kvf_render_tilemap(map, tileset, l, tick, camera_x, camera_y, 0, white);
        al_flip_display();
        tick++;
    }
    kvf_destroy_tilemap(map);
    kvf_destroy_tileset(tileset);
    al_destroy_display(display);
    kvf_current_view = saved_view;
    kvf_virtual_display_width = saved_width;
    kvf_virtual_display_height = saved_height;
}
BENCHMARK(BM_render_tilemap_pane)->Unit(benchmark::kMicrosecond);

} // namespace
