// Loading a 256-frame animation from memory, and checksumming a 20 MB file.
#include "kvf/kvf.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool bench_allegro_ready()
{
    static bool ready = al_install_system(ALLEGRO_VERSION_INT, NULL) && al_init_image_addon();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    return ready;
}

// A ".kva" of 16 small bitmaps and 256 frames, held in memory.
std::vector<unsigned char> bench_animation_bytes()
{
    KVF_ANIMATION *animation = kvf_create_animation();
    for (int i = 0; i < 16; i++) {
        ALLEGRO_BITMAP *bitmap = al_create_bitmap(32, 32);
        ALLEGRO_STATE state;
        al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
        al_set_target_bitmap(bitmap);
        al_clear_to_color(al_map_rgba(i * 16, 255 - i * 16, 128, 255));
        al_restore_state(&state);
        kvf_animation_add_bitmap(animation, bitmap);
    }
    for (int i = 0; i < 256; i++)
        kvf_animation_add_frame(animation, i % 16, (float)i * 0.5f, -1.25f, 0, 32, 32, 0, 4, 0);
    std::vector<unsigned char> bytes(4 << 20);
    ALLEGRO_FILE *fp = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "w");
    kvf_save_animation_f(animation, fp);
    bytes.resize((size_t)al_ftell(fp));
    al_fclose(fp);
    kvf_destroy_animation(animation);
    return bytes;
}

void BM_LoadAnimation256Frames(benchmark::State &state)
{
    if (!bench_allegro_ready()) {
        state.SkipWithError("Allegro did not start");
        return;
    }
    std::vector<unsigned char> bytes = bench_animation_bytes();
    for (auto _ : state) {
        ALLEGRO_FILE *fp = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
        KVF_ANIMATION *animation = kvf_load_animation_f(fp, NULL);
        al_fclose(fp);
        benchmark::DoNotOptimize(animation);
        kvf_destroy_animation(animation);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_LoadAnimation256Frames)->Unit(benchmark::kMillisecond);

void BM_Checksum20MB(benchmark::State &state)
{
    if (!bench_allegro_ready()) {
        state.SkipWithError("Allegro did not start");
        return;
    }
    char path[] = "/tmp/glzbench.XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::vector<unsigned char> data(20000000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (unsigned char)(i * 31);
    bool written = write(fd, data.data(), data.size()) == (ssize_t)data.size();
    close(fd);
    if (!written) {
        unlink(path);
        state.SkipWithError("could not write the file");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kvf_checksum_file(path));
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
    unlink(path);
}
BENCHMARK(BM_Checksum20MB)->Unit(benchmark::kMillisecond);

} // namespace
