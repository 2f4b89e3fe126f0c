// Placeholders for what is not built yet: weak definitions that the real
// ones override at link time. The whole library is linked (see
// CMakeLists.txt), so a real definition always wins. Each module removes its
// own entries once it defines them; this file goes away when it is empty.
#include "game/world/world.h"
#include "game/capture/avc.h"
#include "game/profile.h"
#include "game/controls.h"
#include "game/pending.h"

#define GLZ_PENDING __attribute__((weak))

// ---- weapons, contact, paintballs, particles ----
GLZ_PENDING int glz_create_paintball(int, int, float, float, float) { return -1; }
GLZ_PENDING void glz_player_next_weapon(GLZ_PLAYER *) {}
GLZ_PENDING bool glz_player_check_paintball_side_collision(const KVF_COLLISION_LIST *, int, int, float, float) { return false; }
GLZ_PENDING void glz_handle_player_to_player_collisions_x(GLZ_PLAYER *) {}
GLZ_PENDING void glz_handle_player_to_player_collisions_y(GLZ_PLAYER *) {}
GLZ_PENDING void glz_handle_player_to_player_collision_x(GLZ_PLAYER *, GLZ_PLAYER *) {}
GLZ_PENDING void glz_handle_player_to_player_collision_y(GLZ_PLAYER *, GLZ_PLAYER *) {}
GLZ_PENDING void glz_player_receive_hit(GLZ_PLAYER *, int) {}
GLZ_PENDING void glz_player_drop_coin(GLZ_PLAYER *) {}
GLZ_PENDING void glz_paintball_logic(GLZ_PAINTBALL *) {}
GLZ_PENDING void glz_destroy_paintball(GLZ_PAINTBALL *, int) {}
GLZ_PENDING bool glz_paintball_on_floor(GLZ_PAINTBALL *) { return false; }
GLZ_PENDING bool glz_paintball_slip(GLZ_PAINTBALL *) { return false; }
GLZ_PENDING int glz_paintball_convey(GLZ_PAINTBALL *) { return 0; }
GLZ_PENDING void glz_generate_fly_particle(GLZ_PLAYER *) {}
GLZ_PENDING void glz_create_splat(GLZ_PAINTBALL *, int) {}
GLZ_PENDING void glz_particle_logic(GLZ_PARTICLE *) {}
GLZ_PENDING void glz_particle_render(GLZ_PARTICLE *, float *) {}
GLZ_PENDING void glz_paintball_trail_logic(GLZ_PAINTBALL_TRAIL *) {}
GLZ_PENDING void glz_paintball_trail_render(GLZ_PAINTBALL_TRAIL *, float *) {}
GLZ_PENDING void glz_paintball_render(GLZ_PAINTBALL *, float *) {}

// ---- match loading, set-up, tick and cameras ----
GLZ_PENDING GLZ_LEVEL *glz_level = NULL;
GLZ_PENDING GLZ_OBJECT *glz_object = NULL;
GLZ_PENDING int glz_object_size = 0;
GLZ_PENDING ALLEGRO_BITMAP *glz_radar_bitmap[GLZ_LEVEL_MAX_LAYERS] = {};
GLZ_PENDING int glz_radar_offset_x = 0;
GLZ_PENDING int glz_radar_offset_y = 0;
GLZ_PENDING GLZ_PORTAL available_portal[GLZ_MAX_PORTALS] = {};
GLZ_PENDING int available_portals = 0;
GLZ_PENDING int glz_local_player = -1;
GLZ_PENDING int glz_replay_player = -1;
GLZ_PENDING int glz_winner = -1;
GLZ_PENDING int glz_coins_needed = 0;
GLZ_PENDING int glz_time_left = 0;
GLZ_PENDING GLZ_RADAR_OBJECT glz_radar_object[GLZ_MAX_RADAR_OBJECTS] = {};
GLZ_PENDING int glz_radar_objects = 0;
GLZ_PENDING bool glz_game_init(int) { return false; }
GLZ_PENDING bool glz_game_load_data(void) { return false; }
GLZ_PENDING ALLEGRO_BITMAP *glz_get_radar_image(GLZ_LEVEL *, int) { return NULL; }
GLZ_PENDING bool glz_game_setup(int) { return false; }
GLZ_PENDING int glz_game_spawn_player(GLZ_PLAYER *) { return 0; }
GLZ_PENDING void glz_game_free_data(void) {}
GLZ_PENDING void glz_camera_logic(int) {}
GLZ_PENDING bool glz_camera_clamp_right(int) { return false; }
GLZ_PENDING bool glz_camera_clamp_bottom(int) { return false; }

// ---- replays, sound, capture ----
GLZ_PENDING ALLEGRO_FILE *glz_replay_file = NULL;
GLZ_PENDING int glz_replay_flags = 0;
GLZ_PENDING bool glz_replay_rewind = false;
GLZ_PENDING bool glz_replay_done = false;
GLZ_PENDING bool glz_record_replay(const char *) { return false; }
GLZ_PENDING void glz_finish_replay_recording(void) {}
GLZ_PENDING bool glz_play_replay(const char *, int) { return false; }
GLZ_PENDING void glz_finish_replay(void) {}
GLZ_PENDING bool glz_replay_logic_tick(void) { return false; }
GLZ_PENDING void glz_replay_find_next_player(void) {}
GLZ_PENDING bool glz_avc_replay_init(void *) { return false; }
GLZ_PENDING bool glz_avc_replay_logic(void *) { return false; }
GLZ_PENDING void glz_avc_replay_render(void *) {}
GLZ_PENDING bool glz_music_playing = false;
GLZ_PENDING char *glz_find_music(const char *) { return NULL; }
GLZ_PENDING bool glz_play_music(const char *) { return false; }
GLZ_PENDING void glz_stop_music(void) {}
GLZ_PENDING void glz_pause_music(void) {}
GLZ_PENDING void glz_resume_music(void) {}
GLZ_PENDING void glz_set_music_volume(float) {}
GLZ_PENDING void glz_play_sample(ALLEGRO_SAMPLE *, float, float, float, float) {}
GLZ_PENDING const char *glz_get_date_string(void) { return "01-01-2000 - 000000"; }

