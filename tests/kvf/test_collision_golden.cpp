// Bit-for-bit regression of the tile-map collision tests: a seeded workload
// of moves of boxes of many shapes over generated maps (solid, one-sided,
// sloped and game-flagged cells, profiles out of range, slope flags without
// profiles), at negative, wrapping and far positions and with steps of up to
// several tiles. Every result, float bits included, and every diagnostic
// line is folded into one hash. Lock-step play and replays need these
// results to stay exactly the same whenever the code changes; a different
// hash means some position or decision moved.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

// 64-bit FNV-1a over everything the workload reports.
struct Hash {
    uint64_t value = 14695981039346656037ull;
    void bytes(const void *data, size_t size)
    {
        const unsigned char *p = (const unsigned char *)data;
        for (size_t i = 0; i < size; i++) {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    void f(float v) // the float's bits, so -0, NaN payloads and rounding all count
    {
        uint32_t bits;
        memcpy(&bits, &v, sizeof(bits));
        bytes(&bits, sizeof(bits));
    }
    void i(int64_t v) { bytes(&v, sizeof(v)); }
};

// The workload's own generator, so the sequence never depends on the C library.
struct Lcg {
    uint64_t state;
    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (uint32_t)(state >> 33);
    }
    int below(int n) { return (int)(next() % (uint32_t)n); }
    float range(float lo, float hi) { return lo + (hi - lo) * (float)(next() & 0xFFFFFF) / 16777215.0f; }
};

signed char *profile_new(Lcg &rng, int size)
{
    signed char *p = (signed char *)malloc((size_t)size);
    int shape = rng.below(5);
    for (int i = 0; i < size; i++) {
        int v;
        switch (shape) {
        case 0:
            v = size - 1 - i;
            break; // rising to the right
        case 1:
            v = i;
            break; // falling to the right
        case 2:
            v = size / 2 + (i % 5) - 2;
            break; // bumpy, about halfway
        case 3:
            v = rng.below(size);
            break; // noise inside the tile
        default:
            v = rng.below(size + 16) - 8;
            break; // partly outside the tile
        }
        p[i] = (signed char)v;
    }
    return p;
}

KVF_COLLISION_TILEMAP *golden_map(uint64_t seed, int width, int height, int tw, int th)
{
    KVF_COLLISION_TILEMAP *m = kvf_create_collision_tilemap(width, height, tw, th);
    if (!m)
        return NULL;
    Lcg rng{seed};
    int size = tw > th ? tw : th;
    for (int r = 0; r < height; r++) {
        for (int c = 0; c < width; c++) {
            KVF_COLLISION_TILE &t = m->tile[r][c];
            int kind = rng.below(100);
            if (kind < 34) {
                t.flags = 0;
            } else if (kind < 48) {
                t.flags = KVF_COLLISION_TILE_SOLID_TOP;
            } else if (kind < 56) {
                t.flags = 0x0F;
            } else if (kind < 64) {
                t.flags = 1 + rng.below(15); // any mix of one-sided edges
            } else if (kind < 80) {
                t.flags = KVF_COLLISION_TILE_SOLID_TOP | KVF_COLLISION_TILE_SLOPE;
                t.slope = profile_new(rng, size);
            } else if (kind < 84) {
                // sloped walls and ceilings
                static const int walls[] = {0x18, 0x14, 0x12, 0x1F};
                t.flags = walls[rng.below(4)];
                t.slope = profile_new(rng, size);
            } else if (kind < 87) {
                t.flags = rng.below(2) ? 0x10 : 0x11; // slope flag, no profile
            } else if (kind < 90) {
                t.flags = rng.below(2) ? 0x01 : 0x00; // profile, no slope flag
                t.slope = profile_new(rng, size);
            } else if (kind < 94) {
                t.flags = 0x101; // ice floor
            } else if (kind < 97) {
                t.flags = 0x201; // conveyor floor with its speed
                t.user_data = (int *)malloc(sizeof(int));
                t.user_data[0] = rng.below(9) - 4;
                t.user_data_count = 1;
            } else {
                t.flags = 0x400 | rng.below(16); // radar-solid
            }
        }
    }
    return m;
}

struct Shape {
    float x0, y0, w, h;
    int sx, sy;
};
const Shape shapes[] = {
    {0, 0, 8, 8, 32, 32},      // paintball
    {0, 0, 24, 48, 32, 32},    // player
    {0, 0, 32, 32, 32, 32},    // level object
    {6, 4, 20, 48, 16, 16},    // offset box, finer spacing
    {0, 8, 32, 32, 32, 32},    // top point below the origin
    {-4, -4, 1, 1, 32, 32},    // a single pixel left of and above the origin
    {0, 0, 0, 10, 32, 32},     // no width
    {0, 0, 100, 70, 32, 32},   // wider than a tile: many points per edge
    {0, 0, 7.5f, 9.25f, 5, 3}, // fractional box, points off the pixel grid
};

// One mover: a box, its speed and how it moves.
struct Mover {
    KVF_COLLISION_OBJECT *box;
    float vx, vy, gravity, step;
};

void fold_object(Hash &h, const KVF_COLLISION_OBJECT *o)
{
    h.f(o->x);
    h.f(o->y);
    h.f(o->old_x);
    h.f(o->old_y);
    h.f(o->vx);
    h.f(o->vy);
}

// Everything the tests, snaps and helpers say about the object right now.
void fold_queries(Hash &h, const KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m)
{
    h.f(kvf_get_tilemap_walk_position(o, m, KVF_TILEMAP_WALK));
    h.f(kvf_get_tilemap_walk_position(o, m, 0));
    h.i(kvf_check_tilemap_collision_slope(o, m));
    h.i(kvf_check_tilemap_collision(o, m));
    h.f(kvf_get_tilemap_slope_x(o, m));
    h.f(kvf_get_tilemap_slope_y(o, m));
    h.f(kvf_find_edge_bottom(o, m));
    float cx = o->x + o->bottom.point[0][0], cy = o->y + o->bottom.point[0][1];
    h.i(kvf_get_collision_tile_x(m, cx));
    h.i(kvf_get_collision_tile_y(m, cy));
    h.i(kvf_get_collision_tilemap_flag(m, cx, cy, -1));
    h.i(kvf_get_collision_tilemap_data(m, cx, cy, 0));
    h.i(kvf_check_collision_tilemap_flag(m, cx, cy, 0x01, 0x10));
}

// Moves the object on one axis (y when `vertical`) as the game does: both
// tests of that axis (bottom and top, or left and right) and the snap are
// asked and folded, and a hit snaps. Returns 1 when the first test hit, 2
// when the second did, 0 otherwise.
int move_axis(Hash &h, KVF_COLLISION_OBJECT *o, const KVF_COLLISION_TILEMAP *m, bool vertical, float to)
{
    if (vertical)
        kvf_move_collision_object_y(o, to);
    else
        kvf_move_collision_object_x(o, to);
    bool first = vertical ? kvf_check_tilemap_collision_bottom(o, m) : kvf_check_tilemap_collision_left(o, m);
    bool second = vertical ? kvf_check_tilemap_collision_top(o, m) : kvf_check_tilemap_collision_right(o, m);
    float snap = vertical ? kvf_get_tilemap_collision_y(o, m) : kvf_get_tilemap_collision_x(o, m);
    h.i(first);
    h.i(second);
    h.f(snap);
    if (!first && !second)
        return 0;
    if (vertical)
        kvf_move_collision_object_y(o, snap);
    else
        kvf_move_collision_object_x(o, snap);
    return first ? 1 : 2;
}

// A random position: mostly on and around the map, sometimes whole spans
// away, on tile corners, or far out where floats are coarse.
float place(Lcg &rng, float span, int tile)
{
    switch (rng.below(10)) {
    case 0:
        return (float)(rng.below(40) - 20) * (float)tile; // a tile boundary
    case 1:
        return (float)(rng.below(40) - 20) * (float)tile - 1.0f; // just before one
    case 2:
        return rng.range(-1e6f, 1e6f);
    case 3:
        return rng.range(-5.0f * span, -span); // several spans left or above
    case 4:
        return rng.range(-3e9f, 3e9f); // beyond the int range
    default:
        return rng.range(-span, 2.0f * span);
    }
}

// Runs `moves` rounds of moving every mover on x then y as the game does,
// folding every answer into the hash.
void run_workload(Hash &h, KVF_COLLISION_TILEMAP *m, uint64_t seed, int movers_count, int rounds)
{
    Lcg rng{seed};
    float span_x = (float)(m->width * m->tile_width), span_y = (float)(m->height * m->tile_height);
    Mover movers[64];
    ASSERT_LE(movers_count, 64);
    for (int i = 0; i < movers_count; i++) {
        const Shape &s = shapes[i % (int)(sizeof(shapes) / sizeof(shapes[0]))];
        Mover &mv = movers[i];
        mv.box = kvf_create_collision_object(s.x0, s.y0, s.w, s.h, s.sx, s.sy, 0);
        ASSERT_NE(mv.box, nullptr);
        mv.box->x = place(rng, span_x, m->tile_width);
        mv.box->y = place(rng, span_y, m->tile_height);
        static const float steps[] = {0.75f, 4, 12, 40, 130};
        mv.step = steps[rng.below(5)];
        mv.vx = rng.range(-mv.step, mv.step);
        mv.vy = rng.range(-mv.step, mv.step);
        mv.gravity = rng.below(3) ? rng.range(0.05f, 0.6f) : 0.0f;
    }
    for (int round = 0; round < rounds; round++) {
        for (int i = 0; i < movers_count; i++) {
            Mover &mv = movers[i];
            KVF_COLLISION_OBJECT *o = mv.box;
            int event = rng.below(40);
            if (event == 0) {
                // Put somewhere else directly, as the game does after re-creating a box.
                o->x = place(rng, span_x, m->tile_width);
                o->y = place(rng, span_y, m->tile_height);
            } else if (event == 1) {
                mv.vx = rng.range(-mv.step, mv.step);
                mv.vy = rng.range(-mv.step, mv.step);
            } else if (event == 2) {
                mv.vx = (float)(rng.below(5) - 2) * (float)m->tile_width; // whole tiles
            }

            if (move_axis(h, o, m, false, o->x + mv.vx))
                mv.vx = -mv.vx * 0.5f;
            fold_object(h, o);

            mv.vy += mv.gravity;
            if (mv.vy > mv.step)
                mv.vy = mv.step;
            int hit = move_axis(h, o, m, true, o->y + mv.vy);
            if (hit)
                mv.vy = hit == 1 && rng.below(4) == 0 ? -mv.step : 0.0f;
            fold_object(h, o);
            fold_queries(h, o, m);
        }
    }
    for (int i = 0; i < movers_count; i++)
        kvf_destroy_collision_object(movers[i].box);
}

// Wrapped lookups at awkward coordinates on their own.
void run_lookups(Hash &h, const KVF_COLLISION_TILEMAP *m, uint64_t seed)
{
    static const float special[] = {0.0f,         -0.0f,         -1.0f,          -0.5f,         0.5f,    31.999f,
                                    32.0f,        -32.0f,        -32.001f,       1e-30f,        -1e-30f, 16777216.0f,
                                    -16777217.0f, 2147483520.0f, -2147483648.0f, 2147483648.0f, 3e9f,    -3e9f,
                                    1e30f,        -1e30f,        INFINITY,       -INFINITY,     NAN};
    for (float u : special) {
        for (float v : special) {
            h.i(kvf_get_collision_tile_x(m, u));
            h.i(kvf_get_collision_tile_y(m, v));
            h.i(kvf_get_collision_tilemap_flag(m, u, v, -1));
        }
    }
    Lcg rng{seed};
    float span_x = (float)(m->width * m->tile_width), span_y = (float)(m->height * m->tile_height);
    for (int i = 0; i < 4000; i++) {
        float u = place(rng, span_x, m->tile_width), v = place(rng, span_y, m->tile_height);
        h.i(kvf_get_collision_tile_x(m, u));
        h.i(kvf_get_collision_tile_y(m, v));
    }
}

// Runs `body` with standard output going to a file and returns what it printed.
template <typename F>
std::string captured_stdout(F body)
{
    std::string path = glz_test_temp_dir() + "/golden_stdout.txt";
    fflush(stdout);
    int saved = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || fd < 0) {
        ADD_FAILURE() << "cannot redirect standard output";
        return "";
    }
    dup2(fd, 1);
    close(fd);
    body();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::vector<unsigned char> bytes = glz_test_read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The maps and workloads whose results are recorded.
struct GoldenCase {
    const char *name;
    int width, height, tile_width, tile_height;
    uint64_t map_seed, move_seed;
    int movers, rounds;
    uint64_t expected; // hash of everything the workload reported
};
const GoldenCase golden_cases[] = {
    {"32 x 32 tiles", 13, 9, 32, 32, 1, 101, 45, 600, 0xe51b8df48d1d3aabull},
    {"24 x 20 tiles", 11, 7, 24, 20, 2, 202, 36, 600, 0xd459fe9e4cd09306ull},
    {"32 x 16 tiles", 7, 15, 32, 16, 3, 303, 27, 600, 0x94a3a204678a7edbull},
    {"one cell", 1, 1, 32, 32, 4, 404, 18, 200, 0xa398ce94682677d5ull},
};

} // namespace

