// The game's configuration file "glz.ini": loading (every value bounded to
// what the menus offer), crash-safe saving, the game's own copy of each
// controller binding, the default controller bindings, and the level and
// character settings files.
#include "game/config.h"
#include "game/controls.h"
#include "game/tables.h"
#include "game/world/message.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

ALLEGRO_CONFIG *glz_config = NULL;
char glz_network_id[GLZ_CONFIG_TEXT_SIZE];
char glz_server_name[GLZ_CONFIG_TEXT_SIZE];
char glz_master_server[GLZ_CONFIG_TEXT_SIZE];
bool glz_regenerate_cache = false;
uint32_t glz_level_hash = 0;
bool glz_config_file_kept = false;
bool glz_config_incomplete = false;
static char glz_config_kept_path[KVF_PATH_SIZE]; // the file glz_config_file_kept protects
char glz_itoa_string[1024];
ALLEGRO_CONFIG *glz_level_config = NULL;
ALLEGRO_CONFIG *glz_character_config = NULL;

const char *glz_button_name[16] = {
    "Up", "Down", "Left", "Right", "Jump", "Fire", "Select", "Strafe", "Show Scores", "", "", "", "", "", "", "",
};

int glz_default_keys[4][9] = {
    {ALLEGRO_KEY_UP, ALLEGRO_KEY_DOWN, ALLEGRO_KEY_LEFT, ALLEGRO_KEY_RIGHT, ALLEGRO_KEY_FULLSTOP, ALLEGRO_KEY_SLASH,
     ALLEGRO_KEY_QUOTE, ALLEGRO_KEY_SPACE, 0},
    {ALLEGRO_KEY_W, ALLEGRO_KEY_S, ALLEGRO_KEY_A, ALLEGRO_KEY_D, ALLEGRO_KEY_Q, ALLEGRO_KEY_1, ALLEGRO_KEY_3,
     ALLEGRO_KEY_2, 0},
    {ALLEGRO_KEY_T, ALLEGRO_KEY_G, ALLEGRO_KEY_F, ALLEGRO_KEY_H, ALLEGRO_KEY_R, ALLEGRO_KEY_4, ALLEGRO_KEY_6,
     ALLEGRO_KEY_5, 0},
    {ALLEGRO_KEY_I, ALLEGRO_KEY_K, ALLEGRO_KEY_J, ALLEGRO_KEY_L, ALLEGRO_KEY_U, ALLEGRO_KEY_7, ALLEGRO_KEY_9,
     ALLEGRO_KEY_8, 0},
};

#define GLZ_SECTION_NETWORK  "Network Settings"
#define GLZ_SECTION_AUDIO    "Audio"
#define GLZ_SECTION_GAME     "Game Options"
#define GLZ_SECTION_GRAPHICS "Graphics Options"
#define GLZ_SECTION_SYSTEM   "System"

// One integer match option; the range its menu offers is the network
// option's (glz_network_option_range), read and written alike.
typedef struct GLZ_CONFIG_INT_KEY {
    const char *key;
    int slot;
} GLZ_CONFIG_INT_KEY;

// One on/off match option.
typedef struct GLZ_CONFIG_BOOL_KEY {
    const char *key;
    int slot;
} GLZ_CONFIG_BOOL_KEY;

static const GLZ_CONFIG_INT_KEY glz_config_int_keys[] = {
    {"Elimination Hits", GLZ_OPTION_ELIMINATION_HITS},
    {"Death Match Frags", GLZ_OPTION_DEATH_MATCH_FRAGS},
    {"Life", GLZ_OPTION_LIFE},
    {"CTF Flags", GLZ_OPTION_CTF_FLAGS},
    {"Time Limit", GLZ_OPTION_TIME_LIMIT},
    {"Stock Normal", GLZ_OPTION_STOCK_NORMAL},
    {"Stock Splitter", GLZ_OPTION_STOCK_SPLITTER},
    {"Stock Mine", GLZ_OPTION_STOCK_MINE},
    {"Stock Bouncer", GLZ_OPTION_STOCK_BOUNCER},
    {"Stock Seeker", GLZ_OPTION_STOCK_SEEKER},
    {"Stock Reflector", GLZ_OPTION_STOCK_REFLECTOR},
    {"Stock Proximity Mine", GLZ_OPTION_STOCK_PROXIMITY_MINE},
    {"Stock Ghost", GLZ_OPTION_STOCK_GHOST},
    {"Ammo Worth", GLZ_OPTION_AMMO_WORTH},
};

