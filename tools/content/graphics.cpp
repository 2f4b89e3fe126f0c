// tools/content/graphics.cpp: the images of data/graphics/: loading screen,
// logos, menu tile, markers, legacy palette, object animations (".kva" and
// legacy ".ani") and the head-up display ammunition icons.
#include "content.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#define PI_F 3.14159265f

float canvas_text(CONTENT_CANVAS *c, const char *font_file, int size, float x, float y, int flags, CONTENT_COLOR color,
                  const char *text)
{
    char path[512];
    snprintf(path, sizeof(path), "%s%s", CONTENT_FONT_DIR, font_file);
    int old_flags = al_get_new_bitmap_flags();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_FONT *font = al_load_ttf_font(path, size, 0);
    if (!font) {
        al_set_new_bitmap_flags(old_flags);
        printf("font did not load: %s\n", path);
        return 0.0f;
    }
    int bx, by, bw, bh;
    al_get_text_dimensions(font, text, &bx, &by, &bw, &bh);
    int width = al_get_text_width(font, text);
    int pad = 4;
    int tw = std::max(bw + bx, width) + pad * 2, th = al_get_font_line_height(font) + pad * 2;
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(tw, th);
    al_set_new_bitmap_flags(old_flags);
    if (!bitmap) {
        al_destroy_font(font);
        return 0.0f;
    }
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_BLENDER);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    al_draw_text(font, al_map_rgb(255, 255, 255), pad, pad, 0, text);
    al_restore_state(&state);
    float left = (flags & 1) ? x - width / 2.0f : x;
    ALLEGRO_LOCKED_REGION *lock = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READONLY);
    if (lock) {
        for (int j = 0; j < th; j++) {
            const uint8_t *row = (const uint8_t *)lock->data + (ptrdiff_t)j * lock->pitch;
            for (int i = 0; i < tw; i++)
                if (row[i * 4 + 3])
                    canvas_blend(c, (int)left + i - pad, (int)y + j - pad, color, row[i * 4 + 3] / 255.0f);
        }
        al_unlock_bitmap(bitmap);
    }
    al_destroy_bitmap(bitmap);
    al_destroy_font(font);
    return (float)width;
}

// ---- building blocks of the pictures ----

// A glossy ball: body, darker lower rim and a highlight.
static void draw_ball(CONTENT_CANVAS *c, float cx, float cy, float r, CONTENT_COLOR color)
{
    canvas_fill_circle(c, cx, cy, r, content_shade(color, 0.7f));
    canvas_fill_circle(c, cx - r * 0.12f, cy - r * 0.12f, r * 0.82f, color);
    canvas_fill_circle(c, cx - r * 0.35f, cy - r * 0.38f, r * 0.28f, content_shade(color, 1.7f));
}

// A paint splat: a blob with drops around it.
static void draw_splat(CONTENT_CANVAS *c, float cx, float cy, float r, CONTENT_COLOR color, uint32_t seed)
{
    CONTENT_RANDOM rnd;
    content_srand(&rnd, seed);
    canvas_fill_circle(c, cx, cy, r, color);
    int arms = 9;
    for (int i = 0; i < arms; i++) {
        float a = i * 2 * PI_F / arms + content_frand(&rnd) * 0.5f;
        float len = r * (1.1f + content_frand(&rnd) * 0.5f);
        float w = r * (0.25f + content_frand(&rnd) * 0.2f);
        canvas_line(c, cx, cy, cx + cosf(a) * len, cy + sinf(a) * len, w * 2, color);
        canvas_fill_circle(c, cx + cosf(a) * len, cy + sinf(a) * len, w * 1.2f, color);
        float d = r * (1.8f + content_frand(&rnd) * 0.4f);
        canvas_fill_circle(c, cx + cosf(a + 0.3f) * d, cy + sinf(a + 0.3f) * d, w * 0.7f, color);
    }
}

