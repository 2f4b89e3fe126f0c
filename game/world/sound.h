// game/world/sound.h: music choice, positional sound and date strings.
#pragma once

#include "kvf/kvf.h"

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
