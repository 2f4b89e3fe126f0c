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

// ---- player record and player logic ----
GLZ_PENDING void glz_player_change_state(GLZ_PLAYER *, int) {}
GLZ_PENDING int glz_create_particle(GLZ_PLAYER *, float, float, float) { return -1; }
GLZ_PENDING void glz_player_logic(GLZ_PLAYER *) {}
// The two box moves do their whole job already, so that spawning can be
// exercised before the player logic is in.
GLZ_PENDING void glz_player_move_object_x(GLZ_PLAYER *p)
{
    kvf_move_collision_object_x(p->object[0], p->x);
    kvf_move_collision_object_x(p->object[1], p->x);
    kvf_move_collision_object_x(p->object_extra, p->x);
}
GLZ_PENDING void glz_player_move_object_y(GLZ_PLAYER *p)
{
    kvf_move_collision_object_y(p->object[0], p->y);
    kvf_move_collision_object_y(p->object[1], p->y);
    kvf_move_collision_object_y(p->object_extra, p->y);
}
GLZ_PENDING bool glz_player_partial_floor(GLZ_PLAYER *) { return false; }
GLZ_PENDING void glz_player_rules(GLZ_PLAYER *) {}
GLZ_PENDING void glz_player_strafe_logic(GLZ_PLAYER *) {}
GLZ_PENDING void glz_legacy_player_logic(GLZ_PLAYER *) {}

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

// ---- level objects and rules ----
// Does its whole job already, so that match set-up can be exercised before
// the object logic is in.
GLZ_PENDING int glz_generate_object(float x, float y, int layer, int type, int, int respawn_type)
{
    for (int i = 0; glz_object && i < glz_object_size; i++) {
        GLZ_OBJECT *o = &glz_object[i];
        if (o->flags & GLZ_OBJECT_FLAG_ACTIVE)
            continue;
        o->x = x;
        o->y = y;
        o->layer = layer;
        o->type = type;
        o->respawn_type = respawn_type;
        bool known = glz_level && glz_level->tilemap && layer >= 0 && layer < glz_level->tilemap->layers &&
                     glz_level->tilemap->layer[layer];
        o->z = known ? glz_level->tilemap->layer[layer]->z : 0;
        o->tick = 0;
        o->flags = GLZ_OBJECT_FLAG_ACTIVE;
        kvf_recreate_collision_object(o->object, 0, 0, 32, 32, 32, 32, 0);
        return i;
    }
    return -1;
}
GLZ_PENDING void glz_object_logic(GLZ_OBJECT *) {}
GLZ_PENDING void glz_object_render(GLZ_OBJECT *, float *) {}
GLZ_PENDING void glz_process_rules(void) {}

// ---- match rendering ----
GLZ_PENDING void glz_player_render(GLZ_PLAYER *, float *) {}
GLZ_PENDING void render_viewport_backdrop(void) {}
GLZ_PENDING void render_single_viewport_backdrop(int, ALLEGRO_COLOR) {}
GLZ_PENDING void glz_game_render_player_view(int) {}
GLZ_PENDING void glz_game_render_hud_weapon_type(int, int, ALLEGRO_COLOR) {}
GLZ_PENDING ALLEGRO_COLOR glz_game_get_ammo_color(int, int, float alpha) { return al_map_rgba_f(alpha, 0, 0, alpha); }
GLZ_PENDING void glz_game_render_scoreboard(const char *) {}
GLZ_PENDING int glz_scoreboard_sorter(const void *, const void *) { return 0; }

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
GLZ_PENDING bool avc_start_capture(ALLEGRO_DISPLAY *, const char *, AVC_STEP_PROC, AVC_STEP_PROC, AVC_RENDER_PROC, int, int, void *) { return false; }
GLZ_PENDING void avc_audio_mixer_silence_callback(void *, unsigned int, void *) {}
GLZ_PENDING void avc_audio_mixer_callback(void *, unsigned int, void *) {}
GLZ_PENDING bool avc_encode_video(const char *, int) { return false; }
GLZ_PENDING void avc_cleanup_temp_files(void) {}

// ---- front end: profiles, controllers ----
GLZ_PENDING GLZ_PROFILES glz_profiles = {};
GLZ_PENDING bool glz_load_profiles(GLZ_PROFILES *, const char *) { return false; }
GLZ_PENDING bool glz_save_profiles(GLZ_PROFILES *, const char *) { return false; }
GLZ_PENDING void glz_clear_profiles(GLZ_PROFILES *) {}
GLZ_PENDING bool glz_add_profile(GLZ_PROFILES *, const char *) { return false; }
GLZ_PENDING KVF_CONTROLLER *glz_controller[GLZ_MAX_CONTROLLERS] = {};

// ---- front end: anything else a module needs before its owner defines it
// goes below, in a section named after the module that needs it ----

// ---- needed by match ----
GLZ_PENDING void glz_show_load_screen(const char *) {}
