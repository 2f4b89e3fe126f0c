// The character record and the character file (".zqc").
//
// File layout (little-endian; "float" is the framework's text float: one
// length byte, then the "%f" text):
//   16-byte header: "GLZCHAR", a zero byte, 7 reserved bytes (not examined),
//     version byte 15 (0; any other value: an empty character)
//   name 128 bytes, author 128 bytes, comment 256 bytes
//   int16 animation count N (at most 128), then N ".kva" animation records
//   80 state entries, state 0 to 79:
//     int16 piece count P (at most 4), then P pieces of the first frame:
//       int16 animation, float x, float y, float angle, int32 flags
//     paintball piece: int16 animation, float x, float y, float angle
//     particle piece:  int16 animation, float x, float y, float angle
//     box: int16 x, y, w, h
//     int32 flags
//   int16 paintball radius, int32 flags
//   64 sound slots: presence byte (non-zero: a WAV stream follows), the WAV
// Every animation index must name a loaded animation; drawn pieces and the
// paintball piece also need one with a frame (the paintball's size and
// centre come from its frame 0). A short file or anything out of bounds
// fails the whole load and frees what was made.
#include "game/file/file.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

GLZ_CHARACTER *glz_create_character(void) { return (GLZ_CHARACTER *)calloc(1, sizeof(GLZ_CHARACTER)); }

void glz_destroy_character(GLZ_CHARACTER *character)
{
    if (!character)
        return;
    int animations = character->animations;
    if (animations > GLZ_CHARACTER_MAX_ANIMATIONS)
        animations = GLZ_CHARACTER_MAX_ANIMATIONS;
    for (int i = 0; i < animations; i++) {
        if (character->animation[i])
            kvf_destroy_animation(character->animation[i]);
    }
    if (character->atlas)
        kvf_destroy_atlas(character->atlas);
    for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++) {
        if (character->sample[i])
            kvf_destroy_sample(character->sample[i]);
    }
    free(character);
}

namespace {

// True when `index` names a loaded animation (with a frame when asked).
bool character_animation_ok(const GLZ_CHARACTER *character, int index, bool need_frame)
{
    if (index < 0 || index >= character->animations || !character->animation[index])
        return false;
    return !need_frame || character->animation[index]->frames > 0;
}

// One piece: animation, x, y, angle and, for drawn pieces, the draw flags.
bool read_piece(KVF_FILE_READER *reader, const GLZ_CHARACTER *character, GLZ_CHARACTER_PIECE *piece, bool with_flags,
                bool need_frame)
{
    piece->animation = kvf_reader_i16(reader);
    piece->x = kvf_reader_float(reader);
    piece->y = kvf_reader_float(reader);
    piece->angle = kvf_reader_float(reader);
    if (with_flags)
        piece->flags = kvf_reader_i32(reader);
    return kvf_reader_ok(reader) && character_animation_ok(character, piece->animation, need_frame);
}

bool read_state(KVF_FILE_READER *reader, GLZ_CHARACTER *character, GLZ_CHARACTER_STATE *state)
{
    GLZ_CHARACTER_FRAME *frame = &state->frame[0];
    frame->pieces = kvf_reader_count_i16(reader, GLZ_CHARACTER_MAX_PIECES);
    for (int i = 0; i < frame->pieces; i++) {
        if (!read_piece(reader, character, &frame->piece[i], true, true))
            return false;
    }
    if (!read_piece(reader, character, &state->paintball, false, true))
        return false;
    // The paintball turns about the middle of its picture.
    const KVF_ANIMATION_FRAME *first = character->animation[state->paintball.animation]->frame[0];
    state->paintball.cx = first->width / 2.0f;
    state->paintball.cy = first->height / 2.0f;
    if (!read_piece(reader, character, &state->particle, false, false))
        return false;
    for (int i = 0; i < 4; i++)
        state->box[i] = kvf_reader_i16(reader);
    state->flags = kvf_reader_i32(reader);
    return kvf_reader_ok(reader);
}

// Items after the header of a version 0 file.
bool read_body(KVF_FILE_READER *reader, GLZ_CHARACTER *character, const char *file_name)
{
    kvf_reader_text(reader, character->name, sizeof(character->name));
    kvf_reader_text(reader, character->author, sizeof(character->author));
    kvf_reader_text(reader, character->comment, sizeof(character->comment));
    int animations = kvf_reader_count_i16(reader, GLZ_CHARACTER_MAX_ANIMATIONS);
    if (!kvf_reader_ok(reader))
        return false;
    for (int i = 0; i < animations; i++) {
        KVF_ANIMATION *animation = kvf_load_animation_f(reader->fp, file_name);
        if (!animation)
            return false;
        character->animation[i] = animation;
        character->animations = i + 1;
    }
    for (int i = 0; i < GLZ_CHARACTER_STATES; i++) {
        if (!read_state(reader, character, &character->state[i]))
            return false;
    }
    character->paintball_radius = kvf_reader_i16(reader);
    character->flags = kvf_reader_i32(reader);
    for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++) {
        int present = kvf_reader_u8(reader);
        if (!kvf_reader_ok(reader))
            return false;
        if (present) {
            bool read;
            character->sample[i] = glz_read_wav_f(reader->fp, &read);
            if (!read)
                return false;
        }
    }
    return kvf_reader_ok(reader);
}

} // namespace

