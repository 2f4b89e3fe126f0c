// The collision work of one full match tick: 48 player boxes, 2048
// paintballs and 512 level objects, each moved on both axes with the
// per-axis tests and snaps, on a 200 x 100 tile map with floors, walls,
// platforms and slopes. The goal is under 0.2% of the 16.67 ms tick.
#include "kvf/kvf.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdlib.h>
#include <vector>

namespace {

const int MAP_W = 200, MAP_H = 100, TILE = 32;

struct Mover {
    KVF_COLLISION_OBJECT *box;
    float vx, vy, gravity;
};

unsigned bench_seed = 12345;
float bench_rand(float lo, float hi)
{
    bench_seed = bench_seed * 1103515245u + 12345u;
    return lo + (hi - lo) * (float)((bench_seed >> 8) & 0xFFFF) / 65535.0f;
}

KVF_COLLISION_TILEMAP *bench_map()
{
    KVF_COLLISION_TILEMAP *m = kvf_create_collision_tilemap(MAP_W, MAP_H, TILE, TILE);
    for (int r = 6; r < MAP_H; r += 8) {
        for (int c = 0; c < MAP_W; c++) {
            KVF_COLLISION_TILE &t = m->tile[r][c];
            if (c % 20 < 3)
                continue; // gaps to fall through
            if (c % 20 == 10 || c % 20 == 11) {
                // a slope rising to the right, then falling
                t.flags = KVF_COLLISION_TILE_SOLID_TOP | KVF_COLLISION_TILE_SLOPE;
                t.slope = (signed char *)malloc(TILE);
                for (int i = 0; i < TILE; i++)
                    t.slope[i] = (signed char)(c % 20 == 10 ? 31 - i : i);
            } else {
                t.flags = c % 7 == 0 ? 0x0F : KVF_COLLISION_TILE_SOLID_TOP;
            }
        }
    }
    for (int c = 15; c < MAP_W; c += 25)
        for (int r = 0; r < MAP_H; r++)
            if (r % 8 > 3)
                m->tile[r][c].flags |= KVF_COLLISION_TILE_SOLID_LEFT | KVF_COLLISION_TILE_SOLID_RIGHT;
    return m;
}

void add_movers(std::vector<Mover> &movers, int count, float w, float h, float speed, float gravity)
{
    for (int i = 0; i < count; i++) {
        Mover mv;
        mv.box = kvf_create_collision_object(0, 0, w, h, 32, 32, 0);
        mv.box->x = bench_rand(0, MAP_W * TILE);
        mv.box->y = bench_rand(0, MAP_H * TILE);
        mv.vx = bench_rand(-speed, speed);
        mv.vy = bench_rand(-speed, speed);
        mv.gravity = gravity;
        movers.push_back(mv);
    }
}

// One axis at a time, as the game does: x with the left and right tests,
// then y with the bottom and top tests; a hit snaps and stops that axis.
void step(Mover &mv, const KVF_COLLISION_TILEMAP *m)
{
    KVF_COLLISION_OBJECT *o = mv.box;
    kvf_move_collision_object_x(o, o->x + mv.vx);
    if (kvf_check_tilemap_collision_left(o, m) || kvf_check_tilemap_collision_right(o, m)) {
        kvf_move_collision_object_x(o, kvf_get_tilemap_collision_x(o, m));
        mv.vx = -mv.vx;
    }
    mv.vy += mv.gravity;
    if (mv.vy > 12)
        mv.vy = 12;
    kvf_move_collision_object_y(o, o->y + mv.vy);
    if (kvf_check_tilemap_collision_bottom(o, m) || kvf_check_tilemap_collision_top(o, m)) {
        kvf_move_collision_object_y(o, kvf_get_tilemap_collision_y(o, m));
        mv.vy = mv.vy > 0 ? -8 : 0; // bounce up from floors so everything keeps moving
    }
}

void BM_collision_match_tick(benchmark::State &state)
{
    KVF_COLLISION_TILEMAP *m = bench_map();
    std::vector<Mover> movers;
    add_movers(movers, 48, 24, 48, 4, 0.5f);  // players
    add_movers(movers, 2048, 8, 8, 10, 0.1f); // paintballs
    add_movers(movers, 512, 32, 32, 2, 0.5f); // level objects
    // The bottom test prints its slope diagnostics; keep them out of the timing.
    FILE *saved = stdout;
    FILE *sink = fopen("/dev/null", "w");
    if (sink)
        stdout = sink;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (Mover &mv : movers)
            step(mv, m);
        benchmark::ClobberMemory();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sink) {
        stdout = saved;
        fclose(sink);
    }
    state.counters["moved"] = (double)movers.size();
    // Percentage of one 60 Hz tick (16.67 ms) that the collision work takes.
    if (state.iterations() > 0) {
        state.counters["percent_of_tick"] = 100.0 * seconds / (double)state.iterations() / 16.67e-3;
        // Time per box and tick (one move on each axis with its tests and snaps).
        state.counters["ns_per_box"] = 1e9 * seconds / (double)state.iterations() / (double)movers.size();
        state.counters["goal_percent"] = 0.2;
    }
    for (Mover &mv : movers)
        kvf_destroy_collision_object(mv.box);
    kvf_destroy_collision_tilemap(m);
}
BENCHMARK(BM_collision_match_tick)->Unit(benchmark::kMicrosecond);

} // namespace
