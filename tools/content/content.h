// tools/content/content.h: the content generator's shared pieces: a small
// software canvas (straight-alpha RGBA floats, supersampled shapes, outlines),
// the palette, and the writers of each part of the data/ tree.
#pragma once

#include "kvf/kvf.h"

#include <stdint.h>
#include <vector>

// ---- tunables of the whole content set (one place) ----
#define CONTENT_SUPERSAMPLE    4         // sub-samples per pixel side for shape coverage
#define CONTENT_SAMPLE_RATE    22050     // rate of every generated sound effect
#define CONTENT_MUSIC_RATE     22050     // rate of the generated music
#define CONTENT_VORBIS_QUALITY 0.1f      // modest quality: keeps data/ small
#define CONTENT_TILE           32        // tile side in pixels
#define CONTENT_SEED           0x474C5Au // fixed seed of every random choice

// ---- colours ----
typedef struct CONTENT_COLOR {
    float r, g, b, a; // straight (not premultiplied) alpha, 0 to 1
} CONTENT_COLOR;

CONTENT_COLOR content_rgb(int r, int g, int b);           // opaque, from bytes
CONTENT_COLOR content_rgba(int r, int g, int b, float a); // from bytes and alpha
CONTENT_COLOR content_mix(CONTENT_COLOR a, CONTENT_COLOR b, float t);
CONTENT_COLOR content_shade(CONTENT_COLOR c, float f); // f < 1 darker, > 1 lighter

// The bright palette every picture draws from.
extern const CONTENT_COLOR content_outline; // near-black outline
extern const CONTENT_COLOR content_white;
extern const CONTENT_COLOR content_sky_top, content_sky_bottom;
extern const CONTENT_COLOR content_ammo_color[8];    // one per ammunition type
extern const CONTENT_COLOR content_powerup_color[6]; // one per power-up

// ---- canvas ----
typedef struct CONTENT_CANVAS {
    int w = 0, h = 0;      // size in pixels (an entry never drawn is empty)
    std::vector<float> px; // w * h * 4 straight-alpha floats
} CONTENT_CANVAS;

void canvas_init(CONTENT_CANVAS *c, int w, int h);
void canvas_clear(CONTENT_CANVAS *c, CONTENT_COLOR color);
// Composites `color` with the given coverage (0 to 1) over pixel (x, y).
void canvas_blend(CONTENT_CANVAS *c, int x, int y, CONTENT_COLOR color, float coverage);
CONTENT_COLOR canvas_get(const CONTENT_CANVAS *c, int x, int y);
void canvas_set(CONTENT_CANVAS *c, int x, int y, CONTENT_COLOR color);
// Draws `src` over `dst` with its top-left at (x, y).
void canvas_draw(CONTENT_CANVAS *dst, const CONTENT_CANVAS *src, int x, int y);
// Shapes, anti-aliased by supersampling. Coordinates in pixels (floats).
void canvas_fill_rect(CONTENT_CANVAS *c, float x0, float y0, float x1, float y1, CONTENT_COLOR color);
void canvas_fill_round_rect(CONTENT_CANVAS *c, float x0, float y0, float x1, float y1, float r, CONTENT_COLOR color);
void canvas_fill_ellipse(CONTENT_CANVAS *c, float cx, float cy, float rx, float ry, CONTENT_COLOR color);
void canvas_fill_circle(CONTENT_CANVAS *c, float cx, float cy, float r, CONTENT_COLOR color);
void canvas_ring(CONTENT_CANVAS *c, float cx, float cy, float r0, float r1, CONTENT_COLOR color);
void canvas_fill_polygon(CONTENT_CANVAS *c, const float *xy, int points, CONTENT_COLOR color);
void canvas_line(CONTENT_CANVAS *c, float x0, float y0, float x1, float y1, float width, CONTENT_COLOR color);
// Vertical gradient over a rectangle.
void canvas_gradient(CONTENT_CANVAS *c, int x0, int y0, int x1, int y1, CONTENT_COLOR top, CONTENT_COLOR bottom);
// Puts a dark outline `width` pixels wide around everything not transparent.
void canvas_outline(CONTENT_CANVAS *c, int width, CONTENT_COLOR color);
// A memory bitmap holding the canvas (straight alpha, as PNG files store it).
ALLEGRO_BITMAP *canvas_to_bitmap(const CONTENT_CANVAS *c);
bool canvas_save_png(const CONTENT_CANVAS *c, const char *path);

