// Content database builds over 100 generated levels and 100 generated
// characters: cold (no checksum caches, no previews), warm (both present,
// files unchanged) and, for scale, only taking the status of those files.
// The warm build reports its time over the stat-only time of the same run,
// and the floor it cannot go below: the two status calls per entry it makes
// (each content file's, each preview's), timed the way it makes them.
#include "tests/game/test_preview_content.h"
#include "game/file/database.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

const int BENCH_LEVELS = 100;
const int BENCH_CHARACTERS = 100;

struct BENCH_CONTENT {
    std::string root;               // install directory (working directory)
    std::string user;               // per-user data directory
    std::vector<std::string> files; // every content file
};

// The generated content goes when the program ends.
void bench_remove_content(void);

BENCH_CONTENT *bench_content()
{
    static BENCH_CONTENT *content = NULL;
    if (content)
        return content;
    content = new BENCH_CONTENT;
    al_install_system(ALLEGRO_VERSION_INT, NULL);
    al_init_image_addon();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    char pattern[] = "/tmp/glzbench.XXXXXX";
    if (!mkdtemp(pattern))
        return content;
    content->root = pattern;
    content->user = content->root + "/user";
    atexit(bench_remove_content);
    std::string command =
        "mkdir -p '" + content->root + "/data/levels' '" + content->root + "/data/characters' '" + content->user + "'";
    if (system(command.c_str()) != 0)
        return content;
    if (chdir(content->root.c_str()) != 0)
        return content;
    kvf_data_path = al_create_path_for_directory(content->user.c_str());
    for (int i = 0; i < BENCH_LEVELS; i++) {
        std::string path = content->root + "/data/levels/level" + std::to_string(i) + ".zql";
        preview_content::write_level(path, "Bench", 20 + i % 40, 15 + i % 7, 1 + i % 8);
        content->files.push_back(path);
    }
    for (int i = 0; i < BENCH_CHARACTERS; i++) {
        std::string path = content->root + "/data/characters/character" + std::to_string(i) + ".zqc";
        preview_content::write_character(path, ("Bench " + std::to_string(i)).c_str());
        content->files.push_back(path);
    }
    return content;
}

void bench_remove_content(void)
{
    BENCH_CONTENT *content = bench_content();
    if (content->root.empty())
        return;
    if (chdir("/") != 0)
        return;
    std::string command = "rm -rf '" + content->root + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", content->root.c_str());
}

void bench_forget_caches(const BENCH_CONTENT *content)
{
    std::string command = "rm -rf '" + content->user + "/preview_cache' '" + content->user + "/levels.ini' '" +
                          content->user + "/characters.ini'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "could not empty the caches\n");
}

void bench_build(void)
{
    glz_build_level_database();
    glz_build_character_database();
}

// Destroying saves the caches, as the program's exit does.
void bench_release(void)
{
    glz_destroy_database(glz_level_database);
    glz_destroy_database(glz_character_database);
    glz_level_database = glz_character_database = NULL;
}

double bench_stat_seconds(const BENCH_CONTENT *content, int rounds)
{
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        for (const std::string &path : content->files) {
            struct stat st;
            benchmark::DoNotOptimize(stat(path.c_str(), &st));
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// The directory and name of every content file and preview of a warm build.
void bench_collect_names(std::vector<std::pair<std::string, std::string>> *names)
{
    for (GLZ_DATABASE *database : {glz_level_database, glz_character_database}) {
        for (int i = 0; database && i < database->entries; i++) {
            for (std::string path :
                 {std::string(al_path_cstr(database->entry[i]->path, '/')), std::string(database->entry[i]->preview)}) {
                size_t slash = path.rfind('/');
                names->push_back({path.substr(0, slash), path.substr(slash + 1)});
            }
        }
    }
}

// Two status calls per entry, each relative to its open directory.
double bench_status_floor_seconds(const std::vector<std::pair<std::string, std::string>> &names, int rounds)
{
    std::map<std::string, int> directories;
    std::vector<std::pair<int, const char *>> calls;
    for (const auto &name : names) {
        auto found = directories.find(name.first);
        if (found == directories.end())
            found = directories.insert({name.first, open(name.first.c_str(), O_RDONLY | O_DIRECTORY)}).first;
        calls.push_back({found->second, name.second.c_str()});
    }
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++) {
        for (const auto &call : calls) {
            struct stat st;
            benchmark::DoNotOptimize(fstatat(call.first, call.second, &st, 0));
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
    for (const auto &d : directories) {
        if (d.second >= 0)
            close(d.second);
    }
    return seconds;
}

void BM_DatabaseColdBuild(benchmark::State &state)
{
    BENCH_CONTENT *content = bench_content();
    for (auto _ : state) {
        state.PauseTiming();
        bench_forget_caches(content);
        state.ResumeTiming();
        bench_build();
        state.PauseTiming();
        bench_release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DatabaseColdBuild)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DatabaseWarmBuild(benchmark::State &state)
{
    BENCH_CONTENT *content = bench_content();
    bench_build(); // caches and previews in place
    bench_release();
    double total = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bench_build();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        bench_release();
        state.ResumeTiming();
    }
    double warm = total / (double)state.iterations();
    double stat_only = bench_stat_seconds(content, 50);
    bench_build();
    std::vector<std::pair<std::string, std::string>> names;
    bench_collect_names(&names);
    bench_release();
    double floor = bench_status_floor_seconds(names, 50);
    state.counters["entries"] = (double)content->files.size();
    state.counters["stat_only_us"] = stat_only * 1e6;
    state.counters["warm_over_stat"] = stat_only > 0.0 ? warm / stat_only : 0.0;
    state.counters["status_floor_us"] = floor * 1e6;
    state.counters["floor_over_stat"] = stat_only > 0.0 ? floor / stat_only : 0.0;
}
BENCHMARK(BM_DatabaseWarmBuild)->Unit(benchmark::kMicrosecond);

void BM_DatabaseStatOnly(benchmark::State &state)
{
    BENCH_CONTENT *content = bench_content();
    for (auto _ : state) {
        for (const std::string &path : content->files) {
            struct stat st;
            benchmark::DoNotOptimize(stat(path.c_str(), &st));
        }
    }
}
BENCHMARK(BM_DatabaseStatOnly)->Unit(benchmark::kMicrosecond);

} // namespace
