// Vector objects and vector fonts: segment lists, projected line drawing,
// text from per-byte glyph objects, and their file records.
#include "kvf/kvf.h"

#include <stdlib.h>
#include <string.h>

// ---- objects ----

KVF_VECTOR_OBJECT *kvf_create_vector_object(void) { return (KVF_VECTOR_OBJECT *)calloc(1, sizeof(KVF_VECTOR_OBJECT)); }

void kvf_destroy_vector_object(KVF_VECTOR_OBJECT *object)
{
    if (!object)
        return;
    for (int i = 0; i < object->segments; i++)
        free(object->segment[i]);
    free(object);
}

int kvf_add_vector_segment(KVF_VECTOR_OBJECT *object, float x1, float y1, float z1, float x2, float y2, float z2,
                           ALLEGRO_COLOR color, float thickness)
{
    if (!object || object->segments >= KVF_VECTOR_MAX_SEGMENTS)
        return 0;
    KVF_VECTOR_SEGMENT *s = (KVF_VECTOR_SEGMENT *)malloc(sizeof(KVF_VECTOR_SEGMENT));
    if (!s)
        return 0;
    s->x1 = x1;
    s->y1 = y1;
    s->z1 = z1;
    s->x2 = x2;
    s->y2 = y2;
    s->z2 = z2;
    s->color = color;
    s->thickness = thickness;
    object->segment[object->segments++] = s;
    return 1;
}

int kvf_remove_vector_segment(KVF_VECTOR_OBJECT *object, int index)
{
    if (!object || index < 0 || index >= object->segments)
        return 0;
    free(object->segment[index]);
    for (int i = index; i < object->segments - 1; i++)
        object->segment[i] = object->segment[i + 1];
    object->segments--;
    object->segment[object->segments] = NULL;
    return 1;
}

// ---- fonts ----

KVF_VECTOR_FONT *kvf_create_vector_font(void) { return (KVF_VECTOR_FONT *)calloc(1, sizeof(KVF_VECTOR_FONT)); }

static void destroy_character(KVF_VECTOR_CHARACTER *character)
{
    if (!character)
        return;
    kvf_destroy_vector_object(character->object);
    free(character);
}

void kvf_destroy_vector_font(KVF_VECTOR_FONT *font)
{
    if (!font)
        return;
    for (int i = 0; i < KVF_VECTOR_MAX_CHARACTERS; i++)
        destroy_character(font->character[i]);
    free(font);
}

int kvf_add_vector_character(KVF_VECTOR_FONT *font, int code, KVF_VECTOR_OBJECT *object, float width)
{
    if (!font || code < 0 || code >= KVF_VECTOR_MAX_CHARACTERS)
        return 0;
    KVF_VECTOR_CHARACTER *character = (KVF_VECTOR_CHARACTER *)malloc(sizeof(KVF_VECTOR_CHARACTER));
    if (!character)
        return 0;
    character->object = object;
    character->width = width;
    destroy_character(font->character[code]);
    font->character[code] = character;
    return 1;
}

int kvf_remove_vector_character(KVF_VECTOR_FONT *font, int code)
{
    if (!font || code < 0 || code >= KVF_VECTOR_MAX_CHARACTERS)
        return 0;
    destroy_character(font->character[code]);
    font->character[code] = NULL;
    return 1;
}

// ---- file records ----
//
// "KVFV" vector object record (little-endian):
//   16 bytes  header: "KVFV" then 12 zero bytes (the reader checks the 4
//             letters and a zero fifth byte)
//   int32     segment count n (0 to 256)
//   n times   text floats x1 y1 z1 x2 y2 z2; bytes red green blue alpha
//             (0 to 255); text float thickness
//
// "KVFVF" vector font record:
//   16 bytes  header: "KVFVF" then 11 zero bytes (letters and a zero sixth
//             byte checked)
//   256 times (byte values 0 to 255) a presence byte; when not 0 a whole
//             "KVFV" record followed by the text float width
// The font height is not stored: it is the highest y1 or y2 of any segment
// of any character, 0 when there is none above 0.

