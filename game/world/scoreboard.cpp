// game/world/scoreboard.cpp: the players of the match ranked by the score of
// the game mode, drawn over the whole screen.
#include "game/world/render.h"
#include "game/glz.h"
#include "game/tables.h"

#include <stdio.h>
#include <stdlib.h>

int glz_scoreboard_sorter(const void *a, const void *b)
{
    int sa = ((const GLZ_SCOREBOARD_ENTRY *)a)->score, sb = ((const GLZ_SCOREBOARD_ENTRY *)b)->score;
    return sa > sb ? -1 : sa < sb ? 1 : 0;
}

int glz_scoreboard_rows(GLZ_SCOREBOARD_ENTRY *rows)
{
    int mode = glz_option[GLZ_OPTION_GAME_MODE];
    if (mode != GLZ_GAME_MODE_ELIMINATION && mode != GLZ_GAME_MODE_DEATH_MATCH && mode != GLZ_GAME_MODE_COIN_RUSH)
        return -1;
    int n = 0;
    for (int slot = 0; slot < GLZ_MAX_PLAYERS; slot++) {
        const GLZ_PLAYER *p = &glz_player[slot];
        if (!p->playing)
            continue;
        rows[n].player = slot;
        rows[n].score = mode == GLZ_GAME_MODE_ELIMINATION   ? ((p->flags & GLZ_PLAYER_FLAG_ACTIVE) ? 1 : 0)
                        : mode == GLZ_GAME_MODE_DEATH_MATCH ? p->frags
                                                            : p->coins;
        n++;
    }
    qsort(rows, (size_t)n, sizeof(rows[0]), glz_scoreboard_sorter);
    return n;
}

static void shadowed_textf(ALLEGRO_FONT *font, ALLEGRO_COLOR color, float x, float y, int flags, const char *format,
                           const char *text, int number)
{
    ALLEGRO_COLOR shadow = al_map_rgba_f(0, 0, 0, 0.5f);
    if (text) {
        kvf_draw_allegro_textf(font, shadow, x + 2.0f, y + 2.0f, flags, format, text);
        kvf_draw_allegro_textf(font, color, x, y, flags, format, text);
    } else {
        kvf_draw_allegro_textf(font, shadow, x + 2.0f, y + 2.0f, flags, format, number);
        kvf_draw_allegro_textf(font, color, x, y, flags, format, number);
    }
}

void glz_game_render_scoreboard(const char *title)
{
    GLZ_SCOREBOARD_ENTRY rows[GLZ_MAX_PLAYERS];
    int n = glz_scoreboard_rows(rows);
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_FIGED];
    if (n <= 0 || !font)
        return;
    int h = al_get_font_line_height(font);
    // The block of title, gap and rows is centred on y = 240.
    float y0 = 240.0f - (float)(h * (n + 2)) / 2.0f;
    kvf_select_view(kvf_default_view);
    al_hold_bitmap_drawing(false);
    al_draw_filled_rectangle(0, 0, 960, 540, al_map_rgba_f(0, 0, 0, 0.5f));
    al_hold_bitmap_drawing(true);
    shadowed_textf(font, al_map_rgba_f(1, 1, 1, 1), 480.0f, y0, ALLEGRO_ALIGN_CENTRE, "%s", title ? title : "", 0);
    float y1 = y0 + 2.0f * (float)h;
    for (int i = 0; i < n; i++) {
        ALLEGRO_COLOR color = i > 0                       ? al_map_rgba_f(0.5f, 0.5f, 0.5f, 1)
                              : ((unsigned)glz_tick & 1u) ? al_map_rgba_f(1, 1, 0, 1)
                                                          : al_map_rgba_f(1, 1, 1, 1);
        float y = y1 + (float)i * (float)h;
        char name[GLZ_PLAYER_NAME_SIZE];
        snprintf(name, sizeof(name), "%.*s", GLZ_PLAYER_NAME_SIZE - 1, glz_player[rows[i].player].name);
        shadowed_textf(font, color, 200.0f, y, ALLEGRO_ALIGN_LEFT, "%s", name, 0);
        shadowed_textf(font, color, 680.0f, y, ALLEGRO_ALIGN_RIGHT, "%d", NULL, rows[i].score);
    }
    al_hold_bitmap_drawing(false);
}
