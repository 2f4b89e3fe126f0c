// Whole matches without a window or audio: see match_driver.h.
#include "match_driver.h"

#include "game/world/world.h"
#include "game/file/database.h"
#include "game/legacy/legacy.h"
#include "game/network/network.h"
#include "game/controls.h"
#include "game/profile.h"
#include "game/tables.h"
#include "game/glz.h"

#include <dirent.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool g_ready = false;
bool g_display = false; // the environment has a window, images and fonts
bool g_active = false;
int g_feed = GLZ_MATCH_FEED_CONTROLLERS;
int g_players = 0;
int g_slot[GLZ_MATCH_MAX_PLAYERS];
SORVIK_CLIENT *g_client = NULL; // stands for the server connection of the frame feed
SORVIK_MESSAGE_CALLBACK g_saved_callback = NULL;
std::vector<std::string> g_characters; // shipped characters in name order

// Key of binding b of local controller i: 36 distinct keys from A on.
int driver_key(int i, int b) { return ALLEGRO_KEY_A + i * GLZ_CONTROLLER_BINDINGS + b; }

std::vector<std::string> list_files(const char *dir, const char *extension)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir);
    if (!d)
        return out;
    size_t el = strlen(extension);
    while (struct dirent *e = readdir(d)) {
        size_t n = strlen(e->d_name);
        if (n > el && strcmp(e->d_name + n - el, extension) == 0)
            out.push_back(std::string(dir) + "/" + e->d_name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Adds a file with its checksum; the preview path only marks the entry as
// usable content (the match never opens it).
bool add_file(GLZ_DATABASE *db, const std::string &path)
{
    GLZ_DATABASE_ENTRY *e = glz_database_add_file(db, path.c_str(), 0);
    if (!e)
        return false;
    if (!e->preview)
        e->preview = strdup(path.c_str());
    return e->preview != NULL;
}

int find_path(const GLZ_DATABASE *db, const char *path)
{
    for (int i = 0; db && path && i < db->entries; i++) {
        if (strcmp(al_path_cstr(db->entry[i]->path, '/'), path) == 0)
            return i;
    }
    return -1;
}

bool ends_with(const std::string &s, const char *tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

uint64_t mix(uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

} // namespace

GLZ_MATCH_SETUP glz_match_default_setup(void)
{
    GLZ_MATCH_SETUP s;
    memset(&s, 0, sizeof(s));
    s.level = "data/levels/arena.zql";
    s.players = 1;
    for (int i = 0; i < GLZ_MATCH_MAX_PLAYERS; i++)
        s.slot[i] = -1;
    s.local = 1;
    s.feed = GLZ_MATCH_FEED_CONTROLLERS;
    s.option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    s.option[GLZ_OPTION_ELIMINATION_HITS] = 1;
    s.option[GLZ_OPTION_TIME_LIMIT] = 0;
    for (int i = GLZ_OPTION_AMMO_NORMAL; i <= GLZ_OPTION_POWER_UP_TURBO; i++)
        s.option[i] = 1;
    s.option[GLZ_OPTION_STOCK_NORMAL] = 10;
    s.option[GLZ_OPTION_DEATH_MATCH_FRAGS] = 0;
    s.option[GLZ_OPTION_LIFE] = 3;
    s.option[GLZ_OPTION_RANDOM_ITEMS] = 0;
    s.option[GLZ_OPTION_STOMP] = 1;
    s.option[GLZ_OPTION_AMMO_WORTH] = 5;
    s.seed = 1234;
    s.script_seed = 1;
    return s;
}

GLZ_MATCH_SETUP glz_match_frames_setup(const char *level, int players, int local)
{
    GLZ_MATCH_SETUP s = glz_match_default_setup();
    s.level = level;
    s.players = players;
    s.local = local;
    s.feed = GLZ_MATCH_FEED_FRAMES;
    return s;
}

bool glz_match_environment(const char *const *extra_files)
{
    if (g_ready)
        return true;
    int flags = g_display ? KVF_FORCE_ASPECT | KVF_FILL_SCREEN | KVF_RESIZABLE : KVF_NO_DISPLAY;
    if (!kvf_initialize("Glazwick", GLZ_VIRTUAL_WIDTH, GLZ_VIRTUAL_HEIGHT, GLZ_LOGIC_RATE, NULL, NULL, flags, NULL))
        return false;
    glz_register_legacy_character_bitmap_resource_loader();
    if (g_display && (!kvf_display || !glz_load_images() || !glz_load_font(0) || !glz_load_fonts()))
        return false;
    if (!glz_load_animations())
        return false;
    for (int i = 0; i < GLZ_MAX_CONTROLLERS; i++) {
        if (!glz_controller[i])
            glz_controller[i] = kvf_create_controller(GLZ_CONTROLLER_BINDINGS);
        if (!glz_controller[i])
            return false;
    }
    for (int i = 0; i < GLZ_NETWORK_CONTROLLERS; i++) {
        for (int b = 0; b < GLZ_CONTROLLER_BINDINGS; b++) {
            glz_controller[i]->binding[b].type = KVF_CONTROLLER_BINDING_KEY;
            glz_controller[i]->binding[b].button = driver_key(i, b);
        }
    }
    glz_level_database = glz_create_database(NULL, 256, 0);
    glz_character_database = glz_create_database(NULL, 256, 0);
    if (!glz_level_database || !glz_character_database)
        return false;
    for (const std::string &f : list_files("data/levels", ".zql"))
        add_file(glz_level_database, f);
    g_characters = list_files("data/characters", ".zqc");
    for (const std::string &f : g_characters)
        add_file(glz_character_database, f);
    if (!glz_setup_sorvik())
        return false;
    for (int i = 0; extra_files && extra_files[i]; i++) {
        if (!glz_match_add_file(extra_files[i]))
            return false;
    }
    glz_option[GLZ_OPTION_TRAILS] = 0;
    g_ready = true;
    return true;
}

bool glz_match_display_environment(const char *const *extra_files)
{
    if (!g_ready)
        g_display = true;
    return g_display && glz_match_environment(extra_files);
}

bool glz_match_add_file(const char *path)
{
    if (!glz_client_game || !path)
        return false;
    std::string f = path;
    bool character = ends_with(f, ".zqc") || ends_with(f, ".ZQC") || ends_with(f, ".chr") || ends_with(f, ".CHR");
    GLZ_DATABASE *db = character ? glz_character_database : glz_level_database;
    if (!add_file(db, f))
        return false;
    // The content list index is the database index: both grow at the end.
    return sorvik_add_game_content(glz_client_game, character ? GLZ_CONTENT_CHARACTER : GLZ_CONTENT_LEVEL,
                                   db->entry[db->entries - 1]->checksum) != 0;
}

int glz_match_player_slot(int p) { return g_active && p >= 0 && p < g_players ? g_slot[p] : -1; }

bool glz_match_start(const GLZ_MATCH_SETUP *setup)
{
    glz_match_end();
    if (!g_ready || !setup || setup->players < 1 || setup->players > GLZ_MATCH_MAX_PLAYERS)
        return false;
    if (setup->local < 0 || setup->local > GLZ_NETWORK_CONTROLLERS || setup->local > setup->players)
        return false;
    if (setup->feed == GLZ_MATCH_FEED_CONTROLLERS && setup->local != setup->players)
        return false;
    int level = find_path(glz_level_database, setup->level);
    if (level < 0)
        return false;
    // Slots in ascending order, the next free one where none is given.
    int next = 0;
    for (int p = 0; p < setup->players; p++) {
        int s = setup->slot[p] >= 0 ? setup->slot[p] : next;
        if (s < next || s >= GLZ_MAX_PLAYERS)
            return false;
        g_slot[p] = s;
        next = s + 1;
    }
    SORVIK_GAME *g = glz_client_game;
    g_saved_callback = g->callback;
    g->callback = NULL;
    sorvik_reset_game(g);
    for (int i = 0; i < GLZ_MATCH_OPTIONS; i++)
        glz_option[i] = setup->option[i];
    glz_seed = setup->seed;
    g_players = setup->players;
    g_feed = setup->feed;
    g_active = true;

    for (int p = 0; p < setup->players; p++) {
        int slot = g_slot[p];
        sorvik_connect_to_game(g, p < setup->local ? p : 0, slot);
        g->player[slot]->local = p < setup->local;
        snprintf(g->player[slot]->name, sizeof(g->player[slot]->name), "Player %d", p + 1);
        const char *file = setup->character[p];
        std::string shipped = g_characters.empty() ? "" : g_characters[(size_t)p % g_characters.size()];
        int c = find_path(glz_character_database, file ? file : shipped.c_str());
        if (c < 0)
            return false;
        sorvik_select_game_content(g, slot, GLZ_CONTENT_CHARACTER, glz_character_database->entry[c]->checksum);
        glz_player[slot].profile = -1;
    }
    // Only this machine's players have a local controller.
    for (int i = 0; i < g->controllers; i++)
        g->controller[i]->player = i < setup->local ? g_slot[i] : -1;
    uint32_t level_id = glz_level_database->entry[level]->checksum;
    sorvik_select_game_content(g, g_slot[0], GLZ_CONTENT_LEVEL, level_id);
    glz_level_hash = level_id;
    for (int i = 0; i < GLZ_NETWORK_CONTROLLERS; i++)
        kvf_clear_controller_state(glz_controller[i]);
    for (int k = 0; k < ALLEGRO_KEY_MAX; k++)
        kvf_key[k] = false;
    if (!sorvik_start_game(g))
        return false;
    if (g_feed == GLZ_MATCH_FEED_FRAMES) {
        g_client = sorvik_create_client();
        g->client = g_client;
    }
    glz_replay_playback = false;
    return glz_game_init(0);
}

bool glz_match_queue_frame(const uint8_t *bits)
{
    SORVIK_GAME *g = glz_client_game;
    if (!g_active || g_feed != GLZ_MATCH_FEED_FRAMES || !g->input_buffer)
        return false;
    SORVIK_INPUT_BUFFER *ib = g->input_buffer;
    if (ib->frames >= ib->max_frames)
        return false;
    unsigned char frame[GLZ_MATCH_MAX_PLAYERS] = {};
    for (int p = 0; p < g_players; p++)
        frame[p] = bits[p];
    return sorvik_write_input_buffer_frame(ib, frame) != 0;
}

void glz_match_run_logic(void)
{
    if (!g_active)
        return;
    // A tick runs the steps its time budget allows: ticks follow until no
    // frame is left (or the match was freed), as on a machine catching up.
    SORVIK_GAME *g = glz_client_game;
    int frees = glz_game_data_frees;
    do {
        glz_game_logic();
    } while (g_feed == GLZ_MATCH_FEED_FRAMES && glz_game_data_frees == frees && g->input_buffer &&
             sorvik_get_input_buffer_frames(g->input_buffer) > 0);
}

bool glz_match_receive_frame(const uint8_t *bits)
{
    SORVIK_GAME *g = glz_client_game;
    if (!g_active || g_feed != GLZ_MATCH_FEED_FRAMES || !g_client || !g->input_buffer)
        return false;
    unsigned char frame[GLZ_MATCH_MAX_PLAYERS] = {};
    for (int p = 0; p < g_players; p++)
        frame[p] = bits[p];
    SORVIK_MESSAGE m = {SORVIK_GAME_MESSAGE_INPUT, frame, g_players, NULL};
    int written = g->input_buffer->frames_written;
    sorvik_select_game(g);
    sorvik_handle_client_game_message(g_client, &m);
    return g->input_buffer && g->input_buffer->frames_written != written;
}

void glz_match_receive_removal(int slot)
{
    SORVIK_GAME *g = glz_client_game;
    if (!g_active || g_feed != GLZ_MATCH_FEED_FRAMES || !g_client)
        return;
    g_client->channel_callback[SORVIK_CHANNEL_GAME] = glz_game_channel_callback;
    unsigned char payload[2] = {(unsigned char)(slot & 0xFF), (unsigned char)((slot >> 8) & 0xFF)};
    SORVIK_MESSAGE m = {SORVIK_GAME_MESSAGE_REMOVE_PLAYER, payload, (int)sizeof(payload), NULL};
    sorvik_select_game(g);
    if (sorvik_handle_client_game_message(g_client, &m))
        glz_game_channel_callback(&m);
}

void glz_match_tick(const uint8_t *bits)
{
    if (!g_active)
        return;
    if (g_feed == GLZ_MATCH_FEED_FRAMES) {
        glz_match_queue_frame(bits);
    } else {
        for (int p = 0; p < g_players; p++) {
            for (int b = 0; b < GLZ_NETWORK_BUTTONS; b++)
                kvf_key[driver_key(p, b)] = (bits[p] >> b) & 1;
        }
    }
    glz_game_logic();
}

void glz_match_end(void)
{
    if (!g_active)
        return;
    SORVIK_GAME *g = glz_client_game;
    if (glz_replay_file)
        glz_finish_replay_recording();
    glz_game_free_data();
    if (g_client) {
        g->client = NULL;
        sorvik_destroy_client(g_client);
        g_client = NULL;
    }
    sorvik_end_game(g);
    sorvik_reset_game(g);
    g->callback = g_saved_callback;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++)
        glz_player[slot].playing = false;
    for (int k = 0; k < ALLEGRO_KEY_MAX; k++)
        kvf_key[k] = false;
    g_active = false;
}

void glz_match_script(const GLZ_MATCH_SETUP *setup, int step, uint8_t *bits)
{
    uint32_t seed = setup ? setup->script_seed : 0;
    int players = setup ? setup->players : GLZ_MATCH_MAX_PLAYERS;
    for (int p = 0; p < players && p < GLZ_MATCH_MAX_PLAYERS; p++) {
        uint64_t base = ((uint64_t)seed << 32) ^ ((uint64_t)p << 24);
        // A run of 45 steps holds one direction (or none) and maybe an aim.
        uint64_t run = mix(base ^ (uint64_t)(step / 45));
        uint64_t now = mix(base ^ 0x5a5a5a5aull ^ ((uint64_t)step << 1));
        uint8_t b = 0;
        switch (run % 5) {
        case 1:
        case 2:
            b |= 1 << GLZ_BUTTON_LEFT;
            break;
        case 3:
        case 4:
            b |= 1 << GLZ_BUTTON_RIGHT;
            break;
        }
        if (((run >> 8) & 7) == 0)
            b |= 1 << GLZ_BUTTON_UP;
        if (((run >> 11) & 15) == 0)
            b |= 1 << GLZ_BUTTON_DOWN;
        if (((run >> 16) & 3) == 0)
            b |= 1 << GLZ_BUTTON_STRAFE;
        // Jump held in bursts, shots now and then, the wheel rarely.
        if ((run >> 20) & 1 && (step + (int)((run >> 24) & 31)) % 37 < 12)
            b |= 1 << GLZ_BUTTON_JUMP;
        if ((now & 7) == 0)
            b |= 1 << GLZ_BUTTON_FIRE;
        if (((now >> 5) % 97) < 2)
            b |= 1 << GLZ_BUTTON_SELECT;
        bits[p] = b;
    }
}

static std::string private_home;

static int remove_home_entry(const char *path, const struct stat *, int, struct FTW *)
{
    remove(path);
    return 0;
}

static void remove_private_home(void)
{
    if (!private_home.empty())
        nftw(private_home.c_str(), remove_home_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool glz_match_private_home(const char *prefix)
{
    std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
    std::vector<char> home(pattern.begin(), pattern.end());
    home.push_back(0);
    if (!mkdtemp(home.data()))
        return false;
    bool first = private_home.empty();
    private_home = home.data();
    if (first)
        atexit(remove_private_home);
    setenv("HOME", private_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (private_home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (private_home + "/data").c_str(), 1);
    return true;
}
