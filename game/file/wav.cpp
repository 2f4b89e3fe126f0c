// WAV sound data: uncompressed PCM RIFF WAVE streams embedded one after
// another in bigger files (characters, previews, legacy sound banks). The
// platform's loader only reads whole files by name, so the game reads and
// writes the streams itself at the current position of an open file.
//
// Stream layout (little-endian):
//   "RIFF", int32 size (data length + 36; ignored on reading), "WAVE",
//   "fmt ", int32 chunk length (at least 16; bytes beyond 16 are skipped),
//     int16 format (1 = PCM), int16 channels (1 or 2), int32 sample rate,
//     int32 byte rate, int16 block align (both skipped on reading),
//     int16 bits per sample (8 or 16),
//   "data", int32 data length L, then L bytes of samples: 8 bits unsigned,
//     16 bits signed little-endian words, channels interleaved.
// No other chunk may stand before "data". A 16-bit stream whose data is
// cut short (the file ends first) loads padded with silence, as long as the
// missing part stays within GLZ_WAV_MAX_PADDING; an 8-bit one is refused.
// After a good read the stream stands exactly at the end of the data chunk
// (or of the file, for a short stream), so the enclosing file stays aligned.
#include "game/file/file.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Reader state of one stream.
typedef struct GLZ_WAVFILE {
    KVF_FILE_READER reader; // bounded reader over the caller's stream
    int64_t data_position;  // file offset of the sample data
    unsigned int rate;      // sample rate
    int bits;               // bits per sample, 8 or 16
    int channels;           // 1 or 2
    unsigned int frames;    // sample frames in the buffer
} GLZ_WAVFILE;

// Little-endian 16- and 32-bit reads; false when the stream ran out.
bool read16(GLZ_WAVFILE *wav, int *value)
{
    *value = kvf_reader_u16(&wav->reader);
    return kvf_reader_ok(&wav->reader);
}

bool read32(GLZ_WAVFILE *wav, uint32_t *value)
{
    *value = kvf_reader_u32(&wav->reader);
    return kvf_reader_ok(&wav->reader);
}

bool read_id(GLZ_WAVFILE *wav, const char *id)
{
    char got[4];
    return kvf_reader_bytes(&wav->reader, got, 4) && memcmp(got, id, 4) == 0;
}

// The "fmt " chunk after its id.
bool read_format(GLZ_WAVFILE *wav)
{
    uint32_t length, rate;
    int format, channels, bits;
    if (!read32(wav, &length) || length < 16)
        return false;
    if (!read16(wav, &format) || format != 1)
        return false;
    if (!read16(wav, &channels) || (channels != 1 && channels != 2))
        return false;
    if (!read32(wav, &rate))
        return false;
    if (!kvf_reader_skip(&wav->reader, 6)) // byte rate and block align
        return false;
    if (!read16(wav, &bits) || (bits != 8 && bits != 16))
        return false;
    if (!kvf_reader_skip(&wav->reader, (int64_t)length - 16))
        return false;
    wav->channels = channels;
    wav->rate = rate;
    wav->bits = bits;
    return true;
}

// Fills `buffer` with up to `size` bytes of sample data from a stream whose
// length is unknown: reads until the stream ends; the rest stays silent.
void read_unbounded(GLZ_WAVFILE *wav, unsigned char *buffer, uint64_t size)
{
    for (uint64_t i = 0; i < size; i++) {
        int byte = kvf_reader_u8(&wav->reader);
        if (!kvf_reader_ok(&wav->reader))
            return;
        buffer[i] = (unsigned char)byte;
    }
}

} // namespace

ALLEGRO_SAMPLE *glz_load_wav_f(ALLEGRO_FILE *file)
{
    bool read;
    return glz_read_wav_f(file, &read);
}

