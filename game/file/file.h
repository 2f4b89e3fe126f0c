// game/file/file.h: the game's content formats: WAV sound data embedded in
// bigger files, the character record and its ".zqc" file, the level record
// and its ".zql" file.
#pragma once

#include "kvf/kvf.h"

#include <stdint.h>

// ---- capacities of the content formats (every limit a reader enforces) ----

#define GLZ_WAV_DEFAULT_RATE 22050      // rate of a "data" chunk seen before any "fmt "
#define GLZ_WAV_MAX_PADDING  (16 << 20) // silent bytes a short 16-bit stream may be padded with

#define GLZ_CHARACTER_MAX_ANIMATIONS 128  // animations of a character
#define GLZ_CHARACTER_MAX_SAMPLES    64   // sound slots (GLZ_SAMPLE_* numbering)
#define GLZ_CHARACTER_STATES         80   // 5 actions x 2 facings x 8 aims
#define GLZ_CHARACTER_MAX_PIECES     4    // drawn pieces per frame
#define GLZ_CHARACTER_FRAMES         2    // frames per state (the second is legacy only)
#define GLZ_CHARACTER_NAME_SIZE      128  // name and author buffers
#define GLZ_CHARACTER_COMMENT_SIZE   256  // comment buffer
#define GLZ_CHARACTER_ATLAS_SIZE     1024 // side of the character's atlas page

#define GLZ_LEVEL_MAX_LAYERS           32   // tile-map layers, one collision map each
#define GLZ_LEVEL_MAX_TEXTS            16   // text entries
#define GLZ_LEVEL_TEXT_SIZE            1024 // text buffer of an entry (1023 bytes of text)
#define GLZ_LEVEL_MAX_EXTRA_ANIMATIONS 32   // extra animations
#define GLZ_LEVEL_MAX_RECORDS          64   // further five-int records
#define GLZ_LEVEL_NAME_SIZE            128  // name and author buffers
#define GLZ_LEVEL_COMMENT_SIZE         256  // comment buffer
#define GLZ_LEVEL_OBJECT_BYTES         20   // one placement in the current layout
#define GLZ_LEVEL_OLD_OBJECT_BYTES     16   // one placement in the older layout
#define GLZ_LEVEL_RECORD_BYTES         20   // one further record

// ---- WAV sound data ----

// Reads one RIFF WAVE stream (PCM, mono or stereo, 8 or 16 bits, chunks
// "fmt " then "data") at the current position and leaves the stream at the
// end of its data chunk. NULL for a NULL file or anything it does not accept.
ALLEGRO_SAMPLE *glz_load_wav_f(ALLEGRO_FILE *file);
// As glz_load_wav_f; *read tells whether the whole stream was read and
// accepted (the sample is still NULL when the audio system is not installed
// or memory ran out), so that an enclosing reader knows it may go on.
ALLEGRO_SAMPLE *glz_read_wav_f(ALLEGRO_FILE *file, bool *read);
// Writes the sample as one WAV stream; false for a depth it cannot write or
// a failed write.
bool glz_save_wav_f(ALLEGRO_SAMPLE *sample, ALLEGRO_FILE *file);
// 0 when the file cannot be opened or the sample cannot be written.
int glz_save_wav(ALLEGRO_SAMPLE *sample, const char *path);

// ---- character ----

