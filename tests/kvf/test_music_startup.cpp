// Music and sound through the framework's own start-up and shutdown: without
// a sound card start-up succeeds with the sound bit clear and every music and
// sample call returns at once; with audio, shutting down while a loader runs
// waits for it.
#include "glz_test.h"
#include "kvf/kvf.h"
#include "wav_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The platform's audio driver never frees the record of its voice thread
// when audio is uninstalled at exit.
extern "C" const char *__lsan_default_suppressions(void) { return "leak:al_create_thread\n"; }

using namespace wav_fixture;

TEST(MusicStartup, WithoutSoundCardEveryCallReturnsAtOnce)
{
    glz_test_disable_audio();
    std::string wav = glz_test_make_dir("quiet") + "/track.wav";
    ASSERT_TRUE(write_wav(wav, 22050));
    ASSERT_TRUE(kvf_initialize("Glazwick test", 960, 540, 60, NULL, NULL, KVF_USE_SOUND | KVF_NO_DISPLAY, NULL));
    EXPECT_EQ(kvf_flags & KVF_USE_SOUND, 0);

    double start = al_get_time();
    EXPECT_FALSE(kvf_play_music(wav.c_str()));
    EXPECT_EQ(kvf_music_thread, nullptr);
    EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_STOPPED);
    EXPECT_FALSE(kvf_pause_music());
    EXPECT_FALSE(kvf_resume_music());
    EXPECT_FALSE(kvf_stop_music());
    kvf_set_music_volume(0.5f);
    kvf_fade_out_music(1.0f);
    ALLEGRO_SAMPLE *fake = (ALLEGRO_SAMPLE *)&start; // never touched without sound
    EXPECT_FALSE(kvf_play_sample(fake, 1.0f, 0.0f, 1.0f));
    EXPECT_FALSE(kvf_queue_sample(fake));
    EXPECT_EQ(kvf_queued_samples, 0);
    kvf_poll_sound_queue();
    kvf_clear_sample_queue();
    EXPECT_EQ(kvf_queue_sample_instance, nullptr);
    EXPECT_LT(al_get_time() - start, 1.0);
    kvf_finish();
}

TEST(MusicStartup, FinishWaitsForARunningLoader)
{
    std::string dir = glz_test_make_dir("loud");
    std::string wav = dir + "/track.wav";
    ASSERT_TRUE(write_wav(wav, 22050));
    ASSERT_TRUE(kvf_initialize("Glazwick test", 960, 540, 60, NULL, NULL, KVF_USE_SOUND | KVF_NO_DISPLAY, NULL));
    ASSERT_NE(kvf_flags & KVF_USE_SOUND, 0);
    ASSERT_TRUE(kvf_play_music(wav.c_str()));
    ASSERT_TRUE(kvf_play_music(wav.c_str()));
    kvf_finish(); // the loader may still be opening the track
    EXPECT_EQ(kvf_music_thread, nullptr);
    EXPECT_EQ(kvf_stream, nullptr);
    EXPECT_EQ(kvf_get_music_state(), KVF_MUSIC_STATE_STOPPED);
}