// ---- deterministic random numbers of the generator ----
typedef struct CONTENT_RANDOM {
    uint32_t state; // linear congruential state
} CONTENT_RANDOM;
void content_srand(CONTENT_RANDOM *r, uint32_t seed);
uint32_t content_rand(CONTENT_RANDOM *r); // 0 to 65535
float content_frand(CONTENT_RANDOM *r);   // 0 to 1

// ---- output ----
// Everything is written below `root` (normally "data"); `sheet` collects the
// pictures for the review contact sheet.
typedef struct CONTENT_SHEET_ENTRY {
    CONTENT_CANVAS canvas; // the picture as drawn
    char label[64];        // what it is
} CONTENT_SHEET_ENTRY;

typedef struct CONTENT_CONTEXT {
    char root[512];                         // data directory written to
    std::vector<CONTENT_SHEET_ENTRY> sheet; // pictures for the contact sheet
    int failures;                           // files that could not be written
    std::vector<CONTENT_CANVAS> pose;       // each character standing, for the mock screens
    CONTENT_CANVAS object_picture[256];     // first frame of each object animation, by type
} CONTENT_CONTEXT;

// Path below the data root: "<root>/<relative>", with parent directories made.
const char *content_path(CONTENT_CONTEXT *ctx, const char *relative, char *buffer, int size);
void content_note(CONTENT_CONTEXT *ctx, const CONTENT_CANVAS *canvas, const char *label);
void content_fail(CONTENT_CONTEXT *ctx, const char *what);
bool content_write_file(CONTENT_CONTEXT *ctx, const char *relative, const void *data, size_t size);

// An animation of the canvases as frames (each shown `ticks` ticks), drawn at
// offset (x, y); the bitmaps are memory bitmaps owned by the animation.
KVF_ANIMATION *content_make_animation(const CONTENT_CANVAS *frames, int count, int ticks, float x, float y);
// Writes a legacy ".ani" record of the canvases, quantised to the palette;
// `shown` (optional) gets the frames side by side as the game will draw them.
bool content_save_legacy_ani(CONTENT_CONTEXT *ctx, const char *relative, const CONTENT_CANVAS *frames, int count,
                             int delay, CONTENT_CANVAS *shown);
// The 256 colours of legacy_palette.png, entry 0 black.
void content_legacy_palette(CONTENT_COLOR palette[256]);

// ---- the parts of the tree ----
bool content_make_graphics(CONTENT_CONTEXT *ctx);
bool content_make_fonts(CONTENT_CONTEXT *ctx);
bool content_make_sounds(CONTENT_CONTEXT *ctx);
bool content_make_music(CONTENT_CONTEXT *ctx);
bool content_make_characters(CONTENT_CONTEXT *ctx);
bool content_make_levels(CONTENT_CONTEXT *ctx);
bool content_make_previews(CONTENT_CONTEXT *ctx);
bool content_save_contact_sheet(CONTENT_CONTEXT *ctx, const char *path);

// ---- audio helpers ----
// Mono 16-bit PCM samples at `rate`.
typedef struct CONTENT_PCM {
    std::vector<float> data; // -1 to 1
    int rate;                // samples per second
} CONTENT_PCM;
void pcm_normalise(CONTENT_PCM *pcm, float peak);
// Writes a WAV through the game's WAV writer.
bool content_save_wav(CONTENT_CONTEXT *ctx, const char *relative, const CONTENT_PCM *pcm);
// A sample that holds the sound (16-bit mono); the caller destroys it.
ALLEGRO_SAMPLE *content_pcm_to_sample(const CONTENT_PCM *pcm);
// Ogg Vorbis (mono or stereo interleaved) with a fixed stream serial number.
bool content_save_ogg(CONTENT_CONTEXT *ctx, const char *relative, const float *interleaved, long frames, int channels,
                      int rate, float quality);

// ---- text ----
#define CONTENT_FONT_DIR "/usr/share/fonts/truetype/dejavu/"
// Text drawn with a TrueType font of that directory ("DejaVuSans-Bold.ttf");
// flags 1 centres on x. Returns the text width in pixels (0 when the font is
// missing, which counts as a failure of the caller).
float canvas_text(CONTENT_CANVAS *c, const char *font_file, int size, float x, float y, int flags, CONTENT_COLOR color,
                  const char *text);