// Character states: action * 16 + facing * 8 + aim.
// Actions: STAND, WALK, JUMP (rising), FALL, DUCK; facings R, L; aims R, DR,
// D, DL, L, UL, U, UR.
#define GLZ_CHARACTER_STATE_ACTIONS              5
#define GLZ_CHARACTER_STATE(action, facing, aim) ((action)*16 + (facing)*8 + (aim))
enum {
    GLZ_CHARACTER_STATE_STAND_R_R = 0,
    GLZ_CHARACTER_STATE_STAND_R_DR,
    GLZ_CHARACTER_STATE_STAND_R_D,
    GLZ_CHARACTER_STATE_STAND_R_DL,
    GLZ_CHARACTER_STATE_STAND_R_L,
    GLZ_CHARACTER_STATE_STAND_R_UL,
    GLZ_CHARACTER_STATE_STAND_R_U,
    GLZ_CHARACTER_STATE_STAND_R_UR,
    GLZ_CHARACTER_STATE_STAND_L_R,
    GLZ_CHARACTER_STATE_STAND_L_DR,
    GLZ_CHARACTER_STATE_STAND_L_D,
    GLZ_CHARACTER_STATE_STAND_L_DL,
    GLZ_CHARACTER_STATE_STAND_L_L,
    GLZ_CHARACTER_STATE_STAND_L_UL,
    GLZ_CHARACTER_STATE_STAND_L_U,
    GLZ_CHARACTER_STATE_STAND_L_UR,
    GLZ_CHARACTER_STATE_WALK_R_R = 16,
    GLZ_CHARACTER_STATE_WALK_R_DR,
    GLZ_CHARACTER_STATE_WALK_R_D,
    GLZ_CHARACTER_STATE_WALK_R_DL,
    GLZ_CHARACTER_STATE_WALK_R_L,
    GLZ_CHARACTER_STATE_WALK_R_UL,
    GLZ_CHARACTER_STATE_WALK_R_U,
    GLZ_CHARACTER_STATE_WALK_R_UR,
    GLZ_CHARACTER_STATE_WALK_L_R,
    GLZ_CHARACTER_STATE_WALK_L_DR,
    GLZ_CHARACTER_STATE_WALK_L_D,
    GLZ_CHARACTER_STATE_WALK_L_DL,
    GLZ_CHARACTER_STATE_WALK_L_L,
    GLZ_CHARACTER_STATE_WALK_L_UL,
    GLZ_CHARACTER_STATE_WALK_L_U,
    GLZ_CHARACTER_STATE_WALK_L_UR,
    GLZ_CHARACTER_STATE_JUMP_R_R = 32,
    GLZ_CHARACTER_STATE_JUMP_R_DR,
    GLZ_CHARACTER_STATE_JUMP_R_D,
    GLZ_CHARACTER_STATE_JUMP_R_DL,
    GLZ_CHARACTER_STATE_JUMP_R_L,
    GLZ_CHARACTER_STATE_JUMP_R_UL,
    GLZ_CHARACTER_STATE_JUMP_R_U,
    GLZ_CHARACTER_STATE_JUMP_R_UR,
    GLZ_CHARACTER_STATE_JUMP_L_R,
    GLZ_CHARACTER_STATE_JUMP_L_DR,
    GLZ_CHARACTER_STATE_JUMP_L_D,
    GLZ_CHARACTER_STATE_JUMP_L_DL,
    GLZ_CHARACTER_STATE_JUMP_L_L,
    GLZ_CHARACTER_STATE_JUMP_L_UL,
    GLZ_CHARACTER_STATE_JUMP_L_U,
    GLZ_CHARACTER_STATE_JUMP_L_UR,
    GLZ_CHARACTER_STATE_FALL_R_R = 48,
    GLZ_CHARACTER_STATE_FALL_R_DR,
    GLZ_CHARACTER_STATE_FALL_R_D,
    GLZ_CHARACTER_STATE_FALL_R_DL,
    GLZ_CHARACTER_STATE_FALL_R_L,
    GLZ_CHARACTER_STATE_FALL_R_UL,
    GLZ_CHARACTER_STATE_FALL_R_U,
    GLZ_CHARACTER_STATE_FALL_R_UR,
    GLZ_CHARACTER_STATE_FALL_L_R,
    GLZ_CHARACTER_STATE_FALL_L_DR,
    GLZ_CHARACTER_STATE_FALL_L_D,
    GLZ_CHARACTER_STATE_FALL_L_DL,
    GLZ_CHARACTER_STATE_FALL_L_L,
    GLZ_CHARACTER_STATE_FALL_L_UL,
    GLZ_CHARACTER_STATE_FALL_L_U,
    GLZ_CHARACTER_STATE_FALL_L_UR,
    GLZ_CHARACTER_STATE_DUCK_R_R = 64,
    GLZ_CHARACTER_STATE_DUCK_R_DR,
    GLZ_CHARACTER_STATE_DUCK_R_D,
    GLZ_CHARACTER_STATE_DUCK_R_DL,
    GLZ_CHARACTER_STATE_DUCK_R_L,
    GLZ_CHARACTER_STATE_DUCK_R_UL,
    GLZ_CHARACTER_STATE_DUCK_R_U,
    GLZ_CHARACTER_STATE_DUCK_R_UR,
    GLZ_CHARACTER_STATE_DUCK_L_R,
    GLZ_CHARACTER_STATE_DUCK_L_DR,
    GLZ_CHARACTER_STATE_DUCK_L_D,
    GLZ_CHARACTER_STATE_DUCK_L_DL,
    GLZ_CHARACTER_STATE_DUCK_L_L,
    GLZ_CHARACTER_STATE_DUCK_L_UL,
    GLZ_CHARACTER_STATE_DUCK_L_U,
    GLZ_CHARACTER_STATE_DUCK_L_UR
};

