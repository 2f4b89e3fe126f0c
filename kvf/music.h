// kvf/music.h: streamed music. One track plays at a time; every
// kvf_play_music starts a loader thread that opens the stream, applies the
// track's companion ".ini" file and attaches it to the default mixer. Every
// call does nothing without KVF_USE_SOUND.
#pragma once
#include "kvf/base.h"

#include <atomic>

// Tunables of the music module.
#define KVF_MUSIC_FILENAME_SIZE  4096  // longest file name handed to the loader
#define KVF_MUSIC_BUFFERS        4     // stream buffers
#define KVF_MUSIC_BUFFER_SAMPLES 4096  // samples per stream buffer
#define KVF_MUSIC_GAIN_MAX       10.0f // a companion file's gain is clamped to 0..this
#define KVF_MUSIC_FADE_DIVISOR   50.0f // fade step = speed / this

// Values of kvf_music_state (1 is not used).
#define KVF_MUSIC_STATE_STOPPED 0
#define KVF_MUSIC_STATE_PLAYING 2
#define KVF_MUSIC_STATE_PAUSED  3
#define KVF_MUSIC_STATE_LOADING 4

// How a track plays, decided from its companion file and its name.
#define KVF_MUSIC_PLAY_ONCE   0 // play once, never loop
#define KVF_MUSIC_LOOP_POINTS 1 // loop between loop_start and loop_end
#define KVF_MUSIC_LOOP_MODULE 2 // loop with the tracker module's own loop

// The settings a track is played with.
typedef struct KVF_MUSIC_SETTINGS {
    int mode;          // KVF_MUSIC_PLAY_ONCE, KVF_MUSIC_LOOP_POINTS or KVF_MUSIC_LOOP_MODULE
    double loop_start; // loop start in seconds (KVF_MUSIC_LOOP_POINTS)
    double loop_end;   // loop end in seconds (KVF_MUSIC_LOOP_POINTS)
    float gain;        // the file's own gain, 0 to KVF_MUSIC_GAIN_MAX
} KVF_MUSIC_SETTINGS;

extern ALLEGRO_AUDIO_STREAM *kvf_stream;      // the playing music, or none
extern int kvf_music_state;                   // KVF_MUSIC_STATE_*
extern ALLEGRO_MUTEX *kvf_music_state_mutex;  // guards kvf_music_state
extern ALLEGRO_MUTEX *kvf_music_mutex;        // held by a loader for the whole open, and by pause and resume
extern ALLEGRO_MUTEX *kvf_music_stream_mutex; // guards replacing kvf_stream and kvf_music_gain (short holds)
extern ALLEGRO_THREAD *kvf_music_thread;      // the last loader thread
extern char kvf_music_thread_fn[KVF_MUSIC_FILENAME_SIZE];             // file name for the loader
extern const ALLEGRO_FILE_INTERFACE *kvf_music_thread_file_interface; // interface for the loader
extern std::atomic<float> kvf_music_volume;                           // volume of the playing music
extern std::atomic<float> kvf_new_music_volume;                       // volume for the next music started
extern float kvf_music_gain;                                          // the current file's gain from its companion file
extern float kvf_music_target_volume;                                 // fade level of kvf_fade_out_music
extern float kvf_music_fade_speed;                                    // fade speed handed to the fade thread
extern bool kvf_music_looping_disabled;                               // when set, music never loops

// Starts loading and playing a track; false without sound, for a name too
// long for the loader, or when the music mutex cannot be created.
bool kvf_play_music(const char *filename);
// Waits for a running loader, then destroys the stream and sets the state to
// stopped; false when there was no stream. kvf_finish calls it, so no loader
// outlives the platform.
bool kvf_stop_music(void);
bool kvf_pause_music(void);
bool kvf_resume_music(void);
// The volume calls never wait for a loader that is opening a track.
void kvf_set_music_volume(float volume);
void kvf_set_new_music_volume(float volume);
float kvf_get_music_volume(void);
int kvf_get_music_state(void);
void kvf_disable_music_looping(void);
void kvf_fade_out_music(float speed);

// True when the text from the last '.' of the name is exactly ".xm", ".it",
// ".mod" or ".s3m".
bool kvf_is_music_module(const char *filename);
// Companion file name: `filename` with its extension replaced by ".ini";
// false when it does not fit.
bool kvf_get_music_ini_filename(const char *filename, char *buffer, int size);
// Decides how a track plays from its companion file (none: NULL), its name,
// its length in seconds and whether looping is disabled.
void kvf_get_music_settings(const ALLEGRO_CONFIG *config, const char *filename, double length, bool looping_disabled,
                            KVF_MUSIC_SETTINGS *settings);
