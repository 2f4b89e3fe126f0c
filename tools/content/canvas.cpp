// tools/content/canvas.cpp: the generator's software canvas, palette, random
// numbers, output paths and the animation helpers shared by every part.
#include "content.h"
#include "game/legacy/legacy.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

CONTENT_COLOR content_rgb(int r, int g, int b) { return content_rgba(r, g, b, 1.0f); }

CONTENT_COLOR content_rgba(int r, int g, int b, float a)
{
    CONTENT_COLOR c = {r / 255.0f, g / 255.0f, b / 255.0f, a};
    return c;
}

CONTENT_COLOR content_mix(CONTENT_COLOR a, CONTENT_COLOR b, float t)
{
    CONTENT_COLOR c = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    return c;
}

CONTENT_COLOR content_shade(CONTENT_COLOR c, float f)
{
    if (f < 1.0f) {
        c.r *= f;
        c.g *= f;
        c.b *= f;
    } else {
        float t = f - 1.0f;
        c.r += (1.0f - c.r) * t;
        c.g += (1.0f - c.g) * t;
        c.b += (1.0f - c.b) * t;
    }
    return c;
}

const CONTENT_COLOR content_outline = {0.09f, 0.07f, 0.16f, 1.0f};
const CONTENT_COLOR content_white = {1.0f, 1.0f, 1.0f, 1.0f};
const CONTENT_COLOR content_sky_top = {0.33f, 0.62f, 0.98f, 1.0f};
const CONTENT_COLOR content_sky_bottom = {0.78f, 0.92f, 1.0f, 1.0f};
// Normal red, splitter orange, mine purple, bouncer green, seeker cyan,
// reflector silver-blue, proximity mine pink, ghost pale lilac.
const CONTENT_COLOR content_ammo_color[8] = {
    {0.95f, 0.20f, 0.22f, 1}, {1.00f, 0.58f, 0.10f, 1}, {0.58f, 0.28f, 0.90f, 1}, {0.30f, 0.85f, 0.25f, 1},
    {0.15f, 0.85f, 0.95f, 1}, {0.70f, 0.80f, 0.95f, 1}, {1.00f, 0.35f, 0.70f, 1}, {0.88f, 0.85f, 1.00f, 1},
};
// Cloak grey-blue, jump green, run yellow, deflect blue, fly sky, turbo red.
const CONTENT_COLOR content_powerup_color[6] = {
    {0.55f, 0.60f, 0.80f, 1}, {0.35f, 0.95f, 0.40f, 1}, {1.00f, 0.85f, 0.15f, 1},
    {0.25f, 0.45f, 1.00f, 1}, {0.50f, 0.90f, 1.00f, 1}, {1.00f, 0.30f, 0.20f, 1},
};

void canvas_init(CONTENT_CANVAS *c, int w, int h)
{
    c->w = w;
    c->h = h;
    c->px.assign((size_t)w * h * 4, 0.0f);
}

void canvas_clear(CONTENT_CANVAS *c, CONTENT_COLOR color)
{
    for (size_t i = 0; i < c->px.size(); i += 4) {
        c->px[i] = color.r;
        c->px[i + 1] = color.g;
        c->px[i + 2] = color.b;
        c->px[i + 3] = color.a;
    }
}

CONTENT_COLOR canvas_get(const CONTENT_CANVAS *c, int x, int y)
{
    CONTENT_COLOR out = {0, 0, 0, 0};
    if (x < 0 || y < 0 || x >= c->w || y >= c->h)
        return out;
    const float *p = &c->px[((size_t)y * c->w + x) * 4];
    out.r = p[0];
    out.g = p[1];
    out.b = p[2];
    out.a = p[3];
    return out;
}

void canvas_set(CONTENT_CANVAS *c, int x, int y, CONTENT_COLOR color)
{
    if (x < 0 || y < 0 || x >= c->w || y >= c->h)
        return;
    float *p = &c->px[((size_t)y * c->w + x) * 4];
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
}

void canvas_blend(CONTENT_CANVAS *c, int x, int y, CONTENT_COLOR color, float coverage)
{
    if (x < 0 || y < 0 || x >= c->w || y >= c->h || coverage <= 0.0f)
        return;
    float *p = &c->px[((size_t)y * c->w + x) * 4];
    float sa = color.a * std::min(coverage, 1.0f);
    float da = p[3];
    float oa = sa + da * (1.0f - sa);
    if (oa <= 0.0f) {
        p[0] = p[1] = p[2] = p[3] = 0.0f;
        return;
    }
    p[0] = (color.r * sa + p[0] * da * (1.0f - sa)) / oa;
    p[1] = (color.g * sa + p[1] * da * (1.0f - sa)) / oa;
    p[2] = (color.b * sa + p[2] * da * (1.0f - sa)) / oa;
    p[3] = oa;
}

