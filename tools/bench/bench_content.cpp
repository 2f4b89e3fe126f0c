// Content formats: loading and saving a 16-player level of 4 layers of 200
// by 100 tiles, and a character with all 80 states and a set of sounds.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "game/file/file.h"

namespace {

void bench_content_init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    al_install_system(ALLEGRO_VERSION_INT, NULL);
    al_init_image_addon();
    al_install_audio();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
}

KVF_ANIMATION *bench_animation(int w, int h, int frames, int shade)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(al_map_rgba(shade, 80, 255 - shade, 255));
    al_draw_pixel(1, 1, al_map_rgb(255, 255, 255));
    al_restore_state(&state);
    kvf_animation_add_bitmap(animation, bitmap);
    for (int i = 0; i < frames; i++)
        kvf_animation_add_frame(animation, 0, 0, 0, 0, (float)w, (float)h, 0, 4, 0);
    return animation;
}

GLZ_LEVEL *bench_level()
{
    const int width = 200, height = 100, layers = 4, tiles = 16;
    GLZ_LEVEL *level = glz_create_level();
    snprintf(level->name, sizeof(level->name), "Benchmark Works");
    level->tileset = kvf_create_tileset(32, 32);
    for (int t = 0; t < tiles; t++)
        kvf_add_tile(level->tileset, bench_animation(32, 32, 1, t * 15));
    level->tilemap = kvf_create_tilemap(width, height, layers);
    for (int l = 0; l < layers; l++) {
        KVF_TILEMAP_LAYER *layer = level->tilemap->layer[l];
        KVF_COLLISION_TILEMAP *collision = kvf_create_collision_tilemap(width, height, 32, 32);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                bool floor = (y % 12 == 11) || y == height - 1;
                layer->data[y][x] = (int16_t)(floor ? 1 + (x + l) % (tiles - 1) : 0);
                collision->tile[y][x].flags = floor ? KVF_COLLISION_TILE_SOLID_TOP : 0;
            }
        }
        layer->z = (float)(l * 40);
        level->collision[l] = collision;
    }
    level->background = bench_animation(64, 64, 1, 40);
    level->foreground = bench_animation(64, 64, 1, 90);
    // 16 spawn portals and as many pickups, spread over the layers.
    level->objects = 32;
    level->object = (GLZ_LEVEL_OBJECT *)calloc((size_t)level->objects, sizeof(GLZ_LEVEL_OBJECT));
    for (int i = 0; i < level->objects; i++)
        level->object[i] = {(i % 16) * 400 + 16, (i / 16) * 384 + 320, i % layers, i < 16 ? 0 : 2, 0};
    level->bound_right = width;
    level->bound_bottom = height;
    return level;
}

GLZ_CHARACTER *bench_character()
{
    GLZ_CHARACTER *c = glz_create_character();
    snprintf(c->name, sizeof(c->name), "Benchmark Hero");
    const int animations = 24;
    for (int i = 0; i < animations; i++)
        c->animation[i] = bench_animation(48, 64, 1 + i % 4, i * 10);
    c->animations = animations;
    for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
        GLZ_CHARACTER_STATE *state = &c->state[s];
        state->frame[0].pieces = GLZ_CHARACTER_MAX_PIECES;
        for (int i = 0; i < GLZ_CHARACTER_MAX_PIECES; i++) {
            state->frame[0].piece[i].animation = (s + i) % animations;
            state->frame[0].piece[i].x = i * 3.5f;
            state->frame[0].piece[i].angle = s * 0.01f;
        }
        state->paintball.animation = s % animations;
        state->particle.animation = (s + 1) % animations;
        state->box[2] = 32;
        state->box[3] = 60;
    }
    c->paintball_radius = 4;
    // A dozen short sounds, one second of 8-bit mono each.
    for (int slot = 0; slot < 12; slot++) {
        unsigned char *data = (unsigned char *)al_malloc(22050);
        for (int i = 0; i < 22050; i++)
            data[i] = (unsigned char)(128 + (i * (slot + 3)) % 64);
        c->sample[slot] = al_create_sample(data, 22050, 22050, ALLEGRO_AUDIO_DEPTH_UINT8, ALLEGRO_CHANNEL_CONF_1, true);
    }
    return c;
}

// The bytes a saver writes, through a memory file.
template <typename F>
std::vector<unsigned char> bench_saved(F save)
{
    std::vector<unsigned char> space(32 << 20);
    ALLEGRO_FILE *file = al_open_memfile(space.data(), (int64_t)space.size(), "w");
    save(file);
    space.resize((size_t)al_ftell(file));
    al_fclose(file);
    return space;
}

void BM_ContentLevelSave(benchmark::State &state)
{
    bench_content_init();
    GLZ_LEVEL *level = bench_level();
    std::vector<unsigned char> space(32 << 20);
    for (auto _ : state) {
        ALLEGRO_FILE *file = al_open_memfile(space.data(), (int64_t)space.size(), "w");
        benchmark::DoNotOptimize(glz_save_level_f(level, file));
        al_fclose(file);
    }
    glz_destroy_level(level);
}
BENCHMARK(BM_ContentLevelSave)->Unit(benchmark::kMillisecond);

void BM_ContentLevelLoad(benchmark::State &state)
{
    bench_content_init();
    GLZ_LEVEL *source = bench_level();
    std::vector<unsigned char> bytes = bench_saved([&](ALLEGRO_FILE *f) { glz_save_level_f(source, f); });
    glz_destroy_level(source);
    for (auto _ : state) {
        ALLEGRO_FILE *file = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
        GLZ_LEVEL *level = glz_load_level_f(file, "bench.zql", false);
        al_fclose(file);
        if (!level) {
            state.SkipWithError("level did not load");
            break;
        }
        glz_destroy_level(level);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_ContentLevelLoad)->Unit(benchmark::kMillisecond);

void BM_ContentCharacterSave(benchmark::State &state)
{
    bench_content_init();
    GLZ_CHARACTER *character = bench_character();
    std::vector<unsigned char> space(32 << 20);
    for (auto _ : state) {
        ALLEGRO_FILE *file = al_open_memfile(space.data(), (int64_t)space.size(), "w");
        benchmark::DoNotOptimize(glz_save_character_f(character, file));
        al_fclose(file);
    }
    glz_destroy_character(character);
}
BENCHMARK(BM_ContentCharacterSave)->Unit(benchmark::kMillisecond);

void BM_ContentCharacterLoad(benchmark::State &state)
{
    bench_content_init();
    GLZ_CHARACTER *source = bench_character();
    std::vector<unsigned char> bytes = bench_saved([&](ALLEGRO_FILE *f) { glz_save_character_f(source, f); });
    glz_destroy_character(source);
    for (auto _ : state) {
        ALLEGRO_FILE *file = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
        GLZ_CHARACTER *character = glz_load_character_f(file, "bench.zqc", false);
        al_fclose(file);
        if (!character) {
            state.SkipWithError("character did not load");
            break;
        }
        glz_destroy_character(character);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_ContentCharacterLoad)->Unit(benchmark::kMillisecond);

} // namespace
