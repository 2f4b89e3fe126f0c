// Sound effects: playing samples, the sample queue and positional pan/gain.
#include "kvf/kvf.h"

#include <cmath>
#include <mutex>

float kvf_sound_volume = 1.0f;
ALLEGRO_SAMPLE_ID kvf_sample_id;
ALLEGRO_SAMPLE *kvf_sample_queue[KVF_SAMPLE_QUEUE_SIZE];
int kvf_queued_samples = 0;
ALLEGRO_SAMPLE_INSTANCE *kvf_queue_sample_instance = NULL;
long kvf_samples_started = 0, kvf_samples_refused = 0, kvf_samples_missing = 0;
ALLEGRO_SAMPLE *kvf_last_started_sample = NULL;

// A static object, so it exists before any thread can take it and outlives
// every platform install and uninstall.
static std::recursive_mutex sound_mixer_lock;

static bool sound_available(void) { return (kvf_flags & KVF_USE_SOUND) != 0; }

void kvf_lock_mixer(void) { sound_mixer_lock.lock(); }

void kvf_unlock_mixer(void) { sound_mixer_lock.unlock(); }

void kvf_set_sound_volume(float volume) { kvf_sound_volume = volume; }

float kvf_get_sound_volume(void) { return kvf_sound_volume; }

bool kvf_play_sample(ALLEGRO_SAMPLE *sample, float gain, float pan, float speed)
{
    if (!sound_available())
        return false;
    if (!sample) {
        kvf_samples_missing++;
        return false;
    }
    // A free voice may be detached and attached again for the sample.
    kvf_lock_mixer();
    bool played = al_play_sample(sample, gain * kvf_sound_volume, pan, speed, ALLEGRO_PLAYMODE_ONCE, &kvf_sample_id);
    kvf_unlock_mixer();
    if (!played) {
        kvf_samples_refused++;
        return false;
    }
    kvf_samples_started++;
    kvf_last_started_sample = sample;
    return true;
}

void kvf_stop_sample(ALLEGRO_SAMPLE_ID *id)
{
    // An id no play filled in (or a refused play left) stops nothing; the
    // platform asserts on it.
    if (!sound_available() || !id || id->_id == -1)
        return;
    kvf_lock_mixer();
    al_stop_sample(id);
    kvf_unlock_mixer();
}

void kvf_destroy_sample(ALLEGRO_SAMPLE *sample)
{
    if (!sample)
        return;
    // The queue would otherwise start an instance of freed memory.
    int kept = 0;
    for (int i = 0; i < kvf_queued_samples && i < KVF_SAMPLE_QUEUE_SIZE; i++) {
        if (kvf_sample_queue[i] != sample)
            kvf_sample_queue[kept++] = kvf_sample_queue[i];
    }
    for (int i = kept; i < KVF_SAMPLE_QUEUE_SIZE; i++)
        kvf_sample_queue[i] = NULL;
    kvf_queued_samples = kept;
    if (kvf_last_started_sample == sample)
        kvf_last_started_sample = NULL;
    // Freeing detaches every voice still playing it.
    kvf_lock_mixer();
    al_destroy_sample(sample);
    kvf_unlock_mixer();
}

bool kvf_queue_sample(ALLEGRO_SAMPLE *sample)
{
    if (!sound_available() || !sample || kvf_queued_samples >= KVF_SAMPLE_QUEUE_SIZE)
        return false;
    kvf_sample_queue[kvf_queued_samples++] = sample;
    return true;
}

static void sound_destroy_queue_instance(void)
{
    if (!kvf_queue_sample_instance)
        return;
    kvf_lock_mixer();
    if (al_get_sample_instance_playing(kvf_queue_sample_instance))
        al_stop_sample_instance(kvf_queue_sample_instance);
    al_destroy_sample_instance(kvf_queue_sample_instance);
    kvf_unlock_mixer();
    kvf_queue_sample_instance = NULL;
}

void kvf_clear_sample_queue(void)
{
    for (int i = 0; i < KVF_SAMPLE_QUEUE_SIZE; i++)
        kvf_sample_queue[i] = NULL;
    kvf_queued_samples = 0;
    sound_destroy_queue_instance();
}

// Drops the first queue entry and moves the others up.
static void sound_pop_queue(void)
{
    for (int i = 1; i < KVF_SAMPLE_QUEUE_SIZE; i++)
        kvf_sample_queue[i - 1] = kvf_sample_queue[i];
    kvf_sample_queue[KVF_SAMPLE_QUEUE_SIZE - 1] = NULL;
    if (kvf_queued_samples > 0)
        kvf_queued_samples--;
}

void kvf_poll_sound_queue(void)
{
    if (!sound_available())
        return;
    if (kvf_queue_sample_instance) {
        if (al_get_sample_instance_playing(kvf_queue_sample_instance))
            return;
        sound_destroy_queue_instance();
    }
    if (kvf_queued_samples <= 0 || !kvf_sample_queue[0])
        return;
    ALLEGRO_SAMPLE_INSTANCE *instance = al_create_sample_instance(kvf_sample_queue[0]);
    // A sample that cannot be started leaves the queue rather than block it.
    sound_pop_queue();
    if (!instance)
        return;
    al_set_sample_instance_gain(instance, kvf_sound_volume);
    al_set_sample_instance_speed(instance, 1.0f);
    al_set_sample_instance_pan(instance, 0.0f);
    al_set_sample_instance_playmode(instance, ALLEGRO_PLAYMODE_ONCE);
    kvf_lock_mixer();
    bool attached = al_attach_sample_instance_to_mixer(instance, al_get_default_mixer());
    if (attached)
        al_play_sample_instance(instance);
    else
        al_destroy_sample_instance(instance);
    kvf_unlock_mixer();
    if (attached)
        kvf_queue_sample_instance = instance;
}

int kvf_get_queue_sample(void) { return 0; }

float kvf_get_sound_position(float listener_x, float listener_y, float source_x, float source_y)
{
    return (float)-cos(atan2((double)listener_y - source_y, (double)listener_x - source_x));
}

float kvf_get_sound_gain(float listener_x, float listener_y, float source_x, float source_y, float range)
{
    double dx = (double)source_x - listener_x;
    double dy = (double)source_y - listener_y;
    float d = (float)sqrt(dx * dx + dy * dy);
    if (d > range)
        return 0.0f;
    return (1.0f - d / range) * kvf_sound_volume;
}
