// The paintball work of one match step at full load: 16 players with all
// 128 paintballs each (every kind, flying across each other and into the
// walls, floors and platforms of a 100 x 40 tile map), their trail entries
// and the shared and own particle passes, in the match tick's order. The
// world is put back before every step (outside the timing). The goal is a
// small share of the 1% step budget (167 microseconds).
#include "game/world/world.h"
#include "game/controls.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

const int MAP_W = 100, MAP_H = 40;

unsigned bench_seed = 777;
float bench_rand(float lo, float hi)
{
    bench_seed = bench_seed * 1103515245u + 12345u;
    return lo + (hi - lo) * (float)((bench_seed >> 8) & 0xFFFF) / 65535.0f;
}

KVF_ANIMATION *bench_animation(int w, int h)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    kvf_animation_add_bitmap(animation, NULL);
    kvf_animation_add_frame(animation, 0, 0, 0, 0, (float)w, (float)h, 0, 4, 0);
    return animation;
}

struct BenchWorld {
    GLZ_LEVEL *level = nullptr;
    GLZ_CHARACTER *character[GLZ_MAX_PLAYERS] = {};
    std::vector<GLZ_PLAYER> saved_players;
    std::vector<KVF_COLLISION_OBJECT> saved_boxes;
    std::vector<GLZ_PARTICLE> saved_ring;

    BenchWorld()
    {
        level = glz_create_level();
        level->tilemap = kvf_create_tilemap(MAP_W, MAP_H, 1);
        level->collision[0] = kvf_create_collision_tilemap(MAP_W, MAP_H, 32, 32);
        level->bound_right = MAP_W - 1;
        level->bound_bottom = MAP_H - 1;
        KVF_COLLISION_TILEMAP *m = level->collision[0];
        for (int c = 0; c < MAP_W; c++) {
            m->tile[MAP_H - 1][c].flags = 0x0F;
            for (int r = 5; r < MAP_H - 1; r += 6)
                m->tile[r][c].flags = c % 9 < 2 ? 0 : (c % 13 == 0 ? 0x10F : (c % 11 == 0 ? 0x20F : 0x01));
        }
        for (int c = 8; c < MAP_W; c += 17)
            for (int r = 0; r < MAP_H; r++)
                if (r % 6 > 2)
                    m->tile[r][c].flags = 0x0F;
        glz_level = level;
        memset(glz_option, 0, sizeof(glz_option));
        glz_option[GLZ_OPTION_TRAILS] = 1;
        glz_object_animation[GLZ_OBJECT_TYPE_JET] = bench_animation(8, 8);

        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            GLZ_PLAYER *p = &glz_player[i];
            memset(p, 0, sizeof(*p));
            GLZ_CHARACTER *c = glz_create_character();
            c->animation[0] = bench_animation(8, 8);
            c->animation[1] = bench_animation(4, 4);
            c->animations = 2;
            c->paintball_radius = 3;
            for (int s = 0; s < GLZ_CHARACTER_STATES; s++) {
                c->state[s].paintball.cx = c->state[s].paintball.cy = 4;
                c->state[s].particle.animation = 1;
            }
            character[i] = c;
            p->character = c;
            p->index = i;
            p->playing = true;
            p->flags = GLZ_PLAYER_FLAG_ACTIVE | (i % 4 == 0 ? GLZ_PLAYER_FLAG_DEFLECT : 0);
            p->life = 1000000;
            p->x = bench_rand(64, MAP_W * 32 - 64);
            p->y = bench_rand(64, MAP_H * 32 - 96);
            p->object[0] = kvf_create_collision_object(8, 0, 16, 32, 32, 32, 0);
            p->object[1] = kvf_create_collision_object(8, 16, 16, 16, 32, 32, 0);
            p->object_extra = kvf_create_collision_object(20, 0, 8, 32, 32, 32, 0);
            for (KVF_COLLISION_OBJECT *box : {p->object[0], p->object[1], p->object_extra})
                kvf_move_collision_object_xy(box, p->x, p->y);
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
                p->paintball[j].object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
        }
        // Every paintball in flight, aimed at random around its owner's
        // neighbours so that they cross players, walls and floors.
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            GLZ_PLAYER *p = &glz_player[i];
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++) {
                GLZ_PLAYER *near = &glz_player[(i + 1 + j % 15) % GLZ_MAX_PLAYERS];
                float angle = bench_rand(0, 6.2831853f);
                int slot =
                    glz_create_paintball(i, j % 8, near->x + bench_rand(-48, 48), near->y + bench_rand(-48, 48), angle);
                if (slot >= 0) {
                    p->paintball[slot].owner_grace = 0;
                    p->paintball[slot].reflections = 5;
                    p->paintball[slot].target = (i + 3) % GLZ_MAX_PLAYERS;
                }
            }
        }
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
                saved_boxes.push_back(*glz_player[i].paintball[j].object);
        saved_players.assign(glz_player, glz_player + GLZ_MAX_PLAYERS);
        saved_ring.assign(glz_particle, glz_particle + GLZ_MAX_PARTICLES);
    }

    void restore()
    {
        memcpy(glz_player, saved_players.data(), sizeof(glz_player));
        memcpy(glz_particle, saved_ring.data(), sizeof(glz_particle));
        size_t k = 0;
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
                *glz_player[i].paintball[j].object = saved_boxes[k++];
        sorvik_srand(1);
    }

    // The paintball part of one match step, in the tick's order.
    static void step()
    {
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            GLZ_PLAYER *p = &glz_player[i];
            for (int j = 0; j < GLZ_MAX_PAINTBALL_TRAIL; j++)
                glz_paintball_trail_logic(&p->trail[j]);
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
                glz_paintball_logic(&p->paintball[j]);
            for (int j = 0; j < GLZ_MAX_PARTICLES; j++) {
                glz_particle_logic(&glz_particle[j]);
                glz_particle_logic(&p->particle[j]);
            }
        }
    }

    ~BenchWorld()
    {
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            GLZ_PLAYER *p = &glz_player[i];
            kvf_destroy_collision_object(p->object[0]);
            kvf_destroy_collision_object(p->object[1]);
            kvf_destroy_collision_object(p->object_extra);
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
                kvf_destroy_collision_object(p->paintball[j].object);
            glz_destroy_character(character[i]);
        }
        memset(glz_player, 0, sizeof(glz_player));
        kvf_destroy_animation(glz_object_animation[GLZ_OBJECT_TYPE_JET]);
        glz_object_animation[GLZ_OBJECT_TYPE_JET] = NULL;
        glz_destroy_level(level);
        glz_level = NULL;
    }
};

void BM_PaintballStep16x128(benchmark::State &state)
{
    BenchWorld world;
    long ended = 0;
    for (auto _ : state) {
        world.restore();
        auto start = std::chrono::steady_clock::now();
        BenchWorld::step();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++)
                ended += !(glz_player[i].paintball[j].flags & GLZ_PAINTBALL_FLAG_ACTIVE);
    }
    state.counters["ended_per_step"] = benchmark::Counter((double)ended / (double)state.iterations());
    state.counters["goal_us"] = 166.7; // at most the whole step's budget
}
BENCHMARK(BM_PaintballStep16x128)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
