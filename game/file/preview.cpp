// Content previews and their cache files.
//
// Character preview file (little-endian; "float" is the framework's text
// float: one length byte, then the "%f" text):
//   16-byte header: "ZQCP", a zero byte (file byte 4, required), 10 reserved
//     bytes (not examined), version byte 15 (written 1; 0 and 1 are read)
//   name 256 bytes, author 256 bytes, comment 1024 bytes
//   int16 animation count A (at most 128), then A ".kva" animation records
//   int16 piece count P (at most 4), then P pieces: int16 animation (below A),
//     float x, float y, float cx, float cy, float angle, int32 flags
//   version 1 only: float cx, float cy (centre of the standing body)
//   presence byte; if non-zero, one WAV stream (the selection voice)
//
// Level preview file (little-endian):
//   16-byte header: "ZQLP", a zero byte (file byte 4, required), 10 reserved
//     bytes (not examined), version byte 15 (0, the only one read)
//   name 256 bytes, author 256 bytes, comment 1024 bytes
//   int16 players (not negative)
//   one PNG image, no length prefix
#include "game/file/preview.h"
#include "game/glz.h"
#include "game/legacy/legacy.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

bool glz_preview_cache_unwritten = false;

namespace {

void (*preview_progress)(const char *text) = NULL;

// Previews made in this run that could not be written to the cache, by
// cache path: loading such a path reads the bytes kept here.
typedef struct MEMORY_PREVIEW {
    std::string path;
    std::vector<char> bytes;
} MEMORY_PREVIEW;

std::vector<MEMORY_PREVIEW> memory_previews;

MEMORY_PREVIEW *find_memory_preview(const char *path)
{
    for (MEMORY_PREVIEW &m : memory_previews) {
        if (m.path == path)
            return &m;
    }
    return NULL;
}

// A preview file for reading: the bytes kept in memory for that path, else
// the cache file when it is a regular file of bounded size.
ALLEGRO_FILE *open_preview(const char *path)
{
    if (!path)
        return NULL;
    if (MEMORY_PREVIEW *m = find_memory_preview(path))
        return al_open_memfile(m->bytes.data(), (int64_t)m->bytes.size(), "r");
    return kvf_fopen_regular(path, GLZ_PREVIEW_MAX_FILE_SIZE);
}

// The bytes a preview writer produces, written into memory.
bool serialise(int (*save)(void *preview, ALLEGRO_FILE *file), void *preview, std::vector<char> *bytes)
{
    int fd = memfd_create("glz-preview", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    int own = dup(fd); // the stream closes its own descriptor
    ALLEGRO_FILE *file = own >= 0 ? al_fopen_fd(own, "wb") : NULL;
    if (!file) {
        if (own >= 0)
            close(own);
        close(fd);
        return false;
    }
    bool ok = save(preview, file) != 0;
    ok = !al_ferror(file) && ok;
    ok = al_fclose(file) && ok;
    struct stat st;
    ok = ok && fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= GLZ_PREVIEW_MAX_FILE_SIZE;
    if (ok) {
        bytes->resize((size_t)st.st_size);
        size_t done = 0;
        while (ok && done < bytes->size()) {
            ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, (off_t)done);
            ok = n > 0;
            done += ok ? (size_t)n : 0;
        }
    }
    close(fd);
    return ok;
}

// Writes the bytes as the cache file, crash-safely; true when written.
bool write_preview(const char *path, const std::vector<char> &bytes)
{
    if (!kvf_save_bytes_safe(path, bytes.data(), bytes.size()))
        return false;
    // The file now answers for the path.
    for (size_t i = 0; i < memory_previews.size(); i++) {
        if (memory_previews[i].path == path) {
            memory_previews.erase(memory_previews.begin() + (long)i);
            break;
        }
    }
    return true;
}

// Keeps a preview that could not be written for the rest of the run.
void keep_preview(const char *path, std::vector<char> *bytes)
{
    MEMORY_PREVIEW *m = find_memory_preview(path);
    if (!m) {
        memory_previews.push_back(MEMORY_PREVIEW());
        m = &memory_previews.back();
        m->path = path;
    }
    m->bytes.swap(*bytes);
    if (!glz_preview_cache_unwritten)
        printf("Could not write the preview %s.\n", path);
    glz_preview_cache_unwritten = true;
}

// Writes a preview to its cache file, or keeps it in memory when the cache
// cannot be written; false only when it cannot be made at all.
bool store_preview(int (*save)(void *preview, ALLEGRO_FILE *file), void *preview, const char *path)
{
    std::vector<char> bytes;
    if (!path || !serialise(save, preview, &bytes))
        return false;
    if (!write_preview(path, bytes))
        keep_preview(path, &bytes);
    return true;
}

int save_character(void *preview, ALLEGRO_FILE *file)
{
    return glz_save_character_preview_f((GLZ_CHARACTER_PREVIEW *)preview, file);
}

int save_level(void *preview, ALLEGRO_FILE *file)
{
    return glz_save_level_preview_f((GLZ_LEVEL_PREVIEW *)preview, file);
}

// Copies `text` into a fixed buffer, always terminated and valid UTF-8 (file
// names become names on screen; a cut never splits a character).
void copy_text(char *buffer, size_t size, const char *text)
{
    snprintf(buffer, size, "%s", text ? text : "");
    kvf_utf8_sanitize(buffer, size);
}

void report_progress(const char *file_name)
{
    if (!preview_progress)
        return;
    char text[KVF_PATH_SIZE + 32];
    snprintf(text, sizeof(text), "Generating preview: %s", file_name);
    preview_progress(text);
}

// The file name of `path` with its extension, and with it replaced.
void file_name_of(const char *path, char *buffer, size_t size, const char *new_extension)
{
    buffer[0] = 0;
    ALLEGRO_PATH *p = al_create_path(path);
    if (!p)
        return;
    if (new_extension)
        al_set_path_extension(p, new_extension);
    copy_text(buffer, size, al_get_path_filename(p));
    al_destroy_path(p);
}

void base_name_of(const char *path, char *buffer, size_t size)
{
    buffer[0] = 0;
    ALLEGRO_PATH *p = al_create_path(path);
    if (!p)
        return;
    copy_text(buffer, size, al_get_path_basename(p));
    al_destroy_path(p);
}

// Reads the 16-byte header: `magic` (four letters) and a zero byte must open
// it; the version byte is returned, or -1 for anything else.
int read_preview_header(KVF_FILE_READER *reader, const char *magic)
{
    unsigned char header[16];
    if (!kvf_reader_bytes(reader, header, sizeof(header)))
        return -1;
    if (memcmp(header, magic, 4) != 0 || header[4] != 0)
        return -1;
    return header[15];
}

bool write_texts(ALLEGRO_FILE *file, const char *name, const char *author, const char *comment)
{
    char buffer[GLZ_PREVIEW_COMMENT_SIZE];
    memset(buffer, 0, sizeof(buffer));
    strncpy(buffer, name, GLZ_PREVIEW_NAME_SIZE - 1);
    bool ok = kvf_write_bytes(file, buffer, GLZ_PREVIEW_NAME_SIZE);
    memset(buffer, 0, sizeof(buffer));
    strncpy(buffer, author, GLZ_PREVIEW_NAME_SIZE - 1);
    ok = ok && kvf_write_bytes(file, buffer, GLZ_PREVIEW_NAME_SIZE);
    memset(buffer, 0, sizeof(buffer));
    strncpy(buffer, comment, GLZ_PREVIEW_COMMENT_SIZE - 1);
    return ok && kvf_write_bytes(file, buffer, GLZ_PREVIEW_COMMENT_SIZE);
}

bool read_texts(KVF_FILE_READER *reader, char *name, char *author, char *comment)
{
    kvf_reader_text(reader, name, GLZ_PREVIEW_NAME_SIZE);
    kvf_reader_text(reader, author, GLZ_PREVIEW_NAME_SIZE);
    kvf_reader_text(reader, comment, GLZ_PREVIEW_COMMENT_SIZE);
    return kvf_reader_ok(reader);
}

bool write_float(ALLEGRO_FILE *file, float value) { return kvf_fwrite_float(file, value) > 0; }

} // namespace

