// Start-up sequence with its loading screen, and shutdown.
#include "game/glz.h"
#include "game/config.h"
#include "game/controls.h"
#include "game/file/database.h"
#include "game/file/preview.h"
#include "game/interface/menu.h"
#include "game/legacy/legacy.h"
#include "game/network/network.h"
#include "game/network/server.h"
#include "game/pending.h"
#include "game/probe.h"
#include "game/profile.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "game/world/player.h"
#include "game/world/sound.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

bool glz_use_ffmpeg = false;
char glz_load_text[GLZ_LOAD_TEXT_SIZE];
int glz_load_counter = 0;
void (*glz_load_screen_callback)(const char *text) = NULL;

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

static void glz_draw_load_screen(void);

void glz_show_load_screen(const char *text)
{
    if (text)
        snprintf(glz_load_text, sizeof(glz_load_text), "%s", text);
    if (kvf_display)
        glz_draw_load_screen();
    if (glz_load_screen_callback)
        glz_load_screen_callback(glz_load_text);
}

// One loading frame in display pixels, presented at once.
static void glz_draw_load_screen(void)
{
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_TRANSFORM | ALLEGRO_STATE_BLENDER);
    al_set_target_backbuffer(kvf_display);
    // Display pixels, whatever view or pane clip was in use.
    int clip_x, clip_y, clip_w, clip_h;
    al_get_clipping_rectangle(&clip_x, &clip_y, &clip_w, &clip_h);
    al_reset_clipping_rectangle();
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    al_use_transform(&identity);
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_INVERSE_ALPHA);

    al_clear_to_color(al_map_rgba(0, 0, 0, 255));
    int w = al_get_display_width(kvf_display);
    int h = al_get_display_height(kvf_display);
    ALLEGRO_BITMAP *image = glz_bitmap[GLZ_BITMAP_LOADING];
    int image_w = image ? al_get_bitmap_width(image) : 0;
    int image_h = image ? al_get_bitmap_height(image) : 0;
    if (image) {
        // One step fainter per frame, fully visible again every 256 frames.
        int c = 255 - (int)((unsigned int)glz_load_counter % 256u);
        al_draw_tinted_bitmap(image, al_map_rgba(c, c, c, c), (float)(w / 2 - image_w / 2),
                              (float)(h / 2 - image_h / 2), 0);
    }
    if (glz_font[GLZ_FONT_FIGED])
        kvf_draw_allegro_text(glz_font[GLZ_FONT_FIGED], al_map_rgba(255, 255, 255, 255), (float)(w / 2),
                              (float)(h / 2 + image_h / 2), ALLEGRO_ALIGN_CENTRE, glz_load_text);
    glz_load_counter++;
    al_flip_display();
    al_set_clipping_rectangle(clip_x, clip_y, clip_w, clip_h);
    al_restore_state(&state);
}

// Files this program saves through safe saves, whose temporaries of the
// older name form are removed too.
static const char *const glz_saved_files[] = {
    GLZ_CONFIG_FILE, "settings.ini", GLZ_PROFILES_FILE, "levels.ini", "characters.ini",
};

// The temporary files that saves interrupted by a kill left behind.
static void glz_remove_save_leftovers(void)
{
    const int saved = (int)(sizeof(glz_saved_files) / sizeof(glz_saved_files[0]));
    if (kvf_config_path)
        kvf_remove_safe_save_leftovers(al_path_cstr(kvf_config_path, '/'), glz_saved_files, saved);
    if (!kvf_data_path)
        return;
    std::string data = al_path_cstr(kvf_data_path, '/');
    if (!kvf_config_path || data != al_path_cstr(kvf_config_path, '/'))
        kvf_remove_safe_save_leftovers(data.c_str(), glz_saved_files, saved);
    for (const char *name : glz_user_directories)
        kvf_remove_safe_save_leftovers((data + name).c_str(), NULL, 0);
}

void glz_setup_directories(void)
{
    glz_show_load_screen("Creating directory structure");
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
    glz_remove_save_leftovers();
}

// Per-file progress of the database builders: nothing to show.
static void glz_database_callback(ALLEGRO_PATH *path) { (void)path; }

// The 16 controllers, fresh (a second start-up in one process replaces the
// first one's).
static bool glz_create_controllers(void)
{
    for (int i = 0; i < GLZ_MAX_CONTROLLERS; i++) {
        if (glz_controller[i])
            kvf_destroy_controller(glz_controller[i]);
        glz_controller[i] = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
        if (!glz_controller[i])
            return false;
    }
    return true;
}

