// game/world/message.h: the on-screen message list: short, word-wrapped,
// coloured lines shown over every screen (refusals, server notices, chat).
#pragma once

#include "kvf/kvf.h"

#define GLZ_MAX_MESSAGES        64  // messages a list holds
#define GLZ_MESSAGE_TEXT_SIZE   256 // text buffer, terminator included
#define GLZ_MESSAGE_MAX_LINES   16  // lines one message may wrap into
#define GLZ_MESSAGE_SHOWN_LINES 6   // adding trims the list to this many lines

typedef struct GLZ_MESSAGE {
    char text[GLZ_MESSAGE_TEXT_SIZE];       // lines lie one after another, each terminated
    char *line[GLZ_MESSAGE_MAX_LINES];      // start of each line inside text
    int line_offset[GLZ_MESSAGE_MAX_LINES]; // the same as offsets, for moving the message
    int lines;                              // 1 to GLZ_MESSAGE_MAX_LINES
    ALLEGRO_FONT *font;                     // measuring and drawing
    ALLEGRO_COLOR color;                    // text colour
    int time;                               // ticks left; negative: until cleared
    int width;                              // wrap width in pixels
    float indent;                           // x offset of every line after the first
} GLZ_MESSAGE;

typedef struct GLZ_MESSAGE_LIST {
    GLZ_MESSAGE message[GLZ_MAX_MESSAGES]; // oldest first
    int count;                             // messages in use
    ALLEGRO_MUTEX *mutex;                  // held by every operation
} GLZ_MESSAGE_LIST;

extern GLZ_MESSAGE_LIST *glz_messages;

GLZ_MESSAGE_LIST *glz_create_message_list(void);
void glz_destroy_message_list(GLZ_MESSAGE_LIST *list);
void glz_add_message(GLZ_MESSAGE_LIST *list, const char *text, ALLEGRO_FONT *font, ALLEGRO_COLOR color, int time,
                     int width, float indent);
void glz_clear_messages(GLZ_MESSAGE_LIST *list);
void glz_message_logic(GLZ_MESSAGE_LIST *list);
void glz_message_render(GLZ_MESSAGE_LIST *list, float x, float y);
