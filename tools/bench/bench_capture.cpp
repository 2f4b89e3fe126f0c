// The capture's video pass (render, read-back and PNG write of every frame at
// 960 by 540) for a 2-player replay of 300 steps, against the replay's
// re-simulation alone. The replay is recorded by a headless match first.
// Needs a display and ffmpeg; run it from the source tree.
#include "match_driver.h"

#include "game/capture/avc.h"
#include "game/glz.h"
#include "game/tables.h"
#include "game/world/world.h"

#include <allegro5/allegro_audio.h>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

const int bench_steps = 300;

struct Setup {
    std::string replay;
    ALLEGRO_DISPLAY *display = nullptr;
    bool ok = false;

    Setup()
    {
        if (!glz_match_environment(NULL))
            return;
        char dir[1024];
        if (!kvf_data_path || !kvf_get_filename(kvf_data_path, "replays", dir, sizeof(dir)))
            return;
        al_make_directory(dir);
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 0);
        if (!glz_match_start(&s))
            return;
        for (int step = 0; step < bench_steps; step++) {
            uint8_t bits[GLZ_MATCH_MAX_PLAYERS];
            glz_match_script(&s, step, bits);
            glz_match_tick(bits);
        }
        glz_match_end();
        // The newest replay is this one.
        if (DIR *d = opendir(dir)) {
            std::string newest;
            while (struct dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n.size() > 4 && n.substr(n.size() - 4) == ".zqr" && n > newest)
                    newest = n;
            }
            closedir(d);
            replay = std::string(dir) + "/" + newest;
        }
        if (!al_is_audio_installed() && (!al_install_audio() || !al_reserve_samples(4)))
            return;
        display = al_create_display(960, 540);
        kvf_display = display;
        ok = display && !replay.empty();
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

// The replay as the capture plays it, without drawing.
void BM_ReplayResimulation(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("no display or replay");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        snprintf(glz_replay_fn, KVF_PATH_SIZE, "%s", s.replay.c_str());
        glz_replay_fl = GLZ_REPLAY_FLAG_CAPTURE;
        if (!glz_avc_replay_init(NULL)) {
            state.SkipWithError("replay did not start");
            break;
        }
        while (glz_avc_replay_logic(NULL))
            frames++;
        glz_replay_fn[0] = 0;
    }
    state.counters["frames_per_second"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

// Callbacks around the replay's own that time the capture's first pass.
struct Timing {
    int inits = 0;
    Clock::time_point start, video_end;
    double render = 0;
};
Timing timing;

bool timed_init(void *)
{
    Clock::time_point now = Clock::now();
    if (timing.inits++ == 0)
        timing.start = now;
    else
        timing.video_end = now;
    return glz_avc_replay_init(NULL);
}

bool timed_logic(void *) { return glz_avc_replay_logic(NULL); }

void timed_render(void *)
{
    Clock::time_point t = Clock::now();
    glz_avc_replay_render(NULL);
    al_get_pixel(al_get_target_bitmap(), 0, 0); // waits for the drawing
    timing.render += std::chrono::duration<double>(Clock::now() - t).count();
}

// The whole capture runs (its sound pass in real time and the encoder too);
// only the video pass is timed.
void BM_CaptureVideoPass(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("no display or replay");
        return;
    }
    std::string out = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/glz_bench_capture.mp4";
    double video = 0, render = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        timing = Timing();
        snprintf(glz_replay_fn, KVF_PATH_SIZE, "%s", s.replay.c_str());
        glz_replay_fl = GLZ_REPLAY_FLAG_CAPTURE;
        bool ok = avc_start_capture(s.display, out.c_str(), timed_init, timed_logic, timed_render, 60, 0, NULL);
        glz_replay_fn[0] = 0;
        if (!ok) {
            state.SkipWithError("capture failed");
            break;
        }
        video += std::chrono::duration<double>(timing.video_end - timing.start).count();
        render += timing.render;
        frames += bench_steps;
        state.SetIterationTime(std::chrono::duration<double>(timing.video_end - timing.start).count());
    }
    remove(out.c_str());
    if (video > 0) {
        state.counters["frames_per_second"] = (double)frames / video;
        state.counters["render_share"] = render / video;
    }
}

} // namespace

BENCHMARK(BM_ReplayResimulation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureVideoPass)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
