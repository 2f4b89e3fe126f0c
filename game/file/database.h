// game/file/database.h: content databases: flat catalogues of the level,
// character, music and demo files found in the install data directory and
// the per-user data directory, with 32-bit file checksums (cached between
// runs in "levels.ini" and "characters.ini") and preview-cache paths.
#pragma once

#include "game/file/preview.h"

#include <stdint.h>

#include <string>
#include <vector>

// ---- flags, tunables and limits ----
#define GLZ_DATABASE_FLAG_NO_CHECKSUM 1 // store no checksum
#define GLZ_DATABASE_FLAG_RECURSIVE   2 // set internally while walking a subdirectory
#define GLZ_DATABASE_FLAG_REGENERATE  4 // ignore the checksum cache / rebuild every preview

#define GLZ_DATABASE_FILENAME_SIZE       1024             // cache file path
#define GLZ_DATABASE_CHARACTER_PATH_SIZE 1024             // preview path string of a character entry
#define GLZ_DATABASE_LEVEL_PATH_SIZE     1536             // preview path string of a level entry
#define GLZ_DATABASE_MAX_DEPTH           32               // subdirectory levels a walk descends
#define GLZ_DATABASE_WALK_PATH_SIZE      (4096 + 256 + 2) // a directory path the system opens, "/" and a file name
#define GLZ_DATABASE_MAX_MUSIC_LOCATIONS 60               // configured music folders ("Location 1" to "Location 60")
#define GLZ_DATABASE_PREVIEW_EXTENSION   ".zqp"
#define GLZ_DATABASE_MAX_CACHE_SIZE      ((int64_t)256 << 20) // a longer checksum cache is not read
#define GLZ_DATABASE_PREVIEW_DIRECTORY   "preview_cache"

// Cache keys of one content file's section (the section is its full path).
#define GLZ_DATABASE_KEY_CHECKSUM     "checksum"     // "%lu" byte sum of the file
#define GLZ_DATABASE_KEY_STAMP        "stamp"        // size and modification time the sum belongs to
#define GLZ_DATABASE_KEY_PREVIEW_SIZE "preview size" // size of the preview file last checked

// One key of a checksum cache: offsets into the cache's text, where the
// key and the value each end in a zero byte.
typedef struct GLZ_CHECKSUM_KEY {
    uint32_t key;          // offset of the key's text
    uint32_t key_length;   // its bytes
    uint32_t value;        // offset of the value's text
    uint32_t value_length; // its bytes
    int next;              // next key of the same section, -1 for the last
    bool removed;          // taken out; skipped by look-ups and saving
} GLZ_CHECKSUM_KEY;

// One section of a checksum cache: a content file's keys in file order.
typedef struct GLZ_CHECKSUM_SECTION {
    uint32_t name;        // offset of the file's full path (zero-terminated)
    uint32_t name_length; // its bytes
    uint64_t hash;        // hash of the name, for the index
    int first, last;      // its keys, -1 without any
} GLZ_CHECKSUM_SECTION;

// A checksum cache in memory: every text in one growing buffer, sections in
// file order with new ones appended, and a hashed index of section names (a
// warm start looks up every entry, so lookups are hashed and loading makes
// no allocation per line). Values returned by look-ups stay valid until the
// cache is next changed.
typedef struct GLZ_CHECKSUM_CACHE {
    std::vector<char> text;                    // names, keys and values, each zero-terminated
    std::vector<GLZ_CHECKSUM_KEY> key;         // every key of every section
    std::vector<GLZ_CHECKSUM_SECTION> section; // a loaded cache's first holds the keys before any section
    std::vector<int> index;                    // open-addressed slots: section number or -1
} GLZ_CHECKSUM_CACHE;

