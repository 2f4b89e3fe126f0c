// Replays: every live match is recorded (its options, players, level and one
// button byte per playing player per step), and a replay is played by setting
// the same match up again and feeding the recorded bytes through the same
// step routine as live play. Playback keys pause, step, rewind, fast-forward,
// slow down, zoom and follow; demos and theater playlists fade in and out.
#include "game/world/replay.h"

#include "game/capture/avc.h"
#include "game/controls.h"
#include "game/file/database.h"
#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/interface/title.h"
#include "game/network/network.h"
#include "game/probe.h"
#include "game/tables.h"
#include "game/world/world.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

ALLEGRO_FILE *glz_replay_file = NULL;
int glz_replay_flags = 0;
bool glz_replay_rewind = false;
bool glz_replay_done = false;
bool glz_replay_step = false;
int glz_replay_tick = 0;
float glz_replay_fade = 0;
int64_t glz_replay_input_offset = 0;
int glz_replay_camera_time = 0;
char glz_replay_fn[KVF_PATH_SIZE] = "";
int glz_replay_fl = 0;
int glz_level_choice = -1;
ALLEGRO_FILECHOOSER *glz_replay_filechooser = NULL;
int glz_replay_file_number = 0;

// Slots whose bytes the recording's steps hold (its header's players), and
// the file they belong to.
static bool glz_replay_recorded[GLZ_REPLAY_PLAYERS];
static ALLEGRO_FILE *glz_replay_recorded_file = NULL;
// Playback saved the user's match settings and must put them back.
static bool glz_replay_settings_saved = false;
// The recording's file name, and whether a write to it failed.
static char glz_replay_record_path[KVF_PATH_SIZE] = "";
static bool glz_replay_record_failed = false;
// Playback met the end of the data inside a step (or a read error), and
// whether that was said.
static bool glz_replay_cut = false;
static bool glz_replay_cut_told = false;

// A recording that could not be written whole: its file goes (a part of a
// match is no replay), and the player hears of it.
static void lose_recording(void)
{
    if (glz_replay_record_path[0]) {
        remove(glz_replay_record_path);
        printf("Could not save the replay %s.\n", glz_replay_record_path);
    } else {
        puts(GLZ_REPLAY_NOT_SAVED_TEXT);
    }
    glz_menu_refuse(GLZ_REPLAY_NOT_SAVED_TEXT);
    glz_replay_record_path[0] = 0;
}

// ---- the file ----
//
// Little-endian: "ZQR" and version byte 1 (written as one 32-bit word);
// 33 int32 option values (seed, end option, match options 0 to 30); for
// each of the 16 slots a presence byte, and for a present slot its
// character's int32 file checksum, an int16 name length n counting the
// terminator and the n name bytes; the level's int32 file checksum; then
// for every step one button byte per present slot in slot order, to the end
// of the file (bit k = button k, Up to Strafe).

static bool read_exact(ALLEGRO_FILE *file, void *bytes, size_t n) { return al_fread(file, bytes, n) == n; }

