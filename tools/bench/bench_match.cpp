// The match: one simulation step of a busy 16-player match of the valley
// (and with every pool full), catching up 256 buffered frames in one tick,
// loading the largest level with 16 characters, and a rewind and a step
// back at minute 30 of a 16-player replay.
//
// Goals: a step at most 1% of the 16.67 ms tick (0.17 ms) with full pools
// and 16.7 us busy (re-simulation at 1000 times real time); 256 frames in
// at most 3 ticks (50 ms); a load well inside the 4.27 s the input buffer
// holds while a machine loads; a rewind or a step back within 3 ticks.
// Each reports its figure beside its goal ("goal_us", "goal_ms").
#include "match_driver.h"

#include "game/glz.h"
#include "game/world/world.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

bool bench_environment()
{
    // Database entries are relative to the source tree.
    if (chdir(GLZ_SOURCE_DIR) != 0)
        return false;
    return glz_match_environment(NULL);
}

GLZ_MATCH_SETUP busy_setup()
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 16, 0);
    for (int k = 0; k < 8; k++)
        s.option[GLZ_OPTION_STOCK_NORMAL + k] = 50;
    s.option[GLZ_OPTION_RANDOM_ITEMS] = 1;
    return s;
}

// Starts the busy match and plays it for a while so that shots, splats and
// pickups are under way.
bool start_busy(GLZ_MATCH_SETUP *s, int warm_up)
{
    if (!bench_environment() || !glz_match_start(s))
        return false;
    for (int step = 0; step < warm_up; step++) {
        uint8_t bits[16];
        glz_match_script(s, step, bits);
        glz_match_tick(bits);
    }
    return true;
}

void fill_pools()
{
    for (GLZ_PLAYER &p : glz_player) {
        if (!p.playing)
            continue;
        for (int i = 0; i < GLZ_MAX_PAINTBALLS; i++) {
            GLZ_PAINTBALL &b = p.paintball[i];
            if (b.flags & GLZ_PAINTBALL_FLAG_ACTIVE)
                continue;
            b.x = p.x + (float)(i % 16) * 8;
            b.y = p.y - (float)(i / 16) * 8;
            b.z = p.z;
            b.vx = (i & 1) ? 6.0f : -6.0f;
            b.vy = -2.0f;
            b.layer = p.layer;
            b.type = i % GLZ_AMMO_TYPES;
            b.owner = p.index;
            b.target = -1;
            b.reflections = 2;
            b.owner_grace = 10;
            b.flags = GLZ_PAINTBALL_FLAG_ACTIVE;
            kvf_recreate_collision_object(b.object, 0, 0, 8, 8, 32, 32, 0);
            kvf_move_collision_object_xy(b.object, b.x, b.y);
        }
        for (int i = 0; i < GLZ_MAX_PARTICLES; i++) {
            GLZ_PARTICLE &q = p.particle[i];
            q.x = p.x;
            q.y = p.y;
            q.vx = (float)(i % 7) - 3;
            q.vy = -(float)(i % 5);
            q.owner = p.index;
            q.life = q.life_total = 1000000;
            q.flags = 1;
        }
    }
    for (GLZ_PARTICLE &q : glz_particle) {
        q.life = q.life_total = 1000000;
        q.fly = 1;
        q.flags = 1;
    }
}

void step_loop(benchmark::State &state, bool full)
{
    GLZ_MATCH_SETUP s = busy_setup();
    if (!start_busy(&s, 600)) {
        state.SkipWithError("the match did not start");
        return;
    }
    int step = 600;
    for (auto _ : state) {
        if (full) {
            state.PauseTiming();
            fill_pools();
            state.ResumeTiming();
        }
        uint8_t bits[16];
        glz_match_script(&s, step++, bits);
        glz_match_tick(bits);
    }
    state.counters["players in play"] = [] {
        int n = 0;
        for (const GLZ_PLAYER &p : glz_player)
            n += (p.flags & GLZ_PLAYER_FLAG_ACTIVE) != 0;
        return n;
    }();
    int flying = 0;
    for (const GLZ_PLAYER &p : glz_player) {
        for (const GLZ_PAINTBALL &b : p.paintball)
            flying += (b.flags & GLZ_PAINTBALL_FLAG_ACTIVE) != 0;
    }
    state.counters["paintballs"] = flying;
    state.counters["goal_us"] = full ? 166.7 : 16.7;
    glz_match_end();
}

