// glz_match_runner: plays one headless match on a local network game and
// prints the state hash after the set-up and after every step.
//
//   glz_match_runner [--level data/levels/valley.zql] [--players 16] [--local 0]
//                    [--feed frames|controllers] [--steps 600] [--seed 1234]
//                    [--script-seed 1] [--input FILE] [--mode 1]
//                    [--option SLOT=VALUE]... [--character PLAYER=PATH]...
//                    [--root DIR] [--parts]
//
// Input comes from --input (one line per step: one hexadecimal button byte
// per player, separated by spaces; the last line repeats when the file is
// shorter than the run) or else from the driver's seeded script. The per-user
// directories go to a temporary HOME that is removed at the end, so nothing
// is written to the user's own directories. Output lines:
//   setup <hash>
//   step <n> <hash>              (with --parts: the per-part hashes follow)
// Exit code 0, or 1 when the match cannot start.
#include "match_driver.h"
#include "game/world/state_hash.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

static void usage()
{
    fputs("usage: glz_match_runner [--level PATH] [--players N] [--local K] [--feed frames|controllers]\n"
          "       [--steps N] [--seed S] [--script-seed S] [--input FILE] [--mode M]\n"
          "       [--option SLOT=VALUE]... [--character PLAYER=PATH]... [--root DIR] [--parts]\n",
          stderr);
}

static bool read_input(const char *path, int players, std::vector<std::vector<uint8_t>> *steps)
{
    FILE *f = fopen(path, "r");
    if (!f)
        return false;
    char line[1024];
    while (fgets(line, sizeof(line), f)) {
        std::vector<uint8_t> bits((size_t)players, 0);
        char *p = line;
        for (int i = 0; i < players; i++) {
            char *end;
            unsigned long v = strtoul(p, &end, 16);
            if (end == p)
                break;
            bits[(size_t)i] = (uint8_t)(v & 0xFF);
            p = end;
        }
        steps->push_back(bits);
    }
    fclose(f);
    return true;
}

static void print_parts(const GLZ_STATE_HASH_PARTS &parts)
{
    for (int i = 0; i < GLZ_STATE_HASH_PLAYERS; i++)
        printf(" p%d=%016llx", i, (unsigned long long)parts.player[i]);
    printf(" jet=%016llx objects=%016llx rules=%016llx random=%016llx cells=%016llx", (unsigned long long)parts.jet,
           (unsigned long long)parts.objects, (unsigned long long)parts.rules, (unsigned long long)parts.random,
           (unsigned long long)parts.cells);
}

int main(int argc, char **argv)
{
    GLZ_MATCH_SETUP s = glz_match_default_setup();
    s.level = "data/levels/valley.zql";
    s.players = 16;
    s.local = 0;
    s.feed = GLZ_MATCH_FEED_FRAMES;
    int steps = 600;
    const char *input = NULL;
    const char *root = GLZ_SOURCE_DIR;
    bool parts = false;
    std::vector<std::string> keep; // owns the strings the setup points at
    keep.reserve(64);
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : NULL;
        bool takes = true;
        if (!strcmp(a, "--parts")) {
            parts = true;
            takes = false;
        } else if (!v) {
            usage();
            return 2;
        } else if (!strcmp(a, "--level")) {
            keep.push_back(v);
            s.level = keep.back().c_str();
        } else if (!strcmp(a, "--players")) {
            s.players = atoi(v);
        } else if (!strcmp(a, "--local")) {
            s.local = atoi(v);
        } else if (!strcmp(a, "--feed")) {
            s.feed = !strcmp(v, "controllers") ? GLZ_MATCH_FEED_CONTROLLERS : GLZ_MATCH_FEED_FRAMES;
        } else if (!strcmp(a, "--steps")) {
            steps = atoi(v);
        } else if (!strcmp(a, "--seed")) {
            s.seed = atoi(v);
        } else if (!strcmp(a, "--script-seed")) {
            s.script_seed = (uint32_t)strtoul(v, NULL, 10);
        } else if (!strcmp(a, "--input")) {
            input = v;
        } else if (!strcmp(a, "--mode")) {
            s.option[0] = atoi(v);
        } else if (!strcmp(a, "--root")) {
            root = v;
        } else if (!strcmp(a, "--option") || !strcmp(a, "--character")) {
            const char *eq = strchr(v, '=');
            int k = atoi(v);
            if (!eq || k < 0) {
                usage();
                return 2;
            }
            if (a[2] == 'o' && k < GLZ_MATCH_OPTIONS) {
                s.option[k] = atoi(eq + 1);
            } else if (a[2] == 'c' && k < GLZ_MATCH_MAX_PLAYERS) {
                keep.push_back(eq + 1);
                s.character[k] = keep.back().c_str();
            } else {
                usage();
                return 2;
            }
        } else {
            usage();
            return 2;
        }
        if (takes)
            i++;
    }
    if (s.players < 1 || s.players > GLZ_MATCH_MAX_PLAYERS || steps < 0) {
        usage();
        return 2;
    }
    std::vector<std::vector<uint8_t>> scripted;
    if (input && (!read_input(input, s.players, &scripted) || scripted.empty())) {
        fprintf(stderr, "cannot read input %s\n", input);
        return 2;
    }
    if (chdir(root) != 0) {
        fprintf(stderr, "cannot enter %s\n", root);
        return 2;
    }
    if (!glz_match_private_home("glzmatch"))
        return 2;

    if (!glz_match_environment(NULL) || !glz_match_start(&s)) {
        fprintf(stderr, "the match could not start\n");
        return 1;
    }
    GLZ_STATE_HASH_PARTS p;
    printf("setup %016llx", (unsigned long long)glz_state_hash_parts(&p));
    if (parts)
        print_parts(p);
    printf("\n");
    for (int step = 0; step < steps; step++) {
        uint8_t bits[GLZ_MATCH_MAX_PLAYERS] = {};
        if (!scripted.empty()) {
            const std::vector<uint8_t> &line =
                scripted[(size_t)step < scripted.size() ? (size_t)step : scripted.size() - 1];
            for (int i = 0; i < s.players; i++)
                bits[i] = line[(size_t)i];
        } else {
            glz_match_script(&s, step, bits);
        }
        glz_match_tick(bits);
        printf("step %d %016llx", step, (unsigned long long)glz_state_hash_parts(&p));
        if (parts)
            print_parts(p);
        printf("\n");
    }
    glz_match_end();
    return 0;
}
