// WAV sound data: reading embedded streams, frame counts, stream position
// after a sound, short 16-bit streams padded with silence, refusals, and
// writing every sample depth.
#include "glz_test.h"
#include "game/file/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

class WavTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_install_audio());
    }
    void TearDown() override { al_uninstall_system(); }
};

void put16(Bytes &b, int v)
{
    b.push_back((unsigned char)(v & 0xFF));
    b.push_back((unsigned char)((v >> 8) & 0xFF));
}

void put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((unsigned char)((v >> (8 * i)) & 0xFF));
}

void put_id(Bytes &b, const char *id) { b.insert(b.end(), id, id + 4); }

// A "fmt " chunk of `length` bytes (16 plus zero padding).
void put_fmt(Bytes &b, int format, int channels, uint32_t rate, int bits, uint32_t length = 16)
{
    put_id(b, "fmt ");
    put32(b, length);
    put16(b, format);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * (uint32_t)channels * (uint32_t)(bits / 8));
    put16(b, channels * bits / 8);
    put16(b, bits);
    for (uint32_t i = 16; i < length; i++)
        b.push_back(0xEE);
}

void put_riff(Bytes &b)
{
    put_id(b, "RIFF");
    put32(b, 0); // ignored by the reader; make_wav fills it as the writer does
    put_id(b, "WAVE");
}

// A whole stream whose data chunk claims `length` bytes and holds `data`.
Bytes make_wav(int channels, int bits, uint32_t length, const Bytes &data, uint32_t rate = 11025)
{
    Bytes b;
    put_riff(b);
    put_fmt(b, 1, channels, rate, bits);
    put_id(b, "data");
    put32(b, length);
    b.insert(b.end(), data.begin(), data.end());
    uint32_t riff = length + 36;
    for (int i = 0; i < 4; i++)
        b[4 + i] = (unsigned char)((riff >> (8 * i)) & 0xFF);
    return b;
}

Bytes counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (unsigned char)(i * 7 + 1);
    return b;
}

// Writes with `write` into a memory file and returns what was written.
template <typename F>
Bytes written(F write)
{
    static unsigned char space[1 << 20];
    ALLEGRO_FILE *fp = al_open_memfile(space, sizeof(space), "w");
    EXPECT_NE(fp, nullptr);
    write(fp);
    int64_t size = al_ftell(fp);
    al_fclose(fp);
    return Bytes(space, space + size);
}

struct LoadResult {
    ALLEGRO_SAMPLE *sample;
    int64_t position; // stream position after the read
};

LoadResult load(Bytes &bytes)
{
    ALLEGRO_FILE *fp = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    LoadResult r;
    r.sample = glz_load_wav_f(fp);
    r.position = al_ftell(fp);
    al_fclose(fp);
    return r;
}