// Fades the picture to transparent over `margin` pixels before each edge,
// so that what the shapes would carry past the canvas ends softly instead
// of in a straight cut.
static void fade_edges(CONTENT_CANVAS *c, int margin)
{
    for (int y = 0; y < c->h; y++)
        for (int x = 0; x < c->w; x++) {
            int d = std::min(std::min(x, c->w - 1 - x), std::min(y, c->h - 1 - y));
            if (d >= margin)
                continue;
            float t = (float)d / (float)margin;
            c->px[((size_t)y * c->w + x) * 4 + 3] *= t * t * (3.0f - 2.0f * t);
        }
}

static void draw_star(CONTENT_CANVAS *c, float cx, float cy, float r0, float r1, int points, float turn,
                      CONTENT_COLOR color)
{
    float xy[64];
    int n = std::min(points * 2, 32);
    for (int i = 0; i < n; i++) {
        float a = turn + i * PI_F / points - PI_F / 2;
        float r = (i & 1) ? r0 : r1;
        xy[i * 2] = cx + cosf(a) * r;
        xy[i * 2 + 1] = cy + sinf(a) * r;
    }
    canvas_fill_polygon(c, xy, n, color);
}

static void canvas_rotate90(const CONTENT_CANVAS *src, CONTENT_CANVAS *dst, int turns)
{
    turns &= 3;
    canvas_init(dst, (turns & 1) ? src->h : src->w, (turns & 1) ? src->w : src->h);
    for (int y = 0; y < src->h; y++)
        for (int x = 0; x < src->w; x++) {
            int nx = x, ny = y;
            switch (turns) {
            case 1:
                nx = src->h - 1 - y;
                ny = x;
                break;
            case 2:
                nx = src->w - 1 - x;
                ny = src->h - 1 - y;
                break;
            case 3:
                nx = y;
                ny = src->w - 1 - x;
                break;
            default:
                break;
            }
            canvas_set(dst, nx, ny, canvas_get(src, x, y));
        }
}

// The emblem of an ammunition type drawn on a ball of radius r.
static void draw_ammo_ball(CONTENT_CANVAS *c, int type, float cx, float cy, float r, float phase)
{
    CONTENT_COLOR col = content_ammo_color[type];
    switch (type) {
    case 1: // splitter: three small balls
        for (int i = 0; i < 3; i++) {
            float a = phase + i * 2 * PI_F / 3 - PI_F / 2;
            draw_ball(c, cx + cosf(a) * r * 0.5f, cy + sinf(a) * r * 0.5f, r * 0.55f, col);
        }
        break;
    case 2: // mine: spiked ball
    case 6: // proximity mine: spikes and a blinking ring
        draw_star(c, cx, cy, r * 0.7f, r * 1.15f, 8, phase * 0.3f, content_shade(col, 0.6f));
        draw_ball(c, cx, cy, r * 0.75f, col);
        if (type == 6)
            canvas_ring(c, cx, cy, r * 0.9f, r * 1.05f, content_rgba(255, 255, 255, 0.55f + 0.45f * sinf(phase * 2)));
        else
            canvas_fill_circle(c, cx, cy, r * 0.18f, content_rgb(255, 240, 90));
        break;
    case 3: // bouncer: ball with a band
        draw_ball(c, cx, cy, r, col);
        canvas_fill_rect(c, cx - r * 0.9f, cy - r * 0.12f, cx + r * 0.9f, cy + r * 0.16f, content_shade(col, 0.55f));
        break;
    case 4: // seeker: ball with an eye
        draw_ball(c, cx, cy, r, col);
        canvas_fill_circle(c, cx, cy, r * 0.45f, content_white);
        canvas_fill_circle(c, cx + cosf(phase) * r * 0.15f, cy, r * 0.22f, content_outline);
        break;
    case 5: // reflector: ball with a mirror crescent
        draw_ball(c, cx, cy, r, col);
        canvas_ring(c, cx, cy, r * 0.55f, r * 0.75f, content_rgb(255, 255, 255));
        break;
    case 7: { // ghost: pale, with eyes
        CONTENT_COLOR pale = col;
        pale.a = 0.8f;
        canvas_fill_circle(c, cx, cy - r * 0.1f, r, pale);
        canvas_fill_rect(c, cx - r, cy - r * 0.1f, cx + r, cy + r * 0.8f, pale);
        canvas_fill_circle(c, cx - r * 0.35f, cy - r * 0.15f, r * 0.18f, content_outline);
        canvas_fill_circle(c, cx + r * 0.35f, cy - r * 0.15f, r * 0.18f, content_outline);
        break;
    }
    default: // normal
        draw_ball(c, cx, cy, r, col);
        break;
    }
}