void glz_set_preview_progress_callback(void (*callback)(const char *text)) { preview_progress = callback; }

GLZ_PREVIEW_PROGRESS glz_get_preview_progress_callback(void) { return preview_progress; }

bool glz_preview_in_memory(const char *path) { return path && find_memory_preview(path) != NULL; }

void glz_forget_memory_previews(void)
{
    memory_previews.clear();
    glz_preview_cache_unwritten = false;
}

// ---- character previews ----

GLZ_CHARACTER_PREVIEW *glz_load_character_preview(const char *path)
{
    ALLEGRO_FILE *file = open_preview(path);
    if (!file)
        return NULL;
    GLZ_CHARACTER_PREVIEW *preview = glz_load_character_preview_f(file, path);
    al_fclose(file);
    return preview;
}

GLZ_CHARACTER_PREVIEW *glz_load_character_preview_f(ALLEGRO_FILE *file, const char *path)
{
    if (!file)
        return NULL;
    KVF_IMAGE_BUDGET_SCOPE budget;
    GLZ_CHARACTER_PREVIEW *preview = (GLZ_CHARACTER_PREVIEW *)calloc(1, sizeof(GLZ_CHARACTER_PREVIEW));
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    int version = read_preview_header(&reader, "ZQCP");
    bool ok = preview && (version == 0 || version == 1);
    ok = ok && read_texts(&reader, preview->name, preview->author, preview->comment);
    if (ok) {
        int count = kvf_reader_count_i16(&reader, GLZ_PREVIEW_MAX_ANIMATIONS);
        for (int i = 0; ok && i < count; i++) {
            preview->animation[i] = kvf_load_animation_f(file, path);
            if (!preview->animation[i])
                ok = false;
            else
                preview->animations = i + 1;
        }
        ok = ok && kvf_reader_ok(&reader);
    }
    if (ok) {
        preview->pieces = kvf_reader_count_i16(&reader, GLZ_PREVIEW_MAX_PIECES);
        for (int i = 0; ok && i < preview->pieces; i++) {
            GLZ_CHARACTER_PIECE *piece = &preview->piece[i];
            piece->animation = kvf_reader_i16(&reader);
            piece->x = kvf_reader_float(&reader);
            piece->y = kvf_reader_float(&reader);
            piece->cx = kvf_reader_float(&reader);
            piece->cy = kvf_reader_float(&reader);
            piece->angle = kvf_reader_float(&reader);
            piece->flags = kvf_reader_i32(&reader);
            // The renderer indexes the animation table with it.
            if (piece->animation < 0 || piece->animation >= preview->animations)
                ok = false;
        }
        if (version == 1) {
            preview->cx = kvf_reader_float(&reader);
            preview->cy = kvf_reader_float(&reader);
        }
        ok = ok && kvf_reader_ok(&reader);
    }
    if (ok && kvf_reader_u8(&reader) != 0) {
        bool read = false;
        preview->sample = glz_read_wav_f(file, &read);
        ok = read;
    }
    ok = ok && kvf_reader_ok(&reader);
    if (!ok) {
        glz_destroy_character_preview(preview);
        return NULL;
    }
    return preview;
}

