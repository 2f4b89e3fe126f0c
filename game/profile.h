// game/profile.h: player profiles with their counters, kept in
// "glz.profiles" in the per-user data directory.
#pragma once

#include <stdint.h>

#define GLZ_MAX_PROFILES        255 // real profiles; entry `items` is "New Profile"
#define GLZ_PROFILE_NAME_SIZE   128 // name field, zero-terminated
#define GLZ_PROFILE_COUNTERS    7   // counters after the name, in field order
#define GLZ_PROFILE_RECORD_SIZE (GLZ_PROFILE_NAME_SIZE + 4 * GLZ_PROFILE_COUNTERS) // bytes per profile in the file
#define GLZ_PROFILES_FILE       "glz.profiles"
#define GLZ_NEW_PROFILE_NAME    "New Profile"
// The on-screen notice at start-up when "glz.profiles" exists but cannot be read.
#define GLZ_PROFILES_KEPT_TEXT \
    GLZ_PROFILES_FILE          \
    " could not be read: it is kept as it was, and the profiles changed in this run will not be saved."

typedef struct GLZ_PROFILE {
    char name[GLZ_PROFILE_NAME_SIZE]; // zero-terminated, at most 127 characters
    uint32_t character;               // checksum of the character played last; 0 none
    uint32_t wins;                    // matches won
    uint32_t losses;                  // matches lost
    uint32_t games_played;            // matches started
    uint32_t shots;                   // paintballs fired
    uint32_t hits;                    // paintballs that hit a player
    uint32_t times_hit;               // times hit
} GLZ_PROFILE;

typedef struct GLZ_PROFILES {
    GLZ_PROFILE item[GLZ_MAX_PROFILES + 1]; // profiles, then the "New Profile" entry
    int items;                              // real profiles, 0 to 255
} GLZ_PROFILES;

extern GLZ_PROFILES glz_profiles;
// True when the last load found a profiles file that exists but is not whole
// (unreadable, a count outside 0 to 255, a length that does not match the
// count, a name without its zero byte): the list was left unchanged and
// saving to that same file is refused, so it stays byte for byte.
extern bool glz_profiles_file_kept;

bool glz_load_profiles(GLZ_PROFILES *profiles, const char *path);
bool glz_save_profiles(GLZ_PROFILES *profiles, const char *path);
void glz_clear_profiles(GLZ_PROFILES *profiles);
bool glz_add_profile(GLZ_PROFILES *profiles, const char *name);
// Path of "glz.profiles" in the per-user data directory into `buffer`; NULL
// when there is no such directory or the path does not fit.
char *glz_profiles_filename(char *buffer, int size);
