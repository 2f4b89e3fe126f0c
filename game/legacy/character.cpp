// Legacy characters (".zwc") and their sound banks (".zws").
//
// Character file (little-endian int32 values; ANI is a legacy animation
// record, read by glz_legacy_load_ani_fp):
//   int32 not used
//   int32 present, ANI: paintball animation      -> animation 0
//   int32 present, ANI: particle animation       -> animation 1
//   4 x (int32 present, ANI): muzzle flashes     -> animations 2 to 5
//   24 body entries n: int32 present, ANI (-> animation 6 + n),
//     int32 box x, y, w, h, int32 paintball x, y, int32 flash x, y
//   6 int32: only the last is used, the paintball radius
// Every present value must be non-zero. Lengths are in half-size pixels and
// are doubled; a length whose double does not fit 32 bits is refused. The
// paintball and particle animations need a frame (their centres come from
// frame 0).
//
// Sound bank: 64 entries in sample slot order, each a presence byte and,
// when it is non-zero, a WAV stream.
#include "game/legacy/legacy.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

const int glz_legacy_state_table[GLZ_LEGACY_STATES] = {
    GLZ_CHARACTER_STATE_STAND_R_R, GLZ_CHARACTER_STATE_STAND_L_L, // stand, facing right and left
    GLZ_CHARACTER_STATE_STAND_R_U, GLZ_CHARACTER_STATE_STAND_L_U, // stand aiming up
    GLZ_CHARACTER_STATE_WALK_R_R,  GLZ_CHARACTER_STATE_WALK_L_L,  GLZ_CHARACTER_STATE_DUCK_R_R,
    GLZ_CHARACTER_STATE_DUCK_L_L,  GLZ_CHARACTER_STATE_JUMP_R_R,  GLZ_CHARACTER_STATE_JUMP_L_L,
    GLZ_CHARACTER_STATE_FALL_R_R,  GLZ_CHARACTER_STATE_FALL_L_L,
};

const int glz_flash_table[GLZ_CHARACTER_STATES] = {
    0, 1, 2, 3, 0, 1, 0, 1, 0, 1, 0, 1, // entries 0 to 11
    0, 1, 2, 3, 0, 1, 0, 1, 0, 1, 0, 1, // entries 12 to 23
};

namespace {

// The animation indices of the fixed parts.
enum {
    LEGACY_ANIMATION_PAINTBALL = 0,
    LEGACY_ANIMATION_PARTICLE = 1,
    LEGACY_ANIMATION_FLASH = 2,
    LEGACY_ANIMATION_BODY = LEGACY_ANIMATION_FLASH + GLZ_LEGACY_FLASHES,
};

// A length of the file doubled; the reader fails when it does not fit.
int legacy_length(KVF_FILE_READER *reader)
{
    int64_t value = (int64_t)kvf_reader_i32(reader) * 2;
    if (value < INT32_MIN || value > INT32_MAX) {
        kvf_reader_fail(reader);
        return 0;
    }
    return (int)value;
}

// One present value and animation into slot `index`; `message` is printed
// when the animation itself cannot be read.
bool legacy_read_animation(KVF_FILE_READER *reader, GLZ_CHARACTER *character, int index, const char *path,
                           const char *message)
{
    int32_t present = kvf_reader_i32(reader);
    if (!kvf_reader_ok(reader) || present == 0)
        return false;
    KVF_ANIMATION *animation = glz_legacy_load_ani_fp(reader->fp, path, 0);
    if (!animation) {
        printf("%s\n", message);
        return false;
    }
    character->animation[index] = animation;
    if (character->animations < index + 1)
        character->animations = index + 1;
    return true;
}

// Half the size of frame 0 of animation `index` (which has a frame).
void legacy_centre(const GLZ_CHARACTER *character, int index, float *cx, float *cy)
{
    const KVF_ANIMATION_FRAME *frame = character->animation[index]->frame[0];
    *cx = frame->width / 2.0f;
    *cy = frame->height / 2.0f;
}

void legacy_piece(GLZ_CHARACTER_PIECE *piece, int animation, float x, float y, float cx, float cy)
{
    piece->animation = animation;
    piece->x = x;
    piece->y = y;
    piece->cx = cx;
    piece->cy = cy;
    piece->angle = 0.0f;
    piece->flags = 0;
}

bool legacy_read_body(KVF_FILE_READER *reader, GLZ_CHARACTER *character, int n, const char *path)
{
    int body = LEGACY_ANIMATION_BODY + n;
    if (!legacy_read_animation(reader, character, body, path, "failed to load character animation"))
        return false;
    int box[4];
    for (int i = 0; i < 4; i++)
        box[i] = legacy_length(reader);
    int paintball_x = legacy_length(reader);
    int paintball_y = legacy_length(reader);
    int flash_x = legacy_length(reader);
    int flash_y = legacy_length(reader);
    if (!kvf_reader_ok(reader))
        return false;
    GLZ_CHARACTER_STATE *state = &character->state[glz_legacy_state_table[n % GLZ_LEGACY_STATES]];
    if (n < GLZ_LEGACY_STATES) {
        legacy_piece(&state->frame[0].piece[0], body, 0.0f, 0.0f, 0.0f, 0.0f);
        state->frame[0].pieces = 1;
    } else {
        legacy_piece(&state->frame[1].piece[0], body, 0.0f, 0.0f, 0.0f, 0.0f);
        state->frame[1].pieces = 2;
    }
    memcpy(state->box, box, sizeof(box));
    float cx, cy;
    legacy_centre(character, LEGACY_ANIMATION_PAINTBALL, &cx, &cy);
    legacy_piece(&state->paintball, LEGACY_ANIMATION_PAINTBALL, (float)paintball_x, (float)paintball_y, cx, cy);
    legacy_piece(&state->frame[1].piece[1], LEGACY_ANIMATION_FLASH + glz_flash_table[n], (float)flash_x, (float)flash_y,
                 0.0f, 0.0f);
    legacy_centre(character, LEGACY_ANIMATION_PARTICLE, &cx, &cy);
    legacy_piece(&state->particle, LEGACY_ANIMATION_PARTICLE, 0.0f, 0.0f, cx, cy);
    return true;
}

bool legacy_read_character(KVF_FILE_READER *reader, GLZ_CHARACTER *character, const char *path)
{
    kvf_reader_i32(reader); // not used
    if (!legacy_read_animation(reader, character, LEGACY_ANIMATION_PAINTBALL, path,
                               "failed to load paintball animation") ||
        !legacy_read_animation(reader, character, LEGACY_ANIMATION_PARTICLE, path, "failed to load particle animation"))
        return false;
    for (int i = 0; i < GLZ_LEGACY_FLASHES; i++) {
        if (!legacy_read_animation(reader, character, LEGACY_ANIMATION_FLASH + i, path,
                                   "failed to load flash animation"))
            return false;
    }
    // The paintball and particle pieces take their centres from frame 0.
    if (character->animation[LEGACY_ANIMATION_PAINTBALL]->frames < 1 ||
        character->animation[LEGACY_ANIMATION_PARTICLE]->frames < 1)
        return false;
    for (int n = 0; n < GLZ_LEGACY_BODY_ENTRIES; n++) {
        if (!legacy_read_body(reader, character, n, path))
            return false;
    }
    for (int i = 0; i < 5; i++)
        kvf_reader_i32(reader); // not used
    int radius = legacy_length(reader);
    if (!kvf_reader_ok(reader))
        return false;
    character->paintball_radius = radius > 0 ? radius : 1;
    character->flags = GLZ_CHARACTER_FLAG_LEGACY;
    return true;
}

} // namespace

