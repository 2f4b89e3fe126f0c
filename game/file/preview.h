// game/file/preview.h: content previews for the setup screens: the few
// animations of a character's walking pose with its voice and texts, and one
// small picture of a level with its player capacity; their cache files
// ("ZQCP" and "ZQLP", named "%lu.zqp" by content checksum) and the builders
// that make them from character and level files.
#pragma once

#include "game/file/file.h"

// ---- tunables and limits ----
#define GLZ_PREVIEW_NAME_SIZE         256                          // name and author buffers
#define GLZ_PREVIEW_COMMENT_SIZE      1024                         // comment buffer
#define GLZ_PREVIEW_MAX_ANIMATIONS    GLZ_CHARACTER_MAX_ANIMATIONS // animations a file may hold
#define GLZ_PREVIEW_MAX_PIECES        GLZ_CHARACTER_MAX_PIECES     // drawn pieces
#define GLZ_PREVIEW_CHARACTER_VERSION 1                            // version the character preview is written with
#define GLZ_PREVIEW_LEVEL_VERSION     0                            // version the level preview is written with
#define GLZ_PREVIEW_PICTURE_HEIGHT    240                          // rendered level picture: height first
#define GLZ_PREVIEW_PICTURE_MAX_WIDTH 600                          // then at most this wide
#define GLZ_PREVIEW_SCREEN_WIDTH      960                          // screen the backdrops are fitted to
#define GLZ_PREVIEW_SCREEN_HEIGHT     540
#define GLZ_PREVIEW_LAYER_MIN_WIDTH   640 // smallest extent a layer is fitted to
#define GLZ_PREVIEW_LAYER_MIN_HEIGHT  480
#define GLZ_PREVIEW_POSE_STATE        GLZ_CHARACTER_STATE_WALK_R_R  // pose shown
#define GLZ_PREVIEW_BODY_STATE        GLZ_CHARACTER_STATE_STAND_R_R // body giving the centre
#define GLZ_PREVIEW_SELECT_SAMPLE     35                            // GLZ_SAMPLE_CHARACTER_SELECT: the selection voice
#define GLZ_PREVIEW_PORTAL_TYPE       0                             // GLZ_OBJECT_TYPE_PORTAL: a spawn point
#define GLZ_PREVIEW_NOT_AVAILABLE     "N/A"                         // author and comment of legacy content

typedef struct GLZ_CHARACTER_PREVIEW {
    KVF_ANIMATION *animation[GLZ_PREVIEW_MAX_ANIMATIONS]; // owned; one per piece
    int animations;                                       // slots in use
    GLZ_CHARACTER_PIECE piece[GLZ_PREVIEW_MAX_PIECES];    // drawn pieces, index into `animation`
    int pieces;                                           // pieces in use (at most 4)
    float cx, cy;                                         // centre of the standing body box
    ALLEGRO_SAMPLE *sample;                               // owned selection voice, or NULL
    ALLEGRO_SAMPLE_ID sample_id;                          // last play of `sample` (player setup)
    char name[GLZ_PREVIEW_NAME_SIZE];                     // NUL-terminated
    char author[GLZ_PREVIEW_NAME_SIZE];                   // NUL-terminated
    char comment[GLZ_PREVIEW_COMMENT_SIZE];               // NUL-terminated
} GLZ_CHARACTER_PREVIEW;

typedef struct GLZ_LEVEL_PREVIEW {
    ALLEGRO_BITMAP *bitmap;                 // owned picture of the level
    int players;                            // spawn portals: how many can play
    char name[GLZ_PREVIEW_NAME_SIZE];       // NUL-terminated
    char author[GLZ_PREVIEW_NAME_SIZE];     // NUL-terminated
    char comment[GLZ_PREVIEW_COMMENT_SIZE]; // NUL-terminated
} GLZ_LEVEL_PREVIEW;

#define GLZ_PREVIEW_MAX_FILE_SIZE ((int64_t)64 << 20) // a longer preview file is not read