void BM_MatchStep16Players(benchmark::State &state) { step_loop(state, false); }
BENCHMARK(BM_MatchStep16Players)->Unit(benchmark::kMicrosecond);

void BM_MatchStep16PlayersFullPools(benchmark::State &state) { step_loop(state, true); }
BENCHMARK(BM_MatchStep16PlayersFullPools)->Unit(benchmark::kMicrosecond);

void BM_MatchCatchUp256Frames(benchmark::State &state)
{
    GLZ_MATCH_SETUP s = busy_setup();
    if (!start_busy(&s, 300)) {
        state.SkipWithError("the match did not start");
        return;
    }
    int step = 300;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 256; k++) {
            uint8_t bits[16];
            glz_match_script(&s, step++, bits);
            glz_match_queue_frame(bits);
        }
        state.ResumeTiming();
        glz_match_run_logic(); // ticks until all 256 ran, each within its budget
    }
    state.counters["goal_ms"] = 50;
    glz_match_end();
}
BENCHMARK(BM_MatchCatchUp256Frames)->Unit(benchmark::kMillisecond);

void BM_MatchInitLargestLevel16Characters(benchmark::State &state)
{
    if (!bench_environment()) {
        state.SkipWithError("no environment");
        return;
    }
    GLZ_MATCH_SETUP s = busy_setup();
    for (auto _ : state) {
        if (!glz_match_start(&s)) {
            state.SkipWithError("the match did not start");
            break;
        }
        state.PauseTiming();
        glz_match_end();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MatchInitLargestLevel16Characters)->Unit(benchmark::kMillisecond);

std::vector<std::string> replay_files(const char *dir)
{
    std::vector<std::string> files;
    if (DIR *d = opendir(dir)) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.substr(n.size() - 4) == ".zqr")
                files.push_back(std::string(dir) + "/" + n);
        }
        closedir(d);
    }
    return files;
}

// A 30-minute busy 16-player match recorded and played to its end; each
// iteration is one Left (60 steps back) or, every other one, a step back in
// step mode, timed from the key to the state on screen. "from_setup_ms" is
// one rewind without snapshots, as it was before them.
void BM_ReplayRewindAt30Minutes(benchmark::State &state)
{
    const int steps = 30 * 60 * 60;
    char dir[1024];
    if (!bench_environment() || !kvf_data_path || !kvf_get_filename(kvf_data_path, "replays", dir, sizeof(dir))) {
        state.SkipWithError("no environment");
        return;
    }
    al_make_directory(dir);
    std::vector<std::string> before = replay_files(dir);
    GLZ_MATCH_SETUP s = busy_setup();
    if (!start_busy(&s, steps)) {
        state.SkipWithError("the match did not start");
        return;
    }
    glz_match_end();
    std::string path;
    for (const std::string &f : replay_files(dir))
        if (std::find(before.begin(), before.end(), f) == before.end())
            path = f;
    if (path.empty() || !glz_play_replay(path.c_str(), 0)) {
        state.SkipWithError("no replay");
        return;
    }
    while (glz_tick < steps)
        glz_replay_logic_tick();
    using Clock = std::chrono::steady_clock;
    double worst = 0;
    int presses = 0;
    for (auto _ : state) {
        bool step_back = presses++ % 2 == 1;
        if (step_back)
            glz_replay_step = true;
        kvf_key[ALLEGRO_KEY_LEFT] = true;
        Clock::time_point t0 = Clock::now();
        glz_replay_logic();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        worst = std::max(worst, ms);
        glz_replay_step = false;
        state.PauseTiming();
        // Back to minute 30, so that every press lands there.
        while (glz_tick < steps)
            glz_replay_logic_tick();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["goal_ms"] = 50;
    state.counters["snapshot_MiB"] = (double)glz_replay_snapshot_memory() / (1024.0 * 1024.0);
    state.counters["snapshots"] = glz_replay_snapshot_count();
    glz_replay_snapshots_clear();
    kvf_key[ALLEGRO_KEY_LEFT] = true;
    Clock::time_point t0 = Clock::now();
    glz_replay_logic();
    state.counters["from_setup_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    glz_finish_replay();
    remove(path.c_str());
}
BENCHMARK(BM_ReplayRewindAt30Minutes)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
