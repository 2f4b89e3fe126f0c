// One match frame drawn for real: four split-screen panes of the shipped
// level with the most spawn points, sixteen players with every paintball,
// splat particle and trail entry of their pools in use, the jet ring full and
// a full radar list. Reports per frame the main thread's CPU time (the game,
// the platform library and the GL driver's front end) beside the process's
// (which adds the software rasteriser's worker threads). Needs a display;
// run it from the source tree.
#include "game/world/world.h"
#include "game/glz.h"
#include "game/tables.h"
#include "game/controls.h"
#include "game/network/network.h"
#include "game/legacy/legacy.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <dlfcn.h>

namespace {

double cpu_seconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

const char *const level_paths[] = {"data/levels/arena.zql", "data/levels/factory.zql", "data/levels/toybox.zql",
                                   "data/levels/valley.zql"};
const char *const character_paths[] = {"data/characters/bolt.zqc", "data/characters/fizz.zqc",
                                       "data/characters/mona.zqc", "data/characters/pip.zqc"};

int portal_count(const GLZ_LEVEL *level)
{
    int n = 0;
    for (int i = 0; i < level->objects; i++)
        n += level->object[i].type == GLZ_OBJECT_TYPE_PORTAL;
    return n;
}

struct Match {
    GLZ_CHARACTER *character[4] = {};
    ALLEGRO_BITMAP *radar = nullptr;
    int portals = 0;
    bool ok = false;