#define GLZ_CHARACTER_FLAG_LEGACY 0x01 // set by the legacy reader: legacy player logic

// One drawn piece: an animation of the character at an offset and angle.
typedef struct GLZ_CHARACTER_PIECE {
    int animation; // index into the character's animation table
    float x, y;    // offset from the player position
    float cx, cy;  // rotation centre (set for the paintball piece at load time)
    float angle;   // radians
    int flags;     // draw flags handed to the animation drawing
} GLZ_CHARACTER_PIECE;

typedef struct GLZ_CHARACTER_FRAME {
    GLZ_CHARACTER_PIECE piece[GLZ_CHARACTER_MAX_PIECES]; // drawn in order
    int pieces;                                          // pieces in use (at most 4)
} GLZ_CHARACTER_FRAME;

typedef struct GLZ_CHARACTER_STATE {
    GLZ_CHARACTER_FRAME frame[GLZ_CHARACTER_FRAMES]; // [0] drawn; [1] legacy reader only
    GLZ_CHARACTER_PIECE paintball;                   // muzzle: shot start and paintball look
    GLZ_CHARACTER_PIECE particle;                    // splat particle animation and offset
    int box[4];                                      // body box x, y, w, h from the player position
    int flags;                                       // stored in the file, unused
} GLZ_CHARACTER_STATE;

typedef struct GLZ_CHARACTER {
    char name[GLZ_CHARACTER_NAME_SIZE];                     // NUL-terminated
    char author[GLZ_CHARACTER_NAME_SIZE];                   // NUL-terminated
    char comment[GLZ_CHARACTER_COMMENT_SIZE];               // NUL-terminated
    KVF_ANIMATION *animation[GLZ_CHARACTER_MAX_ANIMATIONS]; // owned
    int animations;                                         // slots in use
    KVF_ATLAS *atlas;                                       // owned; NULL unless asked for
    ALLEGRO_SAMPLE *sample[GLZ_CHARACTER_MAX_SAMPLES];      // owned; NULL where none
    GLZ_CHARACTER_STATE state[GLZ_CHARACTER_STATES];        // by GLZ_CHARACTER_STATE_*
    int paintball_radius;                                   // half side of a paintball's box
    int flags;                                              // GLZ_CHARACTER_FLAG_*
} GLZ_CHARACTER;

GLZ_CHARACTER *glz_create_character(void);
void glz_destroy_character(GLZ_CHARACTER *character);
// Reads one character at the current position; `file_name` is recorded with
// the images for reloads. A file of another version gives an empty record.
GLZ_CHARACTER *glz_load_character_f(ALLEGRO_FILE *file, const char *file_name, bool atlas);
GLZ_CHARACTER *glz_load_character(const char *path, bool atlas);
// Packs every animation onto a new atlas page (left NULL when the page cannot
// be made); an animation that does not fit stays on its own bitmaps and, with
// `failure_message` set, that text is printed.
void glz_pack_character_atlas(GLZ_CHARACTER *character, const char *failure_message);
int glz_save_character_f(GLZ_CHARACTER *character, ALLEGRO_FILE *file);
int glz_save_character(GLZ_CHARACTER *character, const char *path);

