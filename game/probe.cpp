// Test-only probes: see probe.h. Nothing here feeds the simulation; the
// probes only read the match state and the local input after the fact.
#include "game/probe.h"

#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/network/server.h"
#include "game/world/state_hash.h"
#include "game/world/world.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PROBE_PENDING         64 // input changes waiting to be simulated
#define PROBE_MAX_LOAD_MS     60000
#define PROBE_LINE_SIZE       4096 // longest line written; longer ones are cut
#define PROBE_MAX_JOIN_MS     600000
#define PROBE_MIN_RING_FRAMES 16 // the shortest input buffer a drive may ask for

namespace {

// The local players' input at one moment: the slot each local controller
// drives and its first eight buttons.
struct ProbeInput {
    int count;
    int slot[SORVIK_MAX_CONTROLLERS];
    uint8_t bits[SORVIK_MAX_CONTROLLERS];
};

struct ProbePending {
    long tick;
    ProbeInput input;
};

FILE *probe_log = NULL;
int probe_draw_every = 1;
long probe_draws = 0;
int probe_load_delay_ms = 0;
long probe_ticks = 0;
int probe_last_state = -1;
int probe_last_menu = -1;
char probe_last_level[GLZ_PREVIEW_NAME_SIZE] = "";
bool probe_sounds = false; // "sound" lines asked for
bool probe_hold_messages = false;
long probe_last_sound[3] = {0, 0, 0};
int probe_last_selected_menu = -1;
int probe_last_selected = -2;
int probe_last_setup[GLZ_MAX_PLAYERS];     // -2: not logged yet
int probe_last_character[GLZ_MAX_PLAYERS]; // the character shown at the last "setup" line
bool probe_setup_started = false;
// What the last "character" line said per slot: the choice, the id it asks
// for and the id the server confirmed.
struct ProbeCharacter {
    int choice;
    uint32_t asked, confirmed;
    bool logged;
};
ProbeCharacter probe_last_pick[GLZ_MAX_PLAYERS];
double probe_last_step_at = -1.0; // al_get_time() of the last match step, < 0 none this match
ProbeInput probe_last_read;
ProbeInput probe_last_consumed;
ProbePending probe_pending[PROBE_PENDING];
int probe_pending_count = 0;
int probe_last_width = -1, probe_last_height = -1;
bool probe_last_keys[ALLEGRO_KEY_MAX];          // the keys held at the last "keys" line
int probe_last_entry_mode = GLZ_TEXT_ENTRY_OFF; // the text entry at the last "entry" line
char probe_last_entry[GLZ_TEXT_SIZE] = "";
bool probe_screen_changed = false; // a screen line was written, no frame drawn since
bool probe_frame_drawn = false;    // a frame was drawn after that line

// Writes one whole line, whatever thread it comes from: formatted into a
// buffer first, control characters (a newline inside a text from outside)
// made blanks, then handed to the stream in one write under its lock, so
// that lines from two threads never interleave. False when nothing is logged.
bool probe_write_line(const char *text, size_t length)
{
    if (!probe_log)
        return false;
    char line[PROBE_LINE_SIZE];
    if (length > sizeof(line) - 1)
        length = sizeof(line) - 1;
    for (size_t i = 0; i < length; i++)
        line[i] = (unsigned char)text[i] < 0x20 || text[i] == 0x7f ? ' ' : text[i];
    line[length] = '\n';
    flockfile(probe_log);
    fwrite(line, 1, length + 1, probe_log);
    fflush(probe_log);
    funlockfile(probe_log);
    return true;
}

__attribute__((format(printf, 1, 2))) bool probe_line(const char *format, ...)
{
    if (!probe_log)
        return false;
    char text[PROBE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (n < 0)
        return false;
    return probe_write_line(text, (size_t)n < sizeof(text) ? (size_t)n : sizeof(text) - 1);
}

// A whole decimal number within [lo, hi], or `fallback`.
int probe_env_int(const char *name, int lo, int hi, int fallback)
{
    const char *s = getenv(name);
    if (!s || !*s)
        return fallback;
    char *end = NULL;
    long v = strtol(s, &end, 10);
    if (!end || *end || v < lo || v > hi)
        return fallback;
    return (int)v;
}

bool same_input(const ProbeInput *a, const ProbeInput *b)
{
    if (a->count != b->count)
        return false;
    for (int i = 0; i < a->count; i++) {
        if (a->slot[i] != b->slot[i] || a->bits[i] != b->bits[i])
            return false;
    }
    return true;
}

bool same_slots(const ProbeInput *a, const ProbeInput *b)
{
    if (a->count != b->count)
        return false;
    for (int i = 0; i < a->count; i++) {
        if (a->slot[i] != b->slot[i])
            return false;
    }
    return true;
}

// The slots this machine's controllers drive, in controller order; the
// buttons from the controllers themselves or from the decoded frame.
void read_input(const SORVIK_GAME *game, bool consumed, ProbeInput *out)
{
    memset(out, 0, sizeof(*out));
    for (int c = 0; c < game->controllers && c < SORVIK_MAX_CONTROLLERS; c++) {
        const SORVIK_CONTROLLER *ctrl = game->controller[c];
        if (!ctrl || ctrl->player < 0 || ctrl->player >= game->players)
            continue;
        const SORVIK_CONTROLLER *src = consumed ? game->player_controller[ctrl->player] : ctrl;
        if (!src)
            continue;
        uint8_t bits = 0;
        for (int b = 0; b < 8 && b < game->buttons; b++) {
            if (src->button[b])
                bits |= (uint8_t)(1u << b);
        }
        out->slot[out->count] = ctrl->player;
        out->bits[out->count] = bits;
        out->count++;
    }
}

// The keys held at this tick (Allegro's key codes), when they differ from
// the last line's: tests release a key only once a tick has seen it down,
// so no press is lost.
void log_keys(void)
{
    if (memcmp(kvf_key, probe_last_keys, sizeof(probe_last_keys)) == 0)
        return;
    memcpy(probe_last_keys, kvf_key, sizeof(probe_last_keys));
    char line[PROBE_LINE_SIZE] = "keys";
    size_t at = 4;
    for (int k = 1; k < ALLEGRO_KEY_MAX && at < sizeof(line); k++) {
        if (kvf_key[k])
            at += (size_t)snprintf(line + at, sizeof(line) - at, " %d", k);
    }
    if (at == 4)
        at += (size_t)snprintf(line + at, sizeof(line) - at, " -");
    probe_write_line(line, at < sizeof(line) ? at : sizeof(line) - 1);
    probe_screen_changed = true;
}

} // namespace

void glz_probe_init(void)
{
    const char *path = getenv("GLZ_PROBE_LOG");
    if (path && *path && !probe_log) {
        probe_log = fopen(path, "a");
        if (probe_log)
            setvbuf(probe_log, NULL, _IOLBF, 0);
    }
    glz_network_port = probe_env_int("GLZ_PROBE_PORT", 1, 65535, glz_network_port);
    probe_draw_every = probe_env_int("GLZ_PROBE_DRAW_EVERY", 0, 1000000, 1);
    probe_sounds = probe_env_int("GLZ_PROBE_SOUNDS", 0, 1, 0) == 1;
    probe_hold_messages = probe_env_int("GLZ_PROBE_HOLD_MESSAGES", 0, 1, 0) == 1;
    probe_load_delay_ms = probe_env_int("GLZ_PROBE_LOAD_DELAY_MS", 0, PROBE_MAX_LOAD_MS, 0);
    glz_join_timeout_ms = probe_env_int("GLZ_PROBE_JOIN_TIMEOUT_MS", 1, PROBE_MAX_JOIN_MS, glz_join_timeout_ms);
    glz_network_buffer_frames = probe_env_int("GLZ_PROBE_RING_FRAMES", PROBE_MIN_RING_FRAMES, GLZ_NETWORK_BUFFER_FRAMES,
                                              glz_network_buffer_frames);
}

void glz_probe_close(void)
{
    if (probe_log)
        fclose(probe_log);
    probe_log = NULL;
}

void glz_probe_tick(void)
{
    probe_ticks++;
    if (!probe_log)
        return;
    // A frame drawn (and shown) after the last screen line: what a
    // screenshot from now on shows is at least that screen.
    if (probe_frame_drawn) {
        probe_line("drawn");
        probe_frame_drawn = false;
    }
    bool wrote = false; // a screen line came from this tick
    bool entered = glz_state != probe_last_state;
    if (entered) {
        probe_last_state = glz_state;
        wrote |= probe_line("state %d", glz_state);
    }
    if (glz_current_menu != probe_last_menu) {
        probe_last_menu = glz_current_menu;
        wrote |= probe_line("menu %d", glz_current_menu);
    }
    // The level on show once confirmed (its preview loaded), again on
    // entering level setup.
    int width = kvf_display ? al_get_display_width(kvf_display) : 0;
    int height = kvf_display ? al_get_display_height(kvf_display) : 0;
    if (width != probe_last_width || height != probe_last_height) {
        probe_last_width = width;
        probe_last_height = height;
        wrote |= probe_line("display %d %d", width, height);
    }
    // The level on show once confirmed (its preview loaded), again on
    // entering level setup.
    const char *level = glz_level_chosen && glz_level_preview ? glz_level_preview->name : "";
    if (strcmp(level, probe_last_level) != 0 || (entered && glz_state == GLZ_STATE_LEVEL_SETUP)) {
        snprintf(probe_last_level, sizeof(probe_last_level), "%s", level);
        if (*level && glz_state == GLZ_STATE_LEVEL_SETUP)
            wrote |= probe_line("level %s", level);
    }
    // Sound effects since the last tick: started, refused, without sample,
    // and the sound slot of the last one started (-1: a character's own).
    long sound[3] = {kvf_samples_started, kvf_samples_refused, kvf_samples_missing};
    if (probe_sounds && memcmp(sound, probe_last_sound, sizeof(sound)) != 0) {
        int slot = -1;
        for (int i = 0; i < GLZ_MAX_SAMPLES && kvf_last_started_sample; i++) {
            if (glz_sample[i] == kvf_last_started_sample) {
                slot = i;
                break;
            }
        }
        wrote |= probe_line("sound %ld %ld %ld %d", sound[0] - probe_last_sound[0], sound[1] - probe_last_sound[1],
                            sound[2] - probe_last_sound[2], slot);
        memcpy(probe_last_sound, sound, sizeof(sound));
    }
    const KVF_GUI *menu = glz_current_menu >= 0 && glz_current_menu < GLZ_MAX_MENUS ? glz_menu[glz_current_menu] : NULL;
    int selected = menu ? menu->selected : -1;
    if (glz_current_menu != probe_last_selected_menu || selected != probe_last_selected) {
        probe_last_selected_menu = glz_current_menu;
        probe_last_selected = selected;
        const char *caption = menu && selected >= 0 && selected < menu->elements && selected < KVF_GUI_MAX_ELEMENTS
                                  ? menu->element[selected].text
                                  : NULL;
        wrote |= probe_line("selected %d %s", glz_current_menu, caption ? caption : "-");
    }
    // The line being typed, so that a drive confirms a field only once it
    // reads what was typed.
    if (glz_entering_text == GLZ_TEXT_ENTRY_OFF) {
        probe_last_entry_mode = GLZ_TEXT_ENTRY_OFF;
    } else if (glz_entering_text != probe_last_entry_mode ||
               strncmp(glz_entered_text, probe_last_entry, sizeof(probe_last_entry)) != 0) {
        probe_last_entry_mode = glz_entering_text;
        snprintf(probe_last_entry, sizeof(probe_last_entry), "%.*s", (int)sizeof(probe_last_entry) - 1,
                 glz_entered_text);
        wrote |= probe_line("entry %d %s", glz_entering_text, probe_last_entry);
    }
    if (!probe_setup_started) {
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
            probe_last_setup[i] = -2;
        probe_setup_started = true;
    }
    for (int i = 0; glz_client_game && i < GLZ_MAX_PLAYERS && i < glz_client_game->players; i++) {
        const SORVIK_GAME_PLAYER *s = glz_client_game->player[i];
        int step = s && s->playing ? glz_player[i].setup_step : -1;
        // A new character counts too: a request and its echo can both come
        // between two ticks (a stalled tick polls the echo before this look),
        // leaving the step as it was.
        int character = step >= 0 ? glz_player[i].character_index : -1;
        if ((step == probe_last_setup[i] && character == probe_last_character[i]) ||
            (step == -1 && probe_last_setup[i] == -2))
            continue;
        probe_last_setup[i] = step;
        probe_last_character[i] = character;
        wrote |= probe_line("setup %d %d %d", i, step, s && s->local ? 1 : 0);
    }
    // Each playing slot's character: for a local one the choice its last
    // press made and the id that asks for, and the id the server confirmed
    // (the one a match starts with), on every machine alike.
    const SORVIK_CONTENT_LIST *list = glz_client_game ? glz_client_game->content_list[GLZ_CONTENT_CHARACTER] : NULL;
    for (int i = 0; glz_client_game && i < GLZ_MAX_PLAYERS && i < glz_client_game->players; i++) {
        const SORVIK_GAME_PLAYER *s = glz_client_game->player[i];
        ProbeCharacter now = {-1, 0, 0, true};
        if (!s || !s->playing) {
            probe_last_pick[i].logged = false;
            continue;
        }
        if (s->local) {
            now.choice = glz_player[i].character_choice;
            if (list && now.choice >= 0 && now.choice < list->count && list->count <= SORVIK_MAX_CONTENT)
                now.asked = list->content[now.choice];
        }
        now.confirmed = s->selected_content[GLZ_CONTENT_CHARACTER];
        const ProbeCharacter &last = probe_last_pick[i];
        if (last.logged && last.choice == now.choice && last.asked == now.asked && last.confirmed == now.confirmed)
            continue;
        probe_last_pick[i] = now;
        probe_line("character %d %d %08x %08x", i, now.choice, now.asked, now.confirmed);
    }
    if (wrote)
        probe_screen_changed = true;
    log_keys(); // last: what this tick's logic will do with them is logged at the next tick
}

bool glz_probe_draw(void)
{
    bool draw = probe_draw_every == 1 || (probe_draw_every > 0 && probe_draws++ % probe_draw_every == 0);
    if (draw && probe_screen_changed) {
        probe_screen_changed = false;
        probe_frame_drawn = true;
    }
    return draw;
}

void glz_probe_input(SORVIK_GAME *game)
{
    if (!probe_log || !game)
        return;
    ProbeInput now;
    read_input(game, false, &now);
    if (!same_slots(&now, &probe_last_read)) {
        // Players joined or left: earlier changes no longer compare.
        probe_pending_count = 0;
        probe_last_consumed = now;
    } else if (!same_input(&now, &probe_last_read)) {
        if (probe_pending_count == PROBE_PENDING) {
            memmove(&probe_pending[0], &probe_pending[1], sizeof(probe_pending[0]) * (PROBE_PENDING - 1));
            probe_pending_count--;
        }
        probe_pending[probe_pending_count].tick = probe_ticks;
        probe_pending[probe_pending_count].input = now;
        probe_pending_count++;
    }
    probe_last_read = now;
}

void glz_probe_consumed(SORVIK_GAME *game)
{
    if (!probe_log || !game)
        return;
    ProbeInput now;
    read_input(game, true, &now);
    if (same_input(&now, &probe_last_consumed))
        return;
    probe_last_consumed = now;
    // The newest change this frame shows; the ones before it are overtaken.
    for (int i = probe_pending_count - 1; i >= 0; i--) {
        if (!same_input(&probe_pending[i].input, &now))
            continue;
        probe_line("delay %ld", probe_ticks - probe_pending[i].tick);
        memmove(&probe_pending[0], &probe_pending[i + 1],
                sizeof(probe_pending[0]) * (size_t)(probe_pending_count - i - 1));
        probe_pending_count -= i + 1;
        break;
    }
}

void glz_probe_step(void)
{
    if (!probe_log)
        return;
    // Where each player stands after the first step: tests steer by it.
    if (glz_tick - 1 == 0) {
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            if (glz_player[i].playing)
                probe_line("spawn %d %d %d", i, (int)glz_player[i].x, (int)glz_player[i].y);
        }
    }
    probe_line("%s %d %016" PRIx64, glz_replay_playback ? "replay" : "step", glz_tick - 1, glz_state_hash());
    // A second or more between two steps of a match, on this machine's
    // clock: the frames stopped coming, or the machine stood still (its
    // "stall" line tells which).
    double now = al_get_time();
    if (glz_tick - 1 > 0 && probe_last_step_at >= 0.0 && now - probe_last_step_at >= 1.0)
        probe_line("stepgap %d %ld", glz_tick - 1, (long)((now - probe_last_step_at) * 1000.0 + 0.5));
    probe_last_step_at = now;
}