// ---- front end: anything else a module needs before its owner defines it
// goes below, in a section named after the module that needs it ----


// ---- needed by setup ----
#include "game/pending.h"
#include "game/network/network.h"

// The paused screen.
GLZ_PENDING int glz_old_state = 0;

// Keep-alive thread (the client is in the render section, the disconnect
// flag and the hosting thread in the shell section).
GLZ_PENDING void glz_spawn_client_keep_alive_thread(void) {}
GLZ_PENDING void glz_kill_client_keep_alive_thread(void) {}

// ---- needed by render ----
GLZ_PENDING SORVIK_CLIENT *glz_client = NULL;
GLZ_PENDING bool show_scores = false;

// ---- needed by shell ----
// (glz_client is in the section of render.)
GLZ_PENDING int glz_client_disconnected = 0;
GLZ_PENDING ALLEGRO_THREAD *glz_server_thread = NULL;

// ---- needed by menus ----
#include "game/interface/menu.h"
#include "game/pending.h"

GLZ_PENDING ALLEGRO_FILECHOOSER *glz_replay_filechooser = NULL;
GLZ_PENDING int glz_replay_file_number = 0;

// Handlers of the options, network and statistics menus. The ones that only
// open a fixed menu do that much, so that every fixed menu can be reached.
static int glz_pending_open_menu(int id)
{
    glz_menu_sound(GLZ_SAMPLE_MENU_ENTER);
    glz_select_menu(id);
    return 1;
}
#define GLZ_PENDING_PROC(name) \
    GLZ_PENDING int name(void *, int, KVF_GUI *) { return 1; }
#define GLZ_PENDING_OPEN(name, id) \
    GLZ_PENDING int name(void *, int, KVF_GUI *) { return glz_pending_open_menu(id); }
GLZ_PENDING_OPEN(glz_menu_proc_main_options, GLZ_MENU_OPTIONS)
GLZ_PENDING_OPEN(glz_menu_proc_options_controllers, GLZ_MENU_CONTROLLERS)
GLZ_PENDING_OPEN(glz_menu_proc_options_controller_1, GLZ_MENU_CONTROLLER)
GLZ_PENDING_OPEN(glz_menu_proc_options_controller_2, GLZ_MENU_CONTROLLER)
GLZ_PENDING_OPEN(glz_menu_proc_options_controller_3, GLZ_MENU_CONTROLLER)
GLZ_PENDING_OPEN(glz_menu_proc_options_controller_4, GLZ_MENU_CONTROLLER)
GLZ_PENDING_PROC(glz_menu_proc_options_controller_reset)
GLZ_PENDING_PROC(glz_menu_proc_controller_up)
GLZ_PENDING_PROC(glz_menu_proc_controller_down)
GLZ_PENDING_PROC(glz_menu_proc_controller_left)
GLZ_PENDING_PROC(glz_menu_proc_controller_right)
GLZ_PENDING_PROC(glz_menu_proc_controller_jump)
GLZ_PENDING_PROC(glz_menu_proc_controller_fire)
GLZ_PENDING_PROC(glz_menu_proc_controller_select)
GLZ_PENDING_PROC(glz_menu_proc_controller_strafe)
GLZ_PENDING_PROC(glz_menu_proc_controller_show_scores)
GLZ_PENDING_OPEN(glz_menu_proc_options_audio, GLZ_MENU_AUDIO)
GLZ_PENDING_PROC(glz_menu_proc_music_down)
GLZ_PENDING_PROC(glz_menu_proc_music_up)
GLZ_PENDING_PROC(glz_menu_proc_sound_down)
GLZ_PENDING_PROC(glz_menu_proc_sound_up)
GLZ_PENDING_OPEN(glz_menu_proc_options_video, GLZ_MENU_VIDEO)
GLZ_PENDING_PROC(glz_menu_proc_display_toggle)
GLZ_PENDING_PROC(glz_menu_proc_resolution_left)
GLZ_PENDING_PROC(glz_menu_proc_resolution_right)
GLZ_PENDING_PROC(glz_menu_proc_options_network)
GLZ_PENDING_PROC(glz_menu_proc_network_ok)
GLZ_PENDING_OPEN(glz_menu_proc_main_play_network, GLZ_MENU_NETPLAY)
GLZ_PENDING_PROC(glz_menu_proc_main_play_online)
GLZ_PENDING_PROC(glz_menu_proc_main_play_lan)
GLZ_PENDING_PROC(glz_menu_proc_network_id_ok)
GLZ_PENDING_PROC(glz_menu_proc_play_online_host)
GLZ_PENDING_PROC(glz_menu_proc_host_name_ok)
GLZ_PENDING_PROC(glz_menu_proc_play_online_join)
GLZ_PENDING_PROC(glz_menu_proc_server_list_select)
GLZ_PENDING_PROC(glz_menu_proc_play_lan_host)
GLZ_PENDING_PROC(glz_menu_proc_play_lan_join)
GLZ_PENDING_PROC(glz_menu_proc_host_ip_ok)
GLZ_PENDING_PROC(glz_menu_proc_main_disconnect)
GLZ_PENDING_PROC(glz_menu_proc_main_close_server)
GLZ_PENDING_PROC(glz_menu_proc_main_profiles)