TEST(CollisionGolden, MovesOverGeneratedMapsGiveTheRecordedResults)
{
    for (const GoldenCase &c : golden_cases) {
        SCOPED_TRACE(c.name);
        KVF_COLLISION_TILEMAP *m = golden_map(c.map_seed, c.width, c.height, c.tile_width, c.tile_height);
        ASSERT_NE(m, nullptr);
        Hash h;
        std::string printed = captured_stdout([&] {
            run_workload(h, m, c.move_seed, c.movers, c.rounds);
            run_lookups(h, m, c.move_seed + 1);
        });
        h.bytes(printed.data(), printed.size());
        EXPECT_EQ(h.value, c.expected) << std::hex << "hash 0x" << h.value;
        kvf_destroy_collision_tilemap(m);
    }
}

// The first workload must reach every branch of the slope cascade, or the
// hash above would not guard them.
TEST(CollisionGolden, WorkloadReachesEverySlopeDecision)
{
    const GoldenCase &c = golden_cases[0];
    KVF_COLLISION_TILEMAP *m = golden_map(c.map_seed, c.width, c.height, c.tile_width, c.tile_height);
    ASSERT_NE(m, nullptr);
    Hash h;
    std::string printed = captured_stdout([&] { run_workload(h, m, c.move_seed, c.movers, c.rounds); });
    std::map<std::string, int> seen;
    size_t start = 0;
    while (start < printed.size()) {
        size_t end = printed.find('\n', start);
        if (end == std::string::npos)
            end = printed.size();
        seen[printed.substr(start, end - start)]++;
        start = end + 1;
    }
    for (const char *line : {"pxslope", "slope overlap", "xcross", "pregap", "would 5", "would 8", "would 9", "test 1",
                             "test 2", "test 2b", "test 3", "test 4", "test 5", "test 8", "test 9"})
        EXPECT_GT(seen[line], 0) << line;
    kvf_destroy_collision_tilemap(m);
}

