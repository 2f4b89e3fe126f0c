// Streamed music: a loader thread per started track, the companion ".ini"
// file, the music state under its mutex, volume, pause/resume and fading.
//
// The loader holds kvf_music_mutex for the whole stream open, which can take
// long (a slow disk, a pipe). The volume never waits for it: the volumes are
// atomics the loader reads when it attaches the stream, and the stream itself
// is replaced and re-gained under kvf_music_stream_mutex, which is held only
// for those short moments. The stream joins and leaves the mixer under the
// framework's mixer lock (kvf_lock_mixer), taken last and only around those
// two calls, so the main thread's sound effects never change the mixer at the
// same time and never wait for an open.
#include "kvf/kvf.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

ALLEGRO_DEBUG_CHANNEL("android")

ALLEGRO_AUDIO_STREAM *kvf_stream = NULL;
int kvf_music_state = KVF_MUSIC_STATE_STOPPED;
ALLEGRO_MUTEX *kvf_music_state_mutex = NULL;
ALLEGRO_MUTEX *kvf_music_mutex = NULL;
ALLEGRO_MUTEX *kvf_music_stream_mutex = NULL;
ALLEGRO_THREAD *kvf_music_thread = NULL;
char kvf_music_thread_fn[KVF_MUSIC_FILENAME_SIZE];
const ALLEGRO_FILE_INTERFACE *kvf_music_thread_file_interface = NULL;
std::atomic<float> kvf_music_volume(1.0f);
std::atomic<float> kvf_new_music_volume(1.0f);
float kvf_music_gain = 1.0f;
float kvf_music_target_volume = 1.0f;
float kvf_music_fade_speed = 0.0f;
bool kvf_music_looping_disabled = false;

static bool music_have_sound(void) { return (kvf_flags & KVF_USE_SOUND) != 0; }

static void music_set_state(int state)
{
    if (!kvf_music_state_mutex)
        kvf_music_state_mutex = al_create_mutex();
    if (!kvf_music_state_mutex)
        return;
    al_lock_mutex(kvf_music_state_mutex);
    kvf_music_state = state;
    al_unlock_mutex(kvf_music_state_mutex);
}

int kvf_get_music_state(void)
{
    if (!kvf_music_state_mutex)
        return KVF_MUSIC_STATE_STOPPED;
    al_lock_mutex(kvf_music_state_mutex);
    int state = kvf_music_state;
    al_unlock_mutex(kvf_music_state_mutex);
    return state;
}

static void music_lock_stream(void)
{
    if (kvf_music_stream_mutex)
        al_lock_mutex(kvf_music_stream_mutex);
}

static void music_unlock_stream(void)
{
    if (kvf_music_stream_mutex)
        al_unlock_mutex(kvf_music_stream_mutex);
}

// Destroys the stream; the caller holds kvf_music_mutex (or no other thread
// can replace the stream). True when there was one. It leaves the mixer
// under the mixer lock; the destroy itself, which waits for the stream's
// feeder to finish its read, holds no lock, so neither sound effects nor a
// volume change wait for a slow file.
static bool music_destroy_stream(void)
{
    music_lock_stream();
    ALLEGRO_AUDIO_STREAM *stream = kvf_stream;
    kvf_stream = NULL;
    music_unlock_stream();
    if (!stream)
        return false;
    kvf_lock_mixer();
    al_detach_audio_stream(stream);
    kvf_unlock_mixer();
    al_destroy_audio_stream(stream);
    return true;
}

// ASCII-only, locale-independent comparison.
static bool music_equal_nocase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

// A decimal number in the C notation whatever the locale, surrounding
// blanks allowed; false for anything else (junk, "nan", empty).
static bool music_parse_number(const char *text, double *value)
{
    if (!text)
        return false;
    while (*text == ' ' || *text == '\t')
        text++;
    const char *end = text + strlen(text);
    while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
        end--;
    if (end > text && *text == '+')
        text++;
    double v = 0.0;
    std::from_chars_result r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || r.ptr != end || std::isnan(v))
        return false;
    *value = v;
    return true;
}

bool kvf_is_music_module(const char *filename)
{
    const char *dot = filename ? strrchr(filename, '.') : NULL;
    if (!dot)
        return false;
    return !strcmp(dot, ".xm") || !strcmp(dot, ".it") || !strcmp(dot, ".mod") || !strcmp(dot, ".s3m");
}

bool kvf_get_music_ini_filename(const char *filename, char *buffer, int size)
{
    if (!filename || !buffer || size <= 0)
        return false;
    ALLEGRO_PATH *path = al_create_path(filename);
    if (!path)
        return false;
    al_set_path_extension(path, ".ini");
    const char *text = al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP);
    int n = snprintf(buffer, (size_t)size, "%s", text);
    al_destroy_path(path);
    return n >= 0 && n < size;
}

// Loops a track without usable loop points: a module with its own loop,
// anything else from 0 to its end.
static void music_extension_rule(const char *filename, double length, KVF_MUSIC_SETTINGS *settings)
{
    if (kvf_is_music_module(filename)) {
        settings->mode = KVF_MUSIC_LOOP_MODULE;
        return;
    }
    settings->mode = KVF_MUSIC_LOOP_POINTS;
    settings->loop_start = 0.0;
    settings->loop_end = length;
}