int glz_save_character_preview(GLZ_CHARACTER_PREVIEW *preview, const char *path)
{
    if (!preview || !path)
        return 0;
    std::vector<char> bytes;
    return serialise(save_character, preview, &bytes) && write_preview(path, bytes) ? 1 : 0;
}

int glz_save_character_preview_f(GLZ_CHARACTER_PREVIEW *preview, ALLEGRO_FILE *file)
{
    if (!preview || !file)
        return 0;
    int animations = preview->animations;
    int pieces = preview->pieces;
    bool ok =
        animations >= 0 && animations <= GLZ_PREVIEW_MAX_ANIMATIONS && pieces >= 0 && pieces <= GLZ_PREVIEW_MAX_PIECES;
    ok = ok && kvf_write_header(file, "ZQCP", GLZ_PREVIEW_CHARACTER_VERSION);
    ok = ok && write_texts(file, preview->name, preview->author, preview->comment);
    ok = ok && kvf_write_i16(file, animations);
    for (int i = 0; ok && i < animations; i++)
        ok = preview->animation[i] && kvf_save_animation_f(preview->animation[i], file);
    ok = ok && kvf_write_i16(file, pieces);
    for (int i = 0; ok && i < pieces; i++) {
        const GLZ_CHARACTER_PIECE *piece = &preview->piece[i];
        ok = kvf_write_i16(file, piece->animation) && write_float(file, piece->x) && write_float(file, piece->y) &&
             write_float(file, piece->cx) && write_float(file, piece->cy) && write_float(file, piece->angle) &&
             kvf_write_i32(file, piece->flags);
    }
    ok = ok && write_float(file, preview->cx) && write_float(file, preview->cy);
    ok = ok && kvf_write_u8(file, preview->sample ? 1 : 0);
    if (ok && preview->sample)
        ok = glz_save_wav_f(preview->sample, file);
    return ok ? 1 : 0;
}

