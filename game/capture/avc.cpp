// A capture of any content given init/logic/render callbacks: a silent,
// unthrottled video pass saving every frame as a numbered PNG, a real-time
// audio pass recording the mixed sound as raw samples, and the ffmpeg
// program joining both. The encoder runs without a shell, one argument per
// path, and only its clean exit counts as success.
#include "game/capture/avc.h"

#include "game/tables.h"
#include "game/world/message.h"
#include "kvf/sound.h"

#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_image.h>

#include <atomic>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int avc_frame_counter = 0;
ALLEGRO_FILE *avc_audio_output_file = NULL;
char avc_encoder[AVC_PATH_SIZE] = "ffmpeg";

static char avc_temp_dir[AVC_PATH_SIZE];         // where this capture's files lie ("" none)
static int avc_audio_frequency = 44100;          // the default mixer's, for the encoder
static std::atomic<bool> avc_audio_write_failed; // set on the audio thread

static void avc_report(const char *text)
{
    fprintf(stderr, "capture: %s\n", text);
    if (glz_messages)
        glz_add_message(glz_messages, text, glz_font[GLZ_FONT_FIGED], al_map_rgba_f(1, 0, 0, 1), 300, 960, 0);
}

// The platform's temporary directory, without its trailing separator.
static bool avc_find_temp_dir(void)
{
    avc_temp_dir[0] = 0;
    ALLEGRO_PATH *path = al_get_standard_path(ALLEGRO_TEMP_PATH);
    if (!path)
        return false;
    const char *s = al_path_cstr(path, '/');
    size_t n = strlen(s);
    while (n > 1 && s[n - 1] == '/')
        n--;
    bool ok = n > 0 && n < sizeof(avc_temp_dir) - 32;
    if (ok) {
        memcpy(avc_temp_dir, s, n);
        avc_temp_dir[n] = 0;
    }
    al_destroy_path(path);
    return ok;
}

static bool avc_frame_path(int frame, char *out, size_t size)
{
    int n = snprintf(out, size, "%s/avc_%07d.png", avc_temp_dir, frame);
    return n > 0 && (size_t)n < size;
}

static bool avc_audio_path(char *out, size_t size)
{
    int n = snprintf(out, size, "%s/avc_audio.raw", avc_temp_dir);
    return n > 0 && (size_t)n < size;
}

int16_t avc_convert_sample(float v)
{
    // NaN becomes silence; the product is clamped before the conversion so
    // that it never overflows.
    if (!(v == v))
        return 0;
    float s = v * 32768.0f;
    if (s >= 32767.0f)
        return 32767;
    if (s <= -32768.0f)
        return -32768;
    return (int16_t)s;
}

void avc_audio_mixer_silence_callback(void *buffer, unsigned int samples, void *)
{
    if (buffer)
        memset(buffer, 0, (size_t)samples * 2 * sizeof(float));
}

void avc_audio_mixer_callback(void *buffer, unsigned int samples, void *)
{
    ALLEGRO_FILE *file = avc_audio_output_file;
    if (!buffer || !file)
        return;
    const float *in = (const float *)buffer;
    size_t count = (size_t)samples * 2;
    unsigned char out[2048];
    size_t done = 0;
    while (done < count) {
        size_t n = count - done;
        if (n > sizeof(out) / 2)
            n = sizeof(out) / 2;
        for (size_t i = 0; i < n; i++) {
            uint16_t v = (uint16_t)avc_convert_sample(in[done + i]);
            out[2 * i] = (unsigned char)(v & 0xff);
            out[2 * i + 1] = (unsigned char)(v >> 8);
        }
        if (al_fwrite(file, out, n * 2) != n * 2)
            avc_audio_write_failed = true;
        done += n;
    }
}

// The mixer the capture works on: the default one, float stereo as its
// callbacks expect, or none.
static ALLEGRO_MIXER *avc_mixer(void)
{
    if (!al_is_audio_installed())
        return NULL;
    ALLEGRO_MIXER *mixer = al_get_default_mixer();
    if (!mixer || al_get_mixer_depth(mixer) != ALLEGRO_AUDIO_DEPTH_FLOAT32 ||
        al_get_mixer_channels(mixer) != ALLEGRO_CHANNEL_CONF_2)
        return NULL;
    return mixer;
}

static void avc_set_callback(void (*cb)(void *, unsigned int, void *), void *data)
{
    ALLEGRO_MIXER *mixer = avc_mixer();
    if (mixer)
        al_set_mixer_postprocess_callback(mixer, cb, data);
}

// Every frame file of our naming in the temporary directory, whatever
// capture left it: an aborted one's frames never meet a later one's.
static void avc_remove_stale_frames(void)
{
    DIR *dir = opendir(avc_temp_dir);
    if (!dir)
        return;
    char path[AVC_PATH_SIZE];
    while (struct dirent *e = readdir(dir)) {
        const char *n = e->d_name;
        bool ours = strlen(n) == 15 && strncmp(n, "avc_", 4) == 0 && strcmp(n + 11, ".png") == 0;
        for (int i = 4; ours && i < 11; i++)
            ours = n[i] >= '0' && n[i] <= '9';
        size_t d = strlen(avc_temp_dir);
        if (!ours || d + 1 + 15 >= sizeof(path))
            continue;
        memcpy(path, avc_temp_dir, d);
        path[d] = '/';
        memcpy(path + d + 1, n, 16);
        unlink(path);
    }
    closedir(dir);
}

