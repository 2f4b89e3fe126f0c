// Start-up sequence and shutdown of the game.
#include "game/glz.h"

#include <string.h>

bool glz_use_ffmpeg = false;

// Per-user directories below the per-user data directory, in creation order.
static const char *const glz_user_directories[] = {
    "replays", "levels", "characters", "preview_cache/levels", "preview_cache/characters", "music",
};

bool glz_scan_command_line(int argc, char **argv)
{
    bool capture = false;
    for (int i = 1; i < argc; i++) {
        if (argv[i] && strcmp(argv[i], "--enable-capture") == 0)
            capture = true;
    }
    return capture;
}

void glz_setup_directories(void)
{
    if (!kvf_data_path)
        return;
    for (const char *name : glz_user_directories) {
        ALLEGRO_PATH *path = al_clone_path(kvf_data_path);
        if (!path)
            continue;
        ALLEGRO_PATH *tail = al_create_path_for_directory(name);
        if (tail && al_join_paths(path, tail))
            kvf_setup_directories(path);
        if (tail)
            al_destroy_path(tail);
        al_destroy_path(path);
    }
}

bool glz_startup(int argc, char **argv)
{
    glz_use_ffmpeg = glz_scan_command_line(argc, argv);
    kvf_set_event_handler(glz_event_handler);
    glz_setup_directories();
    glz_state = GLZ_STATE_TITLE;
    return true;
}

bool glz_initialize(int argc, char **argv)
{
    if (!kvf_initialize(GLZ_PROGRAM_NAME, GLZ_VIRTUAL_WIDTH, GLZ_VIRTUAL_HEIGHT, GLZ_LOGIC_RATE, glz_logic,
                        glz_render, GLZ_KVF_FLAGS, NULL))
        return false;
    return glz_startup(argc, argv);
}

void glz_exit(void) {}
