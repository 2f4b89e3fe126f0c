// Start-up sequence and shutdown of the game.
#include "game/glz.h"
#include "game/file/database.h"
#include "game/legacy/legacy.h"
#include "game/network/network.h"
#include "game/tables.h"
#include "game/world/message.h"

#include <stdio.h>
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

// Per-file progress of the database builders: nothing to show.
static void glz_database_callback(ALLEGRO_PATH *path)
{
    (void)path;
}

bool glz_startup(int argc, char **argv)
{
    glz_use_ffmpeg = glz_scan_command_line(argc, argv);
    kvf_set_event_handler(glz_event_handler);
    // The loading image and the small font come before anything else.
    if (!kvf_load_resource(&glz_bitmap[GLZ_BITMAP_LOADING], KVF_RESOURCE_TYPE_BITMAP, GLZ_LOADING_IMAGE_PATH, 0, 0,
                           0))
        return false;
    if (!glz_load_font(GLZ_FONT_FIGED))
        return false;
    glz_set_database_callback(glz_database_callback);
    glz_register_legacy_character_bitmap_resource_loader();
    glz_setup_directories();

    // Asset tables; the loaders print their own lines.
    if (!glz_load_images() || !glz_load_fonts())
        return false;
    if ((kvf_flags & KVF_USE_SOUND) && !glz_load_sounds())
        return false;
    if (!glz_load_animations())
        return false;

    // Content databases, then the network game built from them.
    if (!glz_build_level_database()) {
        puts("Error building level database!");
        return false;
    }
    if (!glz_build_character_database()) {
        puts("Error building character database!");
        return false;
    }
    if (!glz_build_music_database()) {
        puts("Error building music database!");
        return false;
    }
    if (!glz_build_demo_database()) {
        puts("Error building demo database!");
        return false;
    }
    if (!glz_setup_sorvik()) {
        puts("Error setting up Sorvik!");
        return false;
    }
    glz_messages = glz_create_message_list();
    if (!glz_messages)
        return false;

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

void glz_exit(void)
{
    // Destroying a database also saves its checksum cache. The demo
    // database lives to the end of the process.
    glz_destroy_database(glz_level_database);
    glz_level_database = NULL;
    glz_destroy_database(glz_character_database);
    glz_character_database = NULL;
    glz_destroy_database(glz_music_database);
    glz_music_database = NULL;
    kvf_stop_music();

    if (glz_client_game) {
        sorvik_destroy_game(glz_client_game);
        glz_client_game = NULL;
    }
    for (int i = 0; i < GLZ_MAX_BITMAPS; i++) {
        if (glz_bitmap[i]) {
            // Images not tracked by the resource manager (the logo's pixel
            // copy) are destroyed directly.
            if (!kvf_destroy_resource(glz_bitmap[i]))
                al_destroy_bitmap(glz_bitmap[i]);
            glz_bitmap[i] = NULL;
        }
    }
    for (int i = 0; i < GLZ_MAX_OBJECT_ANIMATIONS; i++) {
        if (glz_object_animation[i]) {
            kvf_destroy_animation(glz_object_animation[i]);
            glz_object_animation[i] = NULL;
        }
    }
}
