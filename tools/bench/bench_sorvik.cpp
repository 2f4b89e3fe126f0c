// Network game library: frame encoding and decoding, and a local game step.
#include <benchmark/benchmark.h>

#include <string.h>

#include "sorvik/sorvik.h"

// A game of 16 playing slots: four driven here, twelve as from other machines.
static SORVIK_GAME *bench_sorvik_game(int local)
{
    SORVIK_GAME *g = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
    sorvik_setup_game_controllers(g, 8, 0, 256);
    for (int i = 0; i < local; i++) {
        sorvik_connect_to_game(g, i, -1);
    }
    for (int s = 0; s < 16; s++) {
        if (!g->player[s]->playing) {
            g->player[s]->playing = 1;
            g->player_count++;
        }
    }
    sorvik_start_game(g);
    return g;
}

static void BM_SorvikFrameEncodeDecode16(benchmark::State &state)
{
    SORVIK_GAME *g = bench_sorvik_game(4);
    unsigned char frame[SORVIK_MAX_FRAME_SIZE];
    SORVIK_SERIAL_DATA *sd = sorvik_create_serial_data();
    int tick = 0;
    for (auto _ : state) {
        // Encode all 16 players' input as the server assembles a frame,
        // then decode it as a client does.
        sorvik_serialize(sd, frame, sizeof(frame));
        for (int s = 0; s < 16; s++) {
            g->player_controller[s]->bits[0] = (uint8_t)(tick + s);
            sorvik_write_player_input(g, sd, g->player_controller[s], 0);
        }
        sorvik_serialize(sd, frame, 16);
        for (int s = 0; s < 16; s++) {
            sorvik_read_player_input(g, sd, g->player_controller[s]);
        }
        benchmark::DoNotOptimize(g->player_controller[15]->button[0]);
        tick++;
    }
    sorvik_destroy_serial_data(sd);
    sorvik_destroy_game(g);
}
BENCHMARK(BM_SorvikFrameEncodeDecode16);

static void BM_SorvikLocalGameStep(benchmark::State &state)
{
    SORVIK_GAME *g = bench_sorvik_game(4);
    int tick = 0;
    for (auto _ : state) {
        for (int c = 0; c < 4; c++) {
            g->controller[c]->button[tick % 8] = (uint8_t)(tick & 1);
        }
        sorvik_update_game(g, 1);
        while (sorvik_get_input_buffer_frames(g->input_buffer) > 0) {
            sorvik_game_logic(g);
        }
        benchmark::DoNotOptimize(sorvik_rand());
        tick++;
    }
    sorvik_destroy_game(g);
}
BENCHMARK(BM_SorvikLocalGameStep);