TEST_F(WavTest, FrameCountsAndStreamEndsAtTheDataChunk)
{
    struct Case {
        int channels, bits;
        uint32_t length;
        unsigned frames;
    } cases[] = {
        {2, 16, 400, 100},                             // stereo 16-bit: 400 bytes are 100 frames
        {1, 8, 7, 7},      {2, 8, 8, 4}, {2, 8, 7, 4}, // odd stereo length rounds up; the missing byte is silence
        {1, 16, 7, 3},                                 // odd 16-bit length: the spare byte is stepped over
        {2, 16, 6, 1},     {1, 8, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit length " << c.length);
        Bytes data = counting(c.length);
        Bytes file = make_wav(c.channels, c.bits, c.length, data);
        file.push_back(0x5A); // the enclosing file goes on
        LoadResult r = load(file);
        ASSERT_NE(r.sample, nullptr);
        EXPECT_EQ(r.position, (int64_t)file.size() - 1);
        EXPECT_EQ(al_get_sample_length(r.sample), c.frames);
        EXPECT_EQ(al_get_sample_frequency(r.sample), 11025u);
        EXPECT_EQ(al_get_sample_channels(r.sample), c.channels == 1 ? ALLEGRO_CHANNEL_CONF_1 : ALLEGRO_CHANNEL_CONF_2);
        EXPECT_EQ(al_get_sample_depth(r.sample), c.bits == 8 ? ALLEGRO_AUDIO_DEPTH_UINT8 : ALLEGRO_AUDIO_DEPTH_INT16);
        size_t values = (size_t)c.frames * (size_t)c.channels;
        if (c.bits == 8) {
            const uint8_t *s = (const uint8_t *)al_get_sample_data(r.sample);
            for (size_t i = 0; i < values; i++)
                EXPECT_EQ(s[i], i < data.size() ? data[i] : 0) << i;
        } else {
            const int16_t *s = (const int16_t *)al_get_sample_data(r.sample);
            for (size_t i = 0; i < values; i++)
                EXPECT_EQ(s[i], (int16_t)(data[2 * i] | (data[2 * i + 1] << 8))) << i;
        }
        al_destroy_sample(r.sample);
    }
}

TEST_F(WavTest, RoundTripsEveryPcmKindInsideABiggerFile)
{
    struct Case {
        int channels, bits;
        unsigned frames;
    } cases[] = {{1, 8, 7}, {2, 8, 5}, {1, 16, 9}, {2, 16, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.bits << " bit");
        size_t size = (size_t)c.frames * (size_t)c.channels * (size_t)(c.bits / 8);
        Bytes data = counting(size);
        ALLEGRO_SAMPLE *source = al_create_sample(
            data.data(), c.frames, 8000, c.bits == 8 ? ALLEGRO_AUDIO_DEPTH_UINT8 : ALLEGRO_AUDIO_DEPTH_INT16,
            c.channels == 1 ? ALLEGRO_CHANNEL_CONF_1 : ALLEGRO_CHANNEL_CONF_2, false);
        ASSERT_NE(source, nullptr);
        // Two sounds between markers, as a character file holds them.
        Bytes file = written([&](ALLEGRO_FILE *fp) {
            al_fputc(fp, 0x11);
            EXPECT_TRUE(glz_save_wav_f(source, fp));
            al_fputc(fp, 0x22);
            EXPECT_TRUE(glz_save_wav_f(source, fp));
            al_fputc(fp, 0x33);
        });
        ASSERT_EQ(file.size(), 3 + 2 * (44 + size));
        // The header as the standard lays it out.
        Bytes expected = make_wav(c.channels, c.bits, (uint32_t)size, data, 8000);
        EXPECT_EQ(Bytes(file.begin() + 1, file.begin() + 1 + expected.size()), expected);

        ALLEGRO_FILE *fp = al_open_memfile(file.data(), (int64_t)file.size(), "r");
        EXPECT_EQ(al_fgetc(fp), 0x11);
        for (int k = 0; k < 2; k++) {
            ALLEGRO_SAMPLE *back = glz_load_wav_f(fp);
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(al_get_sample_length(back), c.frames);
            EXPECT_EQ(al_get_sample_frequency(back), 8000u);
            EXPECT_EQ(memcmp(al_get_sample_data(back), data.data(), size), 0);
            // Writing the loaded sound again gives the same bytes.
            Bytes again = written([&](ALLEGRO_FILE *out) { EXPECT_TRUE(glz_save_wav_f(back, out)); });
            EXPECT_EQ(again, expected);
            al_destroy_sample(back);
            EXPECT_EQ(al_fgetc(fp), k == 0 ? 0x22 : 0x33);
        }
        al_fclose(fp);
        al_destroy_sample(source);
    }
}

TEST_F(WavTest, FormatChunkExtrasAndDefaultsBeforeFormat)
{
    // A "fmt " chunk of 18 bytes has its two extra bytes skipped.
    Bytes file;
    put_riff(file);
    put_fmt(file, 1, 2, 44100, 16, 18);
    put_id(file, "data");
    put32(file, 4);
    put16(file, -2);
    put16(file, 300);
    LoadResult r = load(file);
    ASSERT_NE(r.sample, nullptr);
    EXPECT_EQ(al_get_sample_frequency(r.sample), 44100u);
    EXPECT_EQ(al_get_sample_length(r.sample), 1u);
    const int16_t *s = (const int16_t *)al_get_sample_data(r.sample);
    EXPECT_EQ(s[0], -2);
    EXPECT_EQ(s[1], 300);
    al_destroy_sample(r.sample);

    // A data chunk before any format: 22050 Hz, 8 bits, mono.
    Bytes bare;
    put_riff(bare);
    put_id(bare, "data");
    put32(bare, 3);
    bare.insert(bare.end(), {1, 2, 3});
    r = load(bare);
    ASSERT_NE(r.sample, nullptr);
    EXPECT_EQ(al_get_sample_frequency(r.sample), 22050u);
    EXPECT_EQ(al_get_sample_depth(r.sample), ALLEGRO_AUDIO_DEPTH_UINT8);
    EXPECT_EQ(al_get_sample_channels(r.sample), ALLEGRO_CHANNEL_CONF_1);
    EXPECT_EQ(al_get_sample_length(r.sample), 3u);
    al_destroy_sample(r.sample);
}

TEST_F(WavTest, RefusesWhatItDoesNotRead)
{
    Bytes good = make_wav(1, 8, 4, {1, 2, 3, 4});
    struct Case {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"not RIFF",
         [&] {
             Bytes b = good;
             b[0] = 'X';
             return b;
         }()},
        {"not WAVE",
         [&] {
             Bytes b = good;
             b[8] = 'X';
             return b;
         }()},
        {"format 3", make_wav(1, 8, 4, {1, 2, 3, 4}) /* patched below */},
        {"three channels",
         [&] {
             Bytes b;
             put_riff(b);
             put_fmt(b, 1, 3, 8000, 8);
             put_id(b, "data");
             put32(b, 0);
             return b;
         }()},
        {"24 bits",
         [&] {
             Bytes b;
             put_riff(b);
             put_fmt(b, 1, 1, 8000, 24);
             put_id(b, "data");
             put32(b, 0);
             return b;
         }()},
        {"format chunk of 15",
         [&] {
             Bytes b = good;
             b[16] = 15;
             return b;
         }()},
        {"LIST between fmt and data",
         [&] {
             Bytes b;
             put_riff(b);
             put_fmt(b, 1, 1, 8000, 8);
             put_id(b, "LIST");
             put32(b, 0);
             put_id(b, "data");
             put32(b, 1);
             b.push_back(9);
             return b;
         }()},
        {"data length beyond the file", make_wav(1, 8, 5, {1, 2, 3, 4})},
        {"huge data length", make_wav(2, 16, 0xFFFFFFF0u, {1, 2, 3, 4})},
        {"huge format length",
         [&] {
             Bytes b = good;
             b[16] = 0xFF;
             b[17] = 0xFF;
             b[18] = 0xFF;
             b[19] = 0x7F;
             return b;
         }()},
        {"no data chunk", Bytes(good.begin(), good.begin() + 36)},
        {"short chunk id", Bytes(good.begin(), good.begin() + 38)},
        {"short data length", Bytes(good.begin(), good.begin() + 42)},
        {"short header", Bytes(good.begin(), good.begin() + 10)},
    };
    cases[2].bytes[20] = 3;
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        ALLEGRO_FILE *fp = al_open_memfile(c.bytes.data(), (int64_t)c.bytes.size(), "r");
        ALLEGRO_SAMPLE *s = glz_load_wav_f(fp);
        EXPECT_EQ(s, nullptr);
        if (s)
            al_destroy_sample(s);
        al_fclose(fp);
    }
    EXPECT_EQ(glz_load_wav_f(NULL), nullptr);
}