static bool read_magic(KVF_FILE_READER *reader, const char *magic)
{
    unsigned char header[16];
    if (!kvf_reader_bytes(reader, header, sizeof(header)))
        return false;
    size_t n = strlen(magic);
    return memcmp(header, magic, n) == 0 && header[n] == 0;
}

static int color_byte(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    return (int)(c * 255.0f + 0.5f);
}

static KVF_VECTOR_OBJECT *read_object(KVF_FILE_READER *reader)
{
    if (!read_magic(reader, "KVFV"))
        return NULL;
    int n = kvf_reader_count_i32(reader, KVF_VECTOR_MAX_SEGMENTS);
    if (!kvf_reader_ok(reader))
        return NULL;
    KVF_VECTOR_OBJECT *object = kvf_create_vector_object();
    if (!object)
        return NULL;
    for (int i = 0; i < n; i++) {
        float v[6];
        for (int k = 0; k < 6; k++)
            v[k] = kvf_reader_float(reader);
        int r = kvf_reader_u8(reader);
        int g = kvf_reader_u8(reader);
        int b = kvf_reader_u8(reader);
        int a = kvf_reader_u8(reader);
        float thickness = kvf_reader_float(reader);
        if (!kvf_reader_ok(reader) ||
            !kvf_add_vector_segment(object, v[0], v[1], v[2], v[3], v[4], v[5], al_map_rgba(r, g, b, a), thickness)) {
            kvf_destroy_vector_object(object);
            return NULL;
        }
    }
    return object;
}

KVF_VECTOR_OBJECT *kvf_load_vector_object_f(ALLEGRO_FILE *file)
{
    if (!file)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    return read_object(&reader);
}

int kvf_save_vector_object_f(KVF_VECTOR_OBJECT *object, ALLEGRO_FILE *file)
{
    if (!object || !file)
        return 0;
    if (!kvf_write_header(file, "KVFV", -1))
        return 0;
    kvf_write_i32(file, object->segments);
    for (int i = 0; i < object->segments; i++) {
        const KVF_VECTOR_SEGMENT *s = object->segment[i];
        kvf_fwrite_float(file, s->x1);
        kvf_fwrite_float(file, s->y1);
        kvf_fwrite_float(file, s->z1);
        kvf_fwrite_float(file, s->x2);
        kvf_fwrite_float(file, s->y2);
        kvf_fwrite_float(file, s->z2);
        float r, g, b, a;
        al_unmap_rgba_f(s->color, &r, &g, &b, &a);
        kvf_write_u8(file, color_byte(r));
        kvf_write_u8(file, color_byte(g));
        kvf_write_u8(file, color_byte(b));
        kvf_write_u8(file, color_byte(a));
        kvf_fwrite_float(file, s->thickness);
    }
    return 1;
}

KVF_VECTOR_FONT *kvf_load_vector_font_f(ALLEGRO_FILE *file)
{
    if (!file)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    if (!read_magic(&reader, "KVFVF"))
        return NULL;
    KVF_VECTOR_FONT *font = kvf_create_vector_font();
    if (!font)
        return NULL;
    float height = 0.0f;
    for (int code = 0; code < KVF_VECTOR_MAX_CHARACTERS; code++) {
        int present = kvf_reader_u8(&reader);
        if (!kvf_reader_ok(&reader))
            goto fail;
        if (!present)
            continue;
        {
            // A character whose embedded object cannot be read spoils the
            // whole font: the rest of the stream is no longer in step.
            KVF_VECTOR_OBJECT *object = read_object(&reader);
            if (!object)
                goto fail;
            float width = kvf_reader_float(&reader);
            if (!kvf_reader_ok(&reader) || !kvf_add_vector_character(font, code, object, width)) {
                kvf_destroy_vector_object(object);
                goto fail;
            }
            for (int i = 0; i < object->segments; i++) {
                if (object->segment[i]->y1 > height)
                    height = object->segment[i]->y1;
                if (object->segment[i]->y2 > height)
                    height = object->segment[i]->y2;
            }
        }
    }
    font->height = height;
    return font;
fail:
    kvf_destroy_vector_font(font);
    return NULL;
}

