// glz_record_demos: records the title screen's demo replays. Each demo is a
// scripted, headless Death Match of one minute on a shipped level, played on
// the local network game so that the game's own recorder writes it, through
// the decision and the game-over steps that follow; the file is then copied
// to <out>/demo_<level>_<players>.zqr. The same content gives the same bytes.
//
//   glz_record_demos [--root DIR] [--out DIR]
//
// --root is the tree holding data/ (default: the source tree); --out
// defaults to <root>/data/demos. The per-user directories go to a temporary
// HOME that is removed at the end. Exit code 0, or 1 when a demo failed.
#include "match_driver.h"

#include "game/tables.h"
#include "game/world/game.h"
#include "game/world/rules.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#define DEMO_TIME_LIMIT 1    // minutes
#define DEMO_GAME_OVER  120  // steps recorded after the decision
#define DEMO_MAX_STEPS  4200 // a tie past the time limit still ends (70 seconds)

typedef struct DEMO {
    const char *level; // below data/levels
    int players;
    uint32_t script_seed;
} DEMO;

// Every shipped level with 2 and 4 players; 16 where a level has room.
static const DEMO demos[] = {
    {"arena", 2, 11},  {"arena", 4, 12},   {"factory", 2, 26}, {"factory", 4, 22}, {"valley", 2, 26},
    {"valley", 4, 37}, {"valley", 16, 33}, {"toybox", 2, 41},  {"toybox", 4, 42},
};

// The ".zqr" files of a directory.
static std::vector<std::string> replay_files(const char *dir)
{
    std::vector<std::string> files;
    DIR *d = opendir(dir);
    if (!d)
        return files;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zqr") == 0)
            files.push_back(std::string(dir) + "/" + name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

static bool copy_file(const std::string &from, const std::string &to)
{
    FILE *in = fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = fopen(to.c_str(), "wb");
    bool ok = out != NULL;
    char buffer[65536];
    size_t n;
    while (ok && (n = fread(buffer, 1, sizeof(buffer), in)) > 0)
        ok = fwrite(buffer, 1, n, out) == n;
    ok = ok && !ferror(in);
    fclose(in);
    if (out && fclose(out) != 0)
        ok = false;
    return ok;
}

// Plays one demo's match; its recording is the one new file in `replays`.
static bool record(const DEMO *demo, const char *replays, const std::string &out)
{
    char level[256];
    snprintf(level, sizeof(level), "data/levels/%s.zql", demo->level);
    GLZ_MATCH_SETUP s = glz_match_frames_setup(level, demo->players, 0);
    s.option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    s.option[GLZ_OPTION_TIME_LIMIT] = DEMO_TIME_LIMIT;
    s.script_seed = demo->script_seed;
    std::vector<std::string> before = replay_files(replays);
    if (!glz_match_start(&s)) {
        fprintf(stderr, "%s: the match could not start\n", level);
        return false;
    }
    int after_decision = -1;
    for (int step = 0; step < DEMO_MAX_STEPS && after_decision < DEMO_GAME_OVER; step++) {
        uint8_t bits[GLZ_MATCH_MAX_PLAYERS] = {};
        glz_match_script(&s, step, bits);
        glz_match_tick(bits);
        if (after_decision >= 0 || glz_match_decided || glz_winner >= 0)
            after_decision++;
    }
    glz_match_end();
    std::vector<std::string> after = replay_files(replays);
    std::string made;
    for (const std::string &f : after)
        if (std::find(before.begin(), before.end(), f) == before.end())
            made = f;
    char name[512];
    snprintf(name, sizeof(name), "%s/demo_%s_%d.zqr", out.c_str(), demo->level, demo->players);
    if (made.empty() || !copy_file(made, name)) {
        fprintf(stderr, "%s: no recording\n", name);
        return false;
    }
    remove(made.c_str());
    printf("%s\n", name);
    return true;
}

int main(int argc, char **argv)
{
    std::string root = GLZ_SOURCE_DIR, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--root")) {
            root = argv[i + 1];
        } else if (!strcmp(argv[i], "--out")) {
            out = argv[i + 1];
        } else {
            fputs("usage: glz_record_demos [--root DIR] [--out DIR]\n", stderr);
            return 2;
        }
    }
    if (argc % 2 == 0) {
        fputs("usage: glz_record_demos [--root DIR] [--out DIR]\n", stderr);
        return 2;
    }
    if (out.empty())
        out = root + "/data/demos";
    if (out[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)))
            out = std::string(cwd) + "/" + out;
    }
    if (chdir(root.c_str()) != 0) {
        fprintf(stderr, "cannot enter %s\n", root.c_str());
        return 2;
    }
    mkdir(out.c_str(), 0755);
    if (!glz_match_private_home("glzdemos"))
        return 2;

    char replays[1024];
    if (!glz_match_environment(NULL) || !kvf_data_path ||
        !kvf_get_filename(kvf_data_path, "replays", replays, sizeof(replays))) {
        fprintf(stderr, "the game could not start\n");
        return 1;
    }
    // Start-up makes the replay folder; the headless driver does not.
    al_make_directory(replays);
    bool ok = true;
    for (const DEMO &d : demos)
        ok &= record(&d, replays, out);
    return ok ? 0 : 1;
}