ALLEGRO_SAMPLE *glz_read_wav_f(ALLEGRO_FILE *file, bool *read)
{
    *read = false;
    if (!file)
        return NULL;
    GLZ_WAVFILE wav;
    memset(&wav, 0, sizeof(wav));
    kvf_reader_init(&wav.reader, file);
    wav.rate = GLZ_WAV_DEFAULT_RATE;
    wav.bits = 8;
    wav.channels = 1;

    uint32_t riff_size;
    if (!read_id(&wav, "RIFF") || !read32(&wav, &riff_size) || !read_id(&wav, "WAVE"))
        return NULL;
    for (;;) {
        char id[4];
        if (!kvf_reader_bytes(&wav.reader, id, 4))
            return NULL;
        if (memcmp(id, "fmt ", 4) == 0) {
            if (!read_format(&wav))
                return NULL;
        } else if (memcmp(id, "data", 4) == 0) {
            break;
        } else {
            return NULL;
        }
    }

    uint32_t length;
    if (!read32(&wav, &length))
        return NULL;
    bool bounded = wav.reader.end >= 0;
    // Bytes of sample data the file holds: all of them, or for a short
    // 16-bit stream the rest of the file (the missing samples stay silent).
    uint32_t present = length;
    if (bounded && (int64_t)length > kvf_reader_left(&wav.reader)) {
        int64_t left = kvf_reader_left(&wav.reader);
        if (wav.bits != 16 || (int64_t)length - left > GLZ_WAV_MAX_PADDING)
            return NULL;
        present = (uint32_t)left;
    }
    wav.data_position = al_ftell(file);
    if (!al_is_audio_installed()) {
        // Samples cannot be made without the audio system (no sound card):
        // step over the sound so that the enclosing file can go on.
        *read = kvf_reader_skip(&wav.reader, (int64_t)present);
        return NULL;
    }

    // Frames: stereo halves the length rounding up, 16 bits halves again.
    uint64_t frames = length;
    if (wav.channels == 2)
        frames = (frames + 1) / 2;
    if (wav.bits == 16)
        frames /= 2;
    wav.frames = (unsigned int)frames;
    int sample_bytes = wav.bits / 8;
    uint64_t values = frames * (uint64_t)wav.channels;
    uint64_t size = values * (uint64_t)sample_bytes;
    // One spare byte so that an empty sound still owns a buffer.
    unsigned char *buffer = (unsigned char *)al_malloc((size_t)size + 1);
    if (!buffer)
        return NULL;
    memset(buffer, 0, (size_t)size + 1);

    // The data may hold fewer bytes than the frames need (odd stereo
    // lengths round up, short 16-bit streams) or more (odd 16-bit lengths);
    // read what is there and step over the rest so the stream ends at the
    // chunk's end.
    if (bounded) {
        uint64_t take = size < present ? size : present;
        if (!kvf_reader_bytes(&wav.reader, buffer, (size_t)take) ||
            !kvf_reader_skip(&wav.reader, (int64_t)(present - take))) {
            al_free(buffer);
            return NULL;
        }
    } else {
        // Only a short 16-bit stream ends early here; it keeps its silence.
        uint64_t take = size < length ? size : length;
        read_unbounded(&wav, buffer, take);
        if (kvf_reader_ok(&wav.reader))
            kvf_reader_skip(&wav.reader, (int64_t)(length - take));
    }
    if (wav.bits == 16) {
        // Little-endian words in place into native 16-bit values.
        int16_t *words = (int16_t *)buffer;
        for (uint64_t i = 0; i < values; i++) {
            unsigned char *b = buffer + i * 2;
            words[i] = (int16_t)(uint16_t)(b[0] | (b[1] << 8));
        }
    }

    *read = true;
    ALLEGRO_SAMPLE *sample = al_create_sample(
        buffer, wav.frames, wav.rate, wav.bits == 8 ? ALLEGRO_AUDIO_DEPTH_UINT8 : ALLEGRO_AUDIO_DEPTH_INT16,
        wav.channels == 1 ? ALLEGRO_CHANNEL_CONF_1 : ALLEGRO_CHANNEL_CONF_2, true);
    if (!sample)
        al_free(buffer);
    return sample;
}

namespace {

// Float to int32 truncating toward zero, saturating where it does not fit
// (NaN gives 0), so any stored value converts without undefined behaviour.
int32_t truncate_to_int(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)value;
}