// Progress hook of the builders, called with "Generating preview: %s"; the
// start-up points it at its loading screen. NULL (the default): no progress.
typedef void (*GLZ_PREVIEW_PROGRESS)(const char *text);
void glz_set_preview_progress_callback(void (*callback)(const char *text));
GLZ_PREVIEW_PROGRESS glz_get_preview_progress_callback(void);

// A preview that the builders make but cannot write to its cache file (a
// full disk, a read-only home) is kept in memory for the rest of the run
// under its cache path, and the loaders read it from there; this is then
// set, and start-up shows the notice below.
extern bool glz_preview_cache_unwritten;
#define GLZ_PREVIEW_CACHE_UNWRITTEN_TEXT "Could not save the preview cache: previews are made again at every start."
// True when the preview of that cache path is kept in memory.
bool glz_preview_in_memory(const char *path);
// Drops every preview kept in memory and clears the flag.
void glz_forget_memory_previews(void);

// ---- character previews ----
// NULL for a missing file, a wrong magic, another version than 0 or 1, a
// count or index out of bounds, a truncated file or an unreadable animation.
GLZ_CHARACTER_PREVIEW *glz_load_character_preview(const char *path);
// From an open stream; `file_name` is recorded with the images for reloads.
GLZ_CHARACTER_PREVIEW *glz_load_character_preview_f(ALLEGRO_FILE *file, const char *file_name);
// Writes version 1 crash-safely; 1, or 0 when the file cannot be written
// (the old file, if any, is then untouched).
int glz_save_character_preview(GLZ_CHARACTER_PREVIEW *preview, const char *path);
int glz_save_character_preview_f(GLZ_CHARACTER_PREVIEW *preview, ALLEGRO_FILE *file);
void glz_destroy_character_preview(GLZ_CHARACTER_PREVIEW *preview);
void glz_render_character_preview(GLZ_CHARACTER_PREVIEW *preview, ALLEGRO_COLOR color, float x, float y, float z);
// The preview of a character as it is saved, without writing it; NULL when
// the character cannot be read, loads empty or a clone fails.
GLZ_CHARACTER_PREVIEW *glz_make_character_preview(const char *character_path);
// Makes and saves the preview (kept in memory when the file cannot be
// written); false when it cannot be made.
bool glz_create_character_preview_from_character(const char *character_path, const char *preview_path);

// ---- level previews ----
// NULL for a missing file, a wrong magic, a version other than 0, a negative
// player count, a truncated file or an unreadable picture.
GLZ_LEVEL_PREVIEW *glz_load_level_preview(const char *path);
GLZ_LEVEL_PREVIEW *glz_load_level_preview_f(ALLEGRO_FILE *file);
// Writes version 0 crash-safely; 1, or 0 when the file cannot be written
// (the old file, if any, is then untouched).
int glz_save_level_preview(GLZ_LEVEL_PREVIEW *preview, const char *path);
int glz_save_level_preview_f(GLZ_LEVEL_PREVIEW *preview, ALLEGRO_FILE *file);
void glz_destroy_level_preview(GLZ_LEVEL_PREVIEW *preview);
void glz_render_level_preview(GLZ_LEVEL_PREVIEW *preview, ALLEGRO_COLOR color, float x, float y, float z);
// Size of the rendered picture of a level of W by H pixels; false when the
// level has no area.
bool glz_level_preview_size(int level_width, int level_height, int *width, int *height);
// The rendered picture of a level (its embedded image is not consulted);
// NULL when the level has no size or the bitmap cannot be made.
ALLEGRO_BITMAP *glz_render_level_picture(GLZ_LEVEL *level);
// Spawn portals among the level's placements.
int glz_count_level_players(const GLZ_LEVEL *level);
// The preview of a level as it is saved, without writing it; NULL when the
// level cannot be read, loads empty or its picture cannot be made.
GLZ_LEVEL_PREVIEW *glz_make_level_preview(const char *level_path);
// Makes and saves the preview (kept in memory when the file cannot be
// written); false when it cannot be made.
bool glz_create_level_preview_from_level(const char *level_path, const char *preview_path);