static void draw_powerup_symbol(CONTENT_CANVAS *c, int kind, float cx, float cy, float s)
{
    CONTENT_COLOR w = content_white;
    switch (kind) {
    case 0: // cloak: a half-shaded eye
        canvas_fill_ellipse(c, cx, cy, s * 0.8f, s * 0.45f, w);
        canvas_fill_circle(c, cx, cy, s * 0.28f, content_outline);
        canvas_fill_rect(c, cx - s, cy - s * 0.5f, cx + s, cy - s * 0.05f, content_rgba(40, 50, 90, 0.85f));
        break;
    case 1: { // jump: up arrow
        float xy[] = {cx,
                      cy - s,
                      cx + s * 0.8f,
                      cy,
                      cx + s * 0.3f,
                      cy,
                      cx + s * 0.3f,
                      cy + s * 0.9f,
                      cx - s * 0.3f,
                      cy + s * 0.9f,
                      cx - s * 0.3f,
                      cy,
                      cx - s * 0.8f,
                      cy};
        canvas_fill_polygon(c, xy, 7, w);
        break;
    }
    case 2: // run: speed chevrons
        for (int i = 0; i < 2; i++) {
            float ox = cx - s * 0.5f + i * s * 0.6f;
            float xy[] = {ox - s * 0.3f, cy - s * 0.8f, ox + s * 0.1f, cy - s * 0.8f, ox + s * 0.6f, cy,
                          ox + s * 0.1f, cy + s * 0.8f, ox - s * 0.3f, cy + s * 0.8f, ox + s * 0.2f, cy};
            canvas_fill_polygon(c, xy, 6, w);
        }
        break;
    case 3: { // deflect: a shield
        float xy[] = {cx - s * 0.8f,
                      cy - s * 0.8f,
                      cx + s * 0.8f,
                      cy - s * 0.8f,
                      cx + s * 0.75f,
                      cy,
                      cx,
                      cy + s,
                      cx - s * 0.75f,
                      cy};
        canvas_fill_polygon(c, xy, 5, w);
        canvas_fill_rect(c, cx - s * 0.1f, cy - s * 0.65f, cx + s * 0.1f, cy + s * 0.65f, content_powerup_color[3]);
        break;
    }
    case 4: // fly: a wing of three feathers
        for (int i = 0; i < 3; i++)
            canvas_fill_ellipse(c, cx + s * 0.1f - i * s * 0.15f, cy - s * 0.35f + i * s * 0.35f,
                                s * (0.85f - i * 0.15f), s * 0.2f, w);
        break;
    default: { // turbo: lightning bolt
        float xy[] = {cx + s * 0.2f,  cy - s, cx - s * 0.6f, cy + s * 0.15f, cx - s * 0.05f, cy + s * 0.15f,
                      cx - s * 0.25f, cy + s, cx + s * 0.6f, cy - s * 0.2f,  cx + s * 0.05f, cy - s * 0.2f};
        canvas_fill_polygon(c, xy, 6, w);
        break;
    }
    }
}

// ---- the files ----

static bool save_png(CONTENT_CONTEXT *ctx, CONTENT_CANVAS *c, const char *relative)
{
    char path[1024];
    content_path(ctx, relative, path, sizeof(path));
    content_note(ctx, c, relative);
    if (!canvas_save_png(c, path)) {
        content_fail(ctx, relative);
        return false;
    }
    return true;
}