bool glz_startup(int argc, char **argv)
{
    glz_use_ffmpeg = glz_scan_command_line(argc, argv);
    glz_probe_init();
    kvf_set_event_handler(glz_event_handler);
    // The loading image and the small font come before anything else.
    if (!kvf_load_resource(&glz_bitmap[GLZ_BITMAP_LOADING], KVF_RESOURCE_TYPE_BITMAP, GLZ_LOADING_IMAGE_PATH, 0, 0, 0))
        return false;
    if (!glz_load_font(GLZ_FONT_FIGED))
        return false;
    glz_set_database_callback(glz_database_callback);
    // The database builders name each file whose preview they make.
    glz_set_preview_progress_callback(glz_show_load_screen);
    glz_register_legacy_character_bitmap_resource_loader();
    glz_setup_directories();

    glz_show_load_screen("Creating controllers");
    if (!glz_create_controllers())
        return false;
    char path[KVF_PATH_SIZE];
    const char *config_file = glz_config_filename(path, sizeof(path));
    if (!glz_load_config(config_file))
        glz_autodetect_controllers();
    glz_show_load_screen("Controllers configured.");

    const char *profiles_file = glz_profiles_filename(path, sizeof(path));
    if (!glz_load_profiles(&glz_profiles, profiles_file)) {
        glz_clear_profiles(&glz_profiles);
        glz_add_profile(&glz_profiles, "Guest");
    }
    glz_show_load_screen("Profiles loaded.");

    // Asset tables; the loaders print their own lines.
    glz_show_load_screen("Loading images");
    if (!glz_load_images())
        return false;
    glz_show_load_screen("Loading fonts");
    if (!glz_load_fonts())
        return false;
    if (kvf_flags & KVF_USE_SOUND) {
        glz_show_load_screen("Loading sounds");
        if (!glz_load_sounds())
            return false;
    }
    glz_show_load_screen("Loading animations");
    if (!glz_load_animations())
        return false;

    // Content databases, then the network game built from them; previews
    // kept in memory by an earlier start in this process are made again.
    glz_forget_memory_previews();
    glz_show_load_screen("Creating level database");
    if (!glz_build_level_database()) {
        puts("Error building level database!");
        return false;
    }
    glz_show_load_screen("Creating character database");
    if (!glz_build_character_database()) {
        puts("Error building character database!");
        return false;
    }
    glz_show_load_screen("Creating music database");
    if (!glz_build_music_database()) {
        puts("Error building music database!");
        return false;
    }
    glz_show_load_screen("Creating demo database");
    if (!glz_build_demo_database()) {
        puts("Error building demo database!");
        return false;
    }
    if (!glz_setup_sorvik()) {
        puts("Error setting up Sorvik!");
        return false;
    }
    if (!glz_messages)
        glz_messages = glz_create_message_list();
    if (!glz_messages)
        return false;
    // A file that exists but could not be read stays as it was; the player
    // hears on the title screen that this run's changes to it will be lost.
    if (glz_config_file_kept)
        glz_menu_refuse(GLZ_CONFIG_KEPT_TEXT);
    if (glz_profiles_file_kept)
        glz_menu_refuse(GLZ_PROFILES_KEPT_TEXT);
    if (glz_config_incomplete)
        glz_menu_refuse(GLZ_CONFIG_INCOMPLETE_TEXT);
    if (glz_preview_cache_unwritten) {
        printf("%s\n", GLZ_PREVIEW_CACHE_UNWRITTEN_TEXT);
        glz_menu_refuse(GLZ_PREVIEW_CACHE_UNWRITTEN_TEXT);
    }
    glz_report_unlisted_content();

    glz_show_load_screen("Setting up menus");
    glz_menu_initialize();
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        glz_player[i].character_index = 0;
        glz_player[i].character_choice = 0;
    }
    glz_title_build_credits(&glz_credits);
    glz_play_music(GLZ_THEME_MUSIC);

    glz_state = GLZ_STATE_TITLE;
    glz_tick = 0;
    // Front-end choices only; a match draws from the network game's generator.
    srand((unsigned int)time(NULL));
    return true;
}

bool glz_initialize(int argc, char **argv)
{
    if (!kvf_initialize(GLZ_PROGRAM_NAME, GLZ_VIRTUAL_WIDTH, GLZ_VIRTUAL_HEIGHT, GLZ_LOGIC_RATE, glz_logic, glz_render,
                        GLZ_KVF_FLAGS, NULL))
        return false;
    return glz_startup(argc, argv);
}

void glz_exit(void)
{
    char path[KVF_PATH_SIZE];
    const char *config_file = glz_config_filename(path, sizeof(path));
    // The screen is gone by now: a save that fails says so on the output.
    // A file kept because it could not be read has said so itself.
    if (config_file && !glz_save_config(config_file) && !glz_config_file_kept)
        printf("Could not save %s.\n", config_file);
    const char *profiles_file = glz_profiles_filename(path, sizeof(path));
    if (profiles_file && !glz_save_profiles(&glz_profiles, profiles_file) && !glz_profiles_file_kept)
        printf("Could not save %s.\n", profiles_file);

    // Destroying a database also saves its checksum cache. The demo
    // database lives to the end of the process.
    glz_destroy_database(glz_level_database);
    glz_level_database = NULL;
    glz_destroy_database(glz_character_database);
    glz_character_database = NULL;
    glz_destroy_database(glz_music_database);
    glz_music_database = NULL;
    glz_stop_music();

    // A list query or connection attempt still under way is abandoned.
    glz_abandon_network_requests();
    // The hosting thread goes first: joining asks it to stop, and it closes
    // its server before the client and the network game are freed.
    if (glz_server_thread) {
        double start = al_get_time();
        glz_join_thread(&glz_server_thread);
        glz_probe_blocked(al_get_time() - start);
    }
    glz_session_exit();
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
    glz_probe_close();
}