void kvf_get_music_settings(const ALLEGRO_CONFIG *config, const char *filename, double length, bool looping_disabled,
                            KVF_MUSIC_SETTINGS *settings)
{
    settings->mode = KVF_MUSIC_PLAY_ONCE;
    settings->loop_start = 0.0;
    settings->loop_end = 0.0;
    settings->gain = 1.0f;
    if (!config) {
        if (!looping_disabled)
            music_extension_rule(filename, length, settings);
        return;
    }
    // "gain": junk or "nan" keeps 1; out of range is clamped.
    double gain = 1.0;
    if (music_parse_number(al_get_config_value(config, "settings", "gain"), &gain)) {
        if (gain < 0.0)
            gain = 0.0;
        if (gain > KVF_MUSIC_GAIN_MAX)
            gain = KVF_MUSIC_GAIN_MAX;
        settings->gain = (float)gain;
    }
    const char *disabled = al_get_config_value(config, "loop", "disabled");
    if ((disabled && music_equal_nocase(disabled, "true")) || looping_disabled)
        return;
    // Loop points only when both are numbers and lie inside the track.
    double start = 0.0, end = 0.0;
    bool have_start = music_parse_number(al_get_config_value(config, "loop", "start"), &start);
    bool have_end = music_parse_number(al_get_config_value(config, "loop", "end"), &end);
    if (have_start && have_end && start >= 0.0 && start < end && end <= length) {
        settings->mode = KVF_MUSIC_LOOP_POINTS;
        settings->loop_start = start;
        settings->loop_end = end;
        return;
    }
    music_extension_rule(filename, length, settings);
}

static void music_apply_settings(ALLEGRO_AUDIO_STREAM *stream, const KVF_MUSIC_SETTINGS *settings)
{
    if (settings->mode == KVF_MUSIC_PLAY_ONCE) {
        al_set_audio_stream_playmode(stream, ALLEGRO_PLAYMODE_ONCE);
        return;
    }
    if (settings->mode == KVF_MUSIC_LOOP_POINTS)
        al_set_audio_stream_loop_secs(stream, settings->loop_start, settings->loop_end);
    al_set_audio_stream_playmode(stream, ALLEGRO_PLAYMODE_LOOP);
}

static void *music_loader_thread(ALLEGRO_THREAD *thread, void *arg)
{
    (void)thread;
    (void)arg;
    ALLEGRO_DEBUG("music thread start\n");
    al_lock_mutex(kvf_music_mutex);
    // The old stream goes without touching the state: it reads "loading"
    // until this thread is done.
    music_destroy_stream();
    music_lock_stream();
    kvf_music_gain = 1.0f;
    music_unlock_stream();
    ALLEGRO_DEBUG("setting file interface\n");
    if (kvf_music_thread_file_interface)
        al_set_new_file_interface(kvf_music_thread_file_interface);
    ALLEGRO_AUDIO_STREAM *stream =
        al_load_audio_stream(kvf_music_thread_fn, KVF_MUSIC_BUFFERS, KVF_MUSIC_BUFFER_SAMPLES);
    if (!stream) {
        music_set_state(KVF_MUSIC_STATE_STOPPED);
        al_unlock_mutex(kvf_music_mutex);
        return NULL;
    }
    ALLEGRO_DEBUG("configuring music\n");
    char ini[KVF_MUSIC_FILENAME_SIZE];
    ALLEGRO_CONFIG *config = NULL;
    if (kvf_get_music_ini_filename(kvf_music_thread_fn, ini, (int)sizeof(ini)))
        config = al_load_config_file(ini);
    KVF_MUSIC_SETTINGS settings;
    kvf_get_music_settings(config, kvf_music_thread_fn, al_get_audio_stream_length_secs(stream),
                           kvf_music_looping_disabled, &settings);
    if (config)
        al_destroy_config(config);
    music_apply_settings(stream, &settings);

    ALLEGRO_DEBUG("start the music\n");
    // The volume as it is now, however often it changed during the open; a
    // change from here on waits for the stream to be in place and applies
    // to it.
    music_lock_stream();
    kvf_music_gain = settings.gain;
    kvf_music_volume = kvf_new_music_volume.load();
    al_set_audio_stream_gain(stream, kvf_music_volume * kvf_music_gain);
    kvf_lock_mixer();
    bool attached = al_attach_audio_stream_to_mixer(stream, al_get_default_mixer());
    kvf_unlock_mixer();
    if (!attached) {
        music_unlock_stream();
        al_destroy_audio_stream(stream);
        music_set_state(KVF_MUSIC_STATE_STOPPED);
        al_unlock_mutex(kvf_music_mutex);
        return NULL;
    }
    kvf_stream = stream;
    music_unlock_stream();
    // Set before unlocking, so a stop that runs next is not overwritten.
    music_set_state(KVF_MUSIC_STATE_PLAYING);
    al_unlock_mutex(kvf_music_mutex);
    return NULL;
}

