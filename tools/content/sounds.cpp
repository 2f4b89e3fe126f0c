// tools/content/sounds.cpp: the synthesised sound effects of data/sounds/
// (one WAV per default sample, and the studio jingle "logo.ogg"), the WAV and
// Ogg Vorbis writers used for them, and the small synthesiser behind them.
#include "content.h"
#include "synth.h"
#include "game/file/file.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#ifdef GLZ_HAVE_VORBISENC
#include <vorbis/vorbisenc.h>
#endif

#define PI_D 3.14159265358979323846

// ---- synthesiser ----

void synth_init(CONTENT_PCM *pcm, float seconds, int rate)
{
    pcm->rate = rate;
    pcm->data.assign((size_t)(seconds * rate) + 1, 0.0f);
}

static float synth_wave(int wave, double phase, CONTENT_RANDOM *rnd)
{
    double p = phase - floor(phase);
    switch (wave) {
    case SYNTH_SQUARE:
        return p < 0.5 ? 0.6f : -0.6f;
    case SYNTH_SAW:
        return (float)(2.0 * p - 1.0) * 0.7f;
    case SYNTH_TRIANGLE:
        return (float)(p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p);
    case SYNTH_NOISE:
        return content_frand(rnd) * 2.0f - 1.0f;
    default:
        return (float)sin(2.0 * PI_D * p);
    }
}

void synth_tone(CONTENT_PCM *pcm, float start, float length, float f0, float f1, int wave, float amp, float attack,
                float release)
{
    CONTENT_RANDOM rnd;
    content_srand(&rnd, (uint32_t)(f0 * 7 + f1 * 13 + start * 1000) ^ CONTENT_SEED);
    int s0 = (int)(start * pcm->rate), n = (int)(length * pcm->rate);
    double phase = 0.0;
    float low = 0.0f; // one-pole filter state, softens the square and saw edges
    for (int i = 0; i < n; i++) {
        size_t k = (size_t)(s0 + i);
        if (k >= pcm->data.size())
            break;
        float t = (float)i / pcm->rate;
        float u = (float)i / n;
        // Exponential glide from f0 to f1.
        double f = f0 * pow((double)f1 / f0, (double)u);
        phase += f / pcm->rate;
        float env = 1.0f;
        if (t < attack)
            env = t / attack;
        float left = length - t;
        if (left < release)
            env *= std::max(left / release, 0.0f);
        float v = synth_wave(wave, phase, &rnd);
        low += (v - low) * 0.5f;
        pcm->data[k] += (wave == SYNTH_SINE || wave == SYNTH_TRIANGLE ? v : low) * env * amp;
    }
}

void synth_noise(CONTENT_PCM *pcm, float start, float length, float amp, float cutoff, float decay)
{
    CONTENT_RANDOM rnd;
    content_srand(&rnd, (uint32_t)(start * 1000 + cutoff) ^ 0x5EED);
    int s0 = (int)(start * pcm->rate), n = (int)(length * pcm->rate);
    float a = std::min(1.0f, (float)(2.0 * PI_D * cutoff / pcm->rate));
    float low = 0.0f;
    for (int i = 0; i < n; i++) {
        size_t k = (size_t)(s0 + i);
        if (k >= pcm->data.size())
            break;
        float t = (float)i / pcm->rate;
        float env = expf(-t * decay) * std::min(1.0f, i / (0.002f * pcm->rate));
        env *= std::min(1.0f, (n - i) / (0.005f * pcm->rate));
        low += ((content_frand(&rnd) * 2.0f - 1.0f) - low) * a;
        pcm->data[k] += low * env * amp;
    }
}

void pcm_normalise(CONTENT_PCM *pcm, float peak)
{
    float m = 0.0f;
    for (float v : pcm->data)
        m = std::max(m, fabsf(v));
    if (m <= 0.0f)
        return;
    for (float &v : pcm->data)
        v *= peak / m;
}

ALLEGRO_SAMPLE *content_pcm_to_sample(const CONTENT_PCM *pcm)
{
    size_t n = pcm->data.size();
    int16_t *buffer = (int16_t *)al_malloc(n * sizeof(int16_t));
    if (!buffer)
        return NULL;
    for (size_t i = 0; i < n; i++) {
        float v = std::min(1.0f, std::max(-1.0f, pcm->data[i]));
        buffer[i] = (int16_t)lrintf(v * 32767.0f);
    }
    ALLEGRO_SAMPLE *sample = al_create_sample(buffer, (unsigned int)n, (unsigned int)pcm->rate,
                                              ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_1, true);
    if (!sample)
        al_free(buffer);
    return sample;
}

