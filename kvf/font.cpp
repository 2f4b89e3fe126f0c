// Fonts and text: colour-keyed glyph sheets, the KVF_FONT glyph sheet
// (generate, save, load, destroy), text metrics, word wrap and drawing.
#include "kvf/kvf.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- colour-keyed glyph sheets ----

bool kvf_color_key_bitmap(ALLEGRO_BITMAP *bitmap)
{
    if (!bitmap)
        return false;
    ALLEGRO_LOCKED_REGION *region = al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888_LE, ALLEGRO_LOCK_READWRITE);
    if (!region)
        return false;
    int w = al_get_bitmap_width(bitmap), h = al_get_bitmap_height(bitmap);
    for (int y = 0; y < h; y++) {
        unsigned char *p = (unsigned char *)region->data + (ptrdiff_t)y * region->pitch;
        for (int x = 0; x < w; x++, p += 4) {
            unsigned char r = p[0], g = p[1], b = p[2], a = p[3];
            if (r == 255 && g == 0 && b == 255) {
                p[0] = p[1] = p[2] = p[3] = 0;
            } else if ((r == 255 && g == 255 && b == 0) || a == 0) {
                // glyph separators and transparent pixels stay
            } else if (r == 255) {
                p[0] = p[1] = p[2] = p[3] = 255;
            } else {
                p[1] = p[2] = p[3] = r;
            }
        }
    }
    al_unlock_bitmap(bitmap);
    return true;
}

ALLEGRO_FONT *kvf_load_bitmap_font(const char *filename)
{
    if (!filename)
        return NULL;
    int old_flags = al_get_new_bitmap_flags();
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *sheet = al_load_bitmap(filename);
    al_set_new_bitmap_flags(old_flags);
    if (!sheet)
        return NULL;
    kvf_color_key_bitmap(sheet); // a sheet that cannot be locked is cut as it is
    int ranges[] = {KVF_FONT_FIRST_CHAR, KVF_FONT_LAST_CHAR};
    ALLEGRO_FONT *font = al_grab_font_from_bitmap(sheet, 1, ranges);
    al_destroy_bitmap(sheet);
    return font;
}

// ---- metrics ----

static float glyph_width(const KVF_FONT *font, unsigned char c)
{
    const ALLEGRO_BITMAP *b = font->character[c].bitmap;
    return b ? (float)al_get_bitmap_width((ALLEGRO_BITMAP *)b) : 0.0f;
}

static float glyph_height(const KVF_FONT *font, unsigned char c)
{
    const ALLEGRO_BITMAP *b = font->character[c].bitmap;
    return b ? (float)al_get_bitmap_height((ALLEGRO_BITMAP *)b) : 0.0f;
}

float kvf_get_text_width(const KVF_FONT *font, const char *text)
{
    if (!font || !text)
        return 0.0f;
    float width = 0.0f;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++)
        width += (glyph_width(font, *p) - font->adjust) * font->scale;
    return width + 2.0f;
}

float kvf_get_font_line_height(const KVF_FONT *font)
{
    if (!font)
        return 0.0f;
    return (glyph_height(font, ' ') - 2.0f * font->adjust) * font->scale;
}

// ---- platform fonts, through the text gate ----

// `text` itself when valid UTF-8, else its repaired copy in `copy`.
static const char *font_gate(const char *text, char (&copy)[KVF_TEXTF_SIZE])
{
    if (kvf_utf8_check(text, strlen(text) + 1))
        return text;
    size_t n = strnlen(text, sizeof(copy) - 1);
    memcpy(copy, text, n);
    copy[n] = 0;
    kvf_utf8_sanitize(copy, sizeof(copy));
    return copy;
}

int kvf_get_allegro_text_width(const ALLEGRO_FONT *font, const char *text)
{
    if (!font || !text)
        return 0;
    char copy[KVF_TEXTF_SIZE];
    return al_get_text_width(font, font_gate(text, copy));
}

void kvf_draw_allegro_text(const ALLEGRO_FONT *font, ALLEGRO_COLOR color, float x, float y, int flags, const char *text)
{
    if (!font || !text)
        return;
    char copy[KVF_TEXTF_SIZE];
    al_draw_text(font, color, x, y, flags, font_gate(text, copy));
}