void glz_destroy_character_preview(GLZ_CHARACTER_PREVIEW *preview)
{
    if (!preview)
        return;
    for (int i = 0; i < preview->animations && i < GLZ_PREVIEW_MAX_ANIMATIONS; i++) {
        if (preview->animation[i])
            kvf_destroy_animation(preview->animation[i]);
    }
    if (preview->sample)
        kvf_destroy_sample(preview->sample);
    free(preview);
}

void glz_render_character_preview(GLZ_CHARACTER_PREVIEW *preview, ALLEGRO_COLOR color, float x, float y, float z)
{
    if (!preview)
        return;
    for (int i = 0; i < preview->pieces && i < GLZ_PREVIEW_MAX_PIECES; i++) {
        const GLZ_CHARACTER_PIECE *piece = &preview->piece[i];
        if (piece->animation < 0 || piece->animation >= preview->animations)
            continue;
        kvf_draw_rotated_animation(preview->animation[piece->animation], color, glz_tick, piece->cx, piece->cy,
                                   x + piece->x, y + piece->y, z, piece->angle, piece->flags);
    }
}

namespace {

// Reads a character with the current reader, else the legacy one (whose
// texts are replaced: base name, "N/A"). An empty record counts as unread.
GLZ_CHARACTER *read_any_character(const char *path)
{
    GLZ_CHARACTER *character = glz_load_character(path, false);
    if (!character) {
        character = glz_load_legacy_character(path, false);
        if (character) {
            base_name_of(path, character->name, sizeof(character->name));
            copy_text(character->author, sizeof(character->author), GLZ_PREVIEW_NOT_AVAILABLE);
            copy_text(character->comment, sizeof(character->comment), GLZ_PREVIEW_NOT_AVAILABLE);
        }
    }
    if (character && character->animations <= 0) {
        glz_destroy_character(character);
        character = NULL;
    }
    return character;
}

GLZ_CHARACTER_PREVIEW *character_preview_of(const GLZ_CHARACTER *character)
{
    GLZ_CHARACTER_PREVIEW *preview = (GLZ_CHARACTER_PREVIEW *)calloc(1, sizeof(GLZ_CHARACTER_PREVIEW));
    if (!preview)
        return NULL;
    copy_text(preview->name, sizeof(preview->name), character->name);
    copy_text(preview->author, sizeof(preview->author), character->author);
    copy_text(preview->comment, sizeof(preview->comment), character->comment);
    const GLZ_CHARACTER_FRAME *frame = &character->state[GLZ_PREVIEW_POSE_STATE].frame[0];
    int pieces = frame->pieces < GLZ_PREVIEW_MAX_PIECES ? frame->pieces : GLZ_PREVIEW_MAX_PIECES;
    // One clone per piece, even where pieces share an animation.
    for (int i = 0; i < pieces; i++) {
        int index = frame->piece[i].animation;
        if (index < 0 || index >= character->animations || !character->animation[index])
            break;
        KVF_ANIMATION *copy = kvf_clone_animation(character->animation[index]);
        if (!copy)
            break;
        preview->animation[preview->animations] = copy;
        preview->piece[i] = frame->piece[i];
        preview->piece[i].animation = preview->animations;
        preview->animations++;
        preview->pieces = i + 1;
    }
    if (preview->pieces != pieces) {
        glz_destroy_character_preview(preview);
        return NULL;
    }
    const int *box = character->state[GLZ_PREVIEW_BODY_STATE].box;
    preview->cx = (float)(box[2] / 2 + box[0]);
    preview->cy = (float)(box[3] / 2 + box[1]);
    return preview;
}

} // namespace

