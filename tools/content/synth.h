// tools/content/synth.h: the generator's small synthesiser: tones with a
// glide and an envelope, filtered noise bursts, notes by semitone.
#pragma once

#include "content.h"

enum { SYNTH_SINE, SYNTH_SQUARE, SYNTH_SAW, SYNTH_TRIANGLE, SYNTH_NOISE };

void synth_init(CONTENT_PCM *pcm, float seconds, int rate);
// Adds a tone from `start` for `length` seconds gliding from f0 to f1 Hz.
void synth_tone(CONTENT_PCM *pcm, float start, float length, float f0, float f1, int wave, float amp, float attack,
                float release);
// Adds low-passed noise with an exponential decay (per second).
void synth_noise(CONTENT_PCM *pcm, float start, float length, float amp, float cutoff, float decay);
// Frequency of the note n semitones from A4 (440 Hz).
float synth_note(float n);
