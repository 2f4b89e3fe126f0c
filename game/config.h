// game/config.h: the game's configuration file "glz.ini" (network identity,
// master server, volumes, the last level and the match options, trails, the
// four local controllers, the preview-cache version), the default controller
// bindings and the level and character settings files.
#pragma once

#include "kvf/kvf.h"

#include <stdint.h>

#define GLZ_CONFIG_FILE              "glz.ini"
#define GLZ_CONFIG_TEXT_SIZE         256       // network id, server name, master server
#define GLZ_CONFIG_CACHE_VERSION     2         // preview caches older than this are rebuilt
#define GLZ_CONFIG_MAX_FILE_SIZE     (1 << 20) // a longer "glz.ini" is not read (and kept)
#define GLZ_CONFIG_LOCAL_CONTROLLERS 4         // controllers kept in "glz.ini"
// The on-screen notice at start-up when "glz.ini" exists but cannot be read.
#define GLZ_CONFIG_KEPT_TEXT \
    GLZ_CONFIG_FILE " could not be read: it is kept as it was, and the settings changed in this run will not be saved."

extern ALLEGRO_CONFIG *glz_config;
extern char glz_network_id[GLZ_CONFIG_TEXT_SIZE];
extern char glz_server_name[GLZ_CONFIG_TEXT_SIZE];
// Host of the master server ([Network Settings] "Master Server"); empty when
// unset: there is no built-in host, and online play then says so.
extern char glz_master_server[GLZ_CONFIG_TEXT_SIZE];
extern bool glz_regenerate_cache;
extern uint32_t glz_level_hash;
extern const char *glz_button_name[16];
extern int glz_default_keys[4][9];
extern char glz_itoa_string[1024];
extern ALLEGRO_CONFIG *glz_level_config;
extern ALLEGRO_CONFIG *glz_character_config;
// True when "glz.ini" exists but could not be read or parsed: this run uses
// the defaults and the file is left exactly as it was at exit.
extern bool glz_config_file_kept;
// True when "glz.ini" was read but lacked some controller's bindings: those
// controllers got their default bindings.
extern bool glz_config_incomplete;
// The notice at start-up (on screen and on the output) when it was so.
#define GLZ_CONFIG_INCOMPLETE_TEXT \
    GLZ_CONFIG_FILE " was incomplete: controls missing from it were given their default keys."

void glz_set_default_config(void);
// True when the file was read. False when it does not exist, and also when
// it exists but cannot be read (glz_config_file_kept is then set); either
// way the defaults are in force.
bool glz_load_config(const char *filename);
// Writes the file crash-safely; false when it could not be written or when
// glz_config_file_kept protects an unreadable file.
bool glz_save_config(const char *filename);
void glz_set_controller_config(int controller, int binding);
void glz_autodetect_controllers(void);
bool glz_load_level_config(const char *filename);
bool glz_save_level_config(const char *filename);
bool glz_load_character_config(const char *filename);
bool glz_save_character_config(const char *filename);

// Path of "glz.ini" in the per-user settings directory into `buffer`; NULL
// when there is no such directory or the path does not fit.
char *glz_config_filename(char *buffer, int size);

// Address of a master-server request path (KVNET_QUERY_PATH or
// KVNET_POLL_PATH) on the configured host into `buffer`; NULL when no master
// server is set or the address does not fit.
char *glz_master_server_url(const char *path, char *buffer, int size);
// True when a master server is set. Otherwise the refusal below goes to the
// on-screen message list and the result is false: online play calls this
// before any master-server request.
bool glz_master_server_ready(void);
// Shown when online play is chosen without a master server.
#define GLZ_NO_MASTER_SERVER_TEXT \
    "No master server is set. Add its address as \"Master Server\" under [Network Settings] in glz.ini."