// One sample value of the source in the written form (8 bits: 0..255,
// 16 bits: the low 16 bits of the converted value).
unsigned int convert_value(const void *data, ALLEGRO_AUDIO_DEPTH depth, uint64_t i)
{
    switch (depth) {
    case ALLEGRO_AUDIO_DEPTH_UINT8:
        return ((const uint8_t *)data)[i];
    case ALLEGRO_AUDIO_DEPTH_INT8:
        return (uint8_t)(((const int8_t *)data)[i] + 128);
    case ALLEGRO_AUDIO_DEPTH_INT16:
        return (uint16_t)((const int16_t *)data)[i];
    case ALLEGRO_AUDIO_DEPTH_UINT16:
        return (uint16_t)(((const uint16_t *)data)[i] + 32768u);
    case ALLEGRO_AUDIO_DEPTH_INT24: {
        double v = ((const int32_t *)data)[i];
        return (uint16_t)(uint32_t)truncate_to_int((v + 8388608.0) / 8388607.0 * 32767.0 - 32768.0);
    }
    case ALLEGRO_AUDIO_DEPTH_UINT24: {
        double v = ((const uint32_t *)data)[i];
        return (uint16_t)(uint32_t)truncate_to_int(v / 8388607.0 * 32767.0 - 32768.0);
    }
    case ALLEGRO_AUDIO_DEPTH_FLOAT32: {
        double v = ((const float *)data)[i];
        return (uint16_t)(uint32_t)truncate_to_int(v * 32767.0);
    }
    }
    return 0;
}

bool depth_writable(ALLEGRO_AUDIO_DEPTH depth)
{
    switch (depth) {
    case ALLEGRO_AUDIO_DEPTH_UINT8:
    case ALLEGRO_AUDIO_DEPTH_INT8:
    case ALLEGRO_AUDIO_DEPTH_INT16:
    case ALLEGRO_AUDIO_DEPTH_UINT16:
    case ALLEGRO_AUDIO_DEPTH_INT24:
    case ALLEGRO_AUDIO_DEPTH_UINT24:
    case ALLEGRO_AUDIO_DEPTH_FLOAT32:
        return true;
    }
    return false;
}

} // namespace

bool glz_save_wav_f(ALLEGRO_SAMPLE *sample, ALLEGRO_FILE *file)
{
    if (!sample || !file)
        return false;
    ALLEGRO_AUDIO_DEPTH depth = al_get_sample_depth(sample);
    int channels = al_get_sample_channels(sample) == ALLEGRO_CHANNEL_CONF_1 ? 1 : 2;
    int sample_bytes = depth == ALLEGRO_AUDIO_DEPTH_UINT8 || depth == ALLEGRO_AUDIO_DEPTH_INT8 ? 1 : 2;
    uint64_t frames = al_get_sample_length(sample);
    uint64_t values = frames * (uint64_t)channels;
    uint64_t size = values * (uint64_t)sample_bytes;
    if (size + 36 > UINT32_MAX)
        return false;
    int rate = (int)al_get_sample_frequency(sample);
    int align = channels * sample_bytes;

    bool ok = kvf_write_bytes(file, "RIFF", 4) && kvf_write_i32(file, (int32_t)(uint32_t)(size + 36)) &&
              kvf_write_bytes(file, "WAVE", 4) && kvf_write_bytes(file, "fmt ", 4) && kvf_write_i32(file, 16) &&
              kvf_write_i16(file, 1) && kvf_write_i16(file, channels) && kvf_write_i32(file, rate) &&
              kvf_write_i32(file, (int32_t)((uint32_t)rate * (uint32_t)align)) && kvf_write_i16(file, align) &&
              kvf_write_i16(file, sample_bytes * 8) && kvf_write_bytes(file, "data", 4) &&
              kvf_write_i32(file, (int32_t)(uint32_t)size);
    if (!ok || !depth_writable(depth))
        return false;

    const void *data = al_get_sample_data(sample);
    unsigned char chunk[4096];
    size_t used = 0;
    for (uint64_t i = 0; i < values; i++) {
        unsigned int v = convert_value(data, depth, i);
        chunk[used++] = (unsigned char)(v & 0xFF);
        if (sample_bytes == 2)
            chunk[used++] = (unsigned char)(v >> 8);
        if (used + 2 > sizeof(chunk)) {
            if (!kvf_write_bytes(file, chunk, used))
                return false;
            used = 0;
        }
    }
    return kvf_write_bytes(file, chunk, used);
}

int glz_save_wav(ALLEGRO_SAMPLE *sample, const char *path)
{
    ALLEGRO_FILE *file = path ? al_fopen(path, "wb") : NULL;
    if (!file)
        return 0;
    bool ok = glz_save_wav_f(sample, file);
    return al_fclose(file) && ok ? 1 : 0;
}
