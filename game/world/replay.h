// game/world/replay.h: recording every live match and playing replays back.
#pragma once

#include "kvf/kvf.h"

#define GLZ_REPLAY_FLAG_DEMO    1 // title screen attract mode
#define GLZ_REPLAY_FLAG_THEATER 2 // one of several chosen replays
#define GLZ_REPLAY_FLAG_CAPTURE 4 // captured to a video file

extern ALLEGRO_FILE *glz_replay_file; // replay being recorded or played; NULL none
extern int glz_replay_flags;          // GLZ_REPLAY_FLAG_* of the playback in progress
extern bool glz_replay_rewind;        // set while a replay is re-simulated silently
extern bool glz_replay_done;          // Escape during demo or theater playback

bool glz_record_replay(const char *path);
void glz_finish_replay_recording(void);
bool glz_play_replay(const char *path, int flags);
void glz_finish_replay(void);
bool glz_replay_logic_tick(void);
void glz_replay_find_next_player(void);
bool glz_avc_replay_init(void *data);
bool glz_avc_replay_logic(void *data);
void glz_avc_replay_render(void *data);
