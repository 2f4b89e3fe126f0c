// tools/content/music.cpp: the synthesised music of data/music/: the title
// theme, the results tune and the match tracks of "bgm/", each a seamless
// loop in Ogg Vorbis with its companion ".ini" loop points.
#include "content.h"
#include "synth.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

typedef struct MUSIC_TRACK {
    const char *file;   // below the data root
    float bpm;          // beats per minute
    int bars;           // four beats each
    int key;            // semitones from A
    int progression[8]; // chord roots (semitones above the key), one per bar, repeating
    int minor[8];       // 1 where that chord is minor
    int style;          // 0 bouncy, 1 calm, 2 driving
    uint32_t seed;      // melody choices
} MUSIC_TRACK;

static const MUSIC_TRACK music_tracks[] = {
    {"music/theme.ogg", 128, 16, 3, {0, 7, 9, 5, 0, 7, 5, 7}, {0, 0, 1, 0, 0, 0, 0, 0}, 0, 101},
    {"music/results.ogg", 100, 8, 0, {0, 5, 7, 0, 9, 5, 7, 7}, {0, 0, 0, 0, 1, 0, 0, 0}, 1, 202},
    {"music/bgm/paint_party.ogg", 140, 16, 5, {0, 0, 10, 10, 8, 8, 10, 7}, {1, 1, 0, 0, 0, 0, 0, 0}, 2, 303},
    {"music/bgm/splat_groove.ogg", 116, 16, -2, {0, 9, 5, 7, 0, 9, 2, 7}, {0, 1, 0, 0, 0, 1, 1, 0}, 0, 404},
    {"music/bgm/ice_drift.ogg", 92, 12, 2, {0, 8, 3, 10, 0, 8, 10, 7}, {1, 0, 0, 0, 1, 0, 0, 0}, 1, 505},
};

// Adds `src` into `dst` with a gain, wrapping what runs past the loop end
// back onto its start so that the loop is seamless.
static void music_mix(std::vector<float> &dst, const CONTENT_PCM &src, long frames, float left, float right)
{
    for (size_t i = 0; i < src.data.size(); i++) {
        long k = (long)(i % (size_t)frames);
        dst[k * 2] += src.data[i] * left;
        dst[k * 2 + 1] += src.data[i] * right;
    }
}

static bool music_make_track(CONTENT_CONTEXT *ctx, const MUSIC_TRACK *t)
{
    const int rate = CONTENT_MUSIC_RATE;
    float beat = 60.0f / t->bpm;
    float seconds = beat * 4 * t->bars;
    long frames = (long)(seconds * rate);
    float tail = 2.0f;
    CONTENT_PCM bass, pad, lead, drums;
    synth_init(&bass, seconds + tail, rate);
    synth_init(&pad, seconds + tail, rate);
    synth_init(&lead, seconds + tail, rate);
    synth_init(&drums, seconds + tail, rate);
    CONTENT_RANDOM rnd;
    content_srand(&rnd, t->seed);
    int last_note = 0;
    for (int bar = 0; bar < t->bars; bar++) {
        int root = t->key + t->progression[bar % 8];
        int third = t->minor[bar % 8] ? 3 : 4;
        float b0 = bar * 4 * beat;
        // Bass: eighths on the root with an octave hop.
        for (int e = 0; e < 8; e++) {
            int n = root - 24 + ((t->style == 2 && (e & 1)) ? 12 : 0);
            if (t->style == 1 && (e & 1))
                continue;
            synth_tone(&bass, b0 + e * beat / 2, beat / 2 * (t->style == 1 ? 1.9f : 0.9f), synth_note((float)n),
                       synth_note((float)n), SYNTH_TRIANGLE, 0.9f, 0.005f, 0.05f);
        }
        // Pad: the chord held for the bar.
        const int chord[3] = {0, third, 7};
        for (int k = 0; k < 3; k++) {
            float f = synth_note((float)(root - 12 + chord[k]));
            synth_tone(&pad, b0, beat * 4, f, f, t->style == 1 ? SYNTH_SINE : SYNTH_SAW, 0.22f, 0.08f, 0.3f);
            synth_tone(&pad, b0, beat * 4, f * 1.004f, f * 1.004f, SYNTH_TRIANGLE, 0.15f, 0.08f, 0.3f);
        }
        // Lead: chord and scale tones on eighths, with rests; the last bar
        // of every four ends on the root.
        static const int scale_major[7] = {0, 2, 4, 5, 7, 9, 11};
        for (int e = 0; e < 8; e++) {
            bool phrase_end = (bar % 4 == 3) && e >= 6;
            if (!phrase_end && content_rand(&rnd) % 100 < (t->style == 1 ? 45u : 30u))
                continue;
            int n;
            if (phrase_end) {
                n = root;
            } else if (e % 2 == 0) {
                n = root + chord[content_rand(&rnd) % 3];
            } else {
                n = t->key + scale_major[content_rand(&rnd) % 7];
            }
            // Keep the line close to the previous note.
            while (n - last_note > 6)
                n -= 12;
            while (last_note - n > 6)
                n += 12;
            if (n < -2)
                n += 12;
            if (n > 17)
                n -= 12;
            last_note = n;
            float len = beat / 2 * (phrase_end ? 2.0f : 0.85f);
            float f = synth_note((float)n + 12);
            synth_tone(&lead, b0 + e * beat / 2, len, f, f, t->style == 1 ? SYNTH_TRIANGLE : SYNTH_SQUARE, 0.32f,
                       0.004f, len * 0.5f);
        }
        // Drums.
        for (int q = 0; q < 4; q++) {
            float at = b0 + q * beat;
            if (t->style != 1 || q % 2 == 0)
                synth_tone(&drums, at, 0.18f, 150, 45, SYNTH_SINE, 1.0f, 0.001f, 0.1f);
            if (q % 2 == 1)
                synth_noise(&drums, at, 0.16f, t->style == 1 ? 0.3f : 0.7f, 2500, 22);
            for (int h = 0; h < 2; h++)
                synth_noise(&drums, at + h * beat / 2, 0.04f, t->style == 1 ? 0.12f : 0.22f, 9000, 90);
        }
    }
    std::vector<float> mix((size_t)frames * 2, 0.0f);
    music_mix(mix, bass, frames, 0.55f, 0.55f);
    music_mix(mix, pad, frames, 0.5f, 0.35f);
    music_mix(mix, lead, frames, 0.3f, 0.45f);
    music_mix(mix, drums, frames, 0.45f, 0.45f);
    float peak = 0.0f;
    for (float v : mix)
        peak = std::max(peak, fabsf(v));
    if (peak > 0.0f)
        for (float &v : mix)
            v *= 0.7f / peak;
    bool ok = content_save_ogg(ctx, t->file, mix.data(), frames, 2, rate, CONTENT_VORBIS_QUALITY);
    // Companion file: loop over the whole track.
    char ini[256], name[512];
    kvf_snprintf_c(ini, sizeof(ini), "[loop]\nstart=%f\nend=%f\n\n[settings]\ngain=%f\n", 0.0, (double)frames / rate,
                   1.0);
    snprintf(name, sizeof(name), "%s", t->file);
    char *dot = name + strlen(name) - 4; // ".ogg"
    snprintf(dot, 5, ".ini");
    ok &= content_write_file(ctx, name, ini, strlen(ini));
    return ok;
}

bool content_make_music(CONTENT_CONTEXT *ctx)
{
    bool ok = true;
    for (const MUSIC_TRACK &t : music_tracks)
        ok &= music_make_track(ctx, &t);
    return ok;
}