void glz_probe_message(const char *text)
{
    if (!probe_log)
        return;
    probe_line("message %s", text ? text : "");
    probe_screen_changed = true;
}

bool glz_probe_messages_held(void) { return probe_hold_messages; }

void glz_probe_blocked(double seconds)
{
    if (!probe_log)
        return;
    probe_line("blocked %ld", (long)(seconds * 1000.0 + 0.5));
}

void glz_probe_link(const char *kind, const char *text) { probe_line("%s %s", kind, text); }

void glz_probe_join(bool connected, int milliseconds, const char *cause, const char *address)
{
    probe_line("join %d %d %s \"%s\"", connected ? 1 : 0, milliseconds, cause, address ? address : "");
}

void glz_probe_waiting(bool waiting)
{
    if (!probe_log)
        return;
    probe_line("waiting %d", waiting ? 1 : 0);
    probe_screen_changed = true;
}

namespace {
int probe_bind_controller = -1;

void log_bind_listening(int binding)
{
    if (probe_log)
        probe_line("bind %d %d", probe_bind_controller, binding);
}
} // namespace

void glz_probe_bind(int controller, int binding, const char *name)
{
    if (!probe_log)
        return;
    if (name) {
        kvf_bind_listening_proc = NULL;
        probe_line("bound %d %d %s", controller, binding, *name ? name : "-");
        probe_screen_changed = true;
    } else {
        // The "bind" line once the framework listens: a key sent after it is seen.
        probe_bind_controller = controller;
        kvf_bind_listening_proc = log_bind_listening;
    }
}

void glz_probe_load_delay(void)
{
    if (probe_load_delay_ms > 0)
        al_rest(probe_load_delay_ms / 1000.0);
}