GLZ_CHARACTER_PREVIEW *glz_make_character_preview(const char *character_path)
{
    if (!character_path)
        return NULL;
    // Previews are made with non-premultiplied bitmaps and blending.
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS | ALLEGRO_STATE_BLENDER);
    al_set_new_bitmap_flags(al_get_new_bitmap_flags() | ALLEGRO_NO_PREMULTIPLIED_ALPHA);
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ALPHA, ALLEGRO_INVERSE_ALPHA);
    GLZ_CHARACTER_PREVIEW *preview = NULL;
    GLZ_CHARACTER *character = read_any_character(character_path);
    if (character) {
        char name[KVF_PATH_SIZE];
        file_name_of(character_path, name, sizeof(name), NULL);
        report_progress(name);
        preview = character_preview_of(character);
        // The voice moves from the character to the preview.
        if (preview) {
            preview->sample = character->sample[GLZ_PREVIEW_SELECT_SAMPLE];
            character->sample[GLZ_PREVIEW_SELECT_SAMPLE] = NULL;
        }
        glz_destroy_character(character);
    }
    al_restore_state(&state);
    return preview;
}

bool glz_create_character_preview_from_character(const char *character_path, const char *preview_path)
{
    GLZ_CHARACTER_PREVIEW *preview = glz_make_character_preview(character_path);
    if (!preview)
        return false;
    bool ok = store_preview(save_character, preview, preview_path);
    glz_destroy_character_preview(preview);
    return ok;
}

// ---- level previews ----

GLZ_LEVEL_PREVIEW *glz_load_level_preview(const char *path)
{
    ALLEGRO_FILE *file = open_preview(path);
    if (!file)
        return NULL;
    GLZ_LEVEL_PREVIEW *preview = glz_load_level_preview_f(file);
    al_fclose(file);
    return preview;
}

GLZ_LEVEL_PREVIEW *glz_load_level_preview_f(ALLEGRO_FILE *file)
{
    if (!file)
        return NULL;
    KVF_IMAGE_BUDGET_SCOPE budget;
    GLZ_LEVEL_PREVIEW *preview = (GLZ_LEVEL_PREVIEW *)calloc(1, sizeof(GLZ_LEVEL_PREVIEW));
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    bool ok = preview && read_preview_header(&reader, "ZQLP") == GLZ_PREVIEW_LEVEL_VERSION;
    ok = ok && read_texts(&reader, preview->name, preview->author, preview->comment);
    if (ok) {
        preview->players = kvf_reader_i16(&reader);
        ok = kvf_reader_ok(&reader) && preview->players >= 0;
    }
    if (ok) {
        preview->bitmap = kvf_load_png_f(file);
        ok = preview->bitmap != NULL;
    }
    if (!ok) {
        glz_destroy_level_preview(preview);
        return NULL;
    }
    return preview;
}