    Match()
    {
        if (!kvf_initialize("Glazwick", 960, 540, 60.0, NULL, NULL, KVF_FORCE_ASPECT | KVF_FILL_SCREEN, NULL))
            return;
        glz_register_legacy_character_bitmap_resource_loader();
        if (!glz_load_images() || !glz_load_font(0) || !glz_load_fonts() || !glz_load_animations())
            return;
        // The level with the most spawn points.
        for (const char *path : level_paths) {
            GLZ_LEVEL *level = glz_load_level(path, true);
            if (level && (!glz_level || portal_count(level) > portal_count(glz_level))) {
                glz_destroy_level(glz_level);
                glz_level = level;
            } else {
                glz_destroy_level(level);
            }
        }
        if (!glz_level)
            return;
        for (int i = 0; i < 4; i++)
            if (!(character[i] = glz_load_character(character_paths[i], true)))
                return;
        glz_client_game = sorvik_create_game("bench", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        if (!glz_client_game)
            return;
        make_objects();
        make_players();
        ok = true;
    }

    void make_objects()
    {
        glz_object_size = glz_level->objects + 256;
        glz_object = (GLZ_OBJECT *)calloc((size_t)glz_object_size, sizeof(GLZ_OBJECT));
        for (int i = 0; i < glz_object_size; i++)
            glz_object[i].object = kvf_create_collision_object(0, 0, 32, 32, 32, 32, 0);
        for (int i = 0; i < glz_level->objects; i++) {
            const GLZ_LEVEL_OBJECT *o = &glz_level->object[i];
            glz_generate_object((float)o->x, (float)o->y, o->layer, o->type, o->flags, 0);
        }
        available_portals = 0;
        for (int i = 0; i < glz_object_size; i++) {
            GLZ_OBJECT *o = &glz_object[i];
            if ((o->flags & GLZ_OBJECT_FLAG_ACTIVE) && o->type == GLZ_OBJECT_TYPE_PORTAL) {
                if (available_portals < GLZ_MAX_PORTALS)
                    available_portal[available_portals++] = {o->x, o->y, o->z, o->layer};
                o->flags = 0; // portals are spawn points only
            }
        }
        portals = available_portals;
    }

    void make_players()
    {
        const KVF_VIEW *d = kvf_default_view;
        float w = (d->right - d->left) / 2, h = (d->bottom - d->top) / 2;
        static const float qx[4] = {0, 480, 480, 0}, qy[4] = {0, 270, 0, 270};
        for (int s = 0; s < GLZ_MAX_PLAYERS; s++) {
            GLZ_PLAYER *p = &glz_player[s];
            const GLZ_PORTAL *portal = &available_portal[available_portals ? s % available_portals : 0];
            p->character = character[s % 4];
            const int *b = p->character->state[0].box;
            p->object[0] = kvf_create_collision_object((float)b[0], (float)b[1], (float)b[2], (float)b[3], 32, 32, 0);
            p->x = portal->x;
            p->y = portal->y;
            p->z = portal->z;
            p->layer = portal->layer;
            kvf_move_collision_object_xy(p->object[0], p->x, p->y);
            p->flags = GLZ_PLAYER_FLAG_ACTIVE;
            p->playing = true;
            p->index = s;
            p->target = -1;
            p->selection = -1;
            p->weapon_display_timer = s < 4 ? 20 : 0;
            p->ammo[0] = 10;
            snprintf(p->name, sizeof(p->name), "Player %d", s + 1);
            bool local = s < 4;
            p->view = local ? kvf_create_view(qx[s], qy[s], w, h, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN)
                            : kvf_create_view(d->left, d->top, 960, 540, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN);
            kvf_set_view_virtual_dimensions(p->view, 960, 540);
            p->view_slot = local ? s : -1;
            p->camera_x = p->x - 480;
            p->camera_y = p->y - 270;
            glz_client_game->player[s]->playing = 1;
            glz_client_game->player[s]->local = local;
            // Every pool entry in use, spread around the player.
            for (int j = 0; j < GLZ_MAX_PAINTBALLS; j++) {
                GLZ_PAINTBALL *b2 = &p->paintball[j];
                b2->x = p->x + (float)((j * 37) % 800) - 400;
                b2->y = p->y + (float)((j * 53) % 500) - 250;
                b2->z = p->z;
                b2->cx = b2->cy = 8;
                b2->angle = (float)j * 0.1f;
                b2->type = j % GLZ_AMMO_TYPES;
                b2->owner = s;
                b2->tick = j;
                b2->flags = GLZ_PAINTBALL_FLAG_ACTIVE;
            }
            for (int j = 0; j < GLZ_MAX_PARTICLES; j++) {
                GLZ_PARTICLE *q = &p->particle[j];
                q->x = p->x + (float)((j * 41) % 700) - 350;
                q->y = p->y + (float)((j * 29) % 400) - 200;
                q->z = p->z;
                q->owner = s;
                q->life_total = 30;
                q->life = 1 + j % 30;
                q->flags = 0x01;
            }
            for (int j = 0; j < GLZ_MAX_PAINTBALL_TRAIL; j++) {
                GLZ_PAINTBALL_TRAIL *t = &p->trail[j];
                t->x = p->x + (float)((j * 31) % 600) - 300;
                t->y = p->y + (float)((j * 17) % 300) - 150;
                t->z = p->z;
                t->cx = t->cy = 8;
                t->owner = s;
                t->life = 1 + j % 6;
                t->active = true;
            }
        }
        for (int j = 0; j < GLZ_MAX_PARTICLES; j++) {
            GLZ_PARTICLE *q = &glz_particle[j];
            const GLZ_PLAYER *p = &glz_player[j % GLZ_MAX_PLAYERS];
            q->x = p->x + (float)(j % 40);
            q->y = p->y + (float)(j % 30);
            q->z = p->z;
            q->fly = 1;
            q->owner = j % GLZ_MAX_PLAYERS;
            q->life_total = 20;
            q->life = 1 + j % 20;
            q->flags = 0x01;
        }
        // Radar images as the set-up makes them, or a plain one.
        for (int l = 0; l < glz_level->tilemap->layers && l < GLZ_LEVEL_MAX_LAYERS; l++)
            if (glz_level->collision[l])
                glz_radar_bitmap[l] = glz_get_radar_image(glz_level, l);
        for (int l = 0; l < GLZ_LEVEL_MAX_LAYERS; l++)
            if (!glz_radar_bitmap[l]) {
                if (!radar) {
                    radar = al_create_bitmap(64, 64);
                    al_set_target_bitmap(radar);
                    al_clear_to_color(al_map_rgb(0, 128, 0));
                    al_set_target_backbuffer(kvf_display);
                }
                glz_radar_bitmap[l] = radar;
            }
        glz_radar_objects = GLZ_MAX_RADAR_OBJECTS;
        for (int i = 0; i < GLZ_MAX_RADAR_OBJECTS; i++) {
            const GLZ_PLAYER *p = &glz_player[i % GLZ_MAX_PLAYERS];
            glz_radar_object[i] = {p->x + (float)i, p->y, i < GLZ_MAX_PLAYERS ? i : -1};
        }
        glz_option[GLZ_OPTION_TRAILS] = 1;
        glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
        glz_option[GLZ_OPTION_LIFE] = 3;
        glz_option[GLZ_OPTION_TIME_LIMIT] = 5;
        glz_time_left = 12345;
        glz_winner = -1;
        glz_replay_player = -1;
    }
};

void BM_render_match_frame(benchmark::State &state)
{
    static Match *match = new Match(); // process-long, like the match the game shows
    if (!match->ok) {
        state.SkipWithError("no display or content (run from the source tree under X)");
        return;
    }
    // Preloaded counters of the GL draw calls and texture binds, when there
    // are (glcount_draws, glcount_binds): the batches the platform's held
    // drawing sends per frame, and how often they change texture.
    // GLZ_BENCH_NO_HIGHLIGHT: without the paintball highlight picture, to see
    // what its texture switch between every two paintballs costs.
    if (getenv("GLZ_BENCH_NO_HIGHLIGHT"))
        glz_bitmap[GLZ_BITMAP_PAINTBALL_HIGHLIGHT] = NULL;
    typedef unsigned long (*COUNTER)(void);
    COUNTER draws = (COUNTER)dlsym(RTLD_DEFAULT, "glcount_draws");
    COUNTER binds = (COUNTER)dlsym(RTLD_DEFAULT, "glcount_binds"); // texture switches
    unsigned long draws0 = draws ? draws() : 0, binds0 = binds ? binds() : 0;
    double main0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID), proc0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        al_set_target_backbuffer(kvf_display);
        glz_game_render();
        al_flip_display(); // waits for the rasteriser to finish the frame
        glz_tick++;
    }
    if (const char *shot = getenv("GLZ_BENCH_SHOT")) {
        glz_game_render();
        al_save_bitmap(shot, al_get_backbuffer(kvf_display));
    }
    double frames = (double)state.iterations();
    state.counters["main_thread_cpu_ms"] = (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - main0) * 1e3 / frames;
    state.counters["process_cpu_ms"] = (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - proc0) * 1e3 / frames;
    if (draws)
        state.counters["gl_draw_calls"] = (double)(draws() - draws0) / frames;
    if (binds)
        state.counters["gl_texture_binds"] = (double)(binds() - binds0) / frames;
    state.counters["portals"] = match->portals;
    state.counters["level_objects"] = glz_level->objects;
    state.counters["goal_ms"] = 16.7; // one frame at 60 Hz
}
BENCHMARK(BM_render_match_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