GLZ_CHARACTER *glz_load_legacy_character_f(ALLEGRO_FILE *file, const char *path, bool atlas)
{
    if (!file)
        return NULL;
    GLZ_CHARACTER *character = glz_create_character();
    if (!character)
        return NULL;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    if (!legacy_read_character(&reader, character, path)) {
        glz_destroy_character(character);
        return NULL;
    }
    if (atlas)
        glz_pack_character_atlas(character, "failed to add animation to atlas");
    return character;
}

bool glz_legacy_sound_bank_path(const char *path, char *buffer, int size)
{
    if (!path || !buffer || size <= 0)
        return false;
    // Only a dot in the file name itself starts the extension.
    const char *name = path;
    for (const char *p = path; *p; p++) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    const char *dot = strrchr(name, '.');
    if (!dot)
        return false;
    int stem = (int)(dot - path) + 1;
    int written = snprintf(buffer, (size_t)size, "%.*szws", stem, path);
    return written > 0 && written < size;
}

GLZ_CHARACTER *glz_load_legacy_character(const char *path, bool atlas)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "rb") : NULL;
    if (!file)
        return NULL;
    GLZ_CHARACTER *character = glz_load_legacy_character_f(file, path, atlas);
    al_fclose(file);
    if (character && (kvf_flags & KVF_USE_SOUND)) {
        // A path that gives no separate sound bank name reads no sounds.
        char bank[GLZ_LEGACY_PATH_SIZE];
        if (glz_legacy_sound_bank_path(path, bank, (int)sizeof(bank)))
            glz_legacy_load_sounds(character, bank);
    }
    return character;
}

int glz_legacy_load_sounds_f(GLZ_CHARACTER *character, ALLEGRO_FILE *file)
{
    if (!character || !file)
        return 0;
    KVF_FILE_READER reader;
    kvf_reader_init(&reader, file);
    for (int i = 0; i < GLZ_CHARACTER_MAX_SAMPLES; i++) {
        int present = kvf_reader_u8(&reader);
        if (!kvf_reader_ok(&reader))
            return 0;
        if (!present)
            continue;
        bool read = false;
        ALLEGRO_SAMPLE *sample = glz_read_wav_f(file, &read);
        if (!read)
            return 0;
        if (character->sample[i])
            kvf_destroy_sample(character->sample[i]);
        character->sample[i] = sample;
    }
    return 1;
}

int glz_legacy_load_sounds(GLZ_CHARACTER *character, const char *path)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "rb") : NULL;
    if (!file)
        return 0;
    int ok = glz_legacy_load_sounds_f(character, file);
    al_fclose(file);
    return ok;
}
