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

// The code point of the character of n bytes at s (valid UTF-8).
static unsigned glz_char_code(const char *s, int n)
{
    const unsigned char *u = (const unsigned char *)s;
    if (n == 1)
        return u[0];
    unsigned c = u[0] & (0x7F >> n);
    for (int k = 1; k < n; k++)
        c = (c << 6) | (u[k] & 0x3F);
    return c;
}

// Combining marks draw over the character before them: a break between the
// two would leave the mark alone at the start of a line.
static bool glz_char_combines(unsigned c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Start of the character that ends before byte i.
static int glz_char_before(const char *text, int i)
{
    do
        i--;
    while (i > 0 && ((unsigned char)text[i] & 0xC0) == 0x80);
    return i;
}

// Width of the characters from byte `from` up to byte `to`, one at a time.
static int glz_span_width(ALLEGRO_FONT *font, const char *text, int from, int to)
{
    int w = 0;
    for (int i = from, n = 1; i < to; i += n) {
        n = glz_char_bytes(text + i);
        w += glz_char_width(font, text + i, n);
    }
    return w;
}

// Opens a line at byte `at`, in the middle of a word: the text from there
// moves up one byte for the terminator. A full buffer gives up its last
// character for it. False when there is no room even so.
static bool glz_split_word(GLZ_MESSAGE *m, int at, int *length)
{
    if (*length + 1 >= GLZ_MESSAGE_TEXT_SIZE) {
        *length = glz_char_before(m->text, *length);
        m->text[*length] = 0;
        if (at >= *length)
            return false;
    }
    memmove(m->text + at + 1, m->text + at, (size_t)(*length - at + 1));
    m->text[at] = 0;
    (*length)++;
    m->line_offset[m->lines] = at + 1;
    m->line[m->lines] = m->text + at + 1;
    m->lines++;
    return true;
}

// Word wrap in place, greedy: a line takes characters while its width stays
// below the wrap width. A break replaces the line's last space with a
// terminator; a line without one (a word wider than the wrap width) is cut
// between two characters, before the one that does not fit, or before its
// base character when it is a combining mark; such a cut ends the text
// instead when the message already fills the lines the list shows. A space
// never breaks (it hangs at the line's end, unseen); a single character
// wider than a line stays; no more breaks than the line table holds.
static void glz_wrap_message(GLZ_MESSAGE *m)
{
    int length = (int)strlen(m->text);
    int w = 0;
    for (int i = 0, n = 1; i < length; i += n) {
        n = glz_char_bytes(m->text + i);
        w += glz_char_width(m->font, m->text + i, n);
        if (m->text[i] == ' ' || w < m->width || m->lines >= GLZ_MESSAGE_MAX_LINES)
            continue;
        // Only the current line is searched: a space of an earlier line must
        // not be broken again, which would tear finished lines apart.
        int line_start = m->line_offset[m->lines - 1];
        int space = i;
        while (space >= line_start && m->text[space] != ' ')
            space--;
        if (space >= line_start) {
            if (space + 1 >= length)
                continue;
            m->text[space] = 0;
            line_start = space + 1;
            m->line_offset[m->lines] = line_start;
            m->line[m->lines] = m->text + line_start;
            m->lines++;
            w = (int)m->indent + glz_span_width(m->font, m->text, line_start, i + n);
            if (w < m->width || m->lines >= GLZ_MESSAGE_MAX_LINES)
                continue;
        }
        // One word fills the line: cut it before the current character, or
        // back before the base of a combining mark while the line keeps one.
        int cut = i;
        while (cut > line_start && glz_char_combines(glz_char_code(m->text + cut, glz_char_bytes(m->text + cut))))
            cut = glz_char_before(m->text, cut);
        if (cut <= line_start)
            cut = i; // marks all the way back: cut between them
        if (cut <= line_start)
            continue; // one character wider than a line
        // A cut word never takes a message past what the list shows: the
        // rest of it is dropped instead of the whole message.
        if (m->lines >= GLZ_MESSAGE_SHOWN_LINES) {
            m->text[cut] = 0;
            break;
        }
        if (!glz_split_word(m, cut, &length))
            break;
        int next = i + n + 1 < length ? i + n + 1 : length; // past the current character, now one byte on
        n = next - i;
        w = (int)m->indent + glz_span_width(m->font, m->text, cut + 1, next);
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
    // The probe hears the whole text as it entered, before the wrap ends
    // its lines inside the buffer.
    if (list == glz_messages)
        glz_probe_message(m->text);
    glz_wrap_message(m);
    list->count++;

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
        if (m->time < 0 || glz_probe_messages_held())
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
