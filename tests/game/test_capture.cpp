// Video capture with the real ffmpeg under Xvfb, checked with ffprobe: a
// small content of our own (odd window, counted steps, a real-time audio
// pass on OpenAL's silent "null" output, which plays samples at about the
// clock's pace, slower on a loaded machine) and a replay recorded by a live
// headless match. Also: the sample conversion, stale frames of an earlier
// capture kept out, the temporary directory empty after success and
// failures, a path with spaces, quotes and "$", and failing or missing
// encoders reported.
#include "glz_test.h"
#include "match_driver.h"

#include "game/capture/avc.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "game/world/replay.h"
#include "game/world/world.h"
#include "game/glz.h"

#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_primitives.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <math.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> dir_entries(const std::string &dir)
{
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                out.push_back(n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Runs a program without a shell and returns what it printed.
std::string run_output(std::vector<std::string> args)
{
    int fd[2];
    if (pipe(fd) != 0)
        return "";
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, fd[1], 1);
    posix_spawn_file_actions_addclose(&a, fd[0]);
    std::vector<char *> argv;
    for (std::string &s : args)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);
    pid_t pid;
    int err = posix_spawnp(&pid, argv[0], &a, NULL, argv.data(), environ);
    posix_spawn_file_actions_destroy(&a);
    close(fd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof(buf))) > 0)
        out.append(buf, (size_t)n);
    close(fd[0]);
    if (err == 0) {
        int status;
        waitpid(pid, &status, 0);
    }
    return out;
}

struct Probe {
    int width = 0, height = 0, frames = -1;
    bool audio = false;
    double audio_duration = -1;
    std::string audio_codec, video_codec;
};