void avc_cleanup_temp_files(void)
{
    if (!avc_temp_dir[0] && !avc_find_temp_dir())
        return;
    avc_remove_stale_frames();
    char path[AVC_PATH_SIZE];
    // Frame avc_frame_counter is the one whose saving may have failed half
    // written.
    for (int i = 0; i <= avc_frame_counter; i++) {
        if (avc_frame_path(i, path, sizeof(path)))
            unlink(path);
    }
    if (avc_audio_path(path, sizeof(path)))
        unlink(path);
}

// Runs `argv` without a shell and waits: true only on exit status 0.
static bool avc_run(char *const argv[], const char **why)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid;
    int err = posix_spawnp(&pid, argv[0], &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        *why = "Could not start the video encoder (ffmpeg).";
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            *why = "Lost the video encoder (ffmpeg).";
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "Could not start the video encoder (ffmpeg)."
                                                               : "The video encoder (ffmpeg) failed.";
        return false;
    }
    return true;
}

// ffmpeg reads "%" in an image sequence name as a number pattern and a
// "name:" prefix as a protocol: every path is given as "file:" plus the path,
// and the directory part of the frame pattern has its "%" doubled.
static bool avc_file_arg(char *out, size_t size, const char *path, bool pattern_dir)
{
    size_t n = 0;
    const char *prefix = "file:";
    for (const char *p = prefix; *p; p++) {
        if (n + 1 >= size)
            return false;
        out[n++] = *p;
    }
    for (const char *p = path; *p; p++) {
        int need = (pattern_dir && *p == '%') ? 2 : 1;
        if (n + need >= size)
            return false;
        out[n++] = *p;
        if (need == 2)
            out[n++] = '%';
    }
    out[n] = 0;
    return true;
}

bool avc_encode_video(const char *output_name, int fps)
{
    const char *why = "Could not encode the video.";
    if (!output_name || !output_name[0] || fps <= 0 || avc_frame_counter <= 0 ||
        (!avc_temp_dir[0] && !avc_find_temp_dir())) {
        avc_report(why);
        return false;
    }
    char dir[AVC_PATH_SIZE * 2 + 16], raw[AVC_PATH_SIZE];
    char frames[sizeof(dir) + 32], audio[AVC_PATH_SIZE + 64], output[AVC_PATH_SIZE + 64];
    bool ok = avc_file_arg(dir, sizeof(dir), avc_temp_dir, true) && avc_audio_path(raw, sizeof(raw)) &&
              avc_file_arg(audio, sizeof(audio), raw, false) &&
              avc_file_arg(output, sizeof(output), output_name, false);
    int n = snprintf(frames, sizeof(frames), "%s/avc_%%07d.png", dir);
    if (!ok || n <= 0 || (size_t)n >= sizeof(frames)) {
        avc_report(why);
        return false;
    }
    char rate[16], frequency[16], count[48];
    snprintf(rate, sizeof(rate), "%d", fps);
    snprintf(frequency, sizeof(frequency), "%d", avc_audio_frequency);
    snprintf(count, sizeof(count), "trim=end_frame=%d", avc_frame_counter);
    // Only this capture's frames enter the video: the sequence starts at 0
    // and is cut after the frame count, whatever an earlier capture left (a
    // cut by filter: an output frame limit would also cut the sound short).
    const char *argv[] = {avc_encoder,     "-y",   "-nostdin",   "-loglevel", "error", "-framerate", rate,
                          "-start_number", "0",    "-i",         frames,      "-f",    "s16le",      "-ar",
                          frequency,       "-ac",  "2",          "-i",        audio,   "-map",       "0:v",
                          "-map",          "1:a",  "-vf",        count,       "-c:v",  "libx264",    "-pix_fmt",
                          "yuv420p",       "-c:a", "libmp3lame", output,      NULL};
    if (!avc_run((char *const *)argv, &why)) {
        avc_report(why);
        return false;
    }
    return true;
}

// Draws the frame bitmap on the display's back buffer as it is, and shows it.
static void avc_show_frame(ALLEGRO_DISPLAY *display, ALLEGRO_BITMAP *frame)
{
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_TRANSFORM);
    al_set_target_backbuffer(display);
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    al_use_transform(&identity);
    int cx, cy, cw, ch;
    al_get_clipping_rectangle(&cx, &cy, &cw, &ch);
    al_reset_clipping_rectangle();
    al_draw_bitmap(frame, 0, 0, 0);
    al_set_clipping_rectangle(cx, cy, cw, ch);
    al_flip_display();
    al_restore_state(&state);
}

