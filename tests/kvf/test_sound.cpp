// Sound effects: positional pan and gain, playing samples, and the sample
// queue on the null ALSA device; without audio every call refuses at once.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

// The platform's audio driver never frees the record of its voice thread
// when audio is uninstalled.
extern "C" const char *__lsan_default_suppressions(void) { return "leak:al_create_thread\n"; }

namespace {

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        have_audio = al_install_audio() && al_reserve_samples(16) && al_init_acodec_addon();
        kvf_flags = have_audio ? KVF_USE_SOUND : 0;
        kvf_set_sound_volume(1.0f);
    }
    void TearDown() override
    {
        kvf_clear_sample_queue();
        for (ALLEGRO_SAMPLE *s : samples)
            al_destroy_sample(s);
        kvf_flags = 0;
        al_uninstall_system();
    }
    // A silent mono sample of `frames` frames; the length tells samples apart.
    ALLEGRO_SAMPLE *make_sample(int frames)
    {
        void *buffer = calloc((size_t)frames, sizeof(int16_t));
        ALLEGRO_SAMPLE *s =
            al_create_sample(buffer, (unsigned)frames, 22050, ALLEGRO_AUDIO_DEPTH_INT16, ALLEGRO_CHANNEL_CONF_1, true);
        if (s)
            samples.push_back(s);
        else
            free(buffer);
        return s;
    }
    std::vector<ALLEGRO_SAMPLE *> samples;
    bool have_audio = false;
};

} // namespace