// ffprobe's view of a video: one "key=value" line per field, streams in turn.
Probe probe(const std::string &path)
{
    Probe p;
    std::string out = run_output({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                  "stream=codec_type,codec_name,width,height,nb_read_frames,duration", "-of",
                                  "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> kv;
    std::string type;
    size_t pos = 0;
    auto flush = [&]() {
        if (kv["codec_type"] == "video") {
            p.width = atoi(kv["width"].c_str());
            p.height = atoi(kv["height"].c_str());
            p.frames = atoi(kv["nb_read_frames"].c_str());
            p.video_codec = kv["codec_name"];
        } else if (kv["codec_type"] == "audio") {
            p.audio = true;
            p.audio_duration = atof(kv["duration"].c_str());
            p.audio_codec = kv["codec_name"];
        }
        kv.clear();
    };
    while (pos < out.size()) {
        size_t e = out.find('\n', pos);
        if (e == std::string::npos)
            e = out.size();
        std::string line = out.substr(pos, e - pos);
        pos = e + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = line.substr(0, eq);
        if (k == "codec_name" && !kv.empty())
            flush();
        kv[k] = line.substr(eq + 1);
    }
    flush();
    return p;
}

std::string last_message()
{
    if (!glz_messages || glz_messages->count == 0)
        return "";
    const GLZ_MESSAGE &m = glz_messages->message[glz_messages->count - 1];
    std::string s;
    for (int l = 0; l < m.lines; l++)
        s += (l ? " " : "") + std::string(m.line[l]);
    return s;
}

// The sound recorded so far in the audio pass, in seconds of the mixer's
// output: the audio device's own progress (-1 outside the pass).
double recorded_seconds()
{
    ALLEGRO_FILE *f = avc_audio_output_file;
    ALLEGRO_MIXER *mixer = al_is_audio_installed() ? al_get_default_mixer() : NULL;
    if (!f || !mixer)
        return -1.0;
    return (double)al_ftell(f) / 4.0 / (double)al_get_mixer_frequency(mixer);
}

// A content of `steps` steps drawing a moving square; the audio
// pass is timed from its init, just before its step timer starts, to its
// last step (see ReplayPass below), and the sound recorded by its last step
// is noted.
struct Content {
    int steps = 30;
    int step = 0;
    int inits = 0;
    int renders = 0;
    Clock::time_point pass_start, pass_end;
    Clock::time_point last_step;
    double longest_gap = 0.0; // seconds between two steps of the last pass (or its init and first step)
    double recorded = -1.0;   // seconds of sound recorded by the last step of the audio pass
};

bool content_init(void *data)
{
    Content *c = (Content *)data;
    c->step = 0;
    c->inits++;
    c->pass_start = c->last_step = Clock::now(); // the last init's is the audio pass's
    c->longest_gap = 0.0;
    return true;
}

bool content_logic(void *data)
{
    Content *c = (Content *)data;
    Clock::time_point now = Clock::now();
    c->longest_gap = std::max(c->longest_gap, std::chrono::duration<double>(now - c->last_step).count());
    c->last_step = now;
    if (c->step >= c->steps) {
        c->pass_end = now;
        c->recorded = recorded_seconds();
        return false;
    }
    c->step++;
    return true;
}

void content_render(void *data)
{
    Content *c = (Content *)data;
    c->renders++;
    al_clear_to_color(al_map_rgb(0, 0, 80));
    al_draw_filled_rectangle(c->step, 10, c->step + 20, 30, al_map_rgb(255, 200, 0));
}

// The sound of a capture, against the audio device's own progress: the
// video holds all the mixer produced up to the last step, read at the
// mixer's frequency and two channels (another rate or channel count would
// stretch or squeeze it), and little more: the mixer's buffering and a
// frame. How much the device played in the pass is the machine's: a loaded
// one plays the silent output slower than the wall clock, so the sound is
// not held to the pass's wall time.
void expect_sound(double duration, double recorded)
{
    printf("sound %.3f s, recorded by the last step %.3f s\n", duration, recorded);
    ASSERT_GT(recorded, 0.0) << "no sound recorded during the steps";
    EXPECT_GE(duration, recorded - 0.03);
    EXPECT_LE(duration, recorded + 0.15 + 1.0 / 60);
}

class Capture : public ::testing::Test {
  protected:
    std::string tmp, out_dir, cwd, saved_path;
    ALLEGRO_DISPLAY *display = nullptr;

    void SetUp() override
    {
        if (!glz_test_have_display())
            GTEST_SKIP() << "no display";
        if (run_output({"ffmpeg", "-version"}).empty())
            GTEST_SKIP() << "no ffmpeg";
        const char *p = getenv("PATH");
        saved_path = p ? p : "";
        ASSERT_TRUE(glz_match_environment(NULL));
        if (!al_is_audio_installed()) {
            ASSERT_TRUE(al_install_audio());
            ASSERT_TRUE(al_reserve_samples(4));
        }
        ASSERT_NE(al_get_default_mixer(), nullptr);
        if (!glz_messages)
            glz_messages = glz_create_message_list();
        tmp = glz_test_make_dir("capture_tmp");
        out_dir = glz_test_make_dir("capture_out");
        setenv("TMPDIR", tmp.c_str(), 1);
        strcpy(avc_encoder, "ffmpeg");
    }
    void TearDown() override
    {
        setenv("PATH", saved_path.c_str(), 1);
        strcpy(avc_encoder, "ffmpeg");
        if (display) {
            if (kvf_display == display)
                kvf_display = nullptr;
            al_destroy_display(display);
        }
    }
    void open_display(int w, int h)
    {
        al_set_new_display_flags(ALLEGRO_WINDOWED);
        display = al_create_display(w, h);
        ASSERT_NE(display, nullptr);
    }
};

TEST(CaptureSamples, FloatsClampedAndWrittenLittleEndian)
{
    struct {
        float in;
        int16_t out;
    } cases[] = {
        {0.0f, 0},        {1.5f, 32767},   {1.0f, 32767},     {-1.0f, -32768},     {-7.0f, -32768},
        {0.5f, 16384},    {-0.5f, -16384}, {0.00002f, 0},     {-0.00002f, 0},      {1e30f, 32767},
        {-1e30f, -32768}, {NAN, 0},        {INFINITY, 32767}, {-INFINITY, -32768},
    };
    for (auto &c : cases)
        EXPECT_EQ(avc_convert_sample(c.in), c.out) << c.in;

    // The callback writes left and right interleaved, low byte first; with
    // no file open it writes nothing.
    std::string path = glz_test_temp_dir() + "/samples.raw";
    float buffer[4] = {1.5f, -1.0f, 0.25f, -0.25f};
    avc_audio_mixer_callback(buffer, 2, NULL);
    avc_audio_output_file = al_fopen(path.c_str(), "wb");
    ASSERT_NE(avc_audio_output_file, nullptr);
    avc_audio_mixer_callback(buffer, 2, NULL);
    al_fclose(avc_audio_output_file);
    avc_audio_output_file = NULL;
    EXPECT_EQ(glz_test_read_file(path), (std::vector<unsigned char>{0xff, 0x7f, 0x00, 0x80, 0x00, 0x20, 0x00, 0xe0}));
    // The silence callback zeroes the whole stereo buffer.
    avc_audio_mixer_silence_callback(buffer, 2, NULL);
    for (float f : buffer)
        EXPECT_EQ(f, 0.0f);
}

TEST_F(Capture, OddWindowEvenVideoOneFramePerStepRealTimeSound)
{
    open_display(161, 91);
    Content c;
    c.steps = 45;
    // Frames of an aborted earlier capture, beyond this one's count, must not
    // enter the video.
    ALLEGRO_BITMAP *stale = al_create_bitmap(20, 20);
    for (int i = 45; i < 60; i++)
        ASSERT_TRUE(al_save_bitmap((tmp + "/avc_00000" + std::to_string(i) + ".png").c_str(), stale));
    al_destroy_bitmap(stale);
    std::string out = out_dir + "/plain.mp4";
    int before = glz_messages->count;
    ASSERT_TRUE(avc_start_capture(display, out.c_str(), content_init, content_logic, content_render, 60, 0, &c));
    EXPECT_EQ(glz_messages->count, before) << last_message();
    EXPECT_EQ(c.inits, 2);
    EXPECT_EQ(c.renders, 45);
    // The audio pass ran at the step rate.
    double pass = std::chrono::duration<double>(c.pass_end - c.pass_start).count();
    // Late only by what the machine held a step up (the longest gap between
    // two steps beyond one period): a timer of half the rate would take
    // 1.5 s with gaps of two periods.
    EXPECT_GT(pass, 44.0 / 60 - 0.02);
    EXPECT_LT(pass, 45.0 / 60 + 0.1 + (c.longest_gap - 1.0 / 60))
        << "the longest gap between steps " << c.longest_gap << " s";

    Probe p = probe(out);
    EXPECT_EQ(p.width, 162);
    EXPECT_EQ(p.height, 92);
    EXPECT_EQ(p.frames, 45);
    EXPECT_EQ(p.video_codec, "h264");
    ASSERT_TRUE(p.audio);
    EXPECT_EQ(p.audio_codec, "mp3");
    expect_sound(p.audio_duration, c.recorded);
    EXPECT_TRUE(dir_entries(tmp).empty()) << "the stale frames are gone too";
    EXPECT_EQ(avc_frame_counter, 0);
}

TEST_F(Capture, PathsWithSpacesQuotesAndDollars)
{
    open_display(64, 48);
    // The temporary directory and the output both hold characters a shell or
    // ffmpeg's own name patterns would take apart.
    std::string odd = glz_test_make_dir("capture odd 'q' \"d\" $HOME %d;x");
    setenv("TMPDIR", odd.c_str(), 1);
    Content c;
    c.steps = 12;
    std::string out = odd + "/my 'video' $HOME \"x\".mp4";
    ASSERT_TRUE(avc_start_capture(display, out.c_str(), content_init, content_logic, content_render, 60, 0, &c))
        << last_message();
    std::string plain = out_dir + "/renamed.mp4";
    ASSERT_EQ(rename(out.c_str(), plain.c_str()), 0);
    Probe p = probe(plain);
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.frames, 12);
    EXPECT_TRUE(dir_entries(odd).empty());
}

TEST_F(Capture, FailuresAreReportedAndCleanedUp)
{
    open_display(64, 48);
    std::string bin = glz_test_make_dir("fake_bin");
    glz_test_write_text(bin + "/ffmpeg", "#!/bin/sh\nexit 1\n");
    chmod((bin + "/ffmpeg").c_str(), 0755);
    std::string out = out_dir + "/failed.mp4";
    struct {
        const char *name;
        std::string path, encoder, tmpdir, message;
    } cases[] = {
        {"encoder exits 1", bin + ":" + saved_path, "ffmpeg", tmp, "The video encoder (ffmpeg) failed."},
        {"no encoder", saved_path, "glz-no-such-encoder", tmp, "Could not start the video encoder (ffmpeg)."},
        {"frames cannot be written", saved_path, "ffmpeg", tmp + "/missing",
         "Could not save the video's frames (is the disk full?)."},
    };
    for (auto &k : cases) {
        setenv("PATH", k.path.c_str(), 1);
        snprintf(avc_encoder, AVC_PATH_SIZE, "%s", k.encoder.c_str());
        setenv("TMPDIR", k.tmpdir.c_str(), 1);
        Content c;
        c.steps = 8;
        int before = glz_messages->count;
        EXPECT_FALSE(avc_start_capture(display, out.c_str(), content_init, content_logic, content_render, 60, 0, &c))
            << k.name;
        EXPECT_GT(glz_messages->count, before) << k.name;
        EXPECT_EQ(last_message(), k.message) << k.name;
        // The content was played to its end, the temporary files are gone
        // and the mixer is ours no longer.
        EXPECT_EQ(c.step, c.steps) << k.name;
        EXPECT_TRUE(dir_entries(tmp).empty()) << k.name;
        EXPECT_EQ(avc_audio_output_file, nullptr);
    }
}

// The replay player's callbacks, the second (audio) pass timed from its
// init, just before its step timer starts, to its last logic call. Not from
// its first logic call: a step held up under load leaves the timer's ticks
// queued behind it, and the steps after it run back to back.
struct ReplayPass {
    int inits = 0;
    Clock::time_point start, end;
    double recorded = -1.0; // seconds of sound recorded by the last step
} replay_pass;

bool timed_replay_init(void *data)
{
    replay_pass.inits++;
    bool ok = glz_avc_replay_init(data);
    if (replay_pass.inits == 2)
        replay_pass.start = Clock::now();
    return ok;
}

bool timed_replay_logic(void *data)
{
    bool more = glz_avc_replay_logic(data);
    if (!more && replay_pass.inits == 2) {
        replay_pass.end = Clock::now();
        replay_pass.recorded = recorded_seconds();
    }
    return more;
}

// A live headless match of two players records a replay; capturing it gives
// one frame per recorded step and ends at the title with the match freed.
TEST_F(Capture, ReplayOfALiveMatch)
{
    char dir[1024];
    ASSERT_TRUE(kvf_data_path && kvf_get_filename(kvf_data_path, "replays", dir, sizeof(dir)));
    al_make_directory(dir);
    std::vector<std::string> before = dir_entries(dir);
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 0);
    const int steps = 40;
    ASSERT_TRUE(glz_match_start(&s));
    for (int step = 0; step < steps; step++) {
        uint8_t bits[GLZ_MATCH_MAX_PLAYERS];
        glz_match_script(&s, step, bits);
        glz_match_tick(bits);
    }
    glz_match_end();
    std::vector<std::string> after = dir_entries(dir);
    std::string replay;
    for (const std::string &f : after)
        if (std::find(before.begin(), before.end(), f) == before.end())
            replay = std::string(dir) + "/" + f;
    ASSERT_FALSE(replay.empty());

    open_display(960, 540);
    kvf_display = display;
    // As the replay player starts it, to a file of the test's own (its
    // "myvideo.mp4" lies in the working directory, here the source tree).
    snprintf(glz_replay_fn, KVF_PATH_SIZE, "%s", replay.c_str());
    glz_replay_fl = GLZ_REPLAY_FLAG_CAPTURE;
    std::string out = out_dir + "/myvideo.mp4";
    replay_pass = ReplayPass();
    bool ok = avc_start_capture(display, out.c_str(), timed_replay_init, timed_replay_logic, glz_avc_replay_render, 60,
                                0, NULL);
    glz_replay_fn[0] = 0;
    ASSERT_TRUE(ok) << last_message();
    EXPECT_EQ(glz_state, GLZ_STATE_TITLE);
    EXPECT_EQ(glz_replay_file, nullptr);
    Probe p = probe(out);
    EXPECT_EQ(p.width, 960);
    EXPECT_EQ(p.height, 540);
    EXPECT_EQ(p.frames, steps);
    EXPECT_TRUE(p.audio);
    // Each step waits for its tick of the step timer: the audio pass takes
    // at least the steps at the step rate (more on a loaded machine).
    double pass = std::chrono::duration<double>(replay_pass.end - replay_pass.start).count();
    EXPECT_GT(pass, (steps - 1) / 60.0 - 0.02);
    expect_sound(p.audio_duration, replay_pass.recorded);
    EXPECT_TRUE(dir_entries(tmp).empty());
}

} // namespace
