// game/tables.h: the game's fixed assets in tables indexed by slot number
// (images, sounds, fonts, head-up display icons, object animations and their
// atlas), the match options with the seed and the end-of-match choice, and
// the game's definition for the network game library.
#pragma once

#include "kvf/kvf.h"
#include "sorvik/sorvik.h"

#include <stdint.h>

// ---- table sizes and the network game definition ----

#define GLZ_MAX_BITMAPS           128  // glz_bitmap slots
#define GLZ_MAX_SAMPLES           64   // glz_sample slots (also a character's sound slots)
#define GLZ_MAX_FONTS             16   // glz_font slots
#define GLZ_MAX_ANIMATIONS        32   // glz_animation slots (head-up display icons)
#define GLZ_MAX_OBJECT_ANIMATIONS 256  // glz_object_animation slots, one per object type
#define GLZ_MAX_OPTIONS           64   // glz_option slots
#define GLZ_OBJECT_ATLAS_SIZE     1024 // side of the object atlas page

#define GLZ_VERSION             "0.86"                   // the game's version: in the hello and at the master server
#define GLZ_GAME_ID             "GLZ"                    // the game's id at the master server
#define GLZ_NETWORK_GAME_NAME   "Glazwick v" GLZ_VERSION // name and version compared by the hello
#define GLZ_NETWORK_PLAYERS     16                       // player slots of the network game (glz_player entries)
#define GLZ_NETWORK_CONTROLLERS 4                        // local controllers
#define GLZ_NETWORK_BUTTONS     8                        // controller bindings Up to Strafe, bit k = binding k
#define GLZ_NETWORK_AXES        0
// Lock-step input buffer length: frames a client gathers while it loads a
// match or while its main thread is held (a host's X server stopped 20 s
// among them), 34 s.
#define GLZ_NETWORK_BUFFER_FRAMES   2048
#define GLZ_NETWORK_MATCH_OPTIONS   31                              // glz_option slots 0 to 30 travel with the game
#define GLZ_NETWORK_OPTIONS         (2 + GLZ_NETWORK_MATCH_OPTIONS) // seed, end option, match options
#define GLZ_NETWORK_OPTION_SEED     0                               // network option index of glz_seed
#define GLZ_NETWORK_OPTION_END_GAME 1                               // of glz_end_game_option
#define GLZ_NETWORK_OPTION_MATCH    2                               // of glz_option slot 0; slot k is index 2 + k

// Content rows of the network game.
#define GLZ_CONTENT_CHARACTER 0
#define GLZ_CONTENT_LEVEL     1

// ---- image slots (glz_bitmap) ----
enum {
    GLZ_BITMAP_KV_LOGO = 0,
    GLZ_BITMAP_TITLE_SPLAT = 1,
    GLZ_BITMAP_MENUBG = 3,
    GLZ_BITMAP_KV_LOGO_PIXELS = 4, // memory bitmap read pixel by pixel
    GLZ_BITMAP_MENU_LOGO = 5,
    GLZ_BITMAP_TITLE_LOGO = 6,
    GLZ_BITMAP_TARGET = 7,
    GLZ_BITMAP_EMPTY_PLAYER = 16,
    GLZ_BITMAP_RADAR_BLIP = 18,
    GLZ_BITMAP_TYPING = 19,
    GLZ_BITMAP_PAINTBALL_HIGHLIGHT = 20,
    GLZ_BITMAP_SCREENSHOT = 126, // made when a match pauses
    GLZ_BITMAP_LOADING = 127     // loaded by start-up before anything else
};