TEST(SoundPosition, PanAndGainFromSourcePosition)
{
    struct Case {
        const char *name;
        float lx, ly, sx, sy, range, volume;
        float pan, gain;
    };
    const Case cases[] = {
        {"640 to the right", 100, 200, 740, 200, 1280, 1, 1, 0.5f},
        {"640 to the left", 100, 200, -540, 200, 1280, 1, -1, 0.5f},
        {"300 to the right", 0, 0, 300, 0, 1280, 1, 1, 1.0f - 300.0f / 1280.0f},
        {"straight above", 0, 0, 0, -640, 1280, 1, 0, 0.5f},
        {"straight below", 0, 0, 0, 640, 1280, 1, 0, 0.5f},
        {"at the listener", 5, 5, 5, 5, 1280, 1, -1, 1},
        {"exactly at range", 0, 0, 1280, 0, 1280, 1, 1, 0},
        {"beyond range", 0, 0, 1281, 0, 1280, 1, 1, 0},
        {"far beyond range", 0, 0, 0, 50000, 1280, 1, 0, 0},
        {"half volume", 0, 0, 640, 0, 1280, 0.5f, 1, 0.25f},
        {"diagonal 3-4-5", 0, 0, 384, 512, 1280, 1, 0.6f, 0.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvf_set_sound_volume(c.volume);
        EXPECT_NEAR(kvf_get_sound_position(c.lx, c.ly, c.sx, c.sy), c.pan, 1e-6);
        EXPECT_NEAR(kvf_get_sound_gain(c.lx, c.ly, c.sx, c.sy, c.range), c.gain, 1e-6);
    }
    kvf_set_sound_volume(1.0f);
}

TEST_F(SoundTest, PlaySampleNeedsASample)
{
    ASSERT_TRUE(have_audio);
    ALLEGRO_SAMPLE *s = make_sample(2205);
    ASSERT_NE(s, nullptr);
    long started = kvf_samples_started, refused = kvf_samples_refused, missing = kvf_samples_missing;
    EXPECT_TRUE(kvf_play_sample(s, 0.5f, 1.0f, 1.0f));
    EXPECT_TRUE(kvf_play_sample(s, 1.0f, -1.0f, 2.0f));
    EXPECT_FALSE(kvf_play_sample(NULL, 1.0f, 0.0f, 1.0f));
    // Counted for the test probes: two started, the last one kept, one
    // without a sample.
    EXPECT_EQ(kvf_samples_started - started, 2);
    EXPECT_EQ(kvf_last_started_sample, s);
    EXPECT_EQ(kvf_samples_missing - missing, 1);
    EXPECT_EQ(kvf_samples_refused - refused, 0);
    al_stop_samples();
}

TEST_F(SoundTest, PlayWithoutAFreeVoiceIsCountedRefused)
{
    ASSERT_TRUE(have_audio);
    ALLEGRO_SAMPLE *s = make_sample(22050);
    ASSERT_NE(s, nullptr);
    long started = kvf_samples_started, refused = kvf_samples_refused;
    int played = 0;
    for (int i = 0; i < 17; i++)
        played += kvf_play_sample(s, 1.0f, 0.0f, 1.0f) ? 1 : 0;
    // Sixteen reserved voices: the seventeenth finds none.
    EXPECT_EQ(played, 16);
    EXPECT_EQ(kvf_samples_started - started, 16);
    EXPECT_EQ(kvf_samples_refused - refused, 1);
    al_stop_samples();
}

TEST_F(SoundTest, QueueHoldsThirtyTwoAndPlaysThemInOrder)
{
    ASSERT_TRUE(have_audio);
    std::vector<ALLEGRO_SAMPLE *> queued;
    for (int i = 0; i < KVF_SAMPLE_QUEUE_SIZE + 1; i++) {
        queued.push_back(make_sample(22050 + i));
        ASSERT_NE(queued.back(), nullptr);
    }
    for (int i = 0; i < KVF_SAMPLE_QUEUE_SIZE; i++)
        EXPECT_TRUE(kvf_queue_sample(queued[i]));
    EXPECT_FALSE(kvf_queue_sample(queued[KVF_SAMPLE_QUEUE_SIZE]));
    EXPECT_FALSE(kvf_queue_sample(NULL));
    EXPECT_EQ(kvf_queued_samples, KVF_SAMPLE_QUEUE_SIZE);
    EXPECT_EQ(kvf_get_queue_sample(), 0);

    kvf_set_sound_volume(0.5f);
    for (int i = 0; i < KVF_SAMPLE_QUEUE_SIZE; i++) {
        SCOPED_TRACE(i);
        kvf_poll_sound_queue();
        ASSERT_NE(kvf_queue_sample_instance, nullptr);
        EXPECT_EQ(al_get_sample_instance_length(kvf_queue_sample_instance), (unsigned)(22050 + i));
        EXPECT_FLOAT_EQ(al_get_sample_instance_gain(kvf_queue_sample_instance), 0.5f);
        EXPECT_EQ(kvf_queued_samples, KVF_SAMPLE_QUEUE_SIZE - 1 - i);
        EXPECT_EQ(kvf_sample_queue[KVF_SAMPLE_QUEUE_SIZE - 1], nullptr);
        if (i + 1 < KVF_SAMPLE_QUEUE_SIZE) {
            EXPECT_EQ(kvf_sample_queue[0], queued[i + 1]);
        }
        // Still playing: polling again starts nothing new.
        al_set_sample_instance_playing(kvf_queue_sample_instance, true);
        ALLEGRO_SAMPLE_INSTANCE *current = kvf_queue_sample_instance;
        if (al_get_sample_instance_playing(current)) {
            kvf_poll_sound_queue();
            EXPECT_EQ(kvf_queue_sample_instance, current);
            EXPECT_EQ(kvf_queued_samples, KVF_SAMPLE_QUEUE_SIZE - 1 - i);
        }
        al_stop_sample_instance(current); // ended: the next poll moves on
    }
    kvf_poll_sound_queue();
    EXPECT_EQ(kvf_queue_sample_instance, nullptr);
    EXPECT_EQ(kvf_queued_samples, 0);
    // Room again once the queue has drained.
    EXPECT_TRUE(kvf_queue_sample(queued[KVF_SAMPLE_QUEUE_SIZE]));
}

TEST_F(SoundTest, ClearStopsThePlayingQueuedSample)
{
    ASSERT_TRUE(have_audio);
    kvf_clear_sample_queue(); // nothing queued, no instance: harmless
    EXPECT_EQ(kvf_queue_sample_instance, nullptr);
    ALLEGRO_SAMPLE *a = make_sample(220500), *b = make_sample(2205);
    ASSERT_TRUE(kvf_queue_sample(a));
    ASSERT_TRUE(kvf_queue_sample(b));
    kvf_poll_sound_queue();
    ASSERT_NE(kvf_queue_sample_instance, nullptr);
    kvf_clear_sample_queue();
    EXPECT_EQ(kvf_queue_sample_instance, nullptr);
    EXPECT_EQ(kvf_queued_samples, 0);
    EXPECT_EQ(kvf_sample_queue[0], nullptr);
    kvf_poll_sound_queue();
    EXPECT_EQ(kvf_queue_sample_instance, nullptr);
}

// A sample freed while it plays and waits in the queue (a character unloaded
// as a match sets up): its places in the queue go, the others keep their
// order, and the next poll starts one of them, not an instance of freed
// memory.
TEST_F(SoundTest, DestroyedSampleLeavesTheQueue)
{
    ASSERT_TRUE(have_audio);
    ALLEGRO_SAMPLE *a = make_sample(2205), *b = make_sample(4410);
    ALLEGRO_SAMPLE *gone = make_sample(220500);
    ASSERT_TRUE(a && b && gone);
    samples.pop_back(); // freed by the test itself
    for (ALLEGRO_SAMPLE *s : {gone, a, gone, b, gone})
        ASSERT_TRUE(kvf_queue_sample(s));
    ASSERT_TRUE(kvf_play_sample(gone, 1.0f, 0.0f, 1.0f));
    kvf_destroy_sample(gone);
    EXPECT_EQ(kvf_queued_samples, 2);
    EXPECT_EQ(kvf_sample_queue[0], a);
    EXPECT_EQ(kvf_sample_queue[1], b);
    EXPECT_EQ(kvf_sample_queue[2], nullptr);
    kvf_poll_sound_queue();
    ASSERT_NE(kvf_queue_sample_instance, nullptr);
    EXPECT_EQ(al_get_sample_instance_length(kvf_queue_sample_instance), 2205u);
    EXPECT_EQ(kvf_queued_samples, 1);
    kvf_destroy_sample(NULL); // nothing to free
    EXPECT_EQ(kvf_queued_samples, 1);
}

TEST_F(SoundTest, WithoutSoundEveryCallRefuses)
{
    kvf_flags = 0;
    ALLEGRO_SAMPLE *s = have_audio ? make_sample(100) : NULL;
    long counted = kvf_samples_started + kvf_samples_refused + kvf_samples_missing;
    EXPECT_FALSE(kvf_play_sample(s, 1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(kvf_play_sample(NULL, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(kvf_samples_started + kvf_samples_refused + kvf_samples_missing, counted);
    EXPECT_FALSE(kvf_queue_sample(s));
    EXPECT_EQ(kvf_queued_samples, 0);
    kvf_poll_sound_queue();
    EXPECT_EQ(kvf_queue_sample_instance, nullptr);
    kvf_set_sound_volume(0.25f);
    EXPECT_FLOAT_EQ(kvf_get_sound_volume(), 0.25f);
}
