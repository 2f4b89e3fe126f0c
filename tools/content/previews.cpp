// tools/content/previews.cpp: "graphics/empty.preview", the character
// preview shown for a player slot that has joined but not yet chosen a
// character: a grey figure with a question mark, saved with the game's
// preview writer.
#include "content.h"
#include "game/file/preview.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

bool content_make_previews(CONTENT_CONTEXT *ctx)
{
    CONTENT_CANVAS c;
    canvas_init(&c, 48, 64);
    CONTENT_COLOR grey = content_rgb(150, 155, 175);
    canvas_fill_circle(&c, 24, 22, 11, grey);
    canvas_fill_round_rect(&c, 13, 32, 35, 58, 8, grey);
    canvas_fill_ellipse(&c, 18, 59, 6, 3.5f, content_shade(grey, 0.7f));
    canvas_fill_ellipse(&c, 30, 59, 6, 3.5f, content_shade(grey, 0.7f));
    canvas_text(&c, "DejaVuSans-Bold.ttf", 16, 24, 11, 1, content_white, "?");
    canvas_outline(&c, 2, content_outline);
    content_note(ctx, &c, "graphics/empty.preview");

    GLZ_CHARACTER_PREVIEW *preview = (GLZ_CHARACTER_PREVIEW *)calloc(1, sizeof(GLZ_CHARACTER_PREVIEW));
    if (!preview) {
        content_fail(ctx, "graphics/empty.preview");
        return false;
    }
    snprintf(preview->name, sizeof(preview->name), "%s", "Choose a character");
    preview->animation[0] = content_make_animation(&c, 1, 1, 0, 0);
    preview->animations = preview->animation[0] ? 1 : 0;
    preview->pieces = 1;
    memset(&preview->piece[0], 0, sizeof(preview->piece[0]));
    // Centre of a standing body box of the generated characters.
    preview->cx = 24;
    preview->cy = 37;
    char path[1024];
    content_path(ctx, "graphics/empty.preview", path, sizeof(path));
    bool ok = preview->animation[0] && glz_save_character_preview(preview, path);
    glz_destroy_character_preview(preview);
    if (!ok)
        content_fail(ctx, "graphics/empty.preview");
    return ok;
}