static bool save_kva(CONTENT_CONTEXT *ctx, const char *relative, const CONTENT_CANVAS *frames, int count, int ticks)
{
    char path[1024];
    content_path(ctx, relative, path, sizeof(path));
    // The contact sheet shows the frames side by side.
    CONTENT_CANVAS strip;
    canvas_init(&strip, frames[0].w * count + 2 * (count - 1), frames[0].h);
    for (int i = 0; i < count; i++)
        canvas_draw(&strip, &frames[i], i * (frames[0].w + 2), 0);
    content_note(ctx, &strip, relative);
    KVF_ANIMATION *animation = content_make_animation(frames, count, ticks, 0, 0);
    bool ok = animation && kvf_save_animation(animation, path);
    if (animation)
        kvf_destroy_animation(animation);
    if (!ok)
        content_fail(ctx, relative);
    return ok;
}

static bool save_ani(CONTENT_CONTEXT *ctx, const char *relative, const CONTENT_CANVAS *frames, int count, int delay)
{
    // The contact sheet shows the frames after the palette, as drawn in play.
    CONTENT_CANVAS shown;
    bool ok = content_save_legacy_ani(ctx, relative, frames, count, delay, &shown);
    content_note(ctx, &shown, relative);
    return ok;
}

static void make_title_word(CONTENT_CANVAS *c, int size, int outline)
{
    // "Glazwick" with each letter in its own palette colour.
    static const char *letters[] = {"G", "l", "a", "z", "w", "i", "c", "k"};
    static const int colors[8][3] = {{255, 70, 80},  {255, 160, 40}, {255, 225, 50},  {90, 220, 80},
                                     {40, 200, 240}, {90, 120, 255}, {190, 100, 255}, {255, 100, 200}};
    CONTENT_CANVAS probe;
    canvas_init(&probe, 1, 1);
    float widths[8], total = 0;
    for (int i = 0; i < 8; i++) {
        widths[i] = canvas_text(&probe, "DejaVuSans-Bold.ttf", size, 0, 0, 0, content_white, letters[i]);
        total += widths[i];
    }
    int margin = outline + 6;
    canvas_init(c, (int)total + margin * 2, size * 5 / 4 + margin * 2);
    float x = (float)margin;
    for (int i = 0; i < 8; i++) {
        float bob = (i & 1) ? size * 0.04f : -size * 0.04f;
        canvas_text(c, "DejaVuSans-Bold.ttf", size, x, margin + bob + size * 0.06f, 0,
                    content_shade(content_rgb(colors[i][0], colors[i][1], colors[i][2]), 0.6f), letters[i]);
        canvas_text(c, "DejaVuSans-Bold.ttf", size, x, margin + bob, 0,
                    content_rgb(colors[i][0], colors[i][1], colors[i][2]), letters[i]);
        x += widths[i];
    }
    canvas_outline(c, outline, content_outline);
}

