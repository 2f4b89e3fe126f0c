// game/world/replay.h: recording every live match and playing replays back.
#pragma once

#include "kvf/kvf.h"

#include <stddef.h>
#include <stdint.h>

#define GLZ_REPLAY_FLAG_DEMO    1 // title screen attract mode
#define GLZ_REPLAY_FLAG_THEATER 2 // one of several chosen replays
#define GLZ_REPLAY_FLAG_CAPTURE 4 // captured to a video file

extern ALLEGRO_FILE *glz_replay_file; // replay being recorded or played; NULL none
extern int glz_replay_flags;          // GLZ_REPLAY_FLAG_* of the playback in progress
extern bool glz_replay_rewind;        // set while a replay is re-simulated silently
extern bool glz_replay_done;          // Escape during demo or theater playback

#define GLZ_REPLAY_MAGIC_SIZE     4 // "ZQR" and the version byte
#define GLZ_REPLAY_VERSION        1
#define GLZ_REPLAY_DAMAGED_TEXT   "Replay file is damaged."    // a file that cannot be played whole
#define GLZ_REPLAY_NOT_SAVED_TEXT "Could not save the replay." // a recording that could not be written
#define GLZ_REPLAY_OPTIONS        33                           // seed, end option, match options 0 to 30
#define GLZ_REPLAY_PLAYERS        16
#define GLZ_REPLAY_NAME_SIZE      256 // a stored name with its terminator, at most
#define GLZ_REPLAY_FADE_STEPS     30  // fade in and out of demo and theater playback
#define GLZ_REPLAY_FAST_STEPS     4   // extra steps a tick while Right is held
#define GLZ_REPLAY_REWIND_STEPS   60  // steps Left goes back
#define GLZ_REPLAY_MAX_ZOOM       240 // deepest camera a viewer may zoom out to

// What a replay's header says, read and checked before anything is changed.
typedef struct GLZ_REPLAY_HEADER {
    int32_t option[GLZ_REPLAY_OPTIONS];                  // in registration order
    bool present[GLZ_REPLAY_PLAYERS];                    // slot takes part
    uint32_t character[GLZ_REPLAY_PLAYERS];              // character file checksum
    char name[GLZ_REPLAY_PLAYERS][GLZ_REPLAY_NAME_SIZE]; // zero-terminated
    uint32_t level;                                      // level file checksum
    int players;                                         // present slots
    int64_t length;                                      // header bytes: where the steps begin
} GLZ_REPLAY_HEADER;

// Results of glz_read_replay_header.
enum {
    GLZ_REPLAY_HEADER_OK = 0,
    GLZ_REPLAY_HEADER_NOT_A_REPLAY = 1, // wrong magic
    GLZ_REPLAY_HEADER_VERSION = 2,      // "ZQR" with another version byte
    GLZ_REPLAY_HEADER_DAMAGED = 3       // cut short, or a value out of its range
};

// Reads and checks a header from the stream's position: every option a
// value its menu offers (the ranges the match set-up holds the options to,
// so every replay this program records reads back), presence bytes 0 or 1,
// at least one player, name lengths 1 to 256 with the terminator last,
// nothing read past the end.
int glz_read_replay_header(ALLEGRO_FILE *file, GLZ_REPLAY_HEADER *header);

extern char glz_replay_fn[];            // path of the replay being captured ("" when none)
extern int glz_replay_fl;               // its flags
extern bool glz_replay_step;            // step mode
extern int glz_replay_tick;             // counter of the half-speed mode
extern float glz_replay_fade;           // black overlay, 1 opaque to 0 clear
extern int64_t glz_replay_input_offset; // where the steps begin
extern int glz_replay_camera_time;      // tick after which following moves on
extern int glz_level_choice;            // level database index of the replay's level

// Snapshots of the match state taken during playback (every
// glz_replay_snapshot_interval steps from the set-up, within the budget):
// a rewind or a step back re-simulates from the latest one at or before its
// target, at most 255 + 60 steps. Cleared when a playback starts or ends.
// Memory: about 240 KiB a snapshot in a busy 16-player match (100 MiB for
// 30 minutes with every pool in use), plus four times the 2.7 MB image;
// past the budget no more are taken (about 38 such minutes), and a rewind
// beyond the last one re-simulates from it.
#define GLZ_REPLAY_SNAPSHOT_INTERVAL 256          // steps between two snapshots
#define GLZ_REPLAY_SNAPSHOT_KEY      16           // every 16th is stored whole, the others against the one before
#define GLZ_REPLAY_MAX_SNAPSHOTS     4096         // 4.8 hours at the default interval
#define GLZ_REPLAY_SNAPSHOT_BUDGET   (128u << 20) // bytes of stored snapshots, at most (about)
extern int glz_replay_snapshot_interval;          // taken when a playback's first snapshot is
// Takes the snapshot of the current step when it is the next one due.
void glz_replay_snapshot_take(void);
// Puts back the latest snapshot at or before step `target`: its step, or -1
// when there is none (nothing changed).
int glz_replay_snapshot_restore(int target);
void glz_replay_snapshots_clear(void);
size_t glz_replay_snapshot_memory(void); // bytes held, stored words and working images
int glz_replay_snapshot_count(void);

bool glz_record_replay(const char *path);
// The live match's per-step bytes, one per playing player in slot order,
// written before the step is simulated. A change in who plays ends the
// recording (the file's step width is fixed by its header).
void glz_record_replay_step(void);
void glz_finish_replay_recording(void);
bool glz_play_replay(const char *path, int flags);
void glz_finish_replay(void);
bool glz_replay_logic_tick(void);
void glz_replay_find_next_player(void);
bool glz_avc_replay_init(void *data);
bool glz_avc_replay_logic(void *data);
void glz_avc_replay_render(void *data);