void canvas_draw(CONTENT_CANVAS *dst, const CONTENT_CANVAS *src, int x, int y)
{
    for (int j = 0; j < src->h; j++)
        for (int i = 0; i < src->w; i++) {
            CONTENT_COLOR s = canvas_get(src, i, j);
            if (s.a > 0.0f)
                canvas_blend(dst, x + i, y + j, s, 1.0f);
        }
}

// Coverage of each pixel of the bounding box by a shape given as an inside
// test on sub-sample centres.
template <typename INSIDE>
static void canvas_fill_shape(CONTENT_CANVAS *c, float x0, float y0, float x1, float y1, CONTENT_COLOR color,
                              INSIDE inside)
{
    int ix0 = std::max(0, (int)floorf(x0));
    int iy0 = std::max(0, (int)floorf(y0));
    int ix1 = std::min(c->w - 1, (int)ceilf(x1));
    int iy1 = std::min(c->h - 1, (int)ceilf(y1));
    const int n = CONTENT_SUPERSAMPLE;
    for (int y = iy0; y <= iy1; y++)
        for (int x = ix0; x <= ix1; x++) {
            int hits = 0;
            for (int sy = 0; sy < n; sy++)
                for (int sx = 0; sx < n; sx++)
                    if (inside(x + (sx + 0.5f) / n, y + (sy + 0.5f) / n))
                        hits++;
            if (hits)
                canvas_blend(c, x, y, color, (float)hits / (n * n));
        }
}