static bool read_i32(ALLEGRO_FILE *file, int32_t *value)
{
    unsigned char b[4];
    if (!read_exact(file, b, 4))
        return false;
    *value = (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
    return true;
}

int glz_read_replay_header(ALLEGRO_FILE *file, GLZ_REPLAY_HEADER *header)
{
    if (!file || !header)
        return GLZ_REPLAY_HEADER_DAMAGED;
    memset(header, 0, sizeof(*header));
    unsigned char magic[GLZ_REPLAY_MAGIC_SIZE];
    if (!read_exact(file, magic, sizeof(magic)))
        return GLZ_REPLAY_HEADER_NOT_A_REPLAY;
    if (magic[3] != GLZ_REPLAY_VERSION)
        return memcmp(magic, "ZQR", 3) == 0 ? GLZ_REPLAY_HEADER_VERSION : GLZ_REPLAY_HEADER_NOT_A_REPLAY;
    if (memcmp(magic, "ZQR", 3) != 0)
        return GLZ_REPLAY_HEADER_NOT_A_REPLAY;
    int64_t length = GLZ_REPLAY_MAGIC_SIZE;
    for (int i = 0; i < GLZ_REPLAY_OPTIONS; i++) {
        if (!read_i32(file, &header->option[i]) || !glz_network_option_in_range(i, header->option[i]))
            return GLZ_REPLAY_HEADER_DAMAGED;
        length += 4;
    }
    for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++) {
        int present = al_fgetc(file);
        if (present != 0 && present != 1)
            return GLZ_REPLAY_HEADER_DAMAGED;
        length++;
        if (!present)
            continue;
        int32_t checksum;
        unsigned char n_bytes[2];
        if (!read_i32(file, &checksum) || !read_exact(file, n_bytes, 2))
            return GLZ_REPLAY_HEADER_DAMAGED;
        int n = (int)(int16_t)(n_bytes[0] | n_bytes[1] << 8);
        if (n < 1 || n > GLZ_REPLAY_NAME_SIZE || !read_exact(file, header->name[slot], (size_t)n) ||
            header->name[slot][n - 1] != 0)
            return GLZ_REPLAY_HEADER_DAMAGED;
        kvf_utf8_sanitize(header->name[slot], (size_t)n); // shown on the scoreboard
        header->present[slot] = true;
        header->character[slot] = (uint32_t)checksum;
        header->players++;
        length += 4 + 2 + n;
    }
    int32_t level;
    if (header->players == 0 || !read_i32(file, &level))
        return GLZ_REPLAY_HEADER_DAMAGED;
    header->level = (uint32_t)level;
    header->length = length + 4;
    return GLZ_REPLAY_HEADER_OK;
}

// ---- recording ----

static bool write_i32(ALLEGRO_FILE *file, uint32_t v)
{
    unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                          (unsigned char)(v >> 24)};
    return al_fwrite(file, b, 4) == 4;
}

// A path not taken yet: two matches started in the same second each keep
// their own file ("name.zqr", "name-2.zqr", ...).
static ALLEGRO_FILE *open_new_file(const char *path)
{
    char candidate[KVF_PATH_SIZE];
    snprintf(candidate, sizeof(candidate), "%s", path);
    const char *dot = strrchr(path, '.');
    size_t stem = dot ? (size_t)(dot - path) : strlen(path);
    for (int n = 2; n < 1000 && al_filename_exists(candidate); n++) {
        if (snprintf(candidate, sizeof(candidate), "%.*s-%d%s", (int)stem, path, n, dot ? dot : "") >=
            (int)sizeof(candidate))
            return NULL;
    }
    if (al_filename_exists(candidate))
        return NULL;
    snprintf(glz_replay_record_path, sizeof(glz_replay_record_path), "%s", candidate);
    return al_fopen(candidate, "wb");
}

static uint32_t character_checksum(int index)
{
    GLZ_DATABASE *db = glz_character_database;
    if (!db || index < 0 || index >= db->entries || !db->entry[index])
        return 0;
    return db->entry[index]->checksum;
}

bool glz_record_replay(const char *path)
{
    if (!path || !glz_client_game)
        return false;
    glz_replay_record_path[0] = 0;
    glz_replay_record_failed = false;
    ALLEGRO_FILE *file = open_new_file(path);
    if (!file) {
        lose_recording();
        return false;
    }
    bool ok = al_fwrite(file, "ZQR\x01", 4) == 4;
    // The option values the match runs with, through the game's registered
    // option pointers (seed, end option, match options).
    for (int i = 0; i < GLZ_REPLAY_OPTIONS; i++) {
        int *option = i < glz_client_game->options ? glz_client_game->option[i] : NULL;
        ok = ok && write_i32(file, (uint32_t)(option ? *option : 0));
    }
    // The players and their characters as the match loaded them.
    for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++) {
        const GLZ_PLAYER *p = &glz_player[slot];
        glz_replay_recorded[slot] = p->playing;
        ok = ok && al_fputc(file, p->playing ? 1 : 0) != EOF;
        if (!p->playing)
            continue;
        size_t n = strnlen(p->name, GLZ_REPLAY_NAME_SIZE - 1) + 1;
        unsigned char length[2] = {(unsigned char)n, (unsigned char)(n >> 8)};
        ok = ok && write_i32(file, character_checksum(p->character_index)) && al_fwrite(file, length, 2) == 2 &&
             al_fwrite(file, p->name, n - 1) == n - 1 && al_fputc(file, 0) != EOF;
    }
    ok = ok && write_i32(file, glz_level_hash);
    if (!ok) {
        al_fclose(file);
        lose_recording();
        return false;
    }
    glz_replay_file = file;
    glz_replay_recorded_file = file;
    return true;
}