// The lookups' wrap takes integer shortcuts; near every boundary they must
// give what the wrap does in double precision: the position brought into
// [0, span) by whole spans, truncated, divided by the tile size.
TEST(CollisionGolden, WrapShortcutsMatchTheExactWrap)
{
    auto exact = [](float v, int count, int size) {
        double span = (double)count * size;
        double d = isfinite(v) ? fmod((double)v, span) : 0.0;
        if (d < 0.0)
            d += span;
        if (d >= span)
            d -= span;
        return (int)d / size;
    };
    struct Axis {
        int count, size;
    } axes[] = {{10, 32}, {13, 24}, {1, 32}, {200, 32}, {7, 1}, {32767, 32767}};
    Lcg rng{7};
    for (const Axis &a : axes) {
        SCOPED_TRACE(testing::Message() << a.count << " x " << a.size);
        float span = (float)((double)a.count * a.size);
        std::vector<float> values = {-1e-30f,        -1e-7f,      -0.5f,         -1.0f,          0.0f,
                                     -0.0f,          1e-30f,      2147483520.0f, -2147483520.0f, 2147483648.0f,
                                     -2147483648.0f, 16777216.0f, -16777217.0f};
        for (int k = -5; k <= 5; k++) {
            for (float offset : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
                float v = (float)k * span + offset;
                values.push_back(v);
                values.push_back(nextafterf(v, -INFINITY));
                values.push_back(nextafterf(v, INFINITY));
            }
        }
        for (int i = 0; i < 2000; i++)
            values.push_back(rng.range(-3e9f, 3e9f) / (float)(1 << rng.below(24)));
        for (float v : values) {
            int cell = kvf_collision_wrap(v, a.count, a.size);
            ASSERT_EQ(cell, exact(v, a.count, a.size)) << "at " << v;
            ASSERT_GE(cell, 0);
            ASSERT_LT(cell, a.count);
        }
    }
}
