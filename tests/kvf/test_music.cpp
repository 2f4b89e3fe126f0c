// Streamed music: the companion file rules, and the real stream paths on the
// null ALSA device (a stream starts, loops, is replaced and stops).
#include "glz_test.h"
#include "kvf/kvf.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// The platform's audio driver never frees the record of its voice thread
// when audio is uninstalled; the loader threads of this module are checked
// by the tests themselves (kvf_music_thread is released by every stop).
extern "C" const char *__lsan_default_suppressions(void) { return "leak:al_create_thread\n"; }

namespace {

using namespace wav_fixture;

ALLEGRO_CONFIG *config_from(const std::vector<std::vector<const char *>> &entries)
{
    ALLEGRO_CONFIG *config = al_create_config();
    for (const auto &e : entries)
        al_set_config_value(config, e[0], e[1], e[2]);
    return config;
}

// Waits (bounded) until the music state is `state`.
bool wait_state(int state, double seconds = 30.0) // generous: a loaded machine
{
    double start = al_get_time();
    while (kvf_get_music_state() != state) {
        if (al_get_time() - start > seconds)
            return false;
        al_rest(0.002);
    }
    return true;
}

class MusicTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        dir = glz_test_make_dir("music");
        have_audio = al_install_audio() && al_reserve_samples(16) && al_init_acodec_addon();
        kvf_flags = have_audio ? KVF_USE_SOUND : 0;
    }
    void TearDown() override
    {
        kvf_stop_music();
        kvf_flags = 0;
        al_uninstall_system();
    }
    std::string dir;
    bool have_audio = false;
};

} // namespace