void glz_record_replay_step(void)
{
    if (!glz_replay_file || glz_replay_playback || !glz_client_game)
        return;
    SORVIK_GAME *game = glz_client_game;
    // A file opened elsewhere holds whoever plays now.
    if (glz_replay_recorded_file != glz_replay_file) {
        for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++)
            glz_replay_recorded[slot] = glz_player[slot].playing && slot < game->players && game->player[slot]->playing;
        glz_replay_recorded_file = glz_replay_file;
    }
    for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++) {
        bool plays = glz_player[slot].playing && slot < game->players && game->player[slot]->playing;
        if (plays != glz_replay_recorded[slot]) {
            glz_finish_replay_recording(); // the rest would no longer line up
            return;
        }
    }
    for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++) {
        if (glz_replay_recorded[slot] && al_fputc(glz_replay_file, game->player_controller[slot]->bits[0]) == EOF)
            glz_replay_record_failed = true;
    }
}

void glz_finish_replay_recording(void)
{
    if (glz_replay_file && !glz_replay_playback) {
        bool ok = !glz_replay_record_failed && !al_ferror(glz_replay_file);
        // Buffered bytes meet a full disk only here.
        ok = al_fclose(glz_replay_file) && ok;
        if (!ok)
            lose_recording();
        glz_replay_record_failed = false;
    }
    if (!glz_replay_playback)
        glz_replay_file = NULL;
}

// ---- playback ----

static void restore_settings(void)
{
    if (glz_replay_settings_saved) {
        glz_menu_restore_match_settings();
        glz_replay_settings_saved = false;
    }
}

// Ends a playback: the match freed, the file closed, the user's settings back.
static void end_playback(void)
{
    if (glz_replay_playback)
        glz_game_free_data();
    if (glz_replay_file && glz_replay_playback)
        al_fclose(glz_replay_file);
    if (glz_replay_playback)
        glz_replay_file = NULL;
    glz_replay_playback = false;
    glz_replay_rewind = false;
    glz_replay_snapshots_clear();
    restore_settings();
}