// ---- sound slots (glz_sample) ----
enum {
    GLZ_SAMPLE_SHOOT = 0,
    GLZ_SAMPLE_SPLAT = 1,
    GLZ_SAMPLE_RELOAD1 = 2,
    GLZ_SAMPLE_RELOAD2 = 3,
    GLZ_SAMPLE_AMMO = 4,
    GLZ_SAMPLE_CLOAK = 5,
    GLZ_SAMPLE_GEM = 6,
    GLZ_SAMPLE_JUMP = 7,
    GLZ_SAMPLE_LAND = 8,
    GLZ_SAMPLE_HIT = 9,
    GLZ_SAMPLE_BUMP = 10,
    GLZ_SAMPLE_TIME = 11,
    GLZ_SAMPLE_MENU_ENTER = 12,
    GLZ_SAMPLE_MENU_RIGHT = 13,
    GLZ_SAMPLE_TELEIN = 14,
    GLZ_SAMPLE_ELIMINATED = 15,
    GLZ_SAMPLE_RUN = 16,
    GLZ_SAMPLE_DEFLECT = 17,
    GLZ_SAMPLE_FLAG = 18,
    GLZ_SAMPLE_BANK = 19,
    GLZ_SAMPLE_BASE = 20,
    GLZ_SAMPLE_RESPAWN = 21,
    GLZ_SAMPLE_PJUMP = 22,
    GLZ_SAMPLE_CRUSH = 29,
    GLZ_SAMPLE_TARGET = 30,
    GLZ_SAMPLE_BOUNCE = 31,
    GLZ_SAMPLE_DEFLECTS = 32,
    GLZ_SAMPLE_CHARACTER_SPAWN = 33, // character voices only: no default sound
    GLZ_SAMPLE_CHARACTER_WIN = 34,
    GLZ_SAMPLE_CHARACTER_SELECT = 35,
    GLZ_SAMPLE_FLY = 36,
    GLZ_SAMPLE_PFLY = 37,
    GLZ_SAMPLE_SPRING = 38,
    GLZ_SAMPLE_PTURBO = 39,
    GLZ_SAMPLE_COIN_LAND = 40,
    GLZ_SAMPLE_COIN_PICKUP = 41,
    GLZ_SAMPLE_LOGOTICK = 62,
    GLZ_SAMPLE_LOGO = 63
};

// ---- font slots (glz_font) ----
enum {
    GLZ_FONT_FIGED = 0, // platform bitmap font; the others are colour-keyed glyph sheets
    GLZ_FONT_COMIC_16 = 1,
    GLZ_FONT_HUD = 2,
    GLZ_FONT_COMIC_10 = 3,
    GLZ_FONT_COMIC_12 = 4,
    GLZ_FONT_COMIC_14 = 5
};

// ---- ammunition types (slots of glz_animation, weapons, paintballs) ----
enum {
    GLZ_AMMO_TYPE_NORMAL = 0,
    GLZ_AMMO_TYPE_SPLITTER = 1,
    GLZ_AMMO_TYPE_MINE = 2,
    GLZ_AMMO_TYPE_BOUNCER = 3,
    GLZ_AMMO_TYPE_SEEKER = 4,
    GLZ_AMMO_TYPE_REFLECTOR = 5,
    GLZ_AMMO_TYPE_PROXIMITY_MINE = 6,
    GLZ_AMMO_TYPE_GHOST = 7,
    GLZ_AMMO_TYPES = 8
};

// ---- object types (slots of glz_object_animation) ----
enum {
    GLZ_OBJECT_TYPE_PORTAL = 0,
    GLZ_OBJECT_TYPE_RESPAWNER = 1, // no animation
    GLZ_OBJECT_TYPE_AMMO_NORMAL = 2,
    GLZ_OBJECT_TYPE_AMMO_SPLITTER = 3,
    GLZ_OBJECT_TYPE_AMMO_MINE = 4,
    GLZ_OBJECT_TYPE_AMMO_BOUNCER = 5,
    GLZ_OBJECT_TYPE_AMMO_SEEKER = 6,
    GLZ_OBJECT_TYPE_POWER_UP_CLOAK = 7,
    GLZ_OBJECT_TYPE_POWER_UP_JUMP = 8,
    GLZ_OBJECT_TYPE_POWER_UP_RUN = 9,
    GLZ_OBJECT_TYPE_POWER_UP_DEFLECT = 10,
    GLZ_OBJECT_TYPE_POWER_UP_FLY = 28,
    GLZ_OBJECT_TYPE_JET = 29,
    GLZ_OBJECT_TYPE_SPRING_UP = 30,
    GLZ_OBJECT_TYPE_SPRING_DOWN = 31,
    GLZ_OBJECT_TYPE_SPRING_LEFT = 32,
    GLZ_OBJECT_TYPE_SPRING_RIGHT = 33,
    GLZ_OBJECT_TYPE_SPRING_BAR_V = 34,
    GLZ_OBJECT_TYPE_SPRING_BAR_H = 35,
    GLZ_OBJECT_TYPE_POWER_UP_TURBO = 36,
    GLZ_OBJECT_TYPE_AMMO_REFLECTOR = 37,
    GLZ_OBJECT_TYPE_AMMO_PROXIMITY_MINE = 38,
    GLZ_OBJECT_TYPE_AMMO_GHOST = 39,
    GLZ_OBJECT_TYPE_COIN = 40,
    GLZ_OBJECT_TYPE_ANIMATED_TILE = 255 // no animation
};