int glz_save_level_preview(GLZ_LEVEL_PREVIEW *preview, const char *path)
{
    if (!preview || !path)
        return 0;
    std::vector<char> bytes;
    return serialise(save_level, preview, &bytes) && write_preview(path, bytes) ? 1 : 0;
}

int glz_save_level_preview_f(GLZ_LEVEL_PREVIEW *preview, ALLEGRO_FILE *file)
{
    if (!preview || !preview->bitmap || !file)
        return 0;
    // The capacity is a 16-bit count; more portals than that change nothing.
    int players = preview->players < INT16_MAX ? preview->players : INT16_MAX;
    bool ok = players >= 0;
    ok = ok && kvf_write_header(file, "ZQLP", GLZ_PREVIEW_LEVEL_VERSION);
    ok = ok && write_texts(file, preview->name, preview->author, preview->comment);
    ok = ok && kvf_write_i16(file, players);
    ok = ok && al_save_bitmap_f(file, ".png", preview->bitmap);
    return ok ? 1 : 0;
}

void glz_destroy_level_preview(GLZ_LEVEL_PREVIEW *preview)
{
    if (!preview)
        return;
    if (preview->bitmap)
        al_destroy_bitmap(preview->bitmap);
    free(preview);
}

void glz_render_level_preview(GLZ_LEVEL_PREVIEW *preview, ALLEGRO_COLOR color, float x, float y, float z)
{
    if (preview && preview->bitmap)
        kvf_draw_bitmap(preview->bitmap, color, x, y, z, 0);
}

bool glz_level_preview_size(int level_width, int level_height, int *width, int *height)
{
    if (level_width <= 0 || level_height <= 0)
        return false;
    long long w = (long long)level_width * GLZ_PREVIEW_PICTURE_HEIGHT / level_height;
    long long h = GLZ_PREVIEW_PICTURE_HEIGHT;
    if (w > GLZ_PREVIEW_PICTURE_MAX_WIDTH) {
        w = GLZ_PREVIEW_PICTURE_MAX_WIDTH;
        h = (long long)level_height * GLZ_PREVIEW_PICTURE_MAX_WIDTH / level_width;
    }
    // A very tall or very wide level still gets a picture one pixel across.
    *width = w > 0 ? (int)w : 1;
    *height = h > 0 ? (int)h : 1;
    return true;
}

int glz_count_level_players(const GLZ_LEVEL *level)
{
    int players = 0;
    for (int i = 0; level && level->object && i < level->objects; i++) {
        if (level->object[i].type == GLZ_PREVIEW_PORTAL_TYPE)
            players++;
    }
    return players;
}

namespace {

// The framework's white is set by its start-up; previews are also made
// without it.
ALLEGRO_COLOR untinted(void) { return al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f); }

// Draws a backdrop as it would cover a 960 by 540 screen, centred on the
// picture.
void draw_backdrop(KVF_ANIMATION *animation, int width, int height)
{
    if (!animation)
        return;
    float s;
    float x = 0.0f, y = 0.0f;
    if ((float)width / (float)height > (float)GLZ_PREVIEW_SCREEN_WIDTH / (float)GLZ_PREVIEW_SCREEN_HEIGHT) {
        s = (float)width / (float)GLZ_PREVIEW_SCREEN_WIDTH;
        y = (float)(height / 2) / s - (float)(GLZ_PREVIEW_SCREEN_HEIGHT / 2);
    } else {
        s = (float)height / (float)GLZ_PREVIEW_SCREEN_HEIGHT;
        x = (float)(width / 2) / s - (float)(GLZ_PREVIEW_SCREEN_WIDTH / 2);
    }
    ALLEGRO_TRANSFORM transform;
    al_identity_transform(&transform);
    al_scale_transform(&transform, s, s);
    al_use_transform(&transform);
    kvf_draw_animation(animation, untinted(), 0, x, y, 0.0f, 0);
}