// ---- level ----

#define GLZ_LEVEL_FLAG_LEGACY 0x01 // set by the legacy reader: 640 x 480 panes, no drop-through

// Game flags of collision tiles, beside the framework's 0x01 to 0x10.
#define GLZ_COLLISION_TILE_ICE         0x100 // no friction
#define GLZ_COLLISION_TILE_CONVEYOR    0x200 // moving floor; user data 0 is its 16.16 speed
#define GLZ_COLLISION_TILE_RADAR_SOLID 0x400 // drawn solid on the radar

// One object placement.
typedef struct GLZ_LEVEL_OBJECT {
    int32_t x, y;  // world pixels
    int32_t layer; // tile-map layer (has a collision map)
    int32_t type;  // GLZ_OBJECT_TYPE_*
    int32_t flags; // handed to the live object, no meaning of its own
} GLZ_LEVEL_OBJECT;

// A text entry: carried through reading and writing only.
typedef struct GLZ_LEVEL_TEXT {
    int32_t data[5];                // five integers
    char text[GLZ_LEVEL_TEXT_SIZE]; // NUL-terminated
} GLZ_LEVEL_TEXT;

typedef struct GLZ_LEVEL {
    char name[GLZ_LEVEL_NAME_SIZE];                                 // title, NUL-terminated
    char author[GLZ_LEVEL_NAME_SIZE];                               // NUL-terminated
    char comment[GLZ_LEVEL_COMMENT_SIZE];                           // NUL-terminated
    ALLEGRO_BITMAP *preview;                                        // owned; NULL when none
    KVF_TILESET *tileset;                                           // owned tile graphics
    KVF_TILEMAP *tilemap;                                           // owned; its layers are the level's
    KVF_COLLISION_TILEMAP *collision[GLZ_LEVEL_MAX_LAYERS];         // owned; per layer, NULL for none
    KVF_ANIMATION *background;                                      // owned; drawn behind, or NULL
    KVF_ANIMATION *foreground;                                      // owned; drawn over, or NULL
    GLZ_LEVEL_OBJECT *object;                                       // owned placements
    int objects;                                                    // placements in `object`
    GLZ_LEVEL_TEXT text[GLZ_LEVEL_MAX_TEXTS];                       // carried only
    int texts;                                                      // entries in use
    KVF_ANIMATION *extra_animation[GLZ_LEVEL_MAX_EXTRA_ANIMATIONS]; // owned; carried only
    int extra_animations;                                           // entries in use
    int32_t record[GLZ_LEVEL_MAX_RECORDS][5];                       // carried only
    int records;                                                    // entries in use
    int bound_left, bound_top, bound_right, bound_bottom;           // room bounds in tiles
    int flags;                                                      // GLZ_LEVEL_FLAG_*
} GLZ_LEVEL;

GLZ_LEVEL *glz_create_level(void);
void glz_destroy_level(GLZ_LEVEL *level);
// Reads one level at the current position; `file_name` is recorded with the
// images for reloads; `atlas` packs the tileset onto an atlas. A file of
// another version gives an empty record.
GLZ_LEVEL *glz_load_level_f(ALLEGRO_FILE *file, const char *file_name, bool atlas);
GLZ_LEVEL *glz_load_level(const char *path, bool atlas);
int glz_save_level_f(GLZ_LEVEL *level, ALLEGRO_FILE *file);
int glz_save_level(GLZ_LEVEL *level, const char *path);
// The older layout: one collision map, placements without a layer.
GLZ_LEVEL *glz_load_old_level_f(ALLEGRO_FILE *file, const char *file_name, bool atlas);
GLZ_LEVEL *glz_load_old_level(const char *path, bool atlas);
// Makes the lowest floor of every column of the first placement's layer
// solid from below.
void glz_fortify_level(GLZ_LEVEL *level);