// ---- match options (glz_option); 0 to 30 travel with the network game ----
enum {
    GLZ_OPTION_GAME_MODE = 0,        // GLZ_GAME_MODE_*
    GLZ_OPTION_ELIMINATION_HITS = 1, // life at spawn in elimination
    GLZ_OPTION_CTF_FLAGS = 2,        // stored and shared only
    GLZ_OPTION_TIME_LIMIT = 3,       // minutes, 0 none
    GLZ_OPTION_AMMO_NORMAL = 4,      // 4 to 11: pickups of ammo type 0 to 7 allowed
    GLZ_OPTION_AMMO_SPLITTER = 5,
    GLZ_OPTION_AMMO_MINE = 6,
    GLZ_OPTION_AMMO_BOUNCER = 7,
    GLZ_OPTION_AMMO_SEEKER = 8,
    GLZ_OPTION_AMMO_REFLECTOR = 9,
    GLZ_OPTION_AMMO_PROXIMITY_MINE = 10,
    GLZ_OPTION_AMMO_GHOST = 11,
    GLZ_OPTION_POWER_UP_CLOAK = 12, // 12 to 17: power-up allowed
    GLZ_OPTION_POWER_UP_JUMP = 13,
    GLZ_OPTION_POWER_UP_RUN = 14,
    GLZ_OPTION_POWER_UP_DEFLECT = 15,
    GLZ_OPTION_POWER_UP_FLY = 16,
    GLZ_OPTION_POWER_UP_TURBO = 17,
    GLZ_OPTION_STOCK_NORMAL = 18, // 18 to 25: ammunition of type 0 to 7 at spawn
    GLZ_OPTION_STOCK_SPLITTER = 19,
    GLZ_OPTION_STOCK_MINE = 20,
    GLZ_OPTION_STOCK_BOUNCER = 21,
    GLZ_OPTION_STOCK_SEEKER = 22,
    GLZ_OPTION_STOCK_REFLECTOR = 23,
    GLZ_OPTION_STOCK_PROXIMITY_MINE = 24,
    GLZ_OPTION_STOCK_GHOST = 25,
    GLZ_OPTION_DEATH_MATCH_FRAGS = 26, // frags that win a death match, 0 none
    GLZ_OPTION_LIFE = 27,              // life at spawn in death match and coin rush
    GLZ_OPTION_RANDOM_ITEMS = 28,      // pickup types drawn at random at match set-up
    GLZ_OPTION_STOMP = 29,             // landing on a player hits it
    GLZ_OPTION_AMMO_WORTH = 30,        // ammunition added per pickup
    GLZ_OPTION_TRAILS = 63             // paintball trails drawn (local display setting)
};

// Values of GLZ_OPTION_GAME_MODE.
enum {
    GLZ_GAME_MODE_ELIMINATION = 0,
    GLZ_GAME_MODE_DEATH_MATCH = 1,
    GLZ_GAME_MODE_COIN_RUSH = 2,
    GLZ_GAME_MODE_EXPLORE = 7
};

// Values of glz_end_game_option: what the end of a match leads to.
enum {
    GLZ_END_GAME_END = 0,        // back to the menus
    GLZ_END_GAME_REMATCH = 1,    // same seed
    GLZ_END_GAME_PLAY_AGAIN = 2, // new seed
    GLZ_END_GAME_NEW_GAME = 3    // back to player setup
};

// ---- file names (under "data/graphics/", "data/sounds/", "data/fonts/") ----

// One slot of a table and the file that fills it.
typedef struct GLZ_ASSET_FILE {
    int slot;         // table index
    const char *path; // file path from the program's working directory
} GLZ_ASSET_FILE;

#define GLZ_LOADING_IMAGE_PATH     "data/graphics/loading.png"
#define GLZ_LEGACY_PALETTE_PATH    "data/graphics/legacy_palette.png"
#define GLZ_IMAGE_FILES            10 // loaded through the resource manager
#define GLZ_SOUND_FILES            35
#define GLZ_FONT_FILES             6 // slot 0 first (loading screen), then the glyph sheets
#define GLZ_OBJECT_ANIMATION_FILES 23

// In load order.
extern const GLZ_ASSET_FILE glz_image_file[GLZ_IMAGE_FILES];
extern const GLZ_ASSET_FILE glz_image_pixels_file; // slot 4, a memory bitmap
extern const GLZ_ASSET_FILE glz_sound_file[GLZ_SOUND_FILES];
extern const GLZ_ASSET_FILE glz_font_file[GLZ_FONT_FILES];
extern const GLZ_ASSET_FILE glz_object_animation_file[GLZ_OBJECT_ANIMATION_FILES];
extern const GLZ_ASSET_FILE glz_hud_animation_file[GLZ_AMMO_TYPES];

