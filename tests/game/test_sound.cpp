// Music choice and control, positional sound heard from the local player,
// and the date text of replay names under a fixed clock.
#include "test_world_fixture.h"

#include <string>

namespace {

class Sound : public WorldTest {};

TEST_F(Sound, FindMusicTriesTheExtensionsInOrder)
{
    std::string dir = glz_test_make_dir("music");
    auto touch = [&](const char *name) { ASSERT_TRUE(glz_test_write_text(dir + "/" + name, "x")); };
    touch("both.zql");
    touch("both.it");
    touch("both.ogg");
    touch("old.lvl");
    touch("old.mod");
    touch("none.zql");
    touch("plain");
    touch("many.dots.wav");

    struct Case {
        const char *level;
        const char *music; // nullptr: none
    } cases[] = {
        {"both.zql", "both.ogg"}, // ".ogg" is tried before ".it"
        {"old.lvl", "old.mod"},   {"none.zql", nullptr}, {"many.dots.zql", "many.dots.wav"}, // only the last dot counts
        {"missing.zql", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        std::string path = dir + "/" + c.level;
        char *found = glz_find_music(path.c_str());
        if (!c.music) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, glz_music_fncopy);
        EXPECT_EQ(std::string(found), dir + "/" + c.music);
    }
    // A path without a dot in its file name is tested as it is (the test
    // directory's own name has one).
    ASSERT_NE(dir.find('.'), std::string::npos);
    EXPECT_EQ(std::string(glz_find_music((dir + "/plain").c_str())), dir + "/plain");
    EXPECT_EQ(glz_find_music((dir + "/absent").c_str()), nullptr);
    // A path that does not fit the buffer finds nothing.
    std::string long_path(GLZ_MUSIC_PATH_SIZE + 10, 'a');
    EXPECT_EQ(glz_find_music(long_path.c_str()), nullptr);
    std::string tight(GLZ_MUSIC_PATH_SIZE - 3, 'b');
    tight += ".x"; // room for no extension longer than two letters
    EXPECT_EQ(glz_find_music(tight.c_str()), nullptr);
    EXPECT_EQ(glz_find_music(nullptr), nullptr);
    EXPECT_STREQ(glz_music_type[0], "wav");
    EXPECT_STREQ(glz_music_type[5], "mod");
}

std::vector<std::string> &music_started()
{
    static std::vector<std::string> started;
    return started;
}

bool record_music(const char *path)
{
    music_started().push_back(path);
    return false;
}

TEST_F(Sound, MusicStaysSilentDuringARewindAndWithoutSound)
{
    glz_music_play_proc = record_music;
    glz_music_playing = false;

    kvf_flags &= ~KVF_USE_SOUND;
    EXPECT_FALSE(glz_play_music("a.ogg"));
    EXPECT_FALSE(glz_music_playing);

    kvf_flags |= KVF_USE_SOUND;
    glz_replay_rewind = true;
    EXPECT_TRUE(glz_play_music("b.ogg")); // the rewind flag
    EXPECT_FALSE(glz_music_playing);
    glz_replay_rewind = false;
    EXPECT_TRUE(music_started().empty());

    EXPECT_FALSE(glz_play_music("c.ogg")); // what the framework answered
    EXPECT_TRUE(glz_music_playing);
    ASSERT_EQ(music_started().size(), 1u);
    EXPECT_EQ(music_started()[0], "c.ogg");

    kvf_flags &= ~KVF_USE_SOUND; // the framework calls below then do nothing
    glz_pause_music();
    glz_resume_music();
    EXPECT_TRUE(glz_music_playing);
    glz_stop_music();
    EXPECT_FALSE(glz_music_playing);
    glz_stop_music();
    glz_set_music_volume(0.5f);
    glz_music_play_proc = kvf_play_music;
}

TEST_F(Sound, GainAndPanFollowTheListener)
{
    kvf_sound_volume = 1.0f;
    GLZ_PLAYER *listener = add_player(2, 1000, 500); // top centre (1016, 500)
    glz_local_player = 2;
    ALLEGRO_SAMPLE *s = marker(0, 1);
    struct Case {
        float dx, dy, gain;
        float heard_gain, pan;
    } cases[] = {
        {640, 0, 1, 0.5f, 1},                               // half way to silence, fully right
        {-640, 0, 1, 0.5f, -1},                             // fully left
        {320, 0, 0.5f, 0.375f, 1},                          // the caller's gain scales the factor
        {0, -640, 1, 0.5f, 0},                              // straight above: centred
        {0, 960, 1, 0.25f, 0},     {1280, 0, 1, 0, 1},      // at the range: silent
        {3000, 0, 1, 0, 1},        {-1000, 1000, 1, 0, -1}, // beyond the range on a diagonal
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        played_samples().clear();
        glz_play_sample(s, 1016 + c.dx, 500 + c.dy, c.gain, 1.25f);
        ASSERT_EQ(played_samples().size(), 1u);
        const PlayedSample &p = played_samples()[0];
        EXPECT_EQ(p.sample, s);
        EXPECT_NEAR(p.gain, c.heard_gain, 1e-6);
        if (c.heard_gain > 0 || c.dy == 0) {
            EXPECT_NEAR(p.pan, c.pan, 1e-6);
        }
        EXPECT_EQ(p.speed, 1.25f);
    }
    // The listener moves with its player.
    put_player(listener, 1640, 500);
    played_samples().clear();
    glz_play_sample(s, 1016, 500, 1, 1);
    ASSERT_EQ(played_samples().size(), 1u);
    EXPECT_NEAR(played_samples()[0].gain, 0.5f, 1e-6);
    EXPECT_NEAR(played_samples()[0].pan, -1, 1e-6);

    // No listener (or none that can be looked up): the sound plays as given.
    for (int none : {-1, 16, 5}) {
        SCOPED_TRACE(none);
        glz_local_player = none;
        played_samples().clear();
        glz_play_sample(s, 99999, -5000, 0.7f, 1);
        ASSERT_EQ(played_samples().size(), 1u);
        EXPECT_EQ(played_samples()[0].gain, 0.7f);
        EXPECT_EQ(played_samples()[0].pan, 0.0f);
    }
    // A silent re-run plays nothing.
    glz_local_player = 2;
    glz_replay_rewind = true;
    played_samples().clear();
    glz_play_sample(s, 1016, 500, 1, 1);
    glz_local_player = -1;
    glz_play_sample(s, 1016, 500, 1, 1);
    glz_replay_rewind = false;
    EXPECT_TRUE(played_samples().empty());
}

time_t fixed_now = 0;
time_t fixed_clock(time_t *out)
{
    if (out)
        *out = fixed_now;
    return fixed_now;
}

time_t local_time(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

TEST(DateString, AFixedClockGivesMonthDayYearAndTheTimeWithoutSpaces)
{
    glz_date_clock = fixed_clock;
    struct Case {
        int y, mo, d, h, mi, s;
        const char *text;
    } cases[] = {
        {2019, 3, 5, 9, 4, 7, "03-05-2019 - 090407"},
        {2026, 12, 31, 23, 59, 58, "12-31-2026 - 235958"},
        {2000, 1, 1, 0, 0, 0, "01-01-2000 - 000000"},
    };
    const char *first = nullptr;
    for (const Case &c : cases) {
        fixed_now = local_time(c.y, c.mo, c.d, c.h, c.mi, c.s);
        const char *text = glz_get_date_string();
        EXPECT_STREQ(text, c.text);
        if (!first)
            first = text;
        EXPECT_EQ(text, first); // one buffer, overwritten by every call
    }
    glz_date_clock = time;
    EXPECT_EQ(strlen(glz_get_date_string()), strlen("03-05-2019 - 090407"));
}

} // namespace