// A stream that does not know its size (as a pipe): the 16-bit data is read
// until the stream ends and the rest stays silent.
struct Unsized {
    ALLEGRO_FILE *inner;
};

void *unsized_open(const char *, const char *) { return NULL; }
bool unsized_close(ALLEGRO_FILE *f)
{
    Unsized *u = (Unsized *)al_get_file_userdata(f);
    return al_fclose(u->inner);
}
size_t unsized_read(ALLEGRO_FILE *f, void *p, size_t n)
{
    return al_fread(((Unsized *)al_get_file_userdata(f))->inner, p, n);
}
size_t unsized_write(ALLEGRO_FILE *, const void *, size_t) { return 0; }
bool unsized_flush(ALLEGRO_FILE *) { return true; }
int64_t unsized_tell(ALLEGRO_FILE *f) { return al_ftell(((Unsized *)al_get_file_userdata(f))->inner); }
bool unsized_seek(ALLEGRO_FILE *f, int64_t o, int w)
{
    return al_fseek(((Unsized *)al_get_file_userdata(f))->inner, o, w);
}
bool unsized_eof(ALLEGRO_FILE *f) { return al_feof(((Unsized *)al_get_file_userdata(f))->inner); }
int unsized_error(ALLEGRO_FILE *f) { return al_ferror(((Unsized *)al_get_file_userdata(f))->inner); }
const char *unsized_errmsg(ALLEGRO_FILE *) { return ""; }
void unsized_clearerr(ALLEGRO_FILE *f) { al_fclearerr(((Unsized *)al_get_file_userdata(f))->inner); }
int unsized_ungetc(ALLEGRO_FILE *f, int c) { return al_fungetc(((Unsized *)al_get_file_userdata(f))->inner, c); }
off_t unsized_size(ALLEGRO_FILE *) { return -1; }