bool glz_play_replay(const char *path, int flags)
{
    if (!path)
        return false;
    if ((flags & GLZ_REPLAY_FLAG_CAPTURE) && !glz_replay_fn[0]) {
        snprintf(glz_replay_fn, sizeof(glz_replay_fn), "%s", path);
        glz_replay_fl = flags;
        glz_stop_timer();
        avc_start_capture(kvf_display, "myvideo.mp4", glz_avc_replay_init, glz_avc_replay_logic, glz_avc_replay_render,
                          60, 0, NULL);
        glz_start_timer();
        glz_replay_fn[0] = 0;
        return false;
    }
    // A recording left open by a live match is finished first: the next
    // live match must never take this file for its own.
    if (glz_replay_file && !glz_replay_playback)
        glz_finish_replay_recording();
    if (glz_replay_playback)
        end_playback();
    glz_replay_flags = flags;
    glz_replay_done = false;
    glz_replay_step = false;
    glz_replay_fade = 1.0f;
    bool quiet = (flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_THEATER)) != 0;

    // Only a regular file: a FIFO or a device chosen in its place would
    // block or never end. One that cannot be read is damaged to the viewer.
    ALLEGRO_FILE *file = kvf_fopen_regular(path, -1);
    GLZ_REPLAY_HEADER header;
    int result = file ? glz_read_replay_header(file, &header) : GLZ_REPLAY_HEADER_DAMAGED;
    if (result != GLZ_REPLAY_HEADER_OK) {
        if (file)
            al_fclose(file);
        glz_replay_flags = 0;
        if (!quiet && result == GLZ_REPLAY_HEADER_VERSION)
            glz_menu_refuse("Replay is from incompatible version of the game.");
        else if (!quiet)
            glz_menu_refuse(GLZ_REPLAY_DAMAGED_TEXT);
        return false;
    }
    glz_replay_cut = false;
    glz_replay_cut_told = false;
    // The content must be here before anything is changed.
    int character_index[GLZ_REPLAY_PLAYERS];
    for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++) {
        character_index[slot] = -1;
        if (header.present[slot]) {
            character_index[slot] = glz_database_find_entry(glz_character_database, header.character[slot]);
            if (character_index[slot] < 0) {
                al_fclose(file);
                glz_replay_flags = 0;
                return false;
            }
        }
    }
    int level_index = glz_database_find_entry(glz_level_database, header.level);
    if (level_index < 0) {
        al_fclose(file);
        glz_replay_flags = 0;
        return false;
    }

    // What playback overwrites is the user's own and comes back at its end.
    if (!glz_replay_settings_saved) {
        glz_menu_save_match_settings();
        glz_replay_settings_saved = true;
    }
    for (int i = 0; i < GLZ_REPLAY_OPTIONS && glz_client_game && i < glz_client_game->options; i++) {
        if (glz_client_game->option[i])
            *glz_client_game->option[i] = header.option[i];
    }
    for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++) {
        GLZ_PLAYER *p = &glz_player[slot];
        p->controller = slot;
        p->playing = header.present[slot];
        glz_replay_recorded[slot] = header.present[slot];
        if (!p->playing)
            continue;
        p->character_index = character_index[slot];
        snprintf(p->name, sizeof(p->name), "%s", header.name[slot]);
        kvf_utf8_sanitize(p->name, sizeof(p->name));
    }
    glz_level_hash = header.level;
    glz_level_choice = level_index;
    glz_replay_input_offset = header.length;
    glz_replay_file = file;
    glz_replay_snapshots_clear();
    glz_replay_playback = true;
    if (!glz_game_init(flags & GLZ_REPLAY_FLAG_CAPTURE)) {
        al_fclose(file);
        glz_replay_file = NULL;
        glz_replay_flags = 0;
        glz_replay_playback = false;
        restore_settings();
        return false;
    }
    glz_state = GLZ_STATE_REPLAY;
    glz_replay_camera_time = rand() % 120 + 300;
    if (flags & GLZ_REPLAY_FLAG_THEATER) {
        for (int k = 0; rand() % 16 > k; k++)
            glz_replay_find_next_player();
    }
    if (glz_replay_player < 0)
        glz_replay_find_next_player();
    return true;
}

void glz_finish_replay(void)
{
    end_playback();
    glz_replay_flags = 0;
}

void glz_replay_find_next_player(void)
{
    for (int pass = 0; pass < 2; pass++) {
        int from = pass == 0 ? glz_replay_player + 1 : 0;
        for (int slot = from < 0 ? 0 : from; slot < GLZ_MAX_PLAYERS; slot++) {
            const GLZ_PLAYER *p = &glz_player[slot];
            if (p->playing && (p->flags & GLZ_PLAYER_FLAG_ACTIVE)) {
                glz_replay_player = slot;
                glz_local_player = slot;
                return;
            }
        }
    }
    glz_local_player = glz_replay_player;
}

