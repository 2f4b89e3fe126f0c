// game/world/sound.h: music choice, positional sound and date strings.
#pragma once

#include "kvf/kvf.h"

#include <time.h>

extern bool glz_music_playing; // the framework music was started by the game

char *glz_find_music(const char *path);
bool glz_play_music(const char *path);
void glz_stop_music(void);
void glz_pause_music(void);
void glz_resume_music(void);
void glz_set_music_volume(float volume);
// Plays with gain and pan from the position relative to glz_local_player.
void glz_play_sample(ALLEGRO_SAMPLE *sample, float x, float y, float gain, float speed);
const char *glz_get_date_string(void);

#define GLZ_MUSIC_TYPES     6    // extensions tried for a level's own music
#define GLZ_MUSIC_PATH_SIZE 1024 // glz_music_fncopy
#define GLZ_SOUND_RANGE     1280 // positional sound falls silent at this distance

extern const char *const glz_music_type[GLZ_MUSIC_TYPES]; // "wav", "ogg", "it", "xm", "s3m", "mod"
extern char glz_music_fncopy[GLZ_MUSIC_PATH_SIZE];        // path built by glz_find_music

// Seams for tests: what plays a sample (kvf_play_sample) and music
// (kvf_play_music), and the clock of the date string (time).
typedef bool (*GLZ_SAMPLE_PLAY_PROC)(ALLEGRO_SAMPLE *sample, float gain, float pan, float speed);
typedef bool (*GLZ_MUSIC_PLAY_PROC)(const char *path);
typedef time_t (*GLZ_CLOCK_PROC)(time_t *now);
extern GLZ_SAMPLE_PLAY_PROC glz_sample_play_proc;
extern GLZ_MUSIC_PLAY_PROC glz_music_play_proc;
extern GLZ_CLOCK_PROC glz_date_clock;
