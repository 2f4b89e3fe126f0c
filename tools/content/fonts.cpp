// tools/content/fonts.cpp: the glyph sheets of data/fonts/, rendered from
// the DejaVu TrueType fonts at generation time.
//
// Both kinds are grids cut by the platform's grab-from-bitmap function:
// glyphs 32 to 126 in order, each in its own cell, cells separated by
// one-pixel lines of the colour of the top-left pixel (opaque yellow), every
// cell of a row as high as the row.
// - "figed_font.png" is read as it stands: white glyphs with a dark outline
//   on transparent cells.
// - the ".pcx" sheets are colour keyed when read: black becomes transparent,
//   grey g becomes white at alpha g, so glyphs are white on black with
//   grey anti-aliasing (an outline cannot survive the key).
#include "content.h"

#include <stdio.h>

#include <algorithm>

#define FONT_FIRST 32
#define FONT_LAST  126
#define FONT_ROW   16 // glyphs per row of a sheet

static const CONTENT_COLOR font_separator = {1.0f, 1.0f, 0.0f, 1.0f};

// Renders one glyph sheet. `outline` 0 draws keyed cells (black), otherwise
// transparent cells with an outline of that width.
static bool font_sheet(CONTENT_CANVAS *sheet, const char *font_file, int size, int outline)
{
    char path[512];
    snprintf(path, sizeof(path), "%s%s", CONTENT_FONT_DIR, font_file);
    ALLEGRO_FONT *font = al_load_ttf_font(path, size, 0);
    if (!font) {
        printf("font did not load: %s\n", path);
        return false;
    }
    int count = FONT_LAST - FONT_FIRST + 1;
    int cell_w[FONT_LAST - FONT_FIRST + 1];
    int pad = outline; // room for the outline on each side
    int cell_h = al_get_font_line_height(font) + pad * 2;
    int rows = (count + FONT_ROW - 1) / FONT_ROW;
    int sheet_w = 1;
    for (int r = 0; r < rows; r++) {
        int w = 1;
        for (int i = r * FONT_ROW; i < std::min(count, (r + 1) * FONT_ROW); i++) {
            char text[2] = {(char)(FONT_FIRST + i), 0};
            int bx, by, bw, bh;
            al_get_glyph_dimensions(font, FONT_FIRST + i, &bx, &by, &bw, &bh);
            int advance = al_get_text_width(font, text);
            cell_w[i] = std::max(advance, bx + bw) + pad * 2;
            if (cell_w[i] < 2)
                cell_w[i] = 2;
            w += cell_w[i] + 1;
        }
        sheet_w = std::max(sheet_w, w);
    }
    int sheet_h = 1 + rows * (cell_h + 1);
    canvas_init(sheet, sheet_w, sheet_h);
    canvas_clear(sheet, font_separator);
    int y = 1;
    for (int r = 0; r < rows; r++) {
        int x = 1;
        for (int i = r * FONT_ROW; i < std::min(count, (r + 1) * FONT_ROW); i++) {
            CONTENT_CANVAS cell;
            canvas_init(&cell, cell_w[i], cell_h);
            char text[2] = {(char)(FONT_FIRST + i), 0};
            canvas_text(&cell, font_file, size, (float)pad, (float)pad, 0, content_white, text);
            if (outline > 0) {
                canvas_outline(&cell, outline, content_outline);
            } else {
                // Keyed cells: white at coverage a is stored as grey a on black.
                for (int j = 0; j < cell.h; j++)
                    for (int k = 0; k < cell.w; k++) {
                        float a = canvas_get(&cell, k, j).a;
                        CONTENT_COLOR g = {a, a, a, 1.0f};
                        canvas_set(&cell, k, j, g);
                    }
            }
            // The cell replaces the separator colour under it.
            for (int j = 0; j < cell.h; j++)
                for (int k = 0; k < cell.w; k++) {
                    CONTENT_COLOR p = canvas_get(&cell, k, j);
                    // Never the separator colour inside a cell.
                    if (p.a > 0.99f && p.r > 0.99f && p.g > 0.99f && p.b < 0.01f)
                        p.b = 0.02f;
                    canvas_set(sheet, x + k, y + j, p);
                }
            x += cell_w[i] + 1;
        }
        // The rest of a short row stays separator colour.
        y += cell_h + 1;
    }
    al_destroy_font(font);
    return true;
}

static bool font_save(CONTENT_CONTEXT *ctx, const char *relative, const char *font_file, int size, int outline)
{
    CONTENT_CANVAS sheet;
    if (!font_sheet(&sheet, font_file, size, outline)) {
        content_fail(ctx, relative);
        return false;
    }
    char path[1024];
    content_path(ctx, relative, path, sizeof(path));
    content_note(ctx, &sheet, relative);
    if (!canvas_save_png(&sheet, path)) {
        content_fail(ctx, relative);
        return false;
    }
    return true;
}

bool content_make_fonts(CONTENT_CONTEXT *ctx)
{
    bool ok = font_save(ctx, "fonts/figed_font.png", "DejaVuSansCondensed-Bold.ttf", 13, 1);
    ok &= font_save(ctx, "fonts/comic_16.pcx", "DejaVuSans-Bold.ttf", 18, 0);
    ok &= font_save(ctx, "fonts/hud.pcx", "DejaVuSansCondensed-Bold.ttf", 22, 0);
    ok &= font_save(ctx, "fonts/comic_10.pcx", "DejaVuSans-Bold.ttf", 11, 0);
    ok &= font_save(ctx, "fonts/comic_12.pcx", "DejaVuSans-Bold.ttf", 13, 0);
    ok &= font_save(ctx, "fonts/comic_14.pcx", "DejaVuSans-Bold.ttf", 16, 0);
    return ok;
}