int kvf_save_vector_font_f(KVF_VECTOR_FONT *font, ALLEGRO_FILE *file)
{
    if (!font || !file)
        return 0;
    if (!kvf_write_header(file, "KVFVF", -1))
        return 0;
    for (int code = 0; code < KVF_VECTOR_MAX_CHARACTERS; code++) {
        const KVF_VECTOR_CHARACTER *character = font->character[code];
        // A character without an object is stored as an empty one, so that
        // the record stays readable.
        KVF_VECTOR_OBJECT empty = {};
        kvf_write_u8(file, character ? 1 : 0);
        if (!character)
            continue;
        kvf_save_vector_object_f(character->object ? character->object : &empty, file);
        kvf_fwrite_float(file, character->width);
    }
    return 1;
}

// The path forms of the loaders and savers: the file opened, the stream form
// run on it, the file closed.
template <typename T>
static T *load_from_path(const char *path, T *(*load)(ALLEGRO_FILE *))
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    T *record = load(file);
    al_fclose(file);
    return record;
}

template <typename T>
static int save_to_path(T *record, const char *path, int (*save)(T *, ALLEGRO_FILE *))
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "wb") : NULL;
    if (!file)
        return 0;
    int result = save(record, file);
    al_fclose(file);
    return result;
}

KVF_VECTOR_OBJECT *kvf_load_vector_object(const char *path) { return load_from_path(path, kvf_load_vector_object_f); }

int kvf_save_vector_object(KVF_VECTOR_OBJECT *object, const char *path)
{
    return save_to_path(object, path, kvf_save_vector_object_f);
}

KVF_VECTOR_FONT *kvf_load_vector_font(const char *path) { return load_from_path(path, kvf_load_vector_font_f); }

int kvf_save_vector_font(KVF_VECTOR_FONT *font, const char *path)
{
    return save_to_path(font, path, kvf_save_vector_font_f);
}

// ---- drawing ----

static void draw_projected_line(float x1, float y1, float d1, float x2, float y2, float d2, ALLEGRO_COLOR color,
                                float thickness)
{
    float ax = kvf_project_x(x1, d1);
    float ay = kvf_project_y(y1, d1);
    float bx = kvf_project_x(x2, d2);
    float by = kvf_project_y(y2, d2);
    al_draw_line(ax + 0.5f, ay + 0.5f, bx + 0.5f, by + 0.5f, color, thickness);
}

// Draws every segment; `tint` replaces the segments' colours when given.
static void draw_object(const KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy, float sz,
                        float thickness_scale, const ALLEGRO_COLOR *tint)
{
    if (!object)
        return;
    for (int i = 0; i < object->segments; i++) {
        const KVF_VECTOR_SEGMENT *s = object->segment[i];
        draw_projected_line(x + sx * s->x1, y + sy * s->y1, z + sz * s->z1, x + sx * s->x2, y + sy * s->y2,
                            z + sz * s->z2, tint ? *tint : s->color, thickness_scale * s->thickness);
    }
}

// Depth edges: each segment's first end point from its depth to `extrusion`
// further back.
static void draw_extrusion(const KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy, float sz,
                           float extrusion, float thickness_scale, const ALLEGRO_COLOR *tint)
{
    if (!object)
        return;
    for (int i = 0; i < object->segments; i++) {
        const KVF_VECTOR_SEGMENT *s = object->segment[i];
        float px = x + sx * s->x1;
        float py = y + sy * s->y1;
        float d1 = z + sz * s->z1;
        draw_projected_line(px, py, d1, px, py, extrusion + d1, tint ? *tint : s->color,
                            thickness_scale * s->thickness);
    }
}