// Reads one step's bytes into the network game's decoded input, as a
// received frame would; false at the end of the data.
static bool read_step(void)
{
    SORVIK_GAME *game = glz_client_game;
    int wanted = 0, got = 0;
    for (int slot = 0; slot < GLZ_REPLAY_PLAYERS; slot++) {
        if (!glz_player[slot].playing)
            continue;
        wanted++;
        int byte = glz_replay_file ? al_fgetc(glz_replay_file) : EOF;
        if (byte == EOF)
            continue;
        got++;
        if (!game || slot >= game->players || !game->player_controller[slot])
            continue;
        SORVIK_CONTROLLER *input = game->player_controller[slot];
        input->bits[0] = (uint8_t)byte;
        for (int b = 0; b < 8; b++)
            input->button[b] = (uint8_t)((byte >> b) & 1);
    }
    // A file cut inside a step, or one that failed to read, ends short of
    // what was recorded.
    if ((got > 0 && got < wanted) || (glz_replay_file && al_ferror(glz_replay_file)))
        glz_replay_cut = true;
    return got == wanted;
}

bool glz_replay_logic_tick(void)
{
    if (!glz_replay_playback)
        return false;
    glz_replay_snapshot_take();
    bool data = read_step();
    if (!glz_replay_done && data) {
        glz_game_step();
        glz_probe_step();
        if (glz_replay_flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_THEATER)) {
            glz_replay_fade -= 1.0f / GLZ_REPLAY_FADE_STEPS;
            if (glz_replay_fade < 0)
                glz_replay_fade = 0;
        }
        if (glz_replay_player < 0 || !(glz_player[glz_replay_player].flags & GLZ_PLAYER_FLAG_ACTIVE))
            glz_replay_find_next_player();
        return true;
    }
    if (!data && glz_replay_cut && !glz_replay_cut_told) {
        glz_replay_cut_told = true;
        puts(GLZ_REPLAY_DAMAGED_TEXT);
        if (!(glz_replay_flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_THEATER)))
            glz_menu_refuse(GLZ_REPLAY_DAMAGED_TEXT);
    }
    if (glz_replay_flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_CAPTURE)) {
        glz_replay_fade += 1.0f / GLZ_REPLAY_FADE_STEPS;
        if (glz_replay_fade >= 1.0f) {
            glz_title_setup();
            if (kvf_display)
                al_show_mouse_cursor(kvf_display);
            glz_state = GLZ_STATE_TITLE;
            end_playback();
            return false;
        }
        return true;
    }
    if (glz_replay_flags & GLZ_REPLAY_FLAG_THEATER) {
        glz_replay_fade += 1.0f / GLZ_REPLAY_FADE_STEPS;
        if (glz_replay_fade >= 1.0f) {
            end_playback();
            if (!glz_replay_theater_next()) {
                glz_release_replay_chooser();
                glz_replay_flags = 0;
                glz_state = GLZ_STATE_MENU;
            }
        }
        return true;
    }
    return true; // a plain replay rests on its last step
}

// Sets the match up again and re-simulates `target` steps without sound.
static void resimulate(int target)
{
    if (!glz_replay_playback || !glz_replay_file)
        return;
    glz_stop_timer();
    al_fseek(glz_replay_file, glz_replay_input_offset, ALLEGRO_SEEK_SET);
    glz_replay_rewind = true;
    bool done = glz_replay_done;
    glz_replay_done = false;
    glz_game_setup(0);
    for (int i = 0; i < target && glz_replay_playback; i++)
        glz_replay_logic_tick();
    glz_replay_done = done;
    glz_replay_rewind = false;
    glz_start_timer();
}

// Left and a step back: from the latest snapshot at or before `target`,
// silently, or from the set-up when there is none.
static void rewind_to(int target)
{
    if (!glz_replay_playback || !glz_replay_file)
        return;
    glz_stop_timer();
    int from = glz_replay_snapshot_restore(target);
    if (from < 0) {
        resimulate(target);
        return;
    }
    glz_replay_rewind = true;
    bool done = glz_replay_done;
    glz_replay_done = false;
    for (int i = from; i < target && glz_replay_playback; i++)
        glz_replay_logic_tick();
    glz_replay_done = done;
    glz_replay_rewind = false;
    glz_start_timer();
}