GLZ_CHARACTER *glz_load_character_f(ALLEGRO_FILE *file, const char *file_name, bool atlas)
{
    if (!file)
        return NULL;
    KVF_IMAGE_BUDGET_SCOPE budget;
    GLZ_CHARACTER *character = glz_create_character();
    if (!character)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    unsigned char header[16];
    if (!kvf_reader_bytes(&reader, header, sizeof(header)) || memcmp(header, "GLZCHAR", 8) != 0) {
        glz_destroy_character(character);
        return NULL;
    }
    // Another version: an empty character (no animations), which callers skip.
    if (header[15] == 0 && !read_body(&reader, character, file_name)) {
        glz_destroy_character(character);
        return NULL;
    }
    if (atlas)
        glz_pack_character_atlas(character, NULL);
    return character;
}

void glz_pack_character_atlas(GLZ_CHARACTER *character, const char *failure_message)
{
    character->atlas = kvf_create_atlas(GLZ_CHARACTER_ATLAS_SIZE, GLZ_CHARACTER_ATLAS_SIZE);
    for (int i = 0; character->atlas && i < character->animations; i++) {
        if (!kvf_add_animation_to_atlas(character->atlas, character->animation[i], KVF_ATLAS_BORDER_EMPTY) &&
            failure_message)
            printf("%s\n", failure_message);
    }
}

GLZ_CHARACTER *glz_load_character(const char *path, bool atlas)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    GLZ_CHARACTER *character = glz_load_character_f(file, path, atlas);
    al_fclose(file);
    return character;
}

namespace {

bool write_piece(ALLEGRO_FILE *file, const GLZ_CHARACTER_PIECE *piece, bool with_flags)
{
    bool ok = kvf_write_i16(file, piece->animation);
    kvf_fwrite_float(file, piece->x);
    kvf_fwrite_float(file, piece->y);
    kvf_fwrite_float(file, piece->angle);
    if (with_flags)
        ok = kvf_write_i32(file, piece->flags) && ok;
    return ok;
}

bool write_state(ALLEGRO_FILE *file, const GLZ_CHARACTER_STATE *state)
{
    int pieces = state->frame[0].pieces;
    if (pieces < 0)
        pieces = 0;
    if (pieces > GLZ_CHARACTER_MAX_PIECES)
        pieces = GLZ_CHARACTER_MAX_PIECES;
    bool ok = kvf_write_i16(file, pieces);
    for (int i = 0; i < pieces; i++)
        ok = write_piece(file, &state->frame[0].piece[i], true) && ok;
    ok = write_piece(file, &state->paintball, false) && ok;
    ok = write_piece(file, &state->particle, false) && ok;
    for (int i = 0; i < 4; i++)
        ok = kvf_write_i16(file, state->box[i]) && ok;
    return kvf_write_i32(file, state->flags) && ok;
}

} // namespace

int glz_save_character_f(GLZ_CHARACTER *character, ALLEGRO_FILE *file)
{
    if (!character || !file)
        return 0;
    int animations = character->animations;
    if (animations < 0)
        animations = 0;
    if (animations > GLZ_CHARACTER_MAX_ANIMATIONS)
        animations = GLZ_CHARACTER_MAX_ANIMATIONS;
    bool ok = kvf_write_header(file, "GLZCHAR", 0) && kvf_write_bytes(file, character->name, sizeof(character->name)) &&
              kvf_write_bytes(file, character->author, sizeof(character->author)) &&
              kvf_write_bytes(file, character->comment, sizeof(character->comment)) && kvf_write_i16(file, animations);
    for (int i = 0; ok && i < animations; i++)
        ok = character->animation[i] && kvf_save_animation_f(character->animation[i], file);
    for (int i = 0; ok && i < GLZ_CHARACTER_STATES; i++)
        ok = write_state(file, &character->state[i]);
    ok = ok && kvf_write_i16(file, character->paintball_radius) && kvf_write_i32(file, character->flags);
    for (int i = 0; ok && i < GLZ_CHARACTER_MAX_SAMPLES; i++) {
        ALLEGRO_SAMPLE *sample = character->sample[i];
        ok = kvf_write_u8(file, sample ? 1 : 0) && (!sample || glz_save_wav_f(sample, file));
    }
    return ok && !al_ferror(file) ? 1 : 0;
}

int glz_save_character(GLZ_CHARACTER *character, const char *path)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "wb") : NULL;
    if (!file)
        return 0;
    int ok = glz_save_character_f(character, file);
    return al_fclose(file) && ok ? 1 : 0;
}
