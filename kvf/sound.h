// kvf/sound.h: sound effects on the reserved sample voices, scaled by one
// global volume; a queue of samples that play one after another; pan and
// distance gain for positional sound. Every call does nothing (or returns
// false) without KVF_USE_SOUND.
#pragma once
#include "kvf/base.h"

#define KVF_SAMPLE_QUEUE_SIZE 32 // samples that can wait in the queue

extern float kvf_sound_volume;                                  // global sound-effect volume
extern ALLEGRO_SAMPLE_ID kvf_sample_id;                         // id of the last sample started by kvf_play_sample
extern ALLEGRO_SAMPLE *kvf_sample_queue[KVF_SAMPLE_QUEUE_SIZE]; // waiting samples, in order
extern int kvf_queued_samples;                                  // number waiting, 0 to KVF_SAMPLE_QUEUE_SIZE
extern ALLEGRO_SAMPLE_INSTANCE *kvf_queue_sample_instance;      // the queued sample now playing, or none
// What kvf_play_sample did with sound on, counted for tests: started, refused
// by the mixer (no free voice), asked without a sample; the last one started.
extern long kvf_samples_started, kvf_samples_refused, kvf_samples_missing;
extern ALLEGRO_SAMPLE *kvf_last_started_sample;

// The platform's mixer looks an input up in its list unlocked when it
// detaches one, so two threads changing its inputs at once corrupt the list.
// Every attach and detach the framework makes (playing, stopping and freeing
// samples, the queue's instances, the music stream), from any thread, runs
// under this one lock. It is held only for those calls, never across a file
// open or a wait, is taken after the music locks and before no other, and
// nests within one thread.
void kvf_lock_mixer(void);
void kvf_unlock_mixer(void);

void kvf_set_sound_volume(float volume);
float kvf_get_sound_volume(void);
// Plays the sample once at gain x sound volume, pan (-1 left .. 1 right) and
// speed; false without sound, without a sample, or when no voice is free.
bool kvf_play_sample(ALLEGRO_SAMPLE *sample, float gain, float pan, float speed);
// Stops the sample kvf_play_sample started with this id, if it still plays.
void kvf_stop_sample(ALLEGRO_SAMPLE_ID *id);
// Frees a sample (NULL: nothing), with or without sound: every voice playing
// it stops, and its places in the sample queue go. Samples are freed only
// through here.
void kvf_destroy_sample(ALLEGRO_SAMPLE *sample);
bool kvf_queue_sample(ALLEGRO_SAMPLE *sample);
void kvf_clear_sample_queue(void);
// Once per logic tick: starts the next queued sample when none is playing.
void kvf_poll_sound_queue(void);
int kvf_get_queue_sample(void);
// Pan of a source heard from the listener: 1 straight right, -1 straight left.
float kvf_get_sound_position(float listener_x, float listener_y, float source_x, float source_y);
// Linear fall-off: (1 - distance / range) x sound volume, 0 beyond range.
float kvf_get_sound_gain(float listener_x, float listener_y, float source_x, float source_y, float range);