static bool avc_video_pass(ALLEGRO_DISPLAY *display, AVC_STEP_PROC logic, AVC_RENDER_PROC render, void *data,
                           bool *running)
{
    avc_frame_counter = 0;
    if (!display)
        return false;
    // H.264 in yuv420p needs even sides: an odd display gets one black
    // column or row more.
    int w = (al_get_display_width(display) + 1) & ~1;
    int h = (al_get_display_height(display) + 1) & ~1;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_NEW_BITMAP_PARAMETERS);
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    ALLEGRO_BITMAP *frame = al_create_bitmap(w, h);
    if (!frame) {
        al_restore_state(&state);
        return false;
    }
    bool ok = true;
    char path[AVC_PATH_SIZE];
    while (true) {
        if (!logic(data)) {
            *running = false;
            break;
        }
        kvf_poll_sound_queue();
        al_set_target_bitmap(frame);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        render(data);
        avc_show_frame(display, frame);
        if (!avc_frame_path(avc_frame_counter, path, sizeof(path)) || !al_save_bitmap(path, frame)) {
            ok = false;
            break;
        }
        avc_frame_counter++;
    }
    al_restore_state(&state);
    al_destroy_bitmap(frame);
    return ok;
}

static bool avc_audio_pass(AVC_STEP_PROC logic, void *data, int fps, const char **why, bool *ended)
{
    *ended = false;
    ALLEGRO_MIXER *mixer = avc_mixer();
    if (!mixer) {
        *why = "No sound output to record the video's sound from.";
        return false;
    }
    avc_audio_frequency = (int)al_get_mixer_frequency(mixer);
    char path[AVC_PATH_SIZE];
    ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
    ALLEGRO_TIMER *timer = al_create_timer(1.0 / fps);
    ALLEGRO_FILE *file = avc_audio_path(path, sizeof(path)) ? al_fopen(path, "wb") : NULL;
    bool ok = queue && timer && file;
    if (ok) {
        avc_audio_write_failed = false;
        avc_audio_output_file = file; // before the callback can see it
        al_set_mixer_postprocess_callback(mixer, avc_audio_mixer_callback, data);
        al_register_event_source(queue, al_get_timer_event_source(timer));
        al_start_timer(timer);
        bool more = true;
        while (more) {
            ALLEGRO_EVENT event;
            // A timer that stops ticking ends the pass rather than the program.
            if (!al_wait_for_event_timed(queue, &event, 2.0)) {
                ok = false;
                break;
            }
            more = logic(data);
            kvf_poll_sound_queue();
        }
        *ended = !more;
        al_stop_timer(timer);
        al_set_mixer_postprocess_callback(mixer, avc_audio_mixer_silence_callback, data);
        avc_audio_output_file = NULL;
        if (avc_audio_write_failed)
            ok = false;
    }
    if (timer)
        al_destroy_timer(timer);
    if (queue)
        al_destroy_event_queue(queue);
    if (file && !al_fclose(file))
        ok = false;
    if (!ok && !*why)
        *why = "Could not record the video's sound.";
    return ok;
}

// Plays the content to its end without drawing, so that an aborted capture
// leaves it finished as a completed one would (a replay back at the title).
static void avc_finish_content(AVC_STEP_PROC logic, void *data)
{
    for (long i = 0; i < AVC_MAX_FINISH_STEPS && logic(data); i++)
        kvf_poll_sound_queue();
}

bool avc_start_capture(ALLEGRO_DISPLAY *display, const char *output_name, AVC_STEP_PROC init, AVC_STEP_PROC logic,
                       AVC_RENDER_PROC render, int fps, int, void *data)
{
    if (!init || !logic || !render || fps <= 0) {
        avc_report("Could not capture the replay.");
        return false;
    }
    avc_frame_counter = 0;
    avc_set_callback(avc_audio_mixer_silence_callback, data);
    kvf_clear_sample_queue();
    const char *why = NULL;
    bool started = false, ok = false;
    bool have_dir = avc_find_temp_dir();
    if (have_dir)
        avc_cleanup_temp_files(); // what an aborted capture left
    if (!have_dir)
        why = "No temporary directory for the video's frames.";
    else if (!avc_mixer())
        why = "No sound output to record the video's sound from.";
    else if (!(started = init(data)))
        why = "Could not capture the replay.";
    else if (!avc_video_pass(display, logic, render, data, &started))
        why = "Could not save the video's frames (is the disk full?).";
    else {
        kvf_clear_sample_queue();
        if (!(started = init(data)))
            why = "Could not capture the replay.";
        else {
            bool ended = false;
            bool recorded = avc_audio_pass(logic, data, fps, &why, &ended);
            if (ended)
                started = false; // played to its end
            if (recorded)
                ok = avc_encode_video(output_name, fps);
        }
    }
    if (why)
        avc_report(why);
    if (started)
        avc_finish_content(logic, data);
    avc_set_callback(NULL, NULL);
    kvf_clear_sample_queue();
    avc_cleanup_temp_files();
    avc_frame_counter = 0;
    avc_temp_dir[0] = 0;
    return ok;
}