static bool make_images(CONTENT_CONTEXT *ctx)
{
    bool ok = true;
    CONTENT_CANVAS c;

    // Loading screen: the word on a splat, with room for the status line below.
    canvas_init(&c, 420, 200);
    draw_splat(&c, 210, 100, 70, content_rgb(255, 120, 40), 11);
    draw_splat(&c, 150, 90, 40, content_rgb(80, 180, 255), 12);
    draw_splat(&c, 280, 110, 45, content_rgb(120, 230, 90), 13);
    canvas_outline(&c, 2, content_outline);
    {
        CONTENT_CANVAS word;
        make_title_word(&word, 56, 3);
        canvas_draw(&c, &word, 210 - word.w / 2, 100 - word.h / 2);
    }
    ok &= save_png(ctx, &c, "graphics/loading.png");

    // Studio logo: read pixel by pixel by the intro over its top-left
    // 400 by 400 area, so it stays within that and keeps its opaque pixels few.
    canvas_init(&c, 400, 400);
    canvas_fill_round_rect(&c, 40, 60, 360, 300, 40, content_rgb(60, 90, 220));
    canvas_fill_round_rect(&c, 52, 72, 348, 288, 30, content_rgb(90, 140, 255));
    canvas_text(&c, "DejaVuSans-Bold.ttf", 170, 200, 70, 1, content_white, "kv");
    canvas_text(&c, "DejaVuSans-Bold.ttf", 56, 200, 310, 1, content_rgb(60, 90, 220), "soft");
    ok &= save_png(ctx, &c, "graphics/kv_logo.png");

    // Title: a big splat behind and the floating word.
    canvas_init(&c, 700, 360);
    draw_splat(&c, 350, 180, 120, content_rgb(255, 90, 70), 21);
    draw_splat(&c, 220, 160, 70, content_rgb(255, 200, 40), 22);
    draw_splat(&c, 490, 200, 80, content_rgb(70, 170, 255), 23);
    draw_splat(&c, 330, 240, 50, content_rgb(120, 230, 90), 24);
    canvas_outline(&c, 3, content_outline);
    fade_edges(&c, 48);
    ok &= save_png(ctx, &c, "graphics/title_splat.png");
    make_title_word(&c, 120, 5);
    ok &= save_png(ctx, &c, "graphics/title_logo.png");
    make_title_word(&c, 72, 4);
    ok &= save_png(ctx, &c, "graphics/menu_logo.png");

    // Backdrop of a quarter without a player.
    canvas_init(&c, 480, 270);
    canvas_gradient(&c, 0, 0, 480, 270, content_rgb(40, 44, 90), content_rgb(20, 22, 50));
    for (int i = 0; i < 12; i++)
        canvas_fill_circle(&c, 40.0f + (i * 97) % 440, 30.0f + (i * 53) % 220, 10.0f + (i % 4) * 6,
                           content_rgba(120, 130, 255, 0.12f));
    canvas_text(&c, "DejaVuSans-Bold.ttf", 28, 240, 118, 1, content_rgba(200, 210, 255, 0.6f), "Press Fire to join");
    ok &= save_png(ctx, &c, "graphics/empty_player.png");

    // Menu tile, 64 by 64, seamless: soft dots on a diagonal grid.
    canvas_init(&c, 64, 64);
    canvas_clear(&c, content_rgb(70, 80, 170));
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            canvas_fill_circle(&c, 16 + i * 64.0f, 16 + j * 64.0f, 9, content_rgb(95, 110, 210));
            canvas_fill_circle(&c, 48 + i * 64.0f, 48 + j * 64.0f, 9, content_rgb(95, 110, 210));
            canvas_fill_circle(&c, 48 + i * 64.0f, 16 + j * 64.0f, 4, content_rgb(85, 95, 190));
            canvas_fill_circle(&c, 16 + i * 64.0f, 48 + j * 64.0f, 4, content_rgb(85, 95, 190));
        }
    ok &= save_png(ctx, &c, "graphics/menubg.png");

    // Arrow toward a target: points right, drawn white (the game tints it).
    canvas_init(&c, 24, 16);
    {
        float xy[] = {2, 4, 12, 4, 12, 1, 22, 8, 12, 15, 12, 12, 2, 12};
        canvas_fill_polygon(&c, xy, 7, content_white);
    }
    ok &= save_png(ctx, &c, "graphics/target.png");

    canvas_init(&c, 4, 4);
    canvas_fill_circle(&c, 2, 2, 2, content_white);
    ok &= save_png(ctx, &c, "graphics/radar_blip.png");

    // Chat typing marker: a speech bubble with three dots.
    canvas_init(&c, 28, 22);
    canvas_fill_round_rect(&c, 2, 2, 26, 15, 5, content_white);
    {
        float xy[] = {8, 14, 14, 14, 8, 20};
        canvas_fill_polygon(&c, xy, 3, content_white);
    }
    for (int i = 0; i < 3; i++)
        canvas_fill_circle(&c, 9.0f + i * 5, 8.5f, 1.6f, content_outline);
    canvas_outline(&c, 1, content_outline);
    ok &= save_png(ctx, &c, "graphics/typing.png");

    // Paintball highlight: a soft white glow, scaled around each ball.
    canvas_init(&c, 32, 32);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            float dx = (x + 0.5f - 16) / 16, dy = (y + 0.5f - 16) / 16;
            float d = sqrtf(dx * dx + dy * dy);
            if (d < 1.0f)
                canvas_set(&c, x, y, content_rgba(255, 255, 255, (1.0f - d) * (1.0f - d)));
        }
    ok &= save_png(ctx, &c, "graphics/paintball_highlight.png");

    // Legacy palette, 16 by 16, entry 0 black.
    canvas_init(&c, 16, 16);
    {
        CONTENT_COLOR palette[256];
        content_legacy_palette(palette);
        for (int i = 0; i < 256; i++)
            canvas_set(&c, i % 16, i / 16, palette[i]);
    }
    ok &= save_png(ctx, &c, "graphics/legacy_palette.png");
    return ok;
}