TEST(MusicSettings, CompanionFileAndExtensionRules)
{
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    const double len = 12.0;
    struct Case {
        const char *name;
        std::vector<std::vector<const char *>> ini; // empty: no companion file
        bool no_file;
        const char *filename;
        bool looping_disabled;
        int mode;
        double start, end;
        float gain;
    };
    const Case cases[] = {
        {"no file, ogg loops whole track", {}, true, "a/song.ogg", false, KVF_MUSIC_LOOP_POINTS, 0, len, 1},
        {"no file, mod loops itself", {}, true, "a/song.mod", false, KVF_MUSIC_LOOP_MODULE, 0, 0, 1},
        {"xm", {}, true, "song.xm", false, KVF_MUSIC_LOOP_MODULE, 0, 0, 1},
        {"it", {}, true, "song.it", false, KVF_MUSIC_LOOP_MODULE, 0, 0, 1},
        {"s3m", {}, true, "song.s3m", false, KVF_MUSIC_LOOP_MODULE, 0, 0, 1},
        {"capital MOD is not a module", {}, true, "song.MOD", false, KVF_MUSIC_LOOP_POINTS, 0, len, 1},
        {"no dot", {}, true, "song", false, KVF_MUSIC_LOOP_POINTS, 0, len, 1},
        {"dot only in a directory", {}, true, "x.mod/song", false, KVF_MUSIC_LOOP_POINTS, 0, len, 1},
        {"no file, looping disabled", {}, true, "song.mod", true, KVF_MUSIC_PLAY_ONCE, 0, 0, 1},
        {"disabled TRUE plays once",
         {{"loop", "disabled", "TRUE"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_PLAY_ONCE,
         0,
         0,
         1},
        {"disabled tRuE plays once",
         {{"loop", "disabled", "tRuE"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_PLAY_ONCE,
         0,
         0,
         1},
        {"disabled yes still loops",
         {{"loop", "disabled", "yes"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         1},
        {"disabled keeps gain",
         {{"loop", "disabled", "true"}, {"settings", "gain", "3"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_PLAY_ONCE,
         0,
         0,
         3},
        {"start without end", {{"loop", "start", "2.5"}}, false, "s.ogg", false, KVF_MUSIC_LOOP_POINTS, 0, len, 1},
        {"start without end, module", {{"loop", "start", "2.5"}}, false, "s.it", false, KVF_MUSIC_LOOP_MODULE, 0, 0, 1},
        {"both loop points",
         {{"loop", "start", "2.5"}, {"loop", "end", "7.25"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         2.5,
         7.25,
         1},
        {"loop points on a module",
         {{"loop", "start", "1"}, {"loop", "end", "2"}},
         false,
         "s.xm",
         false,
         KVF_MUSIC_LOOP_POINTS,
         1,
         2,
         1},
        {"end past the track refused",
         {{"loop", "start", "1"}, {"loop", "end", "13"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         1},
        {"end at the track's end",
         {{"loop", "start", "1"}, {"loop", "end", "12"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         1,
         len,
         1},
        {"start after end refused",
         {{"loop", "start", "5"}, {"loop", "end", "3"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         1},
        {"negative start refused",
         {{"loop", "start", "-1"}, {"loop", "end", "3"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         1},
        {"junk loop point refused",
         {{"loop", "start", "one"}, {"loop", "end", "3"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         1},
        {"looping disabled beats loop points",
         {{"loop", "start", "1"}, {"loop", "end", "2"}},
         false,
         "s.ogg",
         true,
         KVF_MUSIC_PLAY_ONCE,
         0,
         0,
         1},
        {"gain 25 clamps to 10",
         {{"settings", "gain", "25"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         10},
        {"gain -3 clamps to 0", {{"settings", "gain", "-3"}}, false, "s.ogg", false, KVF_MUSIC_LOOP_POINTS, 0, len, 0},
        {"gain decimal", {{"settings", "gain", " 0.75 "}}, false, "s.ogg", false, KVF_MUSIC_LOOP_POINTS, 0, len, 0.75f},
        {"gain nan is 1", {{"settings", "gain", "nan"}}, false, "s.ogg", false, KVF_MUSIC_LOOP_POINTS, 0, len, 1},
        {"gain junk is 1", {{"settings", "gain", "loud"}}, false, "s.ogg", false, KVF_MUSIC_LOOP_POINTS, 0, len, 1},
        {"gain with trailing junk is 1",
         {{"settings", "gain", "2x"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         1},
        {"gain with a decimal comma is 1",
         {{"settings", "gain", "1,5"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         1},
        {"gain inf clamps to 10",
         {{"settings", "gain", "inf"}},
         false,
         "s.ogg",
         false,
         KVF_MUSIC_LOOP_POINTS,
         0,
         len,
         10},
        {"empty companion file", {}, false, "s.ogg", false, KVF_MUSIC_LOOP_POINTS, 0, len, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ALLEGRO_CONFIG *config = c.no_file ? NULL : config_from(c.ini);
        KVF_MUSIC_SETTINGS s;
        kvf_get_music_settings(config, c.filename, len, c.looping_disabled, &s);
        EXPECT_EQ(s.mode, c.mode);
        if (c.mode == KVF_MUSIC_LOOP_POINTS) {
            EXPECT_DOUBLE_EQ(s.loop_start, c.start);
            EXPECT_DOUBLE_EQ(s.loop_end, c.end);
        }
        EXPECT_FLOAT_EQ(s.gain, c.gain);
        if (config)
            al_destroy_config(config);
    }
    al_uninstall_system();
}

TEST(MusicSettings, CompanionFileName)
{
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    char buffer[64];
    ASSERT_TRUE(kvf_get_music_ini_filename("music/title.ogg", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "music/title.ini");
    ASSERT_TRUE(kvf_get_music_ini_filename("music/title", buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "music/title.ini");
    EXPECT_FALSE(kvf_get_music_ini_filename("music/a-very-long-name-for-a-small-buffer.ogg", buffer, 16));
    al_uninstall_system();
}

TEST_F(MusicTest, PlaysWithCompanionGainAndVolume)
{
    ASSERT_TRUE(have_audio);
    std::string wav = dir + "/song.wav";
    ASSERT_TRUE(write_wav(wav, 22050));
    ASSERT_TRUE(glz_test_write_text(dir + "/song.ini", "[settings]\ngain=2\n"));
    kvf_set_new_music_volume(0.25f);
    ASSERT_TRUE(kvf_play_music(wav.c_str()));
    ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_PLAYING));
    ASSERT_NE(kvf_stream, nullptr);
    EXPECT_TRUE(al_get_audio_stream_attached(kvf_stream));
    EXPECT_FLOAT_EQ(kvf_get_music_volume(), 0.25f);
    EXPECT_FLOAT_EQ(al_get_audio_stream_gain(kvf_stream), 0.5f);
    kvf_set_music_volume(0.5f);
    EXPECT_FLOAT_EQ(al_get_audio_stream_gain(kvf_stream), 1.0f);

    EXPECT_TRUE(kvf_pause_music());
    EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_PAUSED);
    EXPECT_FALSE(al_get_audio_stream_playing(kvf_stream));
    EXPECT_TRUE(kvf_resume_music());
    EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_PLAYING);
    EXPECT_TRUE(al_get_audio_stream_playing(kvf_stream));

    EXPECT_TRUE(kvf_stop_music());
    EXPECT_EQ(kvf_stream, nullptr);
    EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_STOPPED);
    EXPECT_FALSE(kvf_stop_music());
    EXPECT_FALSE(kvf_pause_music());
    EXPECT_FALSE(kvf_resume_music());
}

TEST_F(MusicTest, StateIsLoadingUntilTheLoaderFinishes)
{
    ASSERT_TRUE(have_audio);
    std::string first = dir + "/first.wav", second = dir + "/second.wav";
    ASSERT_TRUE(write_wav(first, 2205));
    ASSERT_TRUE(write_wav(second, 4410));
    ASSERT_TRUE(kvf_play_music(first.c_str()));
    ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_PLAYING));
    ALLEGRO_AUDIO_STREAM *old_stream = kvf_stream;

    // Holding the music mutex keeps the next loader from swapping streams;
    // the state reads "loading" meanwhile, even though a stream exists.
    al_lock_mutex(kvf_music_mutex);
    ASSERT_TRUE(kvf_play_music(second.c_str()));
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_LOADING);
        al_rest(0.005);
    }
    EXPECT_EQ(kvf_stream, old_stream);
    al_unlock_mutex(kvf_music_mutex);
    ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_PLAYING));
    ASSERT_NE(kvf_stream, nullptr);
    EXPECT_NEAR(al_get_audio_stream_length_secs(kvf_stream), 0.2, 1e-6);
}

// Releases a loader blocked in opening `fifo`, however often it opens it:
// every writer that comes and goes ends one open with an empty file.
static void release_fifo(const std::string &fifo)
{
    double start = al_get_time();
    while (kvf_get_music_state() == KVF_MUSIC_STATE_LOADING && al_get_time() - start < 30.0) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
        al_rest(0.002);
    }
}

// A loader stuck in its open (a FIFO that nobody writes yet, as the track
// or as its companion file) holds the music mutex all the while; the volume
// calls, sound effects and the sample queue must not wait for it. The volume
// set meanwhile is the one the stream gets once it opens.
TEST_F(MusicTest, VolumeStepDuringABlockedOpenReturnsAtOnce)
{
    ASSERT_TRUE(have_audio);
    struct Case {
        const char *name;
        const char *track, *fifo;
        const char *companion; // what the FIFO then delivers, NULL: nothing
    } cases[] = {
        {"track", "/slow.wav", "/slow.wav", NULL},
        {"companion file", "/song.wav", "/song.ini", "[settings]\ngain=2\n"},
    };
    ASSERT_TRUE(write_wav(dir + "/song.wav", 22050));
    ALLEGRO_SAMPLE *sound = al_load_sample((dir + "/song.wav").c_str());
    ASSERT_NE(sound, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string track = dir + c.track, fifo = dir + c.fifo;
        unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        kvf_set_music_volume(1.0f);
        ASSERT_TRUE(kvf_play_music(track.c_str()));
        std::atomic<bool> done{false};
        std::thread step;
        // Whatever fails below, the loader is let go and the step joined.
        struct Release {
            std::string fifo;
            std::thread &step;
            ~Release()
            {
                release_fifo(fifo);
                if (step.joinable())
                    step.join();
            }
        } release{fifo, step};

        // A writer can open the FIFO only once the loader has it open for
        // reading; the loader's read then waits for the bytes.
        int writer = -1;
        double start = al_get_time();
        while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && al_get_time() - start < 30.0)
            al_rest(0.002);
        ASSERT_GE(writer, 0) << "the loader never opened the FIFO";
        EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_LOADING);
        step = std::thread([&done, sound]() {
            kvf_set_music_volume(0.5f);
            kvf_set_new_music_volume(0.5f);
            // Nor do sound effects and the sample queue.
            kvf_play_sample(sound, 1.0f, 0.0f, 1.0f);
            kvf_queue_sample(sound);
            kvf_poll_sound_queue();
            kvf_clear_sample_queue();
            done = true;
        });
        start = al_get_time();
        while (!done && al_get_time() - start < 30.0)
            al_rest(0.002);
        EXPECT_TRUE(done) << "the volume or a sound waited for the loader";
        EXPECT_FLOAT_EQ(kvf_get_music_volume(), 0.5f);
        EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_LOADING);

        if (!c.companion) {
            // A track from a FIFO never plays; the open ends empty.
            close(writer);
            release_fifo(fifo);
            EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_STOPPED);
            EXPECT_FLOAT_EQ(kvf_get_music_volume(), 0.5f);
            continue;
        }
        // The companion file arrives: the stream starts with the volume set
        // meanwhile, times the file's gain.
        fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) & ~O_NONBLOCK);
        std::string text = c.companion;
        EXPECT_EQ(write(writer, text.data(), text.size()), (ssize_t)text.size());
        close(writer);
        ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_PLAYING, 30.0));
        ASSERT_NE(kvf_stream, nullptr);
        EXPECT_FLOAT_EQ(al_get_audio_stream_gain(kvf_stream), 1.0f);
        EXPECT_FLOAT_EQ(kvf_get_music_volume(), 0.5f);
        // A step now reaches the playing stream at once.
        kvf_set_music_volume(0.25f);
        EXPECT_FLOAT_EQ(al_get_audio_stream_gain(kvf_stream), 0.5f);
        EXPECT_TRUE(kvf_stop_music());
    }
    kvf_destroy_sample(sound);
    kvf_set_music_volume(1.0f);
}

TEST_F(MusicTest, MissingFileEndsStopped)
{
    ASSERT_TRUE(have_audio);
    ASSERT_TRUE(kvf_play_music((dir + "/missing.ogg").c_str()));
    ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_STOPPED));
    EXPECT_EQ(kvf_stream, nullptr);
    EXPECT_FALSE(kvf_stop_music());
}

// The null device consumes sound as fast as it is mixed, so a short track
// runs through many times within a fraction of a second.
TEST_F(MusicTest, LoopsAtItsLoopPointsOrPlaysOnce)
{
    ASSERT_TRUE(have_audio);
    struct Case {
        const char *name;
        const char *ini; // NULL: no companion file
        bool looping_disabled;
        bool still_playing;
        double low, high; // where the stream's position must stay
    };
    const Case cases[] = {
        {"loop points", "[loop]\nstart=0.25\nend=0.5\n", false, true, 0.25, 0.5},
        {"whole track", NULL, false, true, 0.0, 1.0},
        {"end past the track loops whole track", "[loop]\nstart=0.25\nend=9\n", false, true, 0.0, 1.0},
        {"disabled", "[loop]\ndisabled=True\n", false, false, 0.0, 1.0},
        {"looping disabled", "[loop]\nstart=0.25\nend=0.5\n", true, false, 0.0, 1.0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = dir + "/loop" + std::to_string(n++);
        ASSERT_TRUE(write_wav(base + ".wav", 22050));
        if (c.ini) {
            ASSERT_TRUE(glz_test_write_text(base + ".ini", c.ini));
        }
        kvf_music_looping_disabled = c.looping_disabled;
        ASSERT_TRUE(kvf_play_music((base + ".wav").c_str()));
        ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_PLAYING));
        if (c.still_playing) {
            // Watch the position until it jumps back (a loop), then check
            // that it stays between the loop points.
            double start = al_get_time(), prev = 0.0, low = 1e9, high = -1e9;
            int after_loop = 0;
            while (after_loop < 200 && al_get_time() - start < 10.0) {
                double pos = al_get_audio_stream_position_secs(kvf_stream);
                if (after_loop > 0 || pos < prev - 0.01) {
                    after_loop++;
                    low = std::min(low, pos);
                    high = std::max(high, pos);
                }
                prev = pos;
                al_rest(0.001);
            }
            EXPECT_EQ(after_loop, 200) << "never looped";
            EXPECT_TRUE(al_get_audio_stream_playing(kvf_stream));
            EXPECT_GE(low, c.low - 1e-6);
            EXPECT_LE(high, c.high + 1e-6);
        } else {
            // Played once through: the stream ends by itself.
            double start = al_get_time();
            while (al_get_audio_stream_playing(kvf_stream) && al_get_time() - start < 10.0)
                al_rest(0.01);
            EXPECT_FALSE(al_get_audio_stream_playing(kvf_stream));
        }
        EXPECT_TRUE(kvf_stop_music());
        kvf_music_looping_disabled = false;
    }
}

// Starting, replacing and stopping from the main thread while loaders run:
// every stop waits for the loader, so no stream survives a stop.
TEST_F(MusicTest, ReplaceAndStopRepeatedly)
{
    ASSERT_TRUE(have_audio);
    std::string a = dir + "/a.wav", b = dir + "/b.wav";
    ASSERT_TRUE(write_wav(a, 4410));
    ASSERT_TRUE(write_wav(b, 2205));
    for (int i = 0; i < 100; i++) {
        ASSERT_TRUE(kvf_play_music(a.c_str()));
        if (i % 2) {
            ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_PLAYING));
        }
        ASSERT_TRUE(kvf_play_music(b.c_str()));
        if (i % 3 == 0)
            kvf_set_music_volume(0.5f);
        if (i % 4 == 0)
            kvf_pause_music();
        EXPECT_TRUE(kvf_stop_music());
        ASSERT_EQ(kvf_stream, nullptr);
        ASSERT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_STOPPED);
        ASSERT_EQ(kvf_music_thread, nullptr);
    }
}

// Every track change attaches and detaches a stream on the loader thread,
// while the main thread plays samples (a reserved voice may be re-attached),
// runs the sample queue (an instance attached and destroyed per sample) and
// frees samples that may still be playing (their voices are detached), as
// the game does whenever the music changes. Two of those at once corrupt the
// mixer's list of inputs and its own thread then dies on an entry with no
// reader; here the program survives, every track still starts, and a volume
// set while a track loads is the one it plays at.
TEST_F(MusicTest, TrackChangesBesideSamplesAndTheQueue)
{
    ASSERT_TRUE(have_audio);
    const std::string tracks[2] = {dir + "/a.wav", dir + "/b.wav"};
    const float track_gain[2] = {1.0f, 2.0f};
    ASSERT_TRUE(write_wav(tracks[0], 2205));
    ASSERT_TRUE(write_wav(tracks[1], 4410));
    ASSERT_TRUE(glz_test_write_text(dir + "/b.ini", "[settings]\ngain=2\n"));
    // Short sounds in the content's format (16-bit mono 22050 Hz), so voices
    // keep ending and being taken again.
    auto make_sample = [](int frames) {
        void *buffer = calloc((size_t)frames, sizeof(int16_t));
        ALLEGRO_SAMPLE *s =
            al_create_sample(buffer, (unsigned)frames, 22050, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_1, true);
        if (!s)
            free(buffer);
        return s;
    };
    ALLEGRO_SAMPLE *kept[4];
    for (int i = 0; i < 4; i++) {
        kept[i] = make_sample(110 + 40 * i);
        ASSERT_NE(kept[i], nullptr);
    }
    const long started = kvf_samples_started;
    ALLEGRO_SAMPLE_ID last = {0, -1}; // the last sample this test started (a refused play clears kvf_sample_id)
    const int rounds = 600;
    for (int i = 0; i < rounds; i++) {
        const int track = i % 2;
        const float volume = (float)(1 + i % 7) / 8.0f;
        ASSERT_TRUE(kvf_play_music(tracks[track].c_str()));
        // The main thread's own work while the loader opens and attaches,
        // and a little beyond. The last sample started is stopped first, so
        // a voice is free for the next one however far the mixer's own
        // thread has got on a loaded machine: every round starts one.
        kvf_stop_sample(&last);
        int after = 0;
        for (int k = 0; k < 5000 && after < 8; k++) {
            if (kvf_get_music_state() != KVF_MUSIC_STATE_LOADING)
                after++;
            if (kvf_play_sample(kept[k % 4], 1.0f, 0.0f, 1.0f))
                last = kvf_sample_id;
            kvf_queue_sample(kept[(k / 3) % 4]);
            kvf_poll_sound_queue();
            // A queue cleared while its sample plays (a match setting up again).
            if (k % 2)
                kvf_clear_sample_queue();
            if (k == 2)
                kvf_set_music_volume(volume);
            if (k % 8 == 0) {
                ALLEGRO_SAMPLE *s = make_sample(2205);
                ASSERT_NE(s, nullptr);
                kvf_play_sample(s, 1.0f, 0.0f, 1.0f);
                kvf_destroy_sample(s);
            }
        }
        SCOPED_TRACE(i);
        ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_PLAYING));
        ASSERT_NE(kvf_stream, nullptr);
        ASSERT_TRUE(al_get_audio_stream_attached(kvf_stream));
        ASSERT_FLOAT_EQ(kvf_get_music_volume(), volume);
        ASSERT_FLOAT_EQ(al_get_audio_stream_gain(kvf_stream), volume * track_gain[track]);
    }
    EXPECT_GE(kvf_samples_started - started, (long)rounds);
    EXPECT_TRUE(kvf_stop_music());
    kvf_clear_sample_queue();
    for (ALLEGRO_SAMPLE *s : kept)
        kvf_destroy_sample(s);
    kvf_set_music_volume(1.0f);
}

TEST_F(MusicTest, FadeOutStopsTheMusic)
{
    ASSERT_TRUE(have_audio);
    std::string wav = dir + "/fade.wav";
    ASSERT_TRUE(write_wav(wav, 22050));
    ASSERT_TRUE(kvf_play_music(wav.c_str()));
    ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_PLAYING));
    kvf_music_target_volume = 0.1f;
    kvf_fade_out_music(2500.0f); // step 50: one tick every 20 ms
    ASSERT_TRUE(wait_state(KVF_MUSIC_STATE_STOPPED));
    al_lock_mutex(kvf_music_mutex);
    EXPECT_EQ(kvf_stream, nullptr);
    al_unlock_mutex(kvf_music_mutex);
    al_rest(0.05); // let the detached fade thread release its timer
}

TEST_F(MusicTest, WithoutSoundEveryCallReturnsAtOnce)
{
    kvf_flags = 0;
    std::string wav = dir + "/quiet.wav";
    ASSERT_TRUE(write_wav(wav, 2205));
    EXPECT_FALSE(kvf_play_music(wav.c_str()));
    EXPECT_EQ(kvf_music_thread, nullptr);
    EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_STOPPED);
    EXPECT_FALSE(kvf_stop_music());
    EXPECT_FALSE(kvf_pause_music());
    EXPECT_FALSE(kvf_resume_music());
    kvf_set_music_volume(0.5f);
    EXPECT_FLOAT_EQ(kvf_get_music_volume(), 0.5f);
    kvf_fade_out_music(1.0f);
    EXPECT_EQ(kvf_stream, nullptr);
}
