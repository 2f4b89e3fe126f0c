// The on-screen message list. The hosting thread adds messages too, so every
// operation holds the list's mutex for its whole run.
#include "game/world/message.h"
#include "game/probe.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

GLZ_MESSAGE_LIST *glz_messages = NULL;

GLZ_MESSAGE_LIST *glz_create_message_list(void)
{
    GLZ_MESSAGE_LIST *list = (GLZ_MESSAGE_LIST *)calloc(1, sizeof(GLZ_MESSAGE_LIST));
    if (!list)
        return NULL;
    list->mutex = al_create_mutex();
    if (!list->mutex) {
        free(list);
        return NULL;
    }
    return list;
}

void glz_destroy_message_list(GLZ_MESSAGE_LIST *list)
{
    if (!list)
        return;
    al_destroy_mutex(list->mutex);
    free(list);
}

static void glz_fix_message_lines(GLZ_MESSAGE *m)
{
    for (int i = 0; i < m->lines; i++)
        m->line[i] = m->text + m->line_offset[i];
}

// Removes message i; later messages move down one slot.
static void glz_remove_message(GLZ_MESSAGE_LIST *list, int i)
{
    for (int j = i; j + 1 < list->count; j++) {
        list->message[j] = list->message[j + 1];
        glz_fix_message_lines(&list->message[j]);
    }
    list->count--;
}

// Width of the character of n bytes at s (the text is valid UTF-8, so a
// character is never measured in pieces).
static int glz_char_width(ALLEGRO_FONT *font, const char *s, int n)
{
    if (!font)
        return 0;
    char c[5] = {};
    memcpy(c, s, (size_t)(n < 4 ? n : 4));
    return kvf_get_allegro_text_width(font, c);
}

// Bytes of the character at s: its lead byte and the continuation bytes after it.
static int glz_char_bytes(const char *s)
{
    int n = 1;
    while (n < 4 && ((unsigned char)s[n] & 0xC0) == 0x80)
        n++;
    return n;
}

// Word wrap in place: a break replaces a space with a terminator. A single
// word wider than the width is never split; no more breaks than the line
// table holds.
static void glz_wrap_message(GLZ_MESSAGE *m)
{
    int length = (int)strlen(m->text);
    int w = 0;
    for (int i = 0, n = 1; i < length; i += n) {
        n = glz_char_bytes(m->text + i);
        w += glz_char_width(m->font, m->text + i, n);
        if (m->text[i] == ' ' || w < m->width)
            continue;
        // Only the current line is searched: a space of an earlier line must
        // not be broken again, which would tear finished lines apart.
        int line_start = m->line_offset[m->lines - 1];
        int space = i;
        while (space >= line_start && m->text[space] != ' ')
            space--;
        if (space >= line_start && space + 1 < length && m->lines < GLZ_MESSAGE_MAX_LINES) {
            m->text[space] = 0;
            m->line_offset[m->lines] = space + 1;
            m->line[m->lines] = m->text + space + 1;
            m->lines++;
        }
        w = (int)m->indent;
    }
}

void glz_add_message(GLZ_MESSAGE_LIST *list, const char *text, ALLEGRO_FONT *font, ALLEGRO_COLOR color, int time,
                     int width, float indent)
{
    if (!list)
        return;
    al_lock_mutex(list->mutex);
    // A full list drops its oldest message (trimming keeps it far below this).
    if (list->count >= GLZ_MAX_MESSAGES)
        glz_remove_message(list, 0);
    GLZ_MESSAGE *m = &list->message[list->count];
    memset(m, 0, sizeof(*m));
    // Longer texts are cut to the buffer; the gate mends what came from
    // outside and a character the cut split.
    snprintf(m->text, sizeof(m->text), "%s", text ? text : "");
    kvf_utf8_sanitize(m->text, sizeof(m->text));
    m->font = font;
    m->color = color;
    m->time = time;
    m->width = width;
    m->indent = indent;
    m->line_offset[0] = 0;
    m->line[0] = m->text;
    m->lines = 1;
    glz_wrap_message(m);
    list->count++;
    if (list == glz_messages)
        glz_probe_message(m->text);

    for (;;) {
        int total = 0;
        for (int i = 0; i < list->count; i++)
            total += list->message[i].lines;
        if (total <= GLZ_MESSAGE_SHOWN_LINES || list->count == 0)
            break;
        glz_remove_message(list, 0);
    }
    al_unlock_mutex(list->mutex);
}

void glz_clear_messages(GLZ_MESSAGE_LIST *list)
{
    if (!list)
        return;
    al_lock_mutex(list->mutex);
    for (int i = list->count - 1; i >= 0; i--) {
        if (list->message[i].time < 0)
            glz_remove_message(list, i);
    }
    al_unlock_mutex(list->mutex);
}

void glz_message_logic(GLZ_MESSAGE_LIST *list)
{
    if (!list)
        return;
    al_lock_mutex(list->mutex);
    for (int i = list->count - 1; i >= 0; i--) {
        GLZ_MESSAGE *m = &list->message[i];
        if (m->time < 0)
            continue;
        m->time--;
        if (m->time <= 0)
            glz_remove_message(list, i);
    }
    al_unlock_mutex(list->mutex);
}

void glz_message_render(GLZ_MESSAGE_LIST *list, float x, float y)
{
    if (!list)
        return;
    al_lock_mutex(list->mutex);
    ALLEGRO_COLOR shadow = al_map_rgba_f(0.0f, 0.0f, 0.0f, 0.5f);
    for (int i = 0; i < list->count; i++) {
        GLZ_MESSAGE *m = &list->message[i];
        if (!m->font)
            continue;
        for (int l = 0; l < m->lines; l++) {
            float lx = l == 0 ? x : x + m->indent;
            kvf_draw_allegro_text(m->font, shadow, lx + 1.0f, y + 1.0f, ALLEGRO_ALIGN_LEFT, m->line[l]);
            kvf_draw_allegro_text(m->font, m->color, lx, y, ALLEGRO_ALIGN_LEFT, m->line[l]);
            y += (float)al_get_font_line_height(m->font);
        }
    }
    al_unlock_mutex(list->mutex);
}
