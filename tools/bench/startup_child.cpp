// The process the start-up benchmark starts and times: "bare" opens a 960
// by 540 window and shows one frame with nothing else; "game" runs the
// game's start-up to its first title frame; "game-exit" also shuts down
// (which writes what a warm start finds). It reports each loading-screen
// step and the first frame, with the monotonic clock, on the file
// descriptor given as its second argument.
#include "game/glz.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int report_fd = -1;

static void report(const char *name)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[1200];
    int n = snprintf(line, sizeof(line), "%s\t%.3f\n", name, t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6);
    if (n > 0 && write(report_fd, line, (size_t)n) < 0)
        _exit(3);
}

static int run_bare(void)
{
    if (!al_install_system(ALLEGRO_VERSION_INT, NULL))
        return 2;
    ALLEGRO_DISPLAY *display = al_create_display(960, 540);
    if (!display)
        return 2;
    al_clear_to_color(al_map_rgb(0, 0, 0));
    al_flip_display();
    report("frame");
    _exit(0);
}

static int run_game(bool finish)
{
    if (chdir(GLZ_SOURCE_DIR) != 0)
        return 2;
    glz_load_screen_callback = report;
    report("Framework and loading screen");
    char program[] = "glazwick";
    char *argv[] = {program, NULL};
    if (!glz_initialize(1, argv))
        return 2;
    report("Title music and first frame");
    kvf_render(true);
    report("frame");
    if (finish) {
        glz_exit();
        kvf_finish();
    }
    // Teardown is not timed; the platform's exit handlers would complain
    // about what a timed run leaves open.
    _exit(0);
}

int main(int argc, char **argv)
{
    if (argc < 3)
        return 1;
    report_fd = atoi(argv[2]);
    if (strcmp(argv[1], "bare") == 0)
        return run_bare();
    return run_game(strcmp(argv[1], "game-exit") == 0);
}