void canvas_fill_rect(CONTENT_CANVAS *c, float x0, float y0, float x1, float y1, CONTENT_COLOR color)
{
    canvas_fill_shape(c, x0, y0, x1, y1, color,
                      [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
}

void canvas_fill_round_rect(CONTENT_CANVAS *c, float x0, float y0, float x1, float y1, float r, CONTENT_COLOR color)
{
    canvas_fill_shape(c, x0, y0, x1, y1, color, [=](float x, float y) {
        if (x < x0 || x >= x1 || y < y0 || y >= y1)
            return false;
        float cx = std::min(std::max(x, x0 + r), x1 - r);
        float cy = std::min(std::max(y, y0 + r), y1 - r);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    });
}

void canvas_fill_ellipse(CONTENT_CANVAS *c, float cx, float cy, float rx, float ry, CONTENT_COLOR color)
{
    if (rx <= 0 || ry <= 0)
        return;
    canvas_fill_shape(c, cx - rx, cy - ry, cx + rx, cy + ry, color, [=](float x, float y) {
        float dx = (x - cx) / rx, dy = (y - cy) / ry;
        return dx * dx + dy * dy <= 1.0f;
    });
}

void canvas_fill_circle(CONTENT_CANVAS *c, float cx, float cy, float r, CONTENT_COLOR color)
{
    canvas_fill_ellipse(c, cx, cy, r, r, color);
}

void canvas_ring(CONTENT_CANVAS *c, float cx, float cy, float r0, float r1, CONTENT_COLOR color)
{
    canvas_fill_shape(c, cx - r1, cy - r1, cx + r1, cy + r1, color, [=](float x, float y) {
        float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= r1 * r1 && d >= r0 * r0;
    });
}

void canvas_fill_polygon(CONTENT_CANVAS *c, const float *xy, int points, CONTENT_COLOR color)
{
    if (points < 3)
        return;
    float x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
    for (int i = 1; i < points; i++) {
        x0 = std::min(x0, xy[i * 2]);
        x1 = std::max(x1, xy[i * 2]);
        y0 = std::min(y0, xy[i * 2 + 1]);
        y1 = std::max(y1, xy[i * 2 + 1]);
    }
    canvas_fill_shape(c, x0, y0, x1, y1, color, [=](float x, float y) {
        bool in = false;
        for (int i = 0, j = points - 1; i < points; j = i++) {
            float xi = xy[i * 2], yi = xy[i * 2 + 1], xj = xy[j * 2], yj = xy[j * 2 + 1];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    });
}

void canvas_line(CONTENT_CANVAS *c, float x0, float y0, float x1, float y1, float width, CONTENT_COLOR color)
{
    float r = width / 2;
    float dx = x1 - x0, dy = y1 - y0;
    float len2 = dx * dx + dy * dy;
    canvas_fill_shape(c, std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, color,
                      [=](float x, float y) {
                          float t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0.0f;
                          t = std::min(std::max(t, 0.0f), 1.0f);
                          float px = x0 + t * dx - x, py = y0 + t * dy - y;
                          return px * px + py * py <= r * r;
                      });
}

void canvas_gradient(CONTENT_CANVAS *c, int x0, int y0, int x1, int y1, CONTENT_COLOR top, CONTENT_COLOR bottom)
{
    for (int y = y0; y < y1; y++) {
        CONTENT_COLOR col = content_mix(top, bottom, (y1 - y0) > 1 ? (float)(y - y0) / (y1 - y0 - 1) : 0.0f);
        for (int x = x0; x < x1; x++)
            canvas_blend(c, x, y, col, 1.0f);
    }
}

void canvas_outline(CONTENT_CANVAS *c, int width, CONTENT_COLOR color)
{
    CONTENT_CANVAS out;
    canvas_init(&out, c->w, c->h);
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            float a = 0.0f;
            for (int j = -width; j <= width; j++)
                for (int i = -width; i <= width; i++) {
                    if (i * i + j * j > width * width + width)
                        continue;
                    a = std::max(a, canvas_get(c, x + i, y + j).a);
                }
            if (a > 0.0f)
                canvas_blend(&out, x, y, color, a);
        }
    canvas_draw(&out, c, 0, 0);
    *c = out;
}

static int content_byte(float v)
{
    int b = (int)lrintf(v * 255.0f);
    return b < 0 ? 0 : (b > 255 ? 255 : b);
}

ALLEGRO_BITMAP *canvas_to_bitmap(const CONTENT_CANVAS *c)
{
    int old_flags = al_get_new_bitmap_flags();
    int old_format = al_get_new_bitmap_format();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    al_set_new_bitmap_format(ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE);
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(c->w, c->h);
    al_set_new_bitmap_flags(old_flags);
    al_set_new_bitmap_format(old_format);
    if (!bitmap)
        return NULL;
    ALLEGRO_LOCKED_REGION *lock = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_WRITEONLY);
    if (!lock) {
        al_destroy_bitmap(bitmap);
        return NULL;
    }
    for (int y = 0; y < c->h; y++) {
        uint8_t *row = (uint8_t *)lock->data + (ptrdiff_t)y * lock->pitch;
        for (int x = 0; x < c->w; x++) {
            CONTENT_COLOR p = canvas_get(c, x, y);
            int a = content_byte(p.a);
            // Fully transparent pixels carry no colour, so equal pictures give equal bytes.
            row[x * 4 + 0] = a ? content_byte(p.r) : 0;
            row[x * 4 + 1] = a ? content_byte(p.g) : 0;
            row[x * 4 + 2] = a ? content_byte(p.b) : 0;
            row[x * 4 + 3] = a;
        }
    }
    al_unlock_bitmap(bitmap);
    return bitmap;
}

bool canvas_save_png(const CONTENT_CANVAS *c, const char *path)
{
    ALLEGRO_BITMAP *bitmap = canvas_to_bitmap(c);
    if (!bitmap)
        return false;
    bool ok = al_save_bitmap(path, bitmap);
    al_destroy_bitmap(bitmap);
    return ok;
}

void content_srand(CONTENT_RANDOM *r, uint32_t seed) { r->state = seed; }

uint32_t content_rand(CONTENT_RANDOM *r)
{
    r->state = r->state * 1103515245u + 12345u;
    return (r->state >> 16) & 0xFFFF;
}

float content_frand(CONTENT_RANDOM *r) { return content_rand(r) / 65535.0f; }

const char *content_path(CONTENT_CONTEXT *ctx, const char *relative, char *buffer, int size)
{
    snprintf(buffer, size, "%s/%s", ctx->root, relative);
    // Make every parent directory of the file.
    char dir[1024];
    snprintf(dir, sizeof(dir), "%s", buffer);
    char *slash = strrchr(dir, '/');
    if (slash) {
        *slash = '\0';
        al_make_directory(dir);
    }
    return buffer;
}

void content_note(CONTENT_CONTEXT *ctx, const CONTENT_CANVAS *canvas, const char *label)
{
    CONTENT_SHEET_ENTRY entry;
    entry.canvas = *canvas;
    snprintf(entry.label, sizeof(entry.label), "%s", label);
    ctx->sheet.push_back(entry);
}

void content_fail(CONTENT_CONTEXT *ctx, const char *what)
{
    printf("could not write %s\n", what);
    ctx->failures++;
}

bool content_write_file(CONTENT_CONTEXT *ctx, const char *relative, const void *data, size_t size)
{
    char path[1024];
    content_path(ctx, relative, path, sizeof(path));
    FILE *fp = fopen(path, "wb");
    if (!fp) {
        content_fail(ctx, relative);
        return false;
    }
    bool ok = fwrite(data, 1, size, fp) == size;
    ok = (fclose(fp) == 0) && ok;
    if (!ok)
        content_fail(ctx, relative);
    return ok;
}

KVF_ANIMATION *content_make_animation(const CONTENT_CANVAS *frames, int count, int ticks, float x, float y)
{
    KVF_ANIMATION *animation = kvf_create_animation();
    if (!animation)
        return NULL;
    for (int i = 0; i < count; i++) {
        ALLEGRO_BITMAP *bitmap = canvas_to_bitmap(&frames[i]);
        if (!bitmap || !kvf_animation_add_bitmap(animation, bitmap)) {
            if (bitmap)
                al_destroy_bitmap(bitmap);
            kvf_destroy_animation(animation);
            return NULL;
        }
        if (!kvf_animation_add_frame(animation, i, x, y, 0, (float)frames[i].w, (float)frames[i].h, 0, ticks, 0)) {
            kvf_destroy_animation(animation);
            return NULL;
        }
    }
    return animation;
}

void content_legacy_palette(CONTENT_COLOR palette[256])
{
    // Entry 0 black (transparent once read), then a 15-step grey ramp, then
    // 240 colours: 20 hues by 12 brightness steps.
    palette[0] = content_rgb(0, 0, 0);
    for (int i = 1; i < 16; i++)
        palette[i] = content_rgb(i * 17, i * 17, i * 17);
    for (int h = 0; h < 20; h++)
        for (int v = 0; v < 12; v++) {
            float hue = h / 20.0f * 6.0f;
            int sector = (int)hue;
            float f = hue - sector;
            float r = 0, g = 0, b = 0;
            switch (sector % 6) {
            case 0:
                r = 1;
                g = f;
                break;
            case 1:
                r = 1 - f;
                g = 1;
                break;
            case 2:
                g = 1;
                b = f;
                break;
            case 3:
                g = 1 - f;
                b = 1;
                break;
            case 4:
                r = f;
                b = 1;
                break;
            default:
                r = 1;
                b = 1 - f;
                break;
            }
            // Dark shades first, then full colour, then toward white.
            float t = (v + 1) / 12.0f;
            CONTENT_COLOR base = {r, g, b, 1};
            CONTENT_COLOR col =
                t <= 0.66f ? content_shade(base, t / 0.66f) : content_shade(base, 1.0f + (t - 0.66f) / 0.34f * 0.7f);
            palette[16 + h * 12 + v] = col;
        }
}

static int content_nearest(const CONTENT_COLOR palette[256], CONTENT_COLOR c)
{
    if (c.a < 0.5f)
        return 0;
    int best = 1;
    float best_d = 1e9f;
    for (int i = 1; i < 256; i++) {
        float dr = palette[i].r - c.r, dg = palette[i].g - c.g, db = palette[i].b - c.b;
        float d = dr * dr * 0.3f + dg * dg * 0.59f + db * db * 0.11f;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

bool content_save_legacy_ani(CONTENT_CONTEXT *ctx, const char *relative, const CONTENT_CANVAS *frames, int count,
                             int delay, CONTENT_CANVAS *shown)
{
    // The game draws legacy frames at twice their stored size, so each 2 by
    // 2 block of the canvas becomes one palette index.
    CONTENT_COLOR palette[256];
    content_legacy_palette(palette);
    int w = frames[0].w / 2, h = frames[0].h / 2;
    std::vector<uint8_t> pixels;
    pixels.reserve((size_t)w * h * count);
    for (int f = 0; f < count; f++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                CONTENT_COLOR s = {0, 0, 0, 0};
                float a = 0;
                for (int j = 0; j < 2; j++)
                    for (int i = 0; i < 2; i++) {
                        CONTENT_COLOR p = canvas_get(&frames[f], x * 2 + i, y * 2 + j);
                        s.r += p.r * p.a;
                        s.g += p.g * p.a;
                        s.b += p.b * p.a;
                        a += p.a;
                    }
                if (a > 0) {
                    s.r /= a;
                    s.g /= a;
                    s.b /= a;
                }
                s.a = a / 4;
                pixels.push_back((uint8_t)content_nearest(palette, s));
            }
    if (shown) {
        canvas_init(shown, (w * 2 + 2) * count, h * 2);
        for (int f = 0; f < count; f++)
            for (int y = 0; y < h * 2; y++)
                for (int x = 0; x < w * 2; x++) {
                    int index = pixels[((size_t)f * h + y / 2) * w + x / 2];
                    if (index)
                        canvas_set(shown, f * (w * 2 + 2) + x, y, palette[index]);
                }
    }
    char path[1024];
    content_path(ctx, relative, path, sizeof(path));
    if (!glz_legacy_save_animation(path, w, h, count, delay, pixels.data(), NULL)) {
        content_fail(ctx, relative);
        return false;
    }
    return true;
}