// Up: the match set up again from the start of its data, as a playback
// starts it: spawn voices, tele-in sounds and the match music included.
static void restart(void)
{
    if (!glz_replay_playback || !glz_replay_file)
        return;
    glz_stop_timer();
    al_fseek(glz_replay_file, glz_replay_input_offset, ALLEGRO_SEEK_SET);
    glz_game_setup(0);
    glz_start_timer();
}

static bool key_once(int key)
{
    if (!kvf_key[key])
        return false;
    kvf_key[key] = false;
    return true;
}

// One step while the playback is still on screen.
static bool still_playing(void) { return glz_state == GLZ_STATE_REPLAY && glz_replay_playback; }

void glz_replay_logic(void)
{
    if (!glz_replay_playback)
        return;
    bool demo = (glz_replay_flags & GLZ_REPLAY_FLAG_DEMO) != 0;
    if (!demo) {
        if (key_once(ALLEGRO_KEY_TAB))
            glz_replay_find_next_player();
        if (glz_replay_player >= 0 && glz_replay_player < GLZ_MAX_PLAYERS) {
            GLZ_PLAYER *p = &glz_player[glz_replay_player];
            if (kvf_key[ALLEGRO_KEY_EQUALS])
                p->camera_z = p->camera_z + 4 > GLZ_REPLAY_MAX_ZOOM ? GLZ_REPLAY_MAX_ZOOM : p->camera_z + 4;
            if (kvf_key[ALLEGRO_KEY_MINUS])
                p->camera_z = p->camera_z - 4 < 0 ? 0 : p->camera_z - 4;
        }
        if (key_once(ALLEGRO_KEY_ENTER))
            glz_replay_step = !glz_replay_step;
        if (key_once(ALLEGRO_KEY_UP))
            restart();
        if (!glz_replay_step) {
            if (kvf_key[ALLEGRO_KEY_RIGHT]) {
                for (int i = 0; i < GLZ_REPLAY_FAST_STEPS && still_playing(); i++)
                    glz_replay_logic_tick();
            }
            if (still_playing() && key_once(ALLEGRO_KEY_LEFT)) {
                int target = glz_tick - GLZ_REPLAY_REWIND_STEPS;
                rewind_to(target > 0 ? target : 0);
            }
        }
    }
    if (!still_playing())
        return;
    bool follow = (glz_replay_flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_THEATER | GLZ_REPLAY_FLAG_CAPTURE)) ||
                  kvf_key[ALLEGRO_KEY_C];
    if (follow && glz_tick > glz_replay_camera_time) {
        glz_replay_find_next_player();
        glz_replay_camera_time += rand() % 120 + 300;
    }
    if (!demo && glz_replay_step) {
        if (key_once(ALLEGRO_KEY_LEFT)) {
            int target = glz_tick - 1;
            rewind_to(target > 0 ? target : 0);
        } else if (key_once(ALLEGRO_KEY_RIGHT)) {
            glz_replay_logic_tick();
        }
        return;
    }
    if (!demo && kvf_key[ALLEGRO_KEY_S]) {
        glz_replay_tick++;
        if (glz_replay_tick % 2 == 0)
            glz_replay_logic_tick();
    } else {
        glz_replay_tick = 0;
        glz_replay_logic_tick();
    }
}

void glz_replay_render(void)
{
    if (!glz_replay_playback)
        return;
    glz_game_render();
    if ((glz_replay_flags & (GLZ_REPLAY_FLAG_DEMO | GLZ_REPLAY_FLAG_THEATER)) && glz_replay_fade > 0) {
        kvf_select_view(kvf_default_view);
        float a = glz_replay_fade > 1 ? 1 : glz_replay_fade;
        al_draw_filled_rectangle(0, 0, GLZ_VIRTUAL_WIDTH, GLZ_VIRTUAL_HEIGHT, al_map_rgba_f(0, 0, 0, a));
    }
}

// ---- capture callbacks ----

bool glz_avc_replay_init(void *) { return glz_play_replay(glz_replay_fn, glz_replay_fl); }

bool glz_avc_replay_logic(void *) { return glz_replay_logic_tick(); }

void glz_avc_replay_render(void *) { glz_replay_render(); }