// Waits for the last loader thread and releases it.
static void music_join_loader(void)
{
    if (!kvf_music_thread)
        return;
    al_join_thread(kvf_music_thread, NULL);
    al_destroy_thread(kvf_music_thread);
    kvf_music_thread = NULL;
}

bool kvf_play_music(const char *filename)
{
    ALLEGRO_DEBUG("attempting to play %s\n", filename ? filename : "");
    if (!music_have_sound() || !filename)
        return false;
    music_join_loader();
    if (!kvf_music_mutex)
        kvf_music_mutex = al_create_mutex();
    if (!kvf_music_stream_mutex)
        kvf_music_stream_mutex = al_create_mutex();
    if (!kvf_music_mutex || !kvf_music_stream_mutex) {
        music_set_state(KVF_MUSIC_STATE_STOPPED);
        return false;
    }
    int n = snprintf(kvf_music_thread_fn, sizeof(kvf_music_thread_fn), "%s", filename);
    if (n < 0 || n >= (int)sizeof(kvf_music_thread_fn)) {
        kvf_music_thread_fn[0] = 0;
        return false;
    }
    kvf_music_thread_file_interface = al_get_new_file_interface();
    music_set_state(KVF_MUSIC_STATE_LOADING);
    kvf_music_thread = al_create_thread(music_loader_thread, NULL);
    if (!kvf_music_thread) {
        music_set_state(KVF_MUSIC_STATE_STOPPED);
        return false;
    }
    al_start_thread(kvf_music_thread);
    return true;
}

bool kvf_stop_music(void)
{
    if (!music_have_sound())
        return false;
    // A loader still opening a track would attach it after this stop.
    music_join_loader();
    bool had_stream;
    if (kvf_music_mutex) {
        al_lock_mutex(kvf_music_mutex);
        had_stream = music_destroy_stream();
        al_unlock_mutex(kvf_music_mutex);
    } else {
        had_stream = music_destroy_stream();
    }
    music_set_state(KVF_MUSIC_STATE_STOPPED);
    return had_stream;
}

static bool music_set_playing(bool playing)
{
    if (!music_have_sound() || !kvf_music_mutex)
        return false;
    al_lock_mutex(kvf_music_mutex);
    bool done = false;
    if (kvf_stream) {
        al_set_audio_stream_playing(kvf_stream, playing);
        music_set_state(playing ? KVF_MUSIC_STATE_PLAYING : KVF_MUSIC_STATE_PAUSED);
        done = true;
    }
    al_unlock_mutex(kvf_music_mutex);
    return done;
}

bool kvf_pause_music(void) { return music_set_playing(false); }

bool kvf_resume_music(void) { return music_set_playing(true); }

void kvf_set_music_volume(float volume)
{
    kvf_music_volume = volume;
    kvf_new_music_volume = volume;
    if (!music_have_sound())
        return;
    // Only the stream's own lock: a loader still opening a track reads the
    // new volume when it attaches its stream.
    music_lock_stream();
    if (kvf_stream)
        al_set_audio_stream_gain(kvf_stream, volume * kvf_music_gain);
    music_unlock_stream();
}

void kvf_set_new_music_volume(float volume) { kvf_new_music_volume = volume; }

float kvf_get_music_volume(void) { return kvf_music_volume; }

void kvf_disable_music_looping(void) { kvf_music_looping_disabled = true; }

// Lowers the stream's gain step by step on a timer, then stops the music.
static void *music_fade_thread(void *arg)
{
    (void)arg;
    float step = kvf_music_fade_speed / KVF_MUSIC_FADE_DIVISOR;
    ALLEGRO_TIMER *timer = al_create_timer(1.0 / step);
    ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
    if (timer && queue) {
        al_register_event_source(queue, al_get_timer_event_source(timer));
        al_start_timer(timer);
        bool done = false;
        while (!done) {
            ALLEGRO_EVENT event;
            al_wait_for_event(queue, &event);
            if (event.type != ALLEGRO_EVENT_TIMER)
                continue;
            al_lock_mutex(kvf_music_mutex);
            if (!kvf_stream) {
                done = true; // stopped or replaced meanwhile
            } else {
                al_set_audio_stream_gain(kvf_stream, kvf_music_target_volume);
                kvf_music_target_volume -= step;
                if (kvf_music_target_volume <= 0.0f) {
                    music_destroy_stream();
                    music_set_state(KVF_MUSIC_STATE_STOPPED);
                    done = true;
                }
            }
            al_unlock_mutex(kvf_music_mutex);
        }
    }
    if (timer)
        al_destroy_timer(timer);
    if (queue)
        al_destroy_event_queue(queue);
    return NULL;
}

void kvf_fade_out_music(float speed)
{
    if (!music_have_sound() || !kvf_music_mutex)
        return;
    if (!(speed > 0.0f)) // a timer needs a positive period
        return;
    al_lock_mutex(kvf_music_mutex);
    bool have_stream = kvf_stream != NULL;
    al_unlock_mutex(kvf_music_mutex);
    if (!have_stream)
        return;
    kvf_music_fade_speed = speed;
    al_run_detached_thread(music_fade_thread, NULL);
}
