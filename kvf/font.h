// kvf/font.h: fonts and text. Colour-keyed glyph sheets turned into platform
// fonts, and the framework's own glyph-sheet font KVF_FONT (generated from a
// TrueType or bitmap font, saved as an image plus a companion ".ini"), drawn
// glyph by glyph through the selected view, with word-wrapped text.
#pragma once
#include "kvf/base.h"
#include "kvf/utf8.h" // kvf_utf8_sanitize, the text gate

// Tunables of the font module.
#define KVF_FONT_GLYPHS      256 // glyphs of a KVF_FONT, indexed by byte value
#define KVF_FONT_FIRST_CHAR  32  // range cut from a colour-keyed sheet
#define KVF_FONT_LAST_CHAR   126
#define KVF_FONT_SHEET_START 256  // first sheet size tried by kvf_generate_font
#define KVF_FONT_SHEET_MAX   8192 // largest sheet kvf_generate_font makes
#define KVF_TEXT_MAX_LINES   64   // lines of a KVF_TEXT_LINE_DATA
#define KVF_TEXT_LINE_SIZE   256  // bytes per line, terminator included
#define KVF_TEXTF_SIZE       1024 // formatted text of kvf_draw_textf

#define KVF_FONT_FLAG_OUTLINE 1 // kvf_generate_font: black outline around glyphs
#define KVF_TEXT_ALIGN_RIGHT  1 // kvf_draw_text: right-align at x
#define KVF_TEXT_ALIGN_CENTRE 2 // kvf_draw_text: centre at x

// One glyph of a KVF_FONT.
typedef struct KVF_CHARACTER {
    ALLEGRO_BITMAP *bitmap; // sub-bitmap of the sheet, or none
    int x, y;               // its rectangle on the sheet
    int width, height;
} KVF_CHARACTER;

typedef struct KVF_FONT {
    ALLEGRO_BITMAP *page;                     // the sheet
    KVF_CHARACTER character[KVF_FONT_GLYPHS]; // glyphs by byte value
    float adjust; // pixels each glyph overlaps its neighbour on each side (1 outlined, else 0)
    float scale;  // drawing scale
} KVF_FONT;

// Word-wrapped text: the lines of one text.
typedef struct KVF_TEXT_LINE_DATA {
    KVF_FONT *font;                                    // font the text was wrapped with
    char line[KVF_TEXT_MAX_LINES][KVF_TEXT_LINE_SIZE]; // the lines
    int lines;                                         // lines in use
    float tab;                                         // indent of every line after the first
} KVF_TEXT_LINE_DATA;

// Applies the colour key to a sheet: magenta becomes transparent, yellow
// (glyph separators) and fully transparent pixels stay, other pixels with
// red 255 become opaque white, the rest grey with alpha equal to red.
// False when the bitmap cannot be locked (it is left unchanged).
bool kvf_color_key_bitmap(ALLEGRO_BITMAP *bitmap);
// Colour-keyed glyph sheet cut into a platform font (codes 32 to 126).
ALLEGRO_FONT *kvf_load_bitmap_font(const char *filename);

KVF_FONT *kvf_generate_font(const char *filename, int size, int flags);
KVF_FONT *kvf_load_font(const char *filename);
bool kvf_save_font(KVF_FONT *font, const char *filename);
void kvf_destroy_font(KVF_FONT *font);

float kvf_get_text_width(const KVF_FONT *font, const char *text);

// Platform-font text through the text gate (kvf_utf8_sanitize): a text that
// is not valid UTF-8 is measured and drawn from a repaired copy of at most
// KVF_TEXTF_SIZE - 1 bytes, so malformed bytes never reach the platform's
// routines. Flags are the platform's ALLEGRO_ALIGN_*.
int kvf_get_allegro_text_width(const ALLEGRO_FONT *font, const char *text);
void kvf_draw_allegro_text(const ALLEGRO_FONT *font, ALLEGRO_COLOR color, float x, float y, int flags,
                           const char *text);
void kvf_draw_allegro_textf(const ALLEGRO_FONT *font, ALLEGRO_COLOR color, float x, float y, int flags,
                            const char *format, ...);
float kvf_get_font_line_height(const KVF_FONT *font);

// Greedy word wrap of `text` at `width` (every line after the first at
// `width` - `tab`). A word wider than the line is broken; text beyond
// KVF_TEXT_MAX_LINES lines is dropped.
void kvf_create_text_line_data(KVF_TEXT_LINE_DATA *data, KVF_FONT *font, float width, float tab, const char *text);
void kvf_draw_text_lines(const KVF_TEXT_LINE_DATA *data, ALLEGRO_COLOR tint, float x, float y, float z);
void kvf_draw_text(KVF_FONT *font, ALLEGRO_COLOR tint, float x, float y, float z, float max_width, float tab, int flags,
                   const char *text);
void kvf_draw_textf(KVF_FONT *font, ALLEGRO_COLOR tint, float x, float y, float z, float max_width, float tab,
                    int flags, const char *format, ...);
