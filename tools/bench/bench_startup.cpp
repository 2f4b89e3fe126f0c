// Start-up to the first title frame with the shipped content, cold (a fresh
// home: no caches, no previews, no settings) and warm (the second start:
// everything present), against the floor of a bare Allegro program that
// opens its 960 by 540 window and shows one frame. Each start is a fresh
// process (glz_startup_child, beside this program), so nothing is shared
// between runs; the time is from before the process is made until its first
// frame is shown.
// The game's runs also report where the time goes: the span of each
// loading-screen step, in milliseconds (counters named after the steps).
//
// Needs an X display (run under xvfb-run); skipped without one.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

double bench_now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
}

// ---- the benchmark side ----

struct BenchRun {
    bool ok = false;
    double total_ms = 0;                               // process made to first frame shown
    std::vector<std::pair<std::string, double>> steps; // name, start (ms after the process was made)
};

// The started program, beside this one.
std::string bench_child_path(void)
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return "glz_startup_child";
    self[n] = 0;
    std::string path = self;
    return path.substr(0, path.rfind('/') + 1) + "glz_startup_child";
}

// Starts the child program in `mode` with `home` as its home directory.
BenchRun bench_start(const char *mode, const std::string &home)
{
    BenchRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    double start = bench_now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        // Silent audio that still installs, as on a machine with sound.
        setenv("ALSOFT_DRIVERS", "null", 1);
        std::string child = bench_child_path();
        execl(child.c_str(), "glz_startup_child", mode, std::to_string(fds[1]).c_str(), (char *)NULL);
        _exit(4);
    }
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            break;
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string name = line.substr(0, tab);
        double at = atof(line.c_str() + tab + 1) - start;
        if (name == "frame") {
            run.total_ms = at;
            run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        } else {
            run.steps.push_back({name, at});
        }
    }
    return run;
}

std::string bench_make_home(void)
{
    char pattern[] = "/tmp/glzstart.XXXXXX";
    if (!mkdtemp(pattern))
        return "";
    std::string home = pattern;
    FILE *rc = fopen((home + "/.allegro5rc").c_str(), "w");
    if (rc) {
        fputs("[audio]\ndriver = openal\n", rc);
        fclose(rc);
    }
    return home;
}

void bench_remove_home(const std::string &home)
{
    if (!home.empty())
        (void)!system(("rm -rf '" + home + "'").c_str());
}

bool bench_have_display(void)
{
    const char *d = getenv("DISPLAY");
    return d && *d;
}

// Average span of each step, as counters in milliseconds.
void bench_step_counters(benchmark::State &state, const std::vector<BenchRun> &runs)
{
    std::map<std::string, double> span;
    for (const BenchRun &r : runs) {
        for (size_t i = 0; i < r.steps.size(); i++) {
            double next = i + 1 < r.steps.size() ? r.steps[i + 1].second : r.total_ms;
            span[r.steps[i].first] += next - r.steps[i].second;
        }
    }
    for (auto &s : span)
        state.counters[s.first + " ms"] = s.second / (double)runs.size();
}

void BM_StartupBareAllegroWindow(benchmark::State &state)
{
    if (!bench_have_display()) {
        state.SkipWithError("no display");
        return;
    }
    std::string home = bench_make_home();
    for (auto _ : state) {
        BenchRun r = bench_start("bare", home);
        if (!r.ok) {
            state.SkipWithError("the bare program failed");
            break;
        }
        state.SetIterationTime(r.total_ms / 1000.0);
    }
    bench_remove_home(home);
}
BENCHMARK(BM_StartupBareAllegroWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StartupColdToTitle(benchmark::State &state)
{
    if (!bench_have_display()) {
        state.SkipWithError("no display");
        return;
    }
    std::vector<BenchRun> runs;
    for (auto _ : state) {
        state.PauseTiming();
        std::string home = bench_make_home();
        state.ResumeTiming();
        BenchRun r = bench_start("game", home);
        bench_remove_home(home);
        if (!r.ok) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.SetIterationTime(r.total_ms / 1000.0);
        runs.push_back(r);
    }
    if (!runs.empty())
        bench_step_counters(state, runs);
}
BENCHMARK(BM_StartupColdToTitle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartupWarmToTitle(benchmark::State &state)
{
    if (!bench_have_display()) {
        state.SkipWithError("no display");
        return;
    }
    // A first run with its shutdown leaves the caches, previews and files.
    std::string home = bench_make_home();
    if (!bench_start("game-exit", home).ok) {
        state.SkipWithError("first start failed");
        bench_remove_home(home);
        return;
    }
    std::vector<BenchRun> runs;
    for (auto _ : state) {
        BenchRun r = bench_start("game", home);
        if (!r.ok) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.SetIterationTime(r.total_ms / 1000.0);
        runs.push_back(r);
    }
    if (!runs.empty())
        bench_step_counters(state, runs);
    bench_remove_home(home);
}
BENCHMARK(BM_StartupWarmToTitle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
