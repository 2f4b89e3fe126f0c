// game/legacy/legacy.h: content of the predecessor game. Palette-indexed
// animations (".ani") turned into bitmaps through resource handler 8, the
// global palette they are coloured with, characters (".zwc") with their
// sound banks (".zws") and levels (".zwl") read into the game's own records,
// and a writer of ".ani" records for the content tools and tests.
#pragma once

#include "game/file/file.h"

#include <stdint.h>

// ---- limits and tunables of the legacy formats (every bound a reader enforces) ----
#define GLZ_RESOURCE_TYPE_LEGACY_BITMAP 8     // resource handler slot of legacy 8-bit bitmaps
#define GLZ_LEGACY_PALETTE_COLORS       256   // entries of the palette
#define GLZ_LEGACY_PALETTE_SIDE         16    // the palette image is 16 by 16 pixels
#define GLZ_LEGACY_PALETTE_BYTES        768   // palette stored in a record: 256 x (r, g, b)
#define GLZ_LEGACY_ANI_MAX_SIDE         32767 // widest / tallest frame (the resource option packs 16 bits each)
#define GLZ_LEGACY_ANI_MAX_FRAMES       KVF_ANIMATION_MAX_BITMAPS // one bitmap per frame
#define GLZ_LEGACY_ANI_MAX_TICKS        KVF_ANIMATION_MAX_TICKS   // frames times delay must fit one cycle
#define GLZ_LEGACY_TILE_SIZE            32                        // tile side of legacy levels in pixels
#define GLZ_LEGACY_TILES                256                       // tile slots of a legacy tileset
#define GLZ_LEGACY_TILE_VALUES          50                        // property values of a legacy tile
#define GLZ_LEGACY_OBJECTS              256                       // object entries of a legacy level
#define GLZ_LEGACY_OBJECT_FLAGS         16                        // flag values of a legacy object entry
#define GLZ_LEGACY_BODY_ENTRIES         24                        // body entries of a legacy character
#define GLZ_LEGACY_STATES               12                        // character states a legacy character fills
#define GLZ_LEGACY_FLASHES              4                         // muzzle-flash animations of a legacy character
#define GLZ_LEGACY_PATH_SIZE            4096 // longest sound bank path formed from a character path

// Colour modes of the frame conversion.
#define GLZ_LEGACY_COLOR_PLAIN       0 // the palette colour
#define GLZ_LEGACY_COLOR_TRANSLUCENT 1 // half transparent (index 0 stays transparent)
#define GLZ_LEGACY_COLOR_LIGHT       2 // black or white by the colour's brightness

// Legacy tile flag bits (the tile's 50 values folded into one int).
#define GLZ_LEGACY_TILE_SOLID_MASK 0x000F // solid top, bottom, left, right
#define GLZ_LEGACY_TILE_ICE        0x0080 // ice, drawn translucent
#define GLZ_LEGACY_TILE_CONVEYOR   0x0800 // moving floor
#define GLZ_LEGACY_TILE_LIGHT      0x1000 // drawn as light and shade

// The colours legacy images are drawn with; entry 0 is transparent.
extern ALLEGRO_COLOR legacy_palette[GLZ_LEGACY_PALETTE_COLORS];
// Colour mode given to the bitmaps of the next legacy animation read.
extern int glz_legacy_color_type;
// Character state of each of the 12 body entry pairs.
extern const int glz_legacy_state_table[GLZ_LEGACY_STATES];
// Muzzle flash (0 to 3) of each body entry; 80 entries, the last 56 zero.
extern const int glz_flash_table[GLZ_CHARACTER_STATES];
// Per tile of the level being read: 1 shown on the collision layer, 2 an
// animated tile whose solidity changes as it animates.
extern int glz_legacy_tile_used[GLZ_LEGACY_TILES];

// ---- palette, legacy bitmaps and animations ----

// Installs the legacy bitmap handler in resource slot 8.
void glz_register_legacy_character_bitmap_resource_loader(void);
// Load callback of slot 8: W x H palette indices (option: W | H << 16) from
// `file` at its position, or from `path` at `offset` when there is no
// stream; `flags` is the colour mode the bitmap was first made with.
void *glz_legacy_character_bitmap_resource_handler_proc(ALLEGRO_FILE *file, const char *path, int option, int flags,
                                                        int offset);
void glz_legacy_character_bitmap_resource_handler_destroy_proc(void *bitmap);
// Reads the 16 x 16 palette image; false (palette unchanged) when it cannot
// be read or is smaller than 16 x 16.
bool glz_legacy_load_palette(const char *path);
// Reads one ".ani" record at the stream position; `path` names the file for
// reloads. `palette_flag` changes nothing (a stored palette is skipped).
KVF_ANIMATION *glz_legacy_load_ani_fp(ALLEGRO_FILE *file, const char *path, int palette_flag);
KVF_ANIMATION *glz_legacy_load_animation(const char *path);

// ---- writer (tools and tests; the game only reads) ----

// Writes one ".ani" record: `frames` frames of `width` x `height` palette
// indices in `pixels` (frame after frame, rows from the top), each shown
// `delay` ticks (0 or less: 1), and, when `palette` is given, its 768 bytes
// (r, g, b per entry; the reader skips them). False for a shape the reader
// would refuse (sides 1 to 32767, at most 256 frames, frames times delay at
// most 1024 ticks, pixels missing) or a failed write.
bool glz_legacy_save_animation_f(ALLEGRO_FILE *file, int width, int height, int frames, int delay,
                                 const uint8_t *pixels, const uint8_t *palette);
bool glz_legacy_save_animation(const char *path, int width, int height, int frames, int delay, const uint8_t *pixels,
                               const uint8_t *palette);

// ---- characters and sound banks ----

// Reads a ".zwc" character, and its ".zws" sound bank when the program runs
// with sound; NULL on failure.
GLZ_CHARACTER *glz_load_legacy_character(const char *path, bool atlas);
// The character part alone, from a stream (`path` is recorded for reloads).
GLZ_CHARACTER *glz_load_legacy_character_f(ALLEGRO_FILE *file, const char *path, bool atlas);
// Reads a sound bank into the character's sample slots: 1, or 0 when the
// file does not open or a sound fails (slots read so far stay filled).
int glz_legacy_load_sounds(GLZ_CHARACTER *character, const char *path);
int glz_legacy_load_sounds_f(GLZ_CHARACTER *character, ALLEGRO_FILE *file);
// The sound bank path of a character path: the extension replaced by "zws".
// False when the file name has no extension or the result does not fit.
bool glz_legacy_sound_bank_path(const char *path, char *buffer, int size);

// ---- levels ----

GLZ_LEVEL *glz_load_legacy_level_f(ALLEGRO_FILE *file, const char *path, bool atlas);
GLZ_LEVEL *glz_load_legacy_level(const char *path, bool atlas);