// NULL when the file cannot be read.
GLZ_CHECKSUM_CACHE *glz_load_checksum_cache(const char *path);
GLZ_CHECKSUM_CACHE *glz_create_checksum_cache(void);
void glz_destroy_checksum_cache(GLZ_CHECKSUM_CACHE *cache);
// False when the file cannot be written.
bool glz_save_checksum_cache(const GLZ_CHECKSUM_CACHE *cache, const char *path);
// The value, or NULL when the section or key is absent.
const char *glz_get_checksum_cache_value(const GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key);
void glz_set_checksum_cache_value(GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key, const char *value);
void glz_remove_checksum_cache_key(GLZ_CHECKSUM_CACHE *cache, const char *section, const char *key);

typedef struct GLZ_DATABASE_ENTRY {
    ALLEGRO_PATH *path; // the content file (owned)
    char *preview;      // preview-cache file (characters, levels), or NULL; owned
    uint32_t checksum;  // byte sum of the file; 0 without checksums
    bool remade;        // its preview was found damaged in use and made again
} GLZ_DATABASE_ENTRY;

typedef struct GLZ_DATABASE {
    GLZ_CHECKSUM_CACHE *config;                // checksum cache, or NULL for none
    char filename[GLZ_DATABASE_FILENAME_SIZE]; // cache file path (empty without one)
    GLZ_DATABASE_ENTRY **entry;                // entries in the order they were added
    int entries;                               // entries in use
    int capacity;                              // entries the array was made for
} GLZ_DATABASE;

extern GLZ_DATABASE *glz_level_database;
extern GLZ_DATABASE *glz_character_database;
extern GLZ_DATABASE *glz_music_database;
extern GLZ_DATABASE *glz_demo_database;
extern int glz_database_file_count; // running total of glz_database_count_files

// Inputs of the builders from the game configuration (game/config.cpp).
extern bool glz_regenerate_cache;  // rebuild every preview, ignore stored checksums
extern uint32_t glz_level_hash;    // checksum of the configured level
extern ALLEGRO_CONFIG *glz_config; // "glz.ini": section "Music" lists extra folders

// NULL when memory runs out or the empty cache cannot be made. `filename`
// NULL: no cache. REGENERATE: the stored cache file is not read.
GLZ_DATABASE *glz_create_database(const char *filename, int capacity, int flags);
// Saves the cache (if any) to `filename`, frees every entry and the record.
void glz_destroy_database(GLZ_DATABASE *database);

// Files below `directory` (recursively) whose extension is exactly
// `extension` (dot included, case-sensitive). Flags 0 restarts the count.
int glz_database_count_files(const char *directory, const char *extension, int flags);
// Adds every such file in directory-reading order, depth first, calling the
// per-file callback after each; false when the directory cannot be read.
bool glz_database_add_files(GLZ_DATABASE *database, const char *directory, const char *extension, int flags);
// Appends one entry; NULL when the array is full or memory runs out.
GLZ_DATABASE_ENTRY *glz_database_add_file(GLZ_DATABASE *database, const char *path, int flags);
// Index of the first entry with that checksum, or -1.
int glz_database_find_entry(const GLZ_DATABASE *database, uint32_t checksum);
void glz_set_database_callback(void (*callback)(ALLEGRO_PATH *path));

// The preview-cache path of entry `index` (a new string the caller owns),
// making the preview file when it is missing, damaged or REGENERATE is
// given; NULL when it cannot be made.
char *glz_character_database_create(GLZ_DATABASE *database, int index, int flags);
char *glz_level_database_create(GLZ_DATABASE *database, int index, int flags);

// The preview at `preview_path` (an entry's `preview`). One that does not
// load (damaged since start-up) is made again from its entry's content
// file, once per entry and run, and loaded again; NULL when that fails too.
GLZ_CHARACTER_PREVIEW *glz_database_load_character_preview(const char *preview_path);
GLZ_LEVEL_PREVIEW *glz_database_load_level_preview(const char *preview_path);

// The four start-up builders; false when a database cannot be made. Content
// files that cannot be read (or load empty) are left out.
bool glz_build_level_database(void);
bool glz_build_character_database(void);
bool glz_build_music_database(void);
bool glz_build_demo_database(void);