// First drawn column (or row) of a layer for the camera at the bounds'
// corner: one before the first visible cell, one more when left of zero.
bool first_cell(float camera, float speed, float position, float step, float projected_zero, float p, int *first)
{
    double k = (camera * speed - position) / step - projected_zero / (p * step);
    if (!isfinite(k) || fabs(k) > 1e9)
        return false;
    int c = (int)k - 1;
    if (k < 0)
        c--;
    *first = c;
    return true;
}

void draw_layer(const GLZ_LEVEL *level, const KVF_TILEMAP_LAYER *layer, int W, int H, int width, int height)
{
    const KVF_TILESET *tileset = level->tileset;
    if (!layer || !layer->data || layer->width <= 0 || layer->height <= 0)
        return;
    float lx = layer->x, ly = layer->y, z = layer->z, s = layer->scale;
    float sx = layer->speed_x, sy = layer->speed_y;
    int tw = tileset->width, th = tileset->height;
    float X = (float)(W - GLZ_PREVIEW_LAYER_MIN_WIDTH) * sx + GLZ_PREVIEW_LAYER_MIN_WIDTH;
    float Y = (float)(H - GLZ_PREVIEW_LAYER_MIN_HEIGHT) * sy + GLZ_PREVIEW_LAYER_MIN_HEIGHT;
    if (X < GLZ_PREVIEW_LAYER_MIN_WIDTH)
        X = GLZ_PREVIEW_LAYER_MIN_WIDTH;
    if (Y < GLZ_PREVIEW_LAYER_MIN_HEIGHT)
        Y = GLZ_PREVIEW_LAYER_MIN_HEIGHT;
    float zero_x = kvf_project_x(0.0f, z);
    float zero_y = kvf_project_y(0.0f, z);
    float p = kvf_project_x(1.0f, z) - zero_x;
    float gx = (float)tw * s, gy = (float)th * s;
    // A layer at or behind the viewer, or of no size, draws nothing.
    if (!(p > 0.0f) || !isfinite(p) || !(gx != 0.0f) || !(gy != 0.0f) || !isfinite(gx) || !isfinite(gy))
        return;
    ALLEGRO_TRANSFORM transform;
    al_identity_transform(&transform);
    al_scale_transform(&transform, (float)width / X / p, (float)height / Y / p);
    al_use_transform(&transform);
    float cx = (float)(level->bound_left * tw), cy = (float)(level->bound_top * th);
    int c0, r0;
    if (!first_cell(cx, sx, lx, gx, zero_x, p, &c0) || !first_cell(cy, sy, ly, gy, zero_y, p, &r0))
        return;
    bool solid = (layer->flags & KVF_TILEMAP_LAYER_SOLID) != 0;
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_BLENDER);
    if (solid)
        al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_ZERO);
    al_hold_bitmap_drawing(true);
    for (long long r = r0; r <= (long long)r0 + layer->height + 2; r++) {
        int row = (int)(((r % layer->height) + layer->height) % layer->height);
        for (long long c = c0; c <= (long long)c0 + layer->width + 2; c++) {
            int column = (int)(((c % layer->width) + layer->width) % layer->width);
            int v = layer->data[row][column];
            if (v == 0 && !solid)
                continue;
            if (v < 0 || v >= tileset->tiles)
                continue;
            int shown = kvf_get_tile(tileset, v, 0);
            if (shown < 0 || shown >= tileset->tiles || !tileset->tile[shown])
                continue;
            kvf_draw_scaled_animation(tileset->tile[shown]->animation, untinted(), 0, (float)c * gx + lx - cx * sx,
                                      (float)r * gy + ly - cy * sy, z, s, 0);
        }
    }
    al_hold_bitmap_drawing(false);
    al_restore_state(&state);
}

} // namespace

