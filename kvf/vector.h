// kvf/vector.h: vector objects (coloured 3-D line segments drawn through the
// current view's depth projection) and vector fonts made of them, with their
// "KVFV" and "KVFVF" file records.
#pragma once
#include "kvf/base.h"

#define KVF_VECTOR_MAX_SEGMENTS   256 // segments per object
#define KVF_VECTOR_MAX_CHARACTERS 256 // one per byte value

typedef struct KVF_VECTOR_SEGMENT {
    float x1, y1, z1;    // first end point
    float x2, y2, z2;    // second end point
    ALLEGRO_COLOR color; // line colour
    float thickness;     // line thickness in pixels before scaling
} KVF_VECTOR_SEGMENT;

typedef struct KVF_VECTOR_OBJECT {
    KVF_VECTOR_SEGMENT *segment[KVF_VECTOR_MAX_SEGMENTS]; // owned segments
    int segments;                                         // in use, at most 256
} KVF_VECTOR_OBJECT;

typedef struct KVF_VECTOR_CHARACTER {
    KVF_VECTOR_OBJECT *object; // owned glyph shape
    float width;               // pen advance
} KVF_VECTOR_CHARACTER;

typedef struct KVF_VECTOR_FONT {
    KVF_VECTOR_CHARACTER *character[KVF_VECTOR_MAX_CHARACTERS]; // owned, NULL where a byte has none
    float height;                                               // text height
} KVF_VECTOR_FONT;

KVF_VECTOR_OBJECT *kvf_create_vector_object(void);
void kvf_destroy_vector_object(KVF_VECTOR_OBJECT *object);
int kvf_add_vector_segment(KVF_VECTOR_OBJECT *object, float x1, float y1, float z1, float x2, float y2, float z2,
                           ALLEGRO_COLOR color, float thickness);
int kvf_remove_vector_segment(KVF_VECTOR_OBJECT *object, int index);

KVF_VECTOR_FONT *kvf_create_vector_font(void);
void kvf_destroy_vector_font(KVF_VECTOR_FONT *font);
// The font takes `object`; a character already at `code` is destroyed.
int kvf_add_vector_character(KVF_VECTOR_FONT *font, int code, KVF_VECTOR_OBJECT *object, float width);
int kvf_remove_vector_character(KVF_VECTOR_FONT *font, int code);

KVF_VECTOR_OBJECT *kvf_load_vector_object_f(ALLEGRO_FILE *file);
int kvf_save_vector_object_f(KVF_VECTOR_OBJECT *object, ALLEGRO_FILE *file);
KVF_VECTOR_FONT *kvf_load_vector_font_f(ALLEGRO_FILE *file);
int kvf_save_vector_font_f(KVF_VECTOR_FONT *font, ALLEGRO_FILE *file);
KVF_VECTOR_OBJECT *kvf_load_vector_object(const char *path);
int kvf_save_vector_object(KVF_VECTOR_OBJECT *object, const char *path);
KVF_VECTOR_FONT *kvf_load_vector_font(const char *path);
int kvf_save_vector_font(KVF_VECTOR_FONT *font, const char *path);

void kvf_draw_vector_object(KVF_VECTOR_OBJECT *object, float x, float y, float z, float thickness_scale);
void kvf_draw_morphed_vector_object(KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy, float sz,
                                    float thickness_scale);
void kvf_draw_tinted_vector_object(KVF_VECTOR_OBJECT *object, float x, float y, float z, float thickness_scale,
                                   ALLEGRO_COLOR color);
void kvf_draw_tinted_morphed_vector_object(KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy,
                                           float sz, float thickness_scale, ALLEGRO_COLOR color);
void kvf_draw_morphed_vector_object_extrusion(KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy,
                                              float sz, float extrusion, float thickness_scale);
void kvf_draw_tinted_morphed_vector_object_extrusion(KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx,
                                                     float sy, float sz, float extrusion, float thickness_scale,
                                                     ALLEGRO_COLOR color);

void kvf_draw_vector_text(KVF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z, float thickness_scale,
                          const char *text);
void kvf_draw_morphed_vector_text(KVF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z, float sx,
                                  float sy, float sz, float thickness_scale, const char *text);
void kvf_draw_morphed_vector_text_extrusion(KVF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                                            float sx, float sy, float sz, float extrusion, float thickness_scale,
                                            const char *text);
float kvf_get_vector_text_width(KVF_VECTOR_FONT *font, const char *text);
float kvf_get_morphed_vector_text_width(KVF_VECTOR_FONT *font, float sx, const char *text);
float kvf_get_vector_text_height(KVF_VECTOR_FONT *font);
float kvf_get_morphed_vector_text_height(KVF_VECTOR_FONT *font, float sy);