void kvf_draw_allegro_textf(const ALLEGRO_FONT *font, ALLEGRO_COLOR color, float x, float y, int flags,
                            const char *format, ...)
{
    if (!font || !format)
        return;
    char text[KVF_TEXTF_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    kvf_utf8_sanitize(text, sizeof(text)); // also mends a character the cut split
    al_draw_text(font, color, x, y, flags, text);
}

// ---- glyph-sheet fonts ----

static void font_destroy_glyphs(KVF_FONT *font)
{
    for (int i = 0; i < KVF_FONT_GLYPHS; i++) {
        if (font->character[i].bitmap)
            al_destroy_bitmap(font->character[i].bitmap);
        font->character[i] = KVF_CHARACTER{};
    }
}

void kvf_destroy_font(KVF_FONT *font)
{
    if (!font)
        return;
    font_destroy_glyphs(font);
    if (font->page)
        al_destroy_bitmap(font->page);
    free(font);
}

static bool font_is_ttf(const char *filename)
{
    const char *dot = strrchr(filename, '.');
    if (!dot || strlen(dot) != 4)
        return false;
    const char *ext = "ttf";
    for (int i = 0; i < 3; i++) {
        char c = dot[1 + i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

// Draws glyphs 0 to 255 onto a sheet of `size` pixels; false when they do
// not fit (the caller doubles the size), with *failed set on a hard error.
static bool font_fill_sheet(KVF_FONT *font, ALLEGRO_FONT *full, ALLEGRO_FONT *half, int border, bool outline, int size,
                            bool *failed)
{
    ALLEGRO_COLOR white = al_map_rgba_f(1, 1, 1, 1), black = al_map_rgba_f(0, 0, 0, 1);
    al_set_target_bitmap(font->page);
    ALLEGRO_TRANSFORM identity;
    al_identity_transform(&identity);
    al_use_transform(&identity);
    al_clear_to_color(al_map_rgba(0, 0, 0, 0));
    int line_height = al_get_font_line_height(full);
    int x = 1, y = 1;
    ALLEGRO_USTR *text = al_ustr_new("");
    for (int c = 0; c < KVF_FONT_GLYPHS; c++) {
        ALLEGRO_FONT *f = full;
        int codepoint = c;
        al_ustr_truncate(text, 0);
        if (c)
            al_ustr_append_chr(text, c);
        if (c == 179 && al_get_ustr_width(full, text) < 1) {
            f = half;
            codepoint = '3';
            al_ustr_truncate(text, 0);
            al_ustr_append_chr(text, '3');
        }
        int cell_w = al_get_ustr_width(f, text) + border;
        int cell_h = line_height + border;
        int shift = 0;
        int bbx = 0, bby = 0, bbw = 0, bbh = 0;
        if (c && al_get_glyph_dimensions(f, codepoint, &bbx, &bby, &bbw, &bbh) && bbx < 0) {
            shift = -bbx;
            cell_w += shift;
        }
        if (x + cell_w > size) {
            x = 1;
            y += cell_h;
        }
        if (y + cell_h > size || cell_w > size) {
            al_ustr_free(text);
            return false;
        }
        int pen = x + shift;
        if (outline) {
            al_draw_ustr(f, black, pen + 1, y, 0, text);
            al_draw_ustr(f, black, pen + 1, y + 2, 0, text);
            al_draw_ustr(f, black, pen, y + 1, 0, text);
            al_draw_ustr(f, black, pen + 2, y + 1, 0, text);
        }
        al_draw_ustr(f, white, pen + 1, y + 1, 0, text);
        KVF_CHARACTER *g = &font->character[c];
        g->x = x;
        g->y = y;
        g->width = cell_w - 2 > 0 ? cell_w - 2 : 0;
        g->height = cell_h - 2 > 0 ? cell_h - 2 : 0;
        g->bitmap = al_create_sub_bitmap(font->page, g->x, g->y, g->width, g->height);
        if (!g->bitmap) {
            puts("could not create sub-bitmap");
            *failed = true;
            al_ustr_free(text);
            return false;
        }
        x += cell_w;
    }
    al_ustr_free(text);
    return true;
}

KVF_FONT *kvf_generate_font(const char *filename, int size, int flags)
{
    if (!filename)
        return NULL;
    bool outline = (flags & KVF_FONT_FLAG_OUTLINE) != 0;
    int border = outline ? 4 : 1;
    ALLEGRO_FONT *full, *half;
    if (font_is_ttf(filename)) {
        full = al_load_ttf_font(filename, size, 0);
        half = al_load_ttf_font(filename, size / 2, 0);
    } else {
        full = kvf_load_bitmap_font(filename);
        half = kvf_load_bitmap_font(filename);
    }
    if (!full || !half) {
        puts("font did not load");
        if (full)
            al_destroy_font(full);
        if (half)
            al_destroy_font(half);
        return NULL;
    }
    KVF_FONT *font = (KVF_FONT *)calloc(1, sizeof(KVF_FONT));
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_TRANSFORM | ALLEGRO_STATE_BLENDER);
    bool done = false, failed = font == NULL;
    for (int sheet = KVF_FONT_SHEET_START; !done && !failed && sheet <= KVF_FONT_SHEET_MAX; sheet *= 2) {
        font_destroy_glyphs(font);
        if (font->page)
            al_destroy_bitmap(font->page);
        font->page = al_create_bitmap(sheet, sheet);
        if (!font->page)
            break;
        done = font_fill_sheet(font, full, half, border, outline, sheet, &failed);
    }
    al_restore_state(&state);
    al_destroy_font(full);
    al_destroy_font(half);
    if (!done || failed) {
        kvf_destroy_font(font);
        return NULL;
    }
    font->adjust = outline ? 1.0f : 0.0f;
    font->scale = 1.0f;
    return font;
}

// Companion file of a saved font: the image's name with the extension ".ini".
static bool font_ini_filename(const char *filename, char *buffer, size_t size)
{
    ALLEGRO_PATH *path = al_create_path(filename);
    if (!path)
        return false;
    al_set_path_extension(path, ".ini");
    int n = snprintf(buffer, size, "%s", al_path_cstr(path, ALLEGRO_NATIVE_PATH_SEP));
    al_destroy_path(path);
    return n >= 0 && (size_t)n < size;
}

// Numbers of the companion file, in the C notation whatever the locale.
static bool font_parse_float(const char *text, float *value)
{
    if (!text)
        return false;
    const char *end = text + strlen(text);
    float v = 0.0f;
    std::from_chars_result r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

static bool font_parse_int(const char *text, int *value)
{
    if (!text)
        return false;
    const char *end = text + strlen(text);
    int v = 0;
    std::from_chars_result r = std::from_chars(text, end, v);
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    *value = v;
    return true;
}

static void font_set_float(ALLEGRO_CONFIG *config, const char *key, float value)
{
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::fixed, 6);
    *r.ptr = 0;
    al_set_config_value(config, "Settings", key, buffer);
}

static void font_set_int(ALLEGRO_CONFIG *config, const char *section, const char *key, int value)
{
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%d", value);
    al_set_config_value(config, section, key, buffer);
}

KVF_FONT *kvf_load_font(const char *filename)
{
    if (!filename)
        return NULL;
    KVF_FONT *font = (KVF_FONT *)calloc(1, sizeof(KVF_FONT));
    if (!font)
        return NULL;
    font->scale = 1.0f;
    font->page = al_load_bitmap(filename);
    if (!font->page) {
        free(font);
        return NULL;
    }
    char ini[KVF_PATH_SIZE];
    ALLEGRO_CONFIG *config = font_ini_filename(filename, ini, sizeof(ini)) ? al_load_config_file(ini) : NULL;
    if (!config)
        return font;
    font_parse_float(al_get_config_value(config, "Settings", "adjust"), &font->adjust);
    font_parse_float(al_get_config_value(config, "Settings", "scale"), &font->scale);
    int page_w = al_get_bitmap_width(font->page), page_h = al_get_bitmap_height(font->page);
    for (int i = 0; i < KVF_FONT_GLYPHS; i++) {
        char section[32];
        snprintf(section, sizeof(section), "glyph %d", i);
        KVF_CHARACTER g = {};
        bool ok = font_parse_int(al_get_config_value(config, section, "x"), &g.x) &&
                  font_parse_int(al_get_config_value(config, section, "y"), &g.y) &&
                  font_parse_int(al_get_config_value(config, section, "width"), &g.width) &&
                  font_parse_int(al_get_config_value(config, section, "height"), &g.height);
        // A missing glyph, or one whose rectangle leaves the sheet, stays empty.
        if (!ok || g.x < 0 || g.y < 0 || g.width < 0 || g.height < 0 || g.x > page_w - g.width ||
            g.y > page_h - g.height)
            continue;
        g.bitmap = al_create_sub_bitmap(font->page, g.x, g.y, g.width, g.height);
        font->character[i] = g;
    }
    al_destroy_config(config);
    return font;
}

bool kvf_save_font(KVF_FONT *font, const char *filename)
{
    if (!font || !font->page || !filename)
        return false;
    char ini[KVF_PATH_SIZE];
    if (!font_ini_filename(filename, ini, sizeof(ini)))
        return false;
    ALLEGRO_CONFIG *config = al_create_config();
    if (!config)
        return false;
    font_set_float(config, "adjust", font->adjust);
    font_set_float(config, "scale", font->scale);
    for (int i = 0; i < KVF_FONT_GLYPHS; i++) {
        char section[32];
        snprintf(section, sizeof(section), "glyph %d", i);
        const KVF_CHARACTER *g = &font->character[i];
        font_set_int(config, section, "x", g->x);
        font_set_int(config, section, "y", g->y);
        font_set_int(config, section, "width", g->width);
        font_set_int(config, section, "height", g->height);
    }
    bool ok = al_save_bitmap(filename, font->page);
    ok = al_save_config_file(ini, config) && ok;
    al_destroy_config(config);
    return ok;
}

// ---- word wrap and drawing ----

static void text_store_line(KVF_TEXT_LINE_DATA *data, const char *line, int length)
{
    if (data->lines >= KVF_TEXT_MAX_LINES)
        return;
    if (length > KVF_TEXT_LINE_SIZE - 1)
        length = KVF_TEXT_LINE_SIZE - 1;
    memcpy(data->line[data->lines], line, (size_t)length);
    data->line[data->lines][length] = 0;
    data->lines++;
}

void kvf_create_text_line_data(KVF_TEXT_LINE_DATA *data, KVF_FONT *font, float width, float tab, const char *text)
{
    if (!data)
        return;
    data->font = font;
    data->lines = 0;
    data->tab = tab;
    if (!font || !text || !*text)
        return;
    char b[KVF_TEXT_LINE_SIZE]; // the line being built
    int n = 0;                  // its length
    int p = -1;                 // last space in it that fitted, or -1
    size_t line_start = 0;      // text position of b[0]
    size_t length = strlen(text);
    size_t i = 0;
    float limit = width;
    b[0] = 0;
    while (i < length && data->lines < KVF_TEXT_MAX_LINES) {
        char c = text[i];
        bool room = n < KVF_TEXT_LINE_SIZE - 1;
        if (room) {
            b[n] = c;
            b[n + 1] = 0;
        }
        if (room && c == '\n') {
            text_store_line(data, b, n + 1); // the newline stays; drawing skips it
            n = 0;
            b[0] = 0;
            i++;
            line_start = i;
            p = -1;
            limit = width - tab;
            continue;
        }
        int q = c == ' ' ? n : p;
        if (room && kvf_get_text_width(font, b) <= limit) {
            p = q;
            n++;
            i++;
            continue;
        }
        if (q >= 0) {
            // Cut at the last space; go on right after it.
            text_store_line(data, b, q);
            i = line_start + (size_t)q + 1;
        } else if (n > 0) {
            // One word wider than the line: break it here.
            text_store_line(data, b, n);
        } else {
            // Not even one character fits: it takes a line of its own.
            text_store_line(data, b, 1);
            i++;
        }
        n = 0;
        b[0] = 0;
        p = -1;
        line_start = i;
        limit = width - tab;
    }
    text_store_line(data, b, n);
}

void kvf_draw_text_lines(const KVF_TEXT_LINE_DATA *data, ALLEGRO_COLOR tint, float x, float y, float z)
{
    if (!data || !data->font)
        return;
    float line_height = kvf_get_font_line_height(data->font);
    int lines = data->lines < KVF_TEXT_MAX_LINES ? data->lines : KVF_TEXT_MAX_LINES;
    for (int i = 0; i < lines; i++)
        kvf_draw_text(data->font, tint, i == 0 ? x : x + data->tab, y + (float)i * line_height, z, 0.0f, 0.0f, 0,
                      data->line[i]);
}

void kvf_draw_text(KVF_FONT *font, ALLEGRO_COLOR tint, float x, float y, float z, float max_width, float tab, int flags,
                   const char *text)
{
    if (!font || !text || !*text)
        return;
    bool held = al_is_bitmap_drawing_held();
    if (!held)
        al_hold_bitmap_drawing(true);
    float pen_x = x - font->adjust * font->scale;
    if (flags & KVF_TEXT_ALIGN_CENTRE)
        pen_x -= kvf_get_text_width(font, text) / 2.0f;
    else if (flags & KVF_TEXT_ALIGN_RIGHT)
        pen_x -= kvf_get_text_width(font, text);
    if (max_width > 0.0f) {
        KVF_TEXT_LINE_DATA data;
        kvf_create_text_line_data(&data, font, max_width, tab, text);
        kvf_draw_text_lines(&data, tint, x, y, z);
    } else {
        float glyph_y = y - font->adjust * font->scale;
        for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
            if (*p == '\n')
                continue;
            const KVF_CHARACTER *g = &font->character[*p];
            float w = glyph_width(font, *p), h = glyph_height(font, *p);
            if (g->bitmap)
                kvf_draw_scaled_bitmap(g->bitmap, tint, pen_x, glyph_y, z, w * font->scale, h * font->scale, 0);
            pen_x += w * font->scale - font->adjust * font->scale;
        }
    }
    if (!held)
        al_hold_bitmap_drawing(false);
}

void kvf_draw_textf(KVF_FONT *font, ALLEGRO_COLOR tint, float x, float y, float z, float max_width, float tab,
                    int flags, const char *format, ...)
{
    if (!format)
        return;
    char text[KVF_TEXTF_SIZE];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    kvf_draw_text(font, tint, x, y, z, max_width, tab, flags, text);
}