static const char *ammo_name[8] = {"normal", "splitter", "mine", "bouncer", "seeker", "reflector", "pmine", "ghost"};
static const char *powerup_name[6] = {"cloak", "jump", "run", "deflect", "fly", "turbo"};

static bool make_object_animations(CONTENT_CONTEXT *ctx)
{
    bool ok = true;
    char name[128];
    const int frames = 8;
    CONTENT_CANVAS f[8];

    // Ammunition pickups, 32 by 32, bobbing.
    for (int t = 0; t < 8; t++) {
        for (int i = 0; i < frames; i++) {
            canvas_init(&f[i], 32, 32);
            float phase = i * 2 * PI_F / frames;
            draw_ammo_ball(&f[i], t, 16, 16 + sinf(phase) * 2.0f, 10, phase);
            canvas_outline(&f[i], 1, content_outline);
        }
        snprintf(name, sizeof(name), "graphics/ammo_%s.kva", ammo_name[t]);
        ok &= save_kva(ctx, name, f, frames, 6);
        ctx->object_picture[t < 5 ? 2 + t : 32 + t] = f[0];
        // The head-up icon: the same ball, still and a little larger.
        canvas_init(&f[0], 32, 32);
        draw_ammo_ball(&f[0], t, 16, 16, 12, 0);
        canvas_outline(&f[0], 2, content_outline);
        snprintf(name, sizeof(name), "graphics/hud_%s.kva", ammo_name[t]);
        ok &= save_kva(ctx, name, f, 1, 1);
    }

    // Power-ups, 32 by 32: a pulsing badge with a symbol.
    for (int k = 0; k < 6; k++) {
        for (int i = 0; i < frames; i++) {
            canvas_init(&f[i], 32, 32);
            float pulse = 0.5f + 0.5f * sinf(i * 2 * PI_F / frames);
            canvas_fill_circle(&f[i], 16, 16, 14, content_rgba(255, 255, 255, 0.25f + 0.3f * pulse));
            canvas_fill_round_rect(&f[i], 5, 5, 27, 27, 6, content_shade(content_powerup_color[k], 0.7f));
            canvas_fill_round_rect(&f[i], 6, 6, 26, 25, 5, content_powerup_color[k]);
            draw_powerup_symbol(&f[i], k, 16, 16, 8);
            canvas_outline(&f[i], 1, content_outline);
        }
        snprintf(name, sizeof(name), "graphics/powerup_%s.kva", powerup_name[k]);
        ok &= save_kva(ctx, name, f, frames, 5);
        static const int powerup_type[6] = {7, 8, 9, 10, 28, 36};
        ctx->object_picture[powerup_type[k]] = f[0];
    }

    // Coin, 16 by 16, spinning.
    for (int i = 0; i < frames; i++) {
        canvas_init(&f[i], 16, 16);
        float w = fabsf(cosf(i * PI_F / frames)) * 6.0f + 1.0f;
        canvas_fill_ellipse(&f[i], 8, 8, w, 7, content_rgb(200, 140, 20));
        canvas_fill_ellipse(&f[i], 8, 8, std::max(w - 1.5f, 0.6f), 5.5f, content_rgb(255, 215, 50));
        canvas_fill_ellipse(&f[i], 8 - w * 0.3f, 6, std::max(w * 0.25f, 0.4f), 2, content_rgb(255, 250, 190));
    }
    ok &= save_kva(ctx, "graphics/coin.kva", f, frames, 5);
    ctx->object_picture[40] = f[0];

    // Portal, 48 by 64 as drawn: a swirling oval doorway.
    for (int i = 0; i < 6; i++) {
        canvas_init(&f[i], 48, 64);
        canvas_fill_ellipse(&f[i], 24, 32, 20, 30, content_rgb(120, 60, 200));
        canvas_fill_ellipse(&f[i], 24, 33, 15, 25, content_rgb(170, 110, 255));
        for (int k = 0; k < 3; k++) {
            float a = i * PI_F / 3 + k * 2 * PI_F / 3;
            canvas_fill_circle(&f[i], 24 + cosf(a) * 9, 34 + sinf(a) * 16, 4, content_rgb(230, 210, 255));
        }
        canvas_fill_ellipse(&f[i], 24, 34, 6, 10, content_rgb(255, 255, 255));
        canvas_outline(&f[i], 1, content_outline);
    }
    ok &= save_ani(ctx, "graphics/portal.ani", f, 6, 5);
    ctx->object_picture[0] = f[0];

    // Jet particle, 16 by 16 as drawn: a flame puff.
    for (int i = 0; i < 4; i++) {
        canvas_init(&f[i], 16, 16);
        float r = 6.0f - i;
        canvas_fill_circle(&f[i], 8, 8, r, content_rgb(255, 120, 30));
        canvas_fill_circle(&f[i], 8, 7, r * 0.6f, content_rgb(255, 230, 80));
    }
    ok &= save_ani(ctx, "graphics/jet.ani", f, 4, 3);

    // Springs, 32 by 32 as drawn: a coil under a plate, facing up, then turned.
    CONTENT_CANVAS up[2];
    for (int i = 0; i < 2; i++) {
        canvas_init(&up[i], 32, 32);
        float top = i ? 8.0f : 4.0f;
        canvas_fill_rect(&up[i], 4, 26, 28, 32, content_rgb(90, 90, 110));
        for (int k = 0; k < 3; k++) {
            float y = 26 - (k + 1) * (26 - top) / 4;
            canvas_line(&up[i], 8, y + 3, 24, y, 3, content_rgb(200, 200, 220));
        }
        canvas_fill_round_rect(&up[i], 2, top, 30, top + 6, 2, content_rgb(255, 80, 80));
        canvas_outline(&up[i], 1, content_outline);
    }
    static const char *spring_file[4] = {"graphics/spring_up.ani", "graphics/spring_right.ani",
                                         "graphics/spring_down.ani", "graphics/spring_left.ani"};
    for (int d = 0; d < 4; d++) {
        for (int i = 0; i < 2; i++)
            canvas_rotate90(&up[i], &f[i], d);
        ok &= save_ani(ctx, spring_file[d], f, 2, 8);
        static const int spring_type[4] = {30, 33, 31, 32};
        ctx->object_picture[spring_type[d]] = f[0];
    }
    // Spring bars: a striped post, vertical and horizontal.
    canvas_init(&f[0], 32, 32);
    canvas_fill_round_rect(&f[0], 11, 0, 21, 32, 3, content_rgb(255, 210, 40));
    for (int k = 0; k < 4; k++)
        canvas_fill_rect(&f[0], 11, k * 8.0f + 2, 21, k * 8.0f + 6, content_rgb(60, 60, 70));
    canvas_outline(&f[0], 1, content_outline);
    ok &= save_ani(ctx, "graphics/spring_bar_v.ani", f, 1, 1);
    canvas_rotate90(&f[0], &f[1], 1);
    ok &= save_ani(ctx, "graphics/spring_bar_h.ani", &f[1], 1, 1);
    return ok;
}

bool content_make_graphics(CONTENT_CONTEXT *ctx)
{
    const char marker[] = "Glazwick data directory\n";
    bool ok = content_write_file(ctx, "kvf.dat", marker, sizeof(marker) - 1);
    ok &= make_images(ctx);
    ok &= make_object_animations(ctx);
    return ok;
}