static const GLZ_CONFIG_BOOL_KEY glz_config_ammo_keys[] = {
    {"Ammo Normal", GLZ_OPTION_AMMO_NORMAL},
    {"Ammo Splitter", GLZ_OPTION_AMMO_SPLITTER},
    {"Ammo Mine", GLZ_OPTION_AMMO_MINE},
    {"Ammo Bouncer", GLZ_OPTION_AMMO_BOUNCER},
    {"Ammo Seeker", GLZ_OPTION_AMMO_SEEKER},
    {"Ammo Reflector", GLZ_OPTION_AMMO_REFLECTOR},
    {"Ammo Proximity Mine", GLZ_OPTION_AMMO_PROXIMITY_MINE},
    {"Ammo Ghost", GLZ_OPTION_AMMO_GHOST},
};

static const GLZ_CONFIG_BOOL_KEY glz_config_power_up_keys[] = {
    {"Power-Up Cloak", GLZ_OPTION_POWER_UP_CLOAK}, {"Power-Up Jump", GLZ_OPTION_POWER_UP_JUMP},
    {"Power-Up Run", GLZ_OPTION_POWER_UP_RUN},     {"Power-Up Deflect", GLZ_OPTION_POWER_UP_DEFLECT},
    {"Power-Up Fly", GLZ_OPTION_POWER_UP_FLY},     {"Power-Up Turbo", GLZ_OPTION_POWER_UP_TURBO},
};

#define GLZ_COUNT(a) ((int)(sizeof(a) / sizeof((a)[0])))

// ---- reading values ----

// Leading-digit decimal conversion: unreadable text gives 0, text beyond the
// int range gives the nearest int.
static int glz_config_parse_int(const char *value)
{
    if (!value)
        return 0;
    errno = 0;
    char *end = NULL;
    long v = strtol(value, &end, 10);
    if (end == value)
        return 0;
    if (v < INT_MIN)
        return INT_MIN;
    if (v > INT_MAX)
        return INT_MAX;
    return (int)v;
}

// Match option slot `slot` held to what its menu offers: the one range
// table of the network options, as a match start holds it.
static int glz_config_option(int slot, int value)
{
    return glz_held_network_option(GLZ_NETWORK_OPTION_MATCH + slot, value);
}

// A volume: 0 to 1, unreadable text and NaN give 0.
static float glz_config_parse_volume(const char *value)
{
    char *end = NULL;
    double v = kvf_strtod_c(value, &end);
    if (end == value || isnan(v))
        return 0.0f;
    return v < 0.0 ? 0.0f : v > 1.0 ? 1.0f : (float)v;
}

// An unsigned 32-bit checksum in decimal; anything else (a sign, junk, a
// value above 32 bits) gives 0, which the level database replaces by its
// first level.
static uint32_t glz_config_parse_checksum(const char *value)
{
    const char *p = value;
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p < '0' || *p > '9')
        return 0;
    errno = 0;
    char *end = NULL;
    unsigned long long v = strtoull(p, &end, 10);
    if (errno == ERANGE || v > 0xFFFFFFFFull)
        return 0;
    return (uint32_t)v;
}

// Copies text into a 256-byte buffer, cut to 255 bytes without leaving a
// partial UTF-8 character at the end.
static void glz_config_copy_text(char *buffer, const char *value)
{
    size_t n = value ? strlen(value) : 0;
    if (n > GLZ_CONFIG_TEXT_SIZE - 1) {
        n = GLZ_CONFIG_TEXT_SIZE - 1;
        // A cut inside a character drops that character whole: back up to
        // its lead byte.
        while (n > 0 && ((unsigned char)value[n] & 0xC0) == 0x80)
            n--;
    }
    if (n)
        memcpy(buffer, value, n);
    buffer[n] = 0;
    kvf_utf8_sanitize(buffer, GLZ_CONFIG_TEXT_SIZE); // shown and sent to peers
}