void kvf_draw_vector_object(KVF_VECTOR_OBJECT *object, float x, float y, float z, float thickness_scale)
{
    draw_object(object, x, y, z, 1.0f, 1.0f, 1.0f, thickness_scale, NULL);
}

void kvf_draw_morphed_vector_object(KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy, float sz,
                                    float thickness_scale)
{
    draw_object(object, x, y, z, sx, sy, sz, thickness_scale, NULL);
}

void kvf_draw_tinted_vector_object(KVF_VECTOR_OBJECT *object, float x, float y, float z, float thickness_scale,
                                   ALLEGRO_COLOR color)
{
    draw_object(object, x, y, z, 1.0f, 1.0f, 1.0f, thickness_scale, &color);
}

void kvf_draw_tinted_morphed_vector_object(KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy,
                                           float sz, float thickness_scale, ALLEGRO_COLOR color)
{
    draw_object(object, x, y, z, sx, sy, sz, thickness_scale, &color);
}

void kvf_draw_morphed_vector_object_extrusion(KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx, float sy,
                                              float sz, float extrusion, float thickness_scale)
{
    draw_extrusion(object, x, y, z, sx, sy, sz, extrusion, thickness_scale, NULL);
}

void kvf_draw_tinted_morphed_vector_object_extrusion(KVF_VECTOR_OBJECT *object, float x, float y, float z, float sx,
                                                     float sy, float sz, float extrusion, float thickness_scale,
                                                     ALLEGRO_COLOR color)
{
    draw_extrusion(object, x, y, z, sx, sy, sz, extrusion, thickness_scale, &color);
}

// ---- text ----

static void draw_text(const KVF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z, float sx, float sy,
                      float sz, bool extrusion_only, float extrusion, float thickness_scale, const char *text)
{
    if (!font || !text)
        return;
    float pen = x;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        const KVF_VECTOR_CHARACTER *character = font->character[*p];
        if (!character)
            continue;
        if (extrusion_only)
            draw_extrusion(character->object, pen, y, z, sx, sy, sz, extrusion, thickness_scale, &color);
        else
            draw_object(character->object, pen, y, z, sx, sy, sz, thickness_scale, &color);
        pen += character->width * sx;
    }
}

void kvf_draw_vector_text(KVF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z, float thickness_scale,
                          const char *text)
{
    draw_text(font, color, x, y, z, 1.0f, 1.0f, 1.0f, false, 0.0f, thickness_scale, text);
}

void kvf_draw_morphed_vector_text(KVF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z, float sx,
                                  float sy, float sz, float thickness_scale, const char *text)
{
    draw_text(font, color, x, y, z, sx, sy, sz, false, 0.0f, thickness_scale, text);
}

void kvf_draw_morphed_vector_text_extrusion(KVF_VECTOR_FONT *font, ALLEGRO_COLOR color, float x, float y, float z,
                                            float sx, float sy, float sz, float extrusion, float thickness_scale,
                                            const char *text)
{
    draw_text(font, color, x, y, z, sx, sy, sz, true, extrusion, thickness_scale, text);
}

float kvf_get_morphed_vector_text_width(KVF_VECTOR_FONT *font, float sx, const char *text)
{
    if (!font || !text)
        return 0.0f;
    float width = 0.0f;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        if (font->character[*p])
            width += font->character[*p]->width * sx;
    }
    return width;
}

float kvf_get_vector_text_width(KVF_VECTOR_FONT *font, const char *text)
{
    return kvf_get_morphed_vector_text_width(font, 1.0f, text);
}

float kvf_get_vector_text_height(KVF_VECTOR_FONT *font) { return font ? font->height : 0.0f; }

float kvf_get_morphed_vector_text_height(KVF_VECTOR_FONT *font, float sy) { return font ? font->height * sy : 0.0f; }