ALLEGRO_BITMAP *glz_render_level_picture(GLZ_LEVEL *level)
{
    if (!level || !level->tileset || !level->tilemap)
        return NULL;
    long long W = ((long long)level->bound_right - level->bound_left + 1) * level->tileset->width;
    long long H = ((long long)level->bound_bottom - level->bound_top + 1) * level->tileset->height;
    int width, height;
    if (W > INT32_MAX || H > INT32_MAX || !glz_level_preview_size((int)W, (int)H, &width, &height))
        return NULL;
    ALLEGRO_BITMAP *picture = al_create_bitmap(width, height);
    if (!picture)
        return NULL;
    // Drawn straight onto the picture (so that it works without a display),
    // projected as the default view would project it. Parts no layer covers
    // stay opaque black.
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP | ALLEGRO_STATE_TRANSFORM | ALLEGRO_STATE_BLENDER);
    KVF_VIEW *previous_view = kvf_current_view;
    KVF_VIEW fallback;
    memset(&fallback, 0, sizeof(fallback));
    if (kvf_default_view) {
        kvf_current_view = kvf_default_view;
    } else {
        fallback.virtual_width = kvf_virtual_display_width > 0 ? kvf_virtual_display_width : GLZ_VIRTUAL_WIDTH;
        fallback.virtual_height = kvf_virtual_display_height > 0 ? kvf_virtual_display_height : GLZ_VIRTUAL_HEIGHT;
        fallback.focus_x = (float)fallback.virtual_width / 2.0f;
        fallback.focus_y = (float)fallback.virtual_height / 2.0f;
        kvf_current_view = &fallback;
    }
    al_set_target_bitmap(picture);
    al_set_clipping_rectangle(0, 0, width, height);
    al_clear_to_color(al_map_rgba(0, 0, 0, 255));
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ONE, ALLEGRO_INVERSE_ALPHA);
    draw_backdrop(level->background, width, height);
    for (int i = 0; i < level->tilemap->layers && i < KVF_TILEMAP_MAX_LAYERS; i++)
        draw_layer(level, level->tilemap->layer[i], (int)W, (int)H, width, height);
    draw_backdrop(level->foreground, width, height);
    kvf_current_view = previous_view;
    al_restore_state(&state);
    return picture;
}

namespace {

GLZ_LEVEL *read_any_level(const char *path)
{
    GLZ_LEVEL *level = glz_load_level(path, false);
    if (!level) {
        level = glz_load_legacy_level(path, false);
        if (level) {
            base_name_of(path, level->name, sizeof(level->name));
            copy_text(level->author, sizeof(level->author), GLZ_PREVIEW_NOT_AVAILABLE);
            copy_text(level->comment, sizeof(level->comment), GLZ_PREVIEW_NOT_AVAILABLE);
        }
    }
    // A level of another version loads empty: nothing to show or play.
    if (level && (!level->tileset || !level->tilemap)) {
        glz_destroy_level(level);
        level = NULL;
    }
    return level;
}

} // namespace

GLZ_LEVEL_PREVIEW *glz_make_level_preview(const char *level_path)
{
    if (!level_path)
        return NULL;
    GLZ_LEVEL *level = read_any_level(level_path);
    if (!level)
        return NULL;
    char name[KVF_PATH_SIZE];
    file_name_of(level_path, name, sizeof(name), ".preview");
    report_progress(name);
    GLZ_LEVEL_PREVIEW *preview = (GLZ_LEVEL_PREVIEW *)calloc(1, sizeof(GLZ_LEVEL_PREVIEW));
    if (preview) {
        preview->bitmap = level->preview ? al_clone_bitmap(level->preview) : glz_render_level_picture(level);
        copy_text(preview->name, sizeof(preview->name), level->name);
        copy_text(preview->author, sizeof(preview->author), level->author);
        copy_text(preview->comment, sizeof(preview->comment), level->comment);
        preview->players = glz_count_level_players(level);
        if (!preview->bitmap) {
            glz_destroy_level_preview(preview);
            preview = NULL;
        }
    }
    glz_destroy_level(level);
    return preview;
}

bool glz_create_level_preview_from_level(const char *level_path, const char *preview_path)
{
    GLZ_LEVEL_PREVIEW *preview = glz_make_level_preview(level_path);
    if (!preview)
        return false;
    bool ok = store_preview(save_level, preview, preview_path);
    glz_destroy_level_preview(preview);
    return ok;
}