// A short 16-bit stream loads padded with silence whether or not the
// stream knows its size, and leaves the stream at its end.
TEST_F(WavTest, ShortSixteenBitStreamIsPaddedWithSilence)
{
    ALLEGRO_FILE_INTERFACE iface = {unsized_open,     unsized_close,  unsized_read, unsized_write, unsized_flush,
                                    unsized_tell,     unsized_seek,   unsized_eof,  unsized_error, unsized_errmsg,
                                    unsized_clearerr, unsized_ungetc, unsized_size};
    struct Case {
        int channels;
        uint32_t length;
        Bytes data;
        std::vector<int16_t> values; // the sample data, interleaved
    } cases[] = {
        {1, 8, {0x01, 0x02, 0x03}, {0x0201, 0x0003, 0, 0}}, // 4 frames claimed, 1.5 there
        {2, 12, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}, {0x2010, 0x4030, 0x6050, 0, 0, 0}},
        {1, 6, {}, {0, 0, 0}}, // cut right after the data length
    };
    for (const Case &c : cases) {
        for (bool sized : {true, false}) {
            SCOPED_TRACE(std::to_string(c.channels) + (sized ? " sized" : " unsized"));
            Bytes file = make_wav(c.channels, 16, c.length, c.data);
            ALLEGRO_FILE *fp = al_open_memfile(file.data(), (int64_t)file.size(), "r");
            Unsized u = {fp};
            if (!sized)
                fp = al_create_file_handle(&iface, &u);
            ASSERT_NE(fp, nullptr);
            ALLEGRO_SAMPLE *s = glz_load_wav_f(fp);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(al_get_sample_length(s) * (unsigned)c.channels, c.values.size());
            const int16_t *v = (const int16_t *)al_get_sample_data(s);
            for (size_t i = 0; i < c.values.size(); i++)
                EXPECT_EQ(v[i], c.values[i]) << i;
            EXPECT_EQ(al_ftell(fp), (int64_t)file.size());
            al_destroy_sample(s);
            al_fclose(fp);
        }
    }
}