static bool glz_config_on(const char *value) { return strcmp(value, "on") == 0; }

// The file's bytes, bounded in size; false when it cannot be read whole or
// holds a zero byte (not a text file).
static bool glz_config_read_bytes(const char *filename, std::vector<char> &bytes)
{
    int fd = kvf_open_regular(filename, GLZ_CONFIG_MAX_FILE_SIZE);
    FILE *fp = fd >= 0 ? fdopen(fd, "rb") : NULL;
    if (!fp) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    bytes.clear();
    char chunk[4096];
    size_t n;
    bool ok = true;
    while ((n = fread(chunk, 1, sizeof(chunk), fp)) > 0) {
        if (bytes.size() + n > GLZ_CONFIG_MAX_FILE_SIZE) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (ferror(fp))
        ok = false;
    fclose(fp);
    return ok && (bytes.empty() || memchr(bytes.data(), 0, bytes.size()) == NULL);
}

// The parsed file, or NULL when it cannot be read or parsed.
static ALLEGRO_CONFIG *glz_config_parse_file(const char *filename)
{
    std::vector<char> bytes;
    if (!glz_config_read_bytes(filename, bytes))
        return NULL;
    if (bytes.empty())
        return al_create_config();
    ALLEGRO_FILE *fp = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    if (!fp)
        return NULL;
    ALLEGRO_CONFIG *config = al_load_config_file_f(fp);
    al_fclose(fp);
    return config;
}

// An empty configuration holding what a first run starts with.
static ALLEGRO_CONFIG *glz_config_create_empty(void)
{
    ALLEGRO_CONFIG *config = al_create_config();
    if (!config)
        return NULL;
    al_set_config_value(config, GLZ_SECTION_NETWORK, "Master Server", "");
    char section[32];
    for (int i = 0; i < GLZ_CONFIG_LOCAL_CONTROLLERS; i++) {
        snprintf(section, sizeof(section), "Controller %d", i);
        al_add_config_section(config, section);
    }
    return config;
}

// ---- the configuration file ----

static void glz_default_controller(int c, int joysticks);

void glz_set_default_config(void)
{
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_ELIMINATION;
    glz_option[GLZ_OPTION_ELIMINATION_HITS] = 1;
    glz_option[GLZ_OPTION_TIME_LIMIT] = 2;
    for (int slot = GLZ_OPTION_AMMO_NORMAL; slot <= GLZ_OPTION_STOCK_GHOST; slot++)
        glz_option[slot] = 1;
    glz_option[GLZ_OPTION_DEATH_MATCH_FRAGS] = 20;
    glz_option[GLZ_OPTION_LIFE] = 1;
    glz_option[GLZ_OPTION_RANDOM_ITEMS] = 0;
    glz_option[GLZ_OPTION_AMMO_WORTH] = 1;
    glz_option[GLZ_OPTION_TRAILS] = 1;
}

bool glz_load_config(const char *filename)
{
    glz_set_default_config();
    glz_config_file_kept = false;
    glz_config_incomplete = false;
    if (glz_config) {
        al_destroy_config(glz_config);
        glz_config = NULL;
    }

    struct stat st;
    // Only a file that is certainly absent counts as a first run.
    bool exists = filename && (stat(filename, &st) == 0 || (errno != ENOENT && errno != ENOTDIR));
    ALLEGRO_CONFIG *config = exists ? glz_config_parse_file(filename) : NULL;
    if (!config) {
        if (exists) {
            // Never replace the player's bindings with defaults: this run
            // uses the defaults and the file stays as it is.
            printf("Could not read %s: using the default settings and leaving the file unchanged.\n", filename);
            glz_config_file_kept = true;
            snprintf(glz_config_kept_path, sizeof(glz_config_kept_path), "%s", filename);
        }
        glz_config = glz_config_create_empty();
        glz_network_id[0] = 0;
        glz_server_name[0] = 0;
        glz_master_server[0] = 0;
        glz_regenerate_cache = true;
        return false;
    }
    glz_config = config;

    // [Network Settings]
    glz_config_copy_text(glz_network_id, al_get_config_value(config, GLZ_SECTION_NETWORK, "ID"));
    glz_config_copy_text(glz_server_name, al_get_config_value(config, GLZ_SECTION_NETWORK, "Server Name"));
    const char *master = al_get_config_value(config, GLZ_SECTION_NETWORK, "Master Server");
    glz_config_copy_text(glz_master_server, master);
    if (!master) // shown in the file at exit, so the player can fill it in
        al_set_config_value(config, GLZ_SECTION_NETWORK, "Master Server", "");

    // [Audio]
    const char *value = al_get_config_value(config, GLZ_SECTION_AUDIO, "Music Volume");
    if (value)
        kvf_set_music_volume(glz_config_parse_volume(value));
    value = al_get_config_value(config, GLZ_SECTION_AUDIO, "Sound Volume");
    if (value)
        kvf_set_sound_volume(glz_config_parse_volume(value));

    // [Game Options]
    value = al_get_config_value(config, GLZ_SECTION_GAME, "Level");
    if (value)
        glz_level_hash = glz_config_parse_checksum(value);
    value = al_get_config_value(config, GLZ_SECTION_GAME, "Mode");
    if (value)
        glz_option[GLZ_OPTION_GAME_MODE] = glz_config_option(GLZ_OPTION_GAME_MODE, glz_config_parse_int(value));
    for (const GLZ_CONFIG_INT_KEY &k : glz_config_int_keys) {
        value = al_get_config_value(config, GLZ_SECTION_GAME, k.key);
        if (value)
            glz_option[k.slot] = glz_config_option(k.slot, glz_config_parse_int(value));
    }
    value = al_get_config_value(config, GLZ_SECTION_GAME, "Random Items");
    if (value)
        glz_option[GLZ_OPTION_RANDOM_ITEMS] = glz_config_on(value);
    for (const GLZ_CONFIG_BOOL_KEY &k : glz_config_ammo_keys) {
        value = al_get_config_value(config, GLZ_SECTION_GAME, k.key);
        if (value)
            glz_option[k.slot] = glz_config_on(value);
    }
    for (const GLZ_CONFIG_BOOL_KEY &k : glz_config_power_up_keys) {
        value = al_get_config_value(config, GLZ_SECTION_GAME, k.key);
        if (value)
            glz_option[k.slot] = glz_config_on(value);
    }

    // [Graphics Options]: "Trails" accepts any letter case of "on".
    value = al_get_config_value(config, GLZ_SECTION_GRAPHICS, "Trails");
    if (value)
        glz_option[GLZ_OPTION_TRAILS] = strcasecmp(value, "on") == 0;

    // A controller whose bindings are not all in the file (an empty or cut
    // file, a missing section) gets its default bindings, as on a first run,
    // and the file saved at exit holds them.
    char section[32];
    int joysticks = -1;
    for (int i = 0; i < GLZ_CONFIG_LOCAL_CONTROLLERS; i++) {
        snprintf(section, sizeof(section), "Controller %d", i);
        if (!glz_controller[i] || kvf_read_controller_config(config, section, glz_controller[i]))
            continue;
        if (joysticks < 0)
            joysticks = kvf_input_joystick_count();
        memset(glz_controller[i]->binding, 0, sizeof(glz_controller[i]->binding));
        glz_default_controller(i, joysticks);
        glz_config_incomplete = true;
    }
    if (glz_config_incomplete)
        printf("%s\n", GLZ_CONFIG_INCOMPLETE_TEXT);

    value = al_get_config_value(config, GLZ_SECTION_SYSTEM, "Cache Version");
    if (!value || glz_config_parse_int(value) != GLZ_CONFIG_CACHE_VERSION)
        glz_regenerate_cache = true;
    return true;
}

static void glz_config_set_int(const char *section, const char *key, int value)
{
    char text[32];
    snprintf(text, sizeof(text), "%d", value);
    al_set_config_value(glz_config, section, key, text);
}

// An integer match option, held to its menu's range.
static void glz_config_set_option(const GLZ_CONFIG_INT_KEY *k)
{
    glz_config_set_int(GLZ_SECTION_GAME, k->key, glz_config_option(k->slot, glz_option[k->slot]));
}

static void glz_config_set_bool(const char *section, const char *key, int value)
{
    al_set_config_value(glz_config, section, key, value ? "on" : "off");
}

static void glz_config_set_volume(const char *key, float volume)
{
    char text[32];
    kvf_snprintf_c(text, sizeof(text), "%1.2f", volume);
    al_set_config_value(glz_config, GLZ_SECTION_AUDIO, key, text);
}

bool glz_save_config(const char *filename)
{
    if (!filename)
        return false;
    if (glz_config_file_kept && strcmp(filename, glz_config_kept_path) == 0) {
        printf("%s could not be read at start-up and is left unchanged.\n", filename);
        return false;
    }
    if (!glz_config && !(glz_config = glz_config_create_empty()))
        return false;

    glz_config_set_volume("Music Volume", kvf_get_music_volume());
    glz_config_set_volume("Sound Volume", kvf_get_sound_volume());

    char text[32];
    snprintf(text, sizeof(text), "%lu", (unsigned long)glz_level_hash);
    al_set_config_value(glz_config, GLZ_SECTION_GAME, "Level", text);
    // Whatever set them (a menu, a master's options, a replay), the file
    // holds only values a menu offers.
    glz_config_set_int(GLZ_SECTION_GAME, "Mode",
                       glz_config_option(GLZ_OPTION_GAME_MODE, glz_option[GLZ_OPTION_GAME_MODE]));
    // The first five integer keys, then "Random Items", ammunition, stock,
    // power-ups and the worth, in the file's order.
    for (int i = 0; i < 5; i++)
        glz_config_set_option(&glz_config_int_keys[i]);
    glz_config_set_bool(GLZ_SECTION_GAME, "Random Items", glz_option[GLZ_OPTION_RANDOM_ITEMS]);
    for (const GLZ_CONFIG_BOOL_KEY &k : glz_config_ammo_keys)
        glz_config_set_bool(GLZ_SECTION_GAME, k.key, glz_option[k.slot]);
    for (int i = 5; i < 13; i++)
        glz_config_set_option(&glz_config_int_keys[i]);
    for (const GLZ_CONFIG_BOOL_KEY &k : glz_config_power_up_keys)
        glz_config_set_bool(GLZ_SECTION_GAME, k.key, glz_option[k.slot]);
    glz_config_set_option(&glz_config_int_keys[13]);

    glz_config_set_bool(GLZ_SECTION_GRAPHICS, "Trails", glz_option[GLZ_OPTION_TRAILS]);

    char section[32];
    for (int i = 0; i < GLZ_CONFIG_LOCAL_CONTROLLERS; i++) {
        snprintf(section, sizeof(section), "Controller %d", i);
        if (glz_controller[i])
            kvf_write_controller_config(glz_config, section, glz_controller[i]);
    }
    glz_config_set_int(GLZ_SECTION_SYSTEM, "Cache Version", GLZ_CONFIG_CACHE_VERSION);
    return kvf_save_config_file_safe(filename, glz_config);
}

char *glz_config_filename(char *buffer, int size)
{
    if (!kvf_config_path)
        return NULL;
    return kvf_get_filename(kvf_config_path, GLZ_CONFIG_FILE, buffer, size);
}

char *glz_master_server_url(const char *path, char *buffer, int size)
{
    size_t n = strlen(glz_master_server);
    while (n > 0 && (glz_master_server[n - 1] == '/' || glz_master_server[n - 1] == ' '))
        n--;
    if (n == 0 || !path || size <= 0)
        return NULL;
    int written = snprintf(buffer, (size_t)size, "%.*s%s", (int)n, glz_master_server, path);
    if (written < 0 || written >= size)
        return NULL;
    return buffer;
}

bool glz_master_server_ready(void)
{
    char url[KVF_PATH_SIZE];
    if (glz_master_server_url("/", url, sizeof(url)))
        return true;
    int width = kvf_default_view ? (int)(kvf_default_view->right - kvf_default_view->left) : 960;
    glz_add_message(glz_messages, GLZ_NO_MASTER_SERVER_TEXT, glz_font[GLZ_FONT_FIGED], al_map_rgba_f(1, 0, 0, 1), 300,
                    width, 0);
    return false;
}

// ---- controllers ----

void glz_set_controller_config(int controller, int binding)
{
    if (controller < 0 || controller >= GLZ_MAX_CONTROLLERS || !glz_controller[controller] || !glz_config)
        return;
    if (binding < 0 || binding >= GLZ_CONTROLLER_BINDINGS || binding >= glz_controller[controller]->bindings)
        return;
    const KVF_CONTROLLER_BINDING *b = &glz_controller[controller]->binding[binding];
    const int field[7] = {b->type, b->sub_type, b->joystick, b->button, b->stick, b->axis, b->flags};
    static const char *const suffix[7] = {"Type", "SubType", "Joystick", "Button", "Stick", "Axis", "Flags"};
    char section[32], key[64];
    snprintf(section, sizeof(section), "Controller %d", controller);
    for (int f = 0; f < 7; f++) {
        snprintf(key, sizeof(key), "%s %s", glz_button_name[binding], suffix[f]);
        snprintf(glz_itoa_string, sizeof(glz_itoa_string), "%d", field[f]);
        al_set_config_value(glz_config, section, key, glz_itoa_string);
    }
}

// Default bindings of local controller `c` with `joysticks` joysticks
// present: joystick `c` when there is one, else keyboard layout
// `c - joysticks`; each binding is also written as the game's own keys.
static void glz_default_controller(int c, int joysticks)
{
    KVF_CONTROLLER *controller = c >= 0 && c < GLZ_MAX_CONTROLLERS ? glz_controller[c] : NULL;
    if (!controller || controller->bindings < GLZ_CONTROLLER_BINDINGS)
        return;
    if (c >= joysticks && (c - joysticks >= GLZ_CONFIG_LOCAL_CONTROLLERS))
        return;
    for (int b = 0; b < GLZ_CONTROLLER_BINDINGS; b++) {
        KVF_CONTROLLER_BINDING *binding = &controller->binding[b];
        if (c < joysticks) {
            if (b <= GLZ_BUTTON_RIGHT) {
                binding->type = KVF_CONTROLLER_BINDING_JOYSTICK_AXIS;
                binding->axis = b <= GLZ_BUTTON_DOWN ? 1 : 0;
                binding->flags = (b % 2 == 0) ? KVF_CONTROLLER_AXIS_NEGATIVE : KVF_CONTROLLER_AXIS_POSITIVE;
            } else {
                binding->type = KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON;
                binding->button = b - GLZ_BUTTON_JUMP;
                binding->flags = 0;
            }
            binding->joystick = c;
            binding->stick = 0;
        } else {
            binding->type = KVF_CONTROLLER_BINDING_KEY;
            binding->button = glz_default_keys[c - joysticks][b];
        }
        glz_set_controller_config(c, b);
    }
}

void glz_autodetect_controllers(void)
{
    int joysticks = kvf_input_joystick_count();
    for (int j = 0; j < joysticks && j < GLZ_MAX_CONTROLLERS; j++)
        glz_default_controller(j, joysticks);
    for (int c = joysticks; c < GLZ_CONFIG_LOCAL_CONTROLLERS; c++)
        glz_default_controller(c, joysticks);
}

// ---- level and character settings files ----

static bool glz_load_settings_file(ALLEGRO_CONFIG **config, const char *filename)
{
    if (*config)
        al_destroy_config(*config);
    // Only a regular file of bounded size, as for "glz.ini".
    ALLEGRO_FILE *fp = filename ? kvf_fopen_regular(filename, GLZ_CONFIG_MAX_FILE_SIZE) : NULL;
    *config = fp ? al_load_config_file_f(fp) : NULL;
    if (fp)
        al_fclose(fp);
    if (*config)
        return true;
    *config = al_create_config();
    return false;
}

bool glz_load_level_config(const char *filename) { return glz_load_settings_file(&glz_level_config, filename); }

bool glz_save_level_config(const char *filename)
{
    return glz_level_config && kvf_save_config_file_safe(filename, glz_level_config);
}

bool glz_load_character_config(const char *filename) { return glz_load_settings_file(&glz_character_config, filename); }

bool glz_save_character_config(const char *filename)
{
    return glz_character_config && kvf_save_config_file_safe(filename, glz_character_config);
}
