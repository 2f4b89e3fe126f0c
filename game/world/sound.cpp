// Music choice and control, positional sound heard from the local player,
// and the date text that names replay files.
#include "game/world/sound.h"
#include "game/world/game.h"
#include "game/world/replay.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

const char *const glz_music_type[GLZ_MUSIC_TYPES] = {"wav", "ogg", "it", "xm", "s3m", "mod"};
char glz_music_fncopy[GLZ_MUSIC_PATH_SIZE] = {};
bool glz_music_playing = false;

GLZ_SAMPLE_PLAY_PROC glz_sample_play_proc = kvf_play_sample;
GLZ_MUSIC_PLAY_PROC glz_music_play_proc = kvf_play_music;
GLZ_CLOCK_PROC glz_date_clock = time;

static bool file_exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

char *glz_find_music(const char *path)
{
    if (!path)
        return NULL;
    size_t length = strlen(path);
    if (length >= sizeof(glz_music_fncopy))
        return NULL;
    memcpy(glz_music_fncopy, path, length + 1);
    // The extension's dot: a dot in a directory name is not one.
    char *dot = strrchr(glz_music_fncopy, '.');
    const char *slash = strrchr(glz_music_fncopy, '/');
    if (dot && slash && dot < slash)
        dot = NULL;
    for (int i = 0; i < GLZ_MUSIC_TYPES; i++) {
        if (dot) {
            size_t room = sizeof(glz_music_fncopy) - (size_t)(dot + 1 - glz_music_fncopy);
            if (strlen(glz_music_type[i]) >= room)
                continue;
            strcpy(dot + 1, glz_music_type[i]);
        }
        if (file_exists(glz_music_fncopy))
            return glz_music_fncopy;
    }
    return NULL;
}

bool glz_play_music(const char *path)
{
    if (glz_replay_rewind || !(kvf_flags & KVF_USE_SOUND))
        return glz_replay_rewind;
    bool started = glz_music_play_proc(path);
    glz_music_playing = true;
    return started;
}

void glz_stop_music(void)
{
    if (glz_music_playing) {
        kvf_stop_music();
        glz_music_playing = false;
    }
}

void glz_pause_music(void)
{
    if (glz_music_playing)
        kvf_pause_music();
}

void glz_resume_music(void)
{
    if (glz_music_playing)
        kvf_resume_music();
}

void glz_set_music_volume(float volume) { kvf_set_music_volume(volume); }

void glz_play_sample(ALLEGRO_SAMPLE *sample, float x, float y, float gain, float speed)
{
    if (glz_replay_rewind)
        return;
    const GLZ_PLAYER *listener = NULL;
    if (glz_local_player >= 0 && glz_local_player < GLZ_MAX_PLAYERS && glz_player[glz_local_player].object[0])
        listener = &glz_player[glz_local_player];
    if (!listener) {
        glz_sample_play_proc(sample, gain, 0.0f, speed);
        return;
    }
    const KVF_COLLISION_OBJECT *box = listener->object[0];
    float lx = listener->x + box->top.point[0][0];
    float ly = listener->y + box->top.point[0][1];
    float factor = kvf_get_sound_gain(lx, ly, x, y, GLZ_SOUND_RANGE);
    float pan = kvf_get_sound_position(lx, ly, x, y);
    glz_sample_play_proc(sample, gain * factor, pan, speed);
}

const char *glz_get_date_string(void)
{
    static char text[64];
    time_t now = glz_date_clock(NULL);
    struct tm local;
    if (!localtime_r(&now, &local))
        memset(&local, 0, sizeof(local));
    snprintf(text, sizeof(text), "%02d-%02d-%d - %02d%02d%02d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
             local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