// The padding of a stream of known size is bounded; 8-bit data cut short
// and a stream cut inside its header stay refused.
TEST_F(WavTest, ShortStreamsOfKnownSizeWithinTheirBounds)
{
    const uint32_t padding = GLZ_WAV_MAX_PADDING;
    const Bytes header = make_wav(1, 16, 8, {}); // ends with the data length
    struct Case {
        const char *what;
        Bytes bytes;
        bool loads;
    } cases[] = {
        {"16 bits, padded to the limit", make_wav(1, 16, 4 + padding, {1, 2, 3, 4}), true},
        {"16 bits, a word beyond the limit", make_wav(1, 16, 4 + padding + 2, {1, 2, 3, 4}), false},
        {"8 bits cut short", make_wav(1, 8, 6, {1, 2, 3, 4}), false},
        {"16 bits cut in the data length", Bytes(header.begin(), header.end() - 2), false},
        {"16 bits cut in the format chunk", Bytes(header.begin(), header.begin() + 30), false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoadResult r = load(c.bytes);
        EXPECT_EQ(r.sample != nullptr, c.loads);
        if (r.sample) {
            EXPECT_EQ(al_get_sample_length(r.sample), 2u + padding / 2);
            const int16_t *v = (const int16_t *)al_get_sample_data(r.sample);
            EXPECT_EQ(v[1], 0x0403);
            EXPECT_EQ(v[2], 0);
            EXPECT_EQ(v[al_get_sample_length(r.sample) - 1], 0);
            EXPECT_EQ(r.position, (int64_t)c.bytes.size());
            al_destroy_sample(r.sample);
        }
    }
}

TEST_F(WavTest, WritesEveryDepthAsEightOrSixteenBits)
{
    struct Case {
        const char *what;
        ALLEGRO_AUDIO_DEPTH depth;
        std::vector<double> in;
        std::vector<int> out; // written sample values (16 bits signed, 8 bits unsigned)
    } cases[] = {
        {"unsigned 8", ALLEGRO_AUDIO_DEPTH_UINT8, {0, 128, 255}, {0, 128, 255}},
        {"signed 8", ALLEGRO_AUDIO_DEPTH_INT8, {-128, 0, 127}, {0, 128, 255}},
        {"signed 16", ALLEGRO_AUDIO_DEPTH_INT16, {-32768, 0, 32767}, {-32768, 0, 32767}},
        {"unsigned 16", ALLEGRO_AUDIO_DEPTH_UINT16, {0, 32768, 65535}, {-32768, 0, 32767}},
        {"signed 24", ALLEGRO_AUDIO_DEPTH_INT24, {-8388608, 0, 8388607}, {-32768, 0, 32766}},
        {"unsigned 24", ALLEGRO_AUDIO_DEPTH_UINT24, {0, 8388607, 16777215}, {-32768, -1, 32766}},
        {"float", ALLEGRO_AUDIO_DEPTH_FLOAT32, {-1.0, 0.5, 1e30}, {-32767, 16383, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char raw[64];
        memset(raw, 0, sizeof(raw));
        for (size_t i = 0; i < c.in.size(); i++) {
            double v = c.in[i];
            switch (c.depth) {
            case ALLEGRO_AUDIO_DEPTH_UINT8:
                ((uint8_t *)raw)[i] = (uint8_t)v;
                break;
            case ALLEGRO_AUDIO_DEPTH_INT8:
                ((int8_t *)raw)[i] = (int8_t)v;
                break;
            case ALLEGRO_AUDIO_DEPTH_INT16:
                ((int16_t *)raw)[i] = (int16_t)v;
                break;
            case ALLEGRO_AUDIO_DEPTH_UINT16:
                ((uint16_t *)raw)[i] = (uint16_t)v;
                break;
            case ALLEGRO_AUDIO_DEPTH_INT24:
                ((int32_t *)raw)[i] = (int32_t)v;
                break;
            case ALLEGRO_AUDIO_DEPTH_UINT24:
                ((uint32_t *)raw)[i] = (uint32_t)v;
                break;
            case ALLEGRO_AUDIO_DEPTH_FLOAT32:
                ((float *)raw)[i] = (float)v;
                break;
            }
        }
        ALLEGRO_SAMPLE *s = al_create_sample(raw, (unsigned)c.in.size(), 8000, c.depth, ALLEGRO_CHANNEL_CONF_1, false);
        ASSERT_NE(s, nullptr);
        Bytes file = written([&](ALLEGRO_FILE *fp) { EXPECT_TRUE(glz_save_wav_f(s, fp)); });
        al_destroy_sample(s);
        bool eight = c.depth == ALLEGRO_AUDIO_DEPTH_UINT8 || c.depth == ALLEGRO_AUDIO_DEPTH_INT8;
        ASSERT_EQ(file.size(), 44 + c.in.size() * (eight ? 1 : 2));
        EXPECT_EQ(file[34], eight ? 8 : 16); // bits per sample
        for (size_t i = 0; i < c.out.size(); i++) {
            int got = eight ? file[44 + i] : (int16_t)(file[44 + 2 * i] | (file[45 + 2 * i] << 8));
            EXPECT_EQ(got, c.out[i]) << i;
        }
    }
}

TEST_F(WavTest, SavesToAPathAndReportsAFileItCannotOpen)
{
    unsigned char raw[4] = {10, 20, 30, 40};
    ALLEGRO_SAMPLE *s = al_create_sample(raw, 2, 8000, ALLEGRO_AUDIO_DEPTH_UINT8, ALLEGRO_CHANNEL_CONF_2, false);
    ASSERT_NE(s, nullptr);
    std::string path = glz_test_temp_dir() + "/sound.wav";
    EXPECT_EQ(glz_save_wav(s, path.c_str()), 1);
    Bytes file = glz_test_read_file(path);
    EXPECT_EQ(file, make_wav(2, 8, 4, {10, 20, 30, 40}, 8000));
    EXPECT_EQ(glz_save_wav(s, (glz_test_temp_dir() + "/missing/sound.wav").c_str()), 0);
    al_destroy_sample(s);
}

// Without a sound card no sample can be made: the sound is stepped over so
// that the enclosing file stays readable.
TEST(WavNoAudio, StepsOverSoundsWhenAudioIsMissing)
{
    glz_test_disable_audio();
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    EXPECT_FALSE(al_install_audio());
    Bytes file = make_wav(1, 8, 5, {1, 2, 3, 4, 5});
    file.push_back(0x77);
    ALLEGRO_FILE *fp = al_open_memfile(file.data(), (int64_t)file.size(), "r");
    bool read = false;
    EXPECT_EQ(glz_read_wav_f(fp, &read), nullptr);
    EXPECT_TRUE(read);
    EXPECT_EQ(al_fgetc(fp), 0x77);
    al_fclose(fp);
    Bytes bad = make_wav(1, 8, 9, {1});
    fp = al_open_memfile(bad.data(), (int64_t)bad.size(), "r");
    EXPECT_EQ(glz_read_wav_f(fp, &read), nullptr);
    EXPECT_FALSE(read);
    al_fclose(fp);
    // A short 16-bit sound is read to the end of the file, as with audio.
    Bytes short16 = make_wav(1, 16, 10, {1, 2, 3});
    fp = al_open_memfile(short16.data(), (int64_t)short16.size(), "r");
    EXPECT_EQ(glz_read_wav_f(fp, &read), nullptr);
    EXPECT_TRUE(read);
    EXPECT_EQ(al_ftell(fp), (int64_t)short16.size());
    al_fclose(fp);
    al_uninstall_system();
}

} // namespace