bool content_save_wav(CONTENT_CONTEXT *ctx, const char *relative, const CONTENT_PCM *pcm)
{
    char path[1024];
    content_path(ctx, relative, path, sizeof(path));
    ALLEGRO_SAMPLE *sample = content_pcm_to_sample(pcm);
    bool ok = sample && glz_save_wav(sample, path);
    if (sample)
        al_destroy_sample(sample);
    if (!ok)
        content_fail(ctx, relative);
    return ok;
}

bool content_save_ogg(CONTENT_CONTEXT *ctx, const char *relative, const float *interleaved, long frames, int channels,
                      int rate, float quality)
{
#ifdef GLZ_HAVE_VORBISENC
    char path[1024];
    content_path(ctx, relative, path, sizeof(path));
    FILE *fp = fopen(path, "wb");
    if (!fp) {
        content_fail(ctx, relative);
        return false;
    }
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        fclose(fp);
        content_fail(ctx, relative);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", relative);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed serial number: the same input gives the same file.
    ogg_stream_init(&os, 0x474C5A01);
    ogg_packet header, header_comm, header_code;
    vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &header_comm);
    ogg_stream_packetin(&os, &header_code);
    ogg_page og;
    bool ok = true;
    while (ogg_stream_flush(&os, &og) != 0) {
        ok &= fwrite(og.header, 1, og.header_len, fp) == (size_t)og.header_len;
        ok &= fwrite(og.body, 1, og.body_len, fp) == (size_t)og.body_len;
    }
    const long chunk = 1024;
    long done = 0;
    bool eos = false;
    while (!eos) {
        long n = std::min(chunk, frames - done);
        if (n > 0) {
            float **buffer = vorbis_analysis_buffer(&vd, (int)n);
            for (long i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buffer[c][i] = interleaved[(done + i) * channels + c];
            vorbis_analysis_wrote(&vd, (int)n);
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, NULL);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    ok &= fwrite(og.header, 1, og.header_len, fp) == (size_t)og.header_len;
                    ok &= fwrite(og.body, 1, og.body_len, fp) == (size_t)og.body_len;
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
        if (n <= 0 && !eos) {
            // All input given; flush what remains.
            while (ogg_stream_flush(&os, &og) != 0) {
                ok &= fwrite(og.header, 1, og.header_len, fp) == (size_t)og.header_len;
                ok &= fwrite(og.body, 1, og.body_len, fp) == (size_t)og.body_len;
            }
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    ok = (fclose(fp) == 0) && ok;
    if (!ok)
        content_fail(ctx, relative);
    return ok;
#else
    (void)interleaved;
    (void)frames;
    (void)channels;
    (void)rate;
    (void)quality;
    printf("built without libvorbisenc: %s not written\n", relative);
    content_fail(ctx, relative);
    return false;
#endif
}

// ---- the sound effects ----

// Musical note frequency: n semitones from A4.
float synth_note(float n) { return 440.0f * powf(2.0f, n / 12.0f); }

typedef void (*SOUND_PROC)(CONTENT_PCM *pcm);

static void s_menu_enter(CONTENT_PCM *p)
{
    synth_init(p, 0.22f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0.00f, 0.09f, synth_note(3), synth_note(3), SYNTH_SQUARE, 0.5f, 0.003f, 0.04f);
    synth_tone(p, 0.07f, 0.14f, synth_note(10), synth_note(10), SYNTH_SQUARE, 0.5f, 0.003f, 0.1f);
}
static void s_menu_right(CONTENT_PCM *p)
{
    synth_init(p, 0.08f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.07f, synth_note(7), synth_note(9), SYNTH_TRIANGLE, 0.8f, 0.002f, 0.05f);
}
static void s_logotick(CONTENT_PCM *p)
{
    synth_init(p, 0.05f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.04f, 2000, 1500, SYNTH_SINE, 0.6f, 0.001f, 0.035f);
    synth_noise(p, 0, 0.02f, 0.4f, 5000, 200);
}
static void s_shoot(CONTENT_PCM *p)
{
    synth_init(p, 0.18f, CONTENT_SAMPLE_RATE);
    synth_noise(p, 0, 0.12f, 0.8f, 3000, 30);
    synth_tone(p, 0, 0.15f, 420, 140, SYNTH_SINE, 0.8f, 0.002f, 0.1f);
}
static void s_splat(CONTENT_PCM *p)
{
    synth_init(p, 0.3f, CONTENT_SAMPLE_RATE);
    synth_noise(p, 0, 0.28f, 1.0f, 900, 14);
    synth_tone(p, 0, 0.12f, 180, 60, SYNTH_SINE, 0.7f, 0.002f, 0.08f);
}
static void s_reload1(CONTENT_PCM *p)
{
    synth_init(p, 0.12f, CONTENT_SAMPLE_RATE);
    synth_noise(p, 0, 0.05f, 0.8f, 6000, 60);
    synth_tone(p, 0.0f, 0.06f, 1200, 900, SYNTH_SQUARE, 0.3f, 0.001f, 0.05f);
}
static void s_reload2(CONTENT_PCM *p)
{
    synth_init(p, 0.16f, CONTENT_SAMPLE_RATE);
    synth_noise(p, 0.02f, 0.06f, 0.8f, 4500, 50);
    synth_tone(p, 0.04f, 0.1f, 700, 1100, SYNTH_SQUARE, 0.3f, 0.001f, 0.06f);
}
static void arpeggio(CONTENT_PCM *p, const float *notes, int n, float step, int wave, float amp)
{
    for (int i = 0; i < n; i++)
        synth_tone(p, i * step, step * 1.6f, synth_note(notes[i]), synth_note(notes[i]), wave, amp, 0.003f,
                   step * 1.2f);
}
static void s_ammo(CONTENT_PCM *p)
{
    static const float n[] = {0, 4, 7, 12};
    synth_init(p, 0.3f, CONTENT_SAMPLE_RATE);
    arpeggio(p, n, 4, 0.05f, SYNTH_SQUARE, 0.4f);
}
static void s_cloak(CONTENT_PCM *p)
{
    synth_init(p, 0.6f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.6f, 900, 200, SYNTH_SINE, 0.6f, 0.05f, 0.3f);
    synth_tone(p, 0, 0.6f, 905, 203, SYNTH_SINE, 0.6f, 0.05f, 0.3f);
}
static void s_gem(CONTENT_PCM *p)
{
    static const float n[] = {12, 19, 24};
    synth_init(p, 0.35f, CONTENT_SAMPLE_RATE);
    arpeggio(p, n, 3, 0.06f, SYNTH_TRIANGLE, 0.7f);
}
static void s_jump(CONTENT_PCM *p)
{
    synth_init(p, 0.18f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.17f, 260, 620, SYNTH_SQUARE, 0.35f, 0.003f, 0.06f);
}
static void s_land(CONTENT_PCM *p)
{
    synth_init(p, 0.12f, CONTENT_SAMPLE_RATE);
    synth_noise(p, 0, 0.1f, 0.6f, 700, 40);
    synth_tone(p, 0, 0.08f, 120, 60, SYNTH_SINE, 0.7f, 0.001f, 0.06f);
}
static void s_hit(CONTENT_PCM *p)
{
    synth_init(p, 0.3f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.28f, 500, 110, SYNTH_SQUARE, 0.5f, 0.002f, 0.15f);
    synth_noise(p, 0, 0.15f, 0.5f, 2500, 25);
}
static void s_bump(CONTENT_PCM *p)
{
    synth_init(p, 0.12f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.1f, 200, 150, SYNTH_TRIANGLE, 0.9f, 0.001f, 0.08f);
}
static void s_time(CONTENT_PCM *p)
{
    synth_init(p, 0.5f, CONTENT_SAMPLE_RATE);
    for (int i = 0; i < 3; i++)
        synth_tone(p, i * 0.15f, 0.1f, synth_note(15), synth_note(15), SYNTH_SQUARE, 0.4f, 0.002f, 0.05f);
}
static void s_telein(CONTENT_PCM *p)
{
    synth_init(p, 0.7f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.7f, 200, 1600, SYNTH_SINE, 0.5f, 0.02f, 0.3f);
    synth_tone(p, 0, 0.7f, 300, 2400, SYNTH_TRIANGLE, 0.3f, 0.02f, 0.3f);
}
static void s_run(CONTENT_PCM *p)
{
    synth_init(p, 0.45f, CONTENT_SAMPLE_RATE);
    static const float n[] = {0, 5, 10, 15, 20};
    arpeggio(p, n, 5, 0.05f, SYNTH_SAW, 0.4f);
}
static void s_deflect(CONTENT_PCM *p)
{
    synth_init(p, 0.5f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.5f, 600, 600, SYNTH_SINE, 0.5f, 0.01f, 0.4f);
    synth_tone(p, 0, 0.5f, 906, 906, SYNTH_SINE, 0.4f, 0.01f, 0.4f);
}
static void s_flag(CONTENT_PCM *p)
{
    static const float n[] = {0, 7, 12, 7, 12};
    synth_init(p, 0.45f, CONTENT_SAMPLE_RATE);
    arpeggio(p, n, 5, 0.06f, SYNTH_SQUARE, 0.35f);
}
static void s_bank(CONTENT_PCM *p)
{
    static const float n[] = {19, 24, 28, 31};
    synth_init(p, 0.4f, CONTENT_SAMPLE_RATE);
    arpeggio(p, n, 4, 0.05f, SYNTH_TRIANGLE, 0.6f);
}
static void s_base(CONTENT_PCM *p)
{
    synth_init(p, 0.5f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.45f, synth_note(-12), synth_note(-12), SYNTH_SAW, 0.5f, 0.01f, 0.3f);
    synth_tone(p, 0, 0.45f, synth_note(-5), synth_note(-5), SYNTH_SAW, 0.4f, 0.01f, 0.3f);
}
static void s_respawn(CONTENT_PCM *p)
{
    synth_init(p, 0.6f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.55f, 1500, 300, SYNTH_TRIANGLE, 0.5f, 0.01f, 0.2f);
    synth_noise(p, 0, 0.5f, 0.2f, 6000, 6);
}
static void s_pjump(CONTENT_PCM *p)
{
    synth_init(p, 0.45f, CONTENT_SAMPLE_RATE);
    for (int i = 0; i < 3; i++)
        synth_tone(p, i * 0.12f, 0.14f, 300.0f + i * 150, 700.0f + i * 250, SYNTH_SQUARE, 0.35f, 0.003f, 0.05f);
}
static void s_fly(CONTENT_PCM *p)
{
    synth_init(p, 0.1f, CONTENT_SAMPLE_RATE);
    synth_noise(p, 0, 0.1f, 0.8f, 1500, 12);
}
static void s_pfly(CONTENT_PCM *p)
{
    synth_init(p, 0.55f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.5f, 300, 900, SYNTH_SINE, 0.5f, 0.02f, 0.2f);
    synth_noise(p, 0, 0.5f, 0.4f, 2000, 4);
}
static void s_pturbo(CONTENT_PCM *p)
{
    synth_init(p, 0.5f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.5f, 80, 400, SYNTH_SAW, 0.6f, 0.01f, 0.15f);
    synth_tone(p, 0, 0.5f, 82, 404, SYNTH_SAW, 0.5f, 0.01f, 0.15f);
}
static void s_crush(CONTENT_PCM *p)
{
    synth_init(p, 0.4f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.35f, 150, 40, SYNTH_SQUARE, 0.6f, 0.002f, 0.2f);
    synth_noise(p, 0, 0.3f, 0.6f, 1200, 10);
}
static void s_target(CONTENT_PCM *p)
{
    synth_init(p, 0.25f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.08f, 1800, 1800, SYNTH_SINE, 0.6f, 0.002f, 0.04f);
    synth_tone(p, 0.12f, 0.08f, 1800, 1800, SYNTH_SINE, 0.6f, 0.002f, 0.04f);
}
static void s_bounce(CONTENT_PCM *p)
{
    synth_init(p, 0.15f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.14f, 300, 900, SYNTH_TRIANGLE, 0.8f, 0.001f, 0.08f);
}
static void s_deflects(CONTENT_PCM *p)
{
    synth_init(p, 0.2f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.18f, 2200, 1400, SYNTH_SINE, 0.6f, 0.001f, 0.15f);
    synth_tone(p, 0, 0.18f, 3300, 2100, SYNTH_SINE, 0.3f, 0.001f, 0.15f);
}
static void s_spring(CONTENT_PCM *p)
{
    synth_init(p, 0.4f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.38f, 180, 720, SYNTH_TRIANGLE, 0.8f, 0.002f, 0.15f);
    // A wobble: amplitude modulation at 18 Hz.
    for (size_t i = 0; i < p->data.size(); i++)
        p->data[i] *= 0.6f + 0.4f * sinf((float)i / CONTENT_SAMPLE_RATE * 18.0f * 6.2831853f);
}
static void s_coin_land(CONTENT_PCM *p)
{
    synth_init(p, 0.15f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.14f, 2600, 2500, SYNTH_SINE, 0.5f, 0.001f, 0.12f);
    synth_tone(p, 0, 0.1f, 3900, 3700, SYNTH_SINE, 0.3f, 0.001f, 0.09f);
}
static void s_coin_pickup(CONTENT_PCM *p)
{
    synth_init(p, 0.3f, CONTENT_SAMPLE_RATE);
    synth_tone(p, 0, 0.07f, synth_note(26), synth_note(26), SYNTH_SQUARE, 0.35f, 0.002f, 0.02f);
    synth_tone(p, 0.06f, 0.22f, synth_note(31), synth_note(31), SYNTH_SQUARE, 0.35f, 0.002f, 0.18f);
}

static const struct {
    const char *file;
    SOUND_PROC proc;
} sound_table[] = {
    {"sounds/menu_enter.wav", s_menu_enter},
    {"sounds/menu_right.wav", s_menu_right},
    {"sounds/logotick.wav", s_logotick},
    {"sounds/shoot.wav", s_shoot},
    {"sounds/splat.wav", s_splat},
    {"sounds/reload1.wav", s_reload1},
    {"sounds/reload2.wav", s_reload2},
    {"sounds/ammo.wav", s_ammo},
    {"sounds/cloak.wav", s_cloak},
    {"sounds/gem.wav", s_gem},
    {"sounds/jump.wav", s_jump},
    {"sounds/land.wav", s_land},
    {"sounds/hit.wav", s_hit},
    {"sounds/bump.wav", s_bump},
    {"sounds/time.wav", s_time},
    {"sounds/telein.wav", s_telein},
    {"sounds/run.wav", s_run},
    {"sounds/deflect.wav", s_deflect},
    {"sounds/flag.wav", s_flag},
    {"sounds/bank.wav", s_bank},
    {"sounds/base.wav", s_base},
    {"sounds/respawn.wav", s_respawn},
    {"sounds/pjump.wav", s_pjump},
    {"sounds/fly.wav", s_fly},
    {"sounds/pfly.wav", s_pfly},
    {"sounds/pturbo.wav", s_pturbo},
    {"sounds/crush.wav", s_crush},
    {"sounds/target.wav", s_target},
    {"sounds/bounce.wav", s_bounce},
    {"sounds/deflects.wav", s_deflects},
    {"sounds/spring.wav", s_spring},
    {"sounds/coin_land.wav", s_coin_land},
    {"sounds/coin_pickup.wav", s_coin_pickup},
};

bool content_make_sounds(CONTENT_CONTEXT *ctx)
{
    bool ok = true;
    for (const auto &s : sound_table) {
        CONTENT_PCM pcm;
        s.proc(&pcm);
        pcm_normalise(&pcm, 0.8f);
        ok &= content_save_wav(ctx, s.file, &pcm);
    }
    // The studio jingle: a bright rising chord over a soft shimmer.
    CONTENT_PCM logo;
    synth_init(&logo, 2.4f, CONTENT_MUSIC_RATE);
    static const float chord[] = {-9, -5, -2, 3, 7};
    for (int i = 0; i < 5; i++)
        synth_tone(&logo, i * 0.08f, 2.2f - i * 0.08f, synth_note(chord[i]), synth_note(chord[i]), SYNTH_TRIANGLE,
                   0.35f, 0.02f, 1.4f);
    synth_tone(&logo, 0.4f, 1.9f, synth_note(15), synth_note(15), SYNTH_SINE, 0.25f, 0.05f, 1.5f);
    synth_noise(&logo, 0, 1.2f, 0.08f, 7000, 3);
    pcm_normalise(&logo, 0.8f);
    ok &= content_save_ogg(ctx, "sounds/logo.ogg", logo.data.data(), (long)logo.data.size(), 1, logo.rate,
                           CONTENT_VORBIS_QUALITY);
    return ok;
}