// ---- the tables ----

extern ALLEGRO_BITMAP *glz_bitmap[GLZ_MAX_BITMAPS];
extern ALLEGRO_SAMPLE *glz_sample[GLZ_MAX_SAMPLES];
extern ALLEGRO_FONT *glz_font[GLZ_MAX_FONTS];
extern KVF_ANIMATION *glz_animation[GLZ_MAX_ANIMATIONS];
extern KVF_ANIMATION *glz_object_animation[GLZ_MAX_OBJECT_ANIMATIONS];
extern KVF_ATLAS *glz_object_atlas;
extern int glz_option[GLZ_MAX_OPTIONS];
extern int glz_seed;            // random seed of the match
extern int glz_end_game_option; // GLZ_END_GAME_*

// Address of network option `index` (0 seed, 1 end option, 2 to 32 glz_option
// slots 0 to 30): the order of the wire and of the replay header. NULL
// outside 0 to GLZ_NETWORK_OPTIONS - 1.
int *glz_network_option(int index);

// What a network option may hold: the values its menu offers.
enum {
    GLZ_OPTION_RANGE_ANY = 0,    // every value (the seed)
    GLZ_OPTION_RANGE_SPAN = 1,   // min to max; beyond them the nearer end
    GLZ_OPTION_RANGE_SWITCH = 2, // 0 or 1; any value but 0 is on
    GLZ_OPTION_RANGE_CHOICE = 3  // a value of the `choices` bits; any other is the lowest of them
};

typedef struct GLZ_OPTION_RANGE {
    int kind;         // GLZ_OPTION_RANGE_*
    int min, max;     // span
    uint32_t choices; // choice: bit v set when value v is offered (v below 32)
} GLZ_OPTION_RANGE;

// One entry per network option, in registration order.
extern const GLZ_OPTION_RANGE glz_network_option_range[GLZ_NETWORK_OPTIONS];
// The value network option `index` plays with when `value` was set: the
// value itself when its menu offers it. Any other index keeps the value.
int glz_held_network_option(int index, int value);
// True when network option `index` may hold `value` as it is.
bool glz_network_option_in_range(int index, int value);
// The largest value a menu's number reaches: the top of the spans of the
// counted options, and of the steps of a slot without a span.
#define GLZ_OPTION_MENU_MAX 99
// The values a menu's arrows step glz_option slot `slot` between: a span's
// ends; 0 and GLZ_OPTION_MENU_MAX for any other slot.
int glz_option_lowest(int slot);
int glz_option_highest(int slot);
// Every network option held to its range in place: what a master sent, a
// file held or an old configuration left becomes what the menus offer, the
// same on every machine.
void glz_hold_network_options(void);

// ---- loaders ----

// The ten tracked images, then slot 4 as a memory bitmap. Stops at the first
// failure ("Error loading image %d.") and returns false; slots loaded before
// it stay loaded.
bool glz_load_images(void);
// Font slot `slot` of glz_font_file (option 0 for slot 0, 1 for the others).
bool glz_load_font(int slot);
// Font slots 1 to 5, stopping at the first one not loaded.
bool glz_load_fonts(void);
// The 35 default sounds ("Error loading sample %d!" on a failure).
bool glz_load_sounds(void);
// Legacy palette, object animations, head-up display icons, then the object
// atlas; true without an atlas when it cannot be made.
bool glz_load_animations(void);

// ---- the network game definition ----

struct GLZ_DATABASE;
// Adds the checksum of every entry of `database` that has a preview, in
// database order, to content row `row`; the number added (a full list takes
// no more).
int glz_add_database_content(SORVIK_GAME *game, int row, struct GLZ_DATABASE *database);
// Entries of a database that a content list may hold (those with a preview).
int glz_listable_entries(const struct GLZ_DATABASE *database);
// Listable levels and characters that a full content list left out at
// start-up (0 when every one is listed).
extern int glz_levels_unlisted;
extern int glz_characters_unlisted;
// Says, for each list that left some out, "Only the first 1024 levels are
// listed." (or characters) on screen and on the output; start-up calls it
// once.
void glz_report_unlisted_content(void);
// Starts the network library and creates glz_client_game from the level and
// character databases, its input buffer glz_network_buffer_frames long;
// false on any failure.
bool glz_setup_sorvik(void);
// GLZ_NETWORK_BUFFER_FRAMES; a test drive shortens it (GLZ_PROBE_RING_FRAMES).
extern int glz_network_buffer_frames;

// 16.16 fixed point to float.
float glz_fixtof(int32_t value);
