// Replays, headless through the match driver: the header byte for byte, a
// live match and its playback with equal state hashes at every step (through
// the decision and the game-over steps after it), a rewind that equals a
// fresh re-simulation, rewinds and steps back from snapshots anywhere in a
// long 16-player replay, the user's settings back after playback, a restart
// with its sounds and music and a silent rewind, a change of players closing
// the recording, and damaged headers refused.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"

#include "game/file/database.h"
#include "game/glz.h"
#include "game/interface/menu.h"
#include "game/network/network.h"
#include "game/probe.h"
#include "game/tables.h"
#include "game/world/world.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The replay files the live matches of this test wrote, oldest first.
std::vector<std::string> replay_files()
{
    std::vector<std::string> files;
    char dir[1024];
    if (!kvf_data_path || !kvf_get_filename(kvf_data_path, "replays", dir, sizeof(dir)))
        return files;
    DIR *d = opendir(dir);
    if (!d)
        return files;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".zqr")
            files.push_back(std::string(dir) + "/" + name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

// Two minutes of Death Match at 1 frag for four players: decided within
// its first 900 steps, then the game-over steps after it.
GLZ_MATCH_SETUP decided_match()
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 4, 0);
    s.option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    s.option[GLZ_OPTION_DEATH_MATCH_FRAGS] = 1;
    s.option[GLZ_OPTION_TIME_LIMIT] = 1;
    return s;
}

class Replay : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(glz_match_environment(NULL));
        // Start-up makes the replay folder; the headless driver does not.
        char dir[1024];
        ASSERT_TRUE(kvf_data_path && kvf_get_filename(kvf_data_path, "replays", dir, sizeof(dir)));
        al_make_directory(dir);
    }
    void TearDown() override
    {
        glz_finish_replay();
        glz_match_end();
    }
    // Plays a live match of `steps` scripted steps, keeping the hash after
    // the set-up and after every step; returns its replay file.
    std::string live(GLZ_MATCH_SETUP &s, int steps, std::vector<uint64_t> &hashes)
    {
        std::vector<std::string> before = replay_files();
        EXPECT_TRUE(glz_match_start(&s));
        hashes.push_back(glz_state_hash());
        for (int step = 0; step < steps; step++) {
            uint8_t bits[GLZ_MATCH_MAX_PLAYERS];
            glz_match_script(&s, step, bits);
            glz_match_tick(bits);
            hashes.push_back(glz_state_hash());
        }
        glz_match_end();
        std::vector<std::string> after = replay_files();
        EXPECT_EQ(after.size(), before.size() + 1);
        for (const std::string &f : after)
            if (std::find(before.begin(), before.end(), f) == before.end())
                return f;
        return "";
    }
};

TEST_F(Replay, HeaderAndStepsByteForByte)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 1);
    std::vector<uint64_t> hashes;
    std::string path = live(s, 25, hashes);
    Bytes bytes = glz_test_read_file(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'Z', 'Q', 'R', 1}));
    // 4 + 33 x 4 + 16 presence bytes + per player (4 + 2 + n) + 4, then two
    // bytes per step.
    ALLEGRO_FILE *f = al_fopen(path.c_str(), "rb");
    GLZ_REPLAY_HEADER h;
    EXPECT_EQ(glz_read_replay_header(f, &h), GLZ_REPLAY_HEADER_OK);
    al_fclose(f);
    size_t header = 4 + 132 + 16 + 4;
    for (int slot = 0; slot < 16; slot++) {
        if (h.present[slot])
            header += 4 + 2 + strlen(h.name[slot]) + 1;
    }
    EXPECT_EQ(bytes.size(), header + 2 * 25);
    // The options as the match used them, in registration order.
    int32_t seed;
    memcpy(&seed, &bytes[4], 4);
    EXPECT_EQ(seed, s.seed);
    int32_t mode;
    memcpy(&mode, &bytes[4 + 8], 4);
    EXPECT_EQ(mode, glz_option[GLZ_OPTION_GAME_MODE]);
    EXPECT_EQ(h.players, 2);
    EXPECT_EQ((size_t)h.length, header);
    EXPECT_EQ(h.level, glz_level_hash);
}

TEST_F(Replay, PlaybackFollowsTheLiveMatchStepByStep)
{
    GLZ_MATCH_SETUP s = decided_match();
    std::vector<uint64_t> live_hashes;
    std::string path = live(s, 900, live_hashes);
    ASSERT_TRUE(glz_match_start(&s));
    GLZ_STATE_HASH_PARTS first;
    glz_state_hash_parts(&first);
    glz_match_end();
    int saved_mode = glz_option[GLZ_OPTION_GAME_MODE];
    uint32_t saved_seed = (uint32_t)glz_seed;
    ASSERT_TRUE(glz_play_replay(path.c_str(), 0));
    EXPECT_EQ(glz_state, GLZ_STATE_REPLAY);
    EXPECT_EQ(glz_state_hash(), live_hashes[0]) << "after the set-up";
    for (size_t step = 1; step < live_hashes.size(); step++) {
        ASSERT_TRUE(glz_replay_logic_tick());
        ASSERT_EQ(glz_state_hash(), live_hashes[step]) << "step " << step;
    }
    EXPECT_GE(glz_winner, 0) << "the match was decided";
    // At the end of the data a plain replay rests on its last step.
    uint64_t last = glz_state_hash();
    glz_replay_logic_tick();
    EXPECT_EQ(glz_state_hash(), last);

    // A rewind from step 900 re-simulates to step 840 silently; the tick's
    // own step then makes it 841.
    kvf_key[ALLEGRO_KEY_LEFT] = true;
    glz_replay_logic();
    EXPECT_FALSE(kvf_key[ALLEGRO_KEY_LEFT]);
    EXPECT_EQ(glz_tick, 841);
    EXPECT_EQ(glz_state_hash(), live_hashes[841]);
    EXPECT_FALSE(glz_replay_rewind);
    // Step mode: Right runs exactly one step, nothing without it.
    kvf_key[ALLEGRO_KEY_ENTER] = true;
    glz_replay_logic();
    EXPECT_TRUE(glz_replay_step);
    glz_replay_logic();
    EXPECT_EQ(glz_tick, 841);
    kvf_key[ALLEGRO_KEY_RIGHT] = true;
    glz_replay_logic();
    EXPECT_EQ(glz_tick, 842);
    EXPECT_EQ(glz_state_hash(), live_hashes[842]);
    // Up restarts from the set-up.
    kvf_key[ALLEGRO_KEY_UP] = true;
    glz_replay_logic();
    EXPECT_EQ(glz_tick, 0);
    GLZ_STATE_HASH_PARTS again;
    glz_state_hash_parts(&again);
    const char *diff = glz_state_hash_first_difference(&first, &again);
    EXPECT_EQ(diff, nullptr) << diff;
    EXPECT_EQ(glz_state_hash(), live_hashes[0]);

    // The user's settings come back when the playback ends.
    glz_finish_replay();
    EXPECT_EQ(glz_option[GLZ_OPTION_GAME_MODE], saved_mode);
    EXPECT_EQ((uint32_t)glz_seed, saved_seed);
}

// Rewinds (Left) and steps back (step mode) re-simulate from the snapshots
// kept during playback: at every target the state equals that of the live
// match (itself equal to a re-simulation from the set-up, above), and so
// does every step after it. Snapshots every 32 steps (keys every 512) give
// many snapshots, keys and deltas against them in a short replay; the
// targets are drawn from a seeded stream, forwards and backwards.
TEST_F(Replay, RewindsFromSnapshotsEqualTheRecordedMatch)
{
    const int steps = 1200;
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 16, 0);
    for (int k = 0; k < 8; k++)
        s.option[GLZ_OPTION_STOCK_NORMAL + k] = 50;
    s.option[GLZ_OPTION_RANDOM_ITEMS] = 1;
    std::vector<uint64_t> live_hashes;
    std::string path = live(s, steps, live_hashes);
    ASSERT_EQ(live_hashes.size(), (size_t)steps + 1);
    const int saved_interval = glz_replay_snapshot_interval;
    glz_replay_snapshot_interval = 32;
    struct Restore {
        int value;
        ~Restore() { glz_replay_snapshot_interval = value; }
    } restore{saved_interval};
    ASSERT_TRUE(glz_play_replay(path.c_str(), 0));
    std::mt19937 random(20261216);
    auto press = [](int key) {
        kvf_key[key] = true;
        glz_replay_logic();
        kvf_key[key] = false;
    };
    // Hashing is most of the work here: the first steps after a target and
    // every 8th, where a difference that was put back would still show.
    auto forward = [&](int n) {
        for (int i = 0; i < n && glz_tick < steps; i++) {
            ASSERT_TRUE(glz_replay_logic_tick());
            if (i < 3 || glz_tick % 8 == 0 || glz_tick == steps) {
                ASSERT_EQ(glz_state_hash(), live_hashes[glz_tick]) << "forward to step " << glz_tick;
            }
        }
    };
    int rewinds = 0, steps_back = 0;
    for (int round = 0; round < 30 && !HasFailure(); round++) {
        // Somewhere ahead (or behind, through a run of rewinds), then back.
        if (random() % 3 != 0) {
            forward((int)(random() % 200));
        } else {
            for (int k = (int)(random() % 12); k > 0 && glz_tick > 0; k--) {
                int before = glz_tick;
                press(ALLEGRO_KEY_LEFT);
                // Left re-simulates to 60 steps back; the tick's own step follows.
                int expected = (before > GLZ_REPLAY_REWIND_STEPS ? before - GLZ_REPLAY_REWIND_STEPS : 0) + 1;
                ASSERT_EQ(glz_tick, expected) << "Left from step " << before;
                ASSERT_EQ(glz_state_hash(), live_hashes[glz_tick]) << "Left from step " << before;
                rewinds++;
            }
        }
        if (random() % 2 == 0) {
            press(ALLEGRO_KEY_ENTER);
            ASSERT_TRUE(glz_replay_step);
            for (int k = (int)(random() % 6); k > 0; k--) {
                int before = glz_tick;
                bool back = random() % 3 != 0 && before > 0;
                press(back ? ALLEGRO_KEY_LEFT : ALLEGRO_KEY_RIGHT);
                ASSERT_EQ(glz_tick, back ? before - 1 : before < steps ? before + 1 : before);
                ASSERT_EQ(glz_state_hash(), live_hashes[glz_tick]) << "step mode from step " << before;
                steps_back += back;
            }
            press(ALLEGRO_KEY_ENTER); // out of step mode: the tick's own step runs
            ASSERT_FALSE(glz_replay_step);
            ASSERT_EQ(glz_state_hash(), live_hashes[glz_tick]) << "out of step mode at step " << glz_tick;
        }
    }
    EXPECT_GT(rewinds, 10);
    EXPECT_GT(steps_back, 10);
    // The rest of the replay from wherever the last rewind left it.
    forward(steps);
    EXPECT_EQ(glz_tick, steps);
    // One snapshot per 32 steps reached, within the budget.
    EXPECT_GE(glz_replay_snapshot_count(), steps / 32);
    EXPECT_GT(glz_replay_snapshot_memory(), 0u);
    EXPECT_LT(glz_replay_snapshot_memory(), (size_t)GLZ_REPLAY_SNAPSHOT_BUDGET);
    glz_finish_replay();
    EXPECT_EQ(glz_replay_snapshot_memory(), 0u);
}

// ---- sounds of a restart and a rewind ----

std::vector<std::string> &music_started()
{
    static std::vector<std::string> started;
    return started;
}

bool record_music(const char *path)
{
    music_started().push_back(path);
    return true;
}

// What the sound probe logged since the last call: the sound effects asked
// for (started, refused or without a sample) and the slot of the last one
// started (-1: none, or a character's own sound).
struct ProbeSounds {
    long asked = 0;
    int last_slot = -1;
};

ProbeSounds probe_sounds(const std::string &log, size_t *seen)
{
    glz_probe_tick();
    Bytes bytes = glz_test_read_file(log);
    std::string text(bytes.begin(), bytes.end());
    ProbeSounds r;
    for (size_t at = *seen; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        long started, refused, missing;
        int slot;
        if (sscanf(text.substr(at, end - at).c_str(), "sound %ld %ld %ld %d", &started, &refused, &missing, &slot) ==
            4) {
            r.asked += started + refused + missing;
            r.last_slot = slot;
        }
        at = end + 1;
    }
    *seen = text.size();
    return r;
}

TEST_F(Replay, UpRestartsWithItsSoundsAndMusicWhileLeftStaysSilent)
{
    // The characters' voices load only with the audio system (silent here).
    if (!al_install_audio() || !al_reserve_samples(16) || !al_init_acodec_addon())
        GTEST_SKIP() << "no audio system";
    kvf_flags |= KVF_USE_SOUND;
    ASSERT_TRUE(glz_load_sounds());
    ASSERT_TRUE(glz_build_music_database());
    ASSERT_GT(glz_music_database->entries, 0);
    glz_music_play_proc = record_music;
    std::string log = glz_test_temp_dir() + "/probe.log";
    setenv("GLZ_PROBE_LOG", log.c_str(), 1);
    setenv("GLZ_PROBE_SOUNDS", "1", 1);
    glz_probe_init();
    size_t seen = 0;

    GLZ_MATCH_SETUP s = decided_match();
    std::vector<uint64_t> hashes;
    std::string path = live(s, 900, hashes);
    music_started().clear();
    ASSERT_TRUE(glz_play_replay(path.c_str(), 0));
    ASSERT_EQ(music_started().size(), 1u);
    const std::string match_music = music_started().back();
    EXPECT_NE(match_music, GLZ_RESULTS_MUSIC);
    while (glz_tick < 900)
        ASSERT_TRUE(glz_replay_logic_tick());
    ASSERT_GE(glz_winner, 0);
    EXPECT_EQ(music_started().back(), GLZ_RESULTS_MUSIC);
    probe_sounds(log, &seen);

    struct Case {
        const char *what;
        bool step_mode;
        int key;
        bool sounds; // spawn voices, tele-in sounds and the match music
    } cases[] = {
        {"Left", false, ALLEGRO_KEY_LEFT, false},
        {"Left in step mode", true, ALLEGRO_KEY_LEFT, false},
        {"Up", true, ALLEGRO_KEY_UP, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        glz_replay_step = c.step_mode;
        kvf_clear_sample_queue();
        music_started().clear();
        probe_sounds(log, &seen);
        kvf_key[c.key] = true;
        glz_replay_logic();
        ProbeSounds heard = probe_sounds(log, &seen);
        if (c.sounds) {
            EXPECT_EQ(glz_tick, 0);
            // One tele-in and one spawn voice per player, the match music again.
            EXPECT_EQ(heard.asked, 4);
            EXPECT_EQ(heard.last_slot, GLZ_SAMPLE_TELEIN);
            EXPECT_EQ(kvf_queued_samples, 4);
            EXPECT_EQ(music_started(), std::vector<std::string>{match_music});
        } else {
            EXPECT_GT(glz_tick, 800);
            EXPECT_EQ(kvf_queued_samples, 0);
            EXPECT_TRUE(music_started().empty());
            if (c.step_mode) { // nothing but the silent re-simulation ran
                EXPECT_EQ(heard.asked, 0);
            }
        }
        EXPECT_FALSE(glz_replay_rewind);
    }

    glz_finish_replay();
    glz_probe_close();
    unsetenv("GLZ_PROBE_LOG");
    glz_music_play_proc = kvf_play_music;
    kvf_flags &= ~KVF_USE_SOUND;
}

TEST_F(Replay, AChangeOfPlayersClosesTheRecording)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 0);
    std::vector<std::string> before = replay_files();
    ASSERT_TRUE(glz_match_start(&s));
    uint8_t bits[GLZ_MATCH_MAX_PLAYERS] = {};
    for (int i = 0; i < 5; i++)
        glz_match_tick(bits);
    ASSERT_NE(glz_replay_file, nullptr);
    int slot = glz_match_player_slot(1);
    glz_client_game->player[slot]->playing = 0; // removed mid-match
    glz_match_tick(bits);
    EXPECT_EQ(glz_replay_file, nullptr);
    glz_client_game->player[slot]->playing = 1;
    glz_match_end();
    std::vector<std::string> after = replay_files();
    ASSERT_EQ(after.size(), before.size() + 1);
    ALLEGRO_FILE *f = al_fopen(after.back().c_str(), "rb");
    GLZ_REPLAY_HEADER h;
    ASSERT_EQ(glz_read_replay_header(f, &h), GLZ_REPLAY_HEADER_OK);
    EXPECT_EQ(al_fsize(f), h.length + 2 * 5); // whole steps only
    al_fclose(f);
}

// ---- headers ----

Bytes le32(int32_t v)
{
    return {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
}

// A header with one player in slot 2 named "Ann".
Bytes sample_header(int mode = 1, int version = 1)
{
    Bytes b = {'Z', 'Q', 'R', (unsigned char)version};
    for (int i = 0; i < 33; i++) {
        Bytes v = le32(i == 0 ? 777 : i == 2 ? mode : 1);
        b.insert(b.end(), v.begin(), v.end());
    }
    for (int slot = 0; slot < 16; slot++) {
        b.push_back(slot == 2);
        if (slot != 2)
            continue;
        Bytes c = le32(0x1234);
        b.insert(b.end(), c.begin(), c.end());
        b.push_back(4);
        b.push_back(0);
        b.insert(b.end(), {'A', 'n', 'n', 0});
    }
    Bytes l = le32(0x5678);
    b.insert(b.end(), l.begin(), l.end());
    return b;
}

int read_header(Bytes bytes, GLZ_REPLAY_HEADER *h)
{
    ALLEGRO_FILE *f = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    int result = glz_read_replay_header(f, h);
    al_fclose(f);
    return result;
}

TEST(ReplayHeader, WholeHeadersOnly)
{
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    GLZ_REPLAY_HEADER h;
    Bytes good = sample_header();
    ASSERT_EQ(read_header(good, &h), GLZ_REPLAY_HEADER_OK);
    EXPECT_EQ(h.players, 1);
    EXPECT_TRUE(h.present[2]);
    EXPECT_STREQ(h.name[2], "Ann");
    EXPECT_EQ(h.character[2], 0x1234u);
    EXPECT_EQ(h.level, 0x5678u);
    EXPECT_EQ(h.length, (int64_t)good.size());
    // Cut anywhere: never read past, never accepted.
    for (size_t n = 1; n < good.size(); n++)
        EXPECT_NE(read_header(Bytes(good.begin(), good.begin() + (long)n), &h), GLZ_REPLAY_HEADER_OK) << n;

    size_t name_length_at = 4 + 132 + 3 + 4;
    Bytes no_players = good;
    no_players[4 + 132 + 2] = 0;
    no_players.erase(no_players.begin() + 4 + 132 + 3, no_players.begin() + 4 + 132 + 3 + 10);
    Bytes long_name = good;
    long_name[name_length_at] = 0x2c; // 300
    long_name[name_length_at + 1] = 0x01;
    Bytes unterminated = good;
    unterminated[name_length_at + 2 + 3] = 'x';
    Bytes zero_length = good;
    zero_length[name_length_at] = 0;
    Bytes presence_two = good;
    presence_two[4 + 132 + 3 + 10] = 2; // slot 3, after slot 2's record
    Bytes bad_end_option = good;
    bad_end_option[4 + 4] = 9;
    Bytes wrong_magic = good;
    wrong_magic[0] = 'X';
    struct Case {
        const char *what;
        Bytes bytes;
        int result;
    };
    const Case cases[] = {
        {"another version", sample_header(1, 2), GLZ_REPLAY_HEADER_VERSION},
        {"wrong magic", wrong_magic, GLZ_REPLAY_HEADER_NOT_A_REPLAY},
        {"unknown mode 5", sample_header(5), GLZ_REPLAY_HEADER_DAMAGED},
        {"explore", sample_header(7), GLZ_REPLAY_HEADER_OK},
        {"negative mode", sample_header(-1), GLZ_REPLAY_HEADER_DAMAGED},
        {"no player", no_players, GLZ_REPLAY_HEADER_DAMAGED},
        {"a name longer than its buffer", long_name, GLZ_REPLAY_HEADER_DAMAGED},
        {"a name without its terminator", unterminated, GLZ_REPLAY_HEADER_DAMAGED},
        {"a name of length 0", zero_length, GLZ_REPLAY_HEADER_DAMAGED},
        {"a presence byte of 2", presence_two, GLZ_REPLAY_HEADER_DAMAGED},
        {"an end option out of range", bad_end_option, GLZ_REPLAY_HEADER_DAMAGED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_header(c.bytes, &h), c.result) << c.what;
    al_uninstall_system();
}

} // namespace

namespace {

// A negative stock or an oversized worth from a master or a file would allow
// a shot every step; the set-up holds them within their menu ranges, and the
// recording keeps what the match ran with.
TEST_F(Replay, OptionsTheMatchUsedAreRecorded)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 0);
    s.option[GLZ_OPTION_STOCK_NORMAL] = -5;
    s.option[GLZ_OPTION_AMMO_WORTH] = 500;
    std::vector<uint64_t> hashes;
    std::string path = live(s, 3, hashes);
    ALLEGRO_FILE *f = al_fopen(path.c_str(), "rb");
    GLZ_REPLAY_HEADER h;
    ASSERT_EQ(glz_read_replay_header(f, &h), GLZ_REPLAY_HEADER_OK);
    al_fclose(f);
    EXPECT_EQ(h.option[2 + GLZ_OPTION_STOCK_NORMAL], 0);
    EXPECT_EQ(h.option[2 + GLZ_OPTION_AMMO_WORTH], 99);
}

} // namespace

namespace {

// How many on-screen messages read `text`.
int messages_reading(const char *text)
{
    int n = 0;
    for (int i = 0; glz_messages && i < glz_messages->count; i++)
        n += strcmp(glz_messages->message[i].text, text) == 0;
    return n;
}

} // namespace

// View Replay on a file it cannot play whole says so: before playback for
// one whose header cannot be read, at the end of the data for one cut
// inside a step; a whole file plays to its end without a word.
TEST_F(Replay, FilesThatCannotBePlayedWholeSayTheyAreDamaged)
{
    if (!glz_messages)
        glz_messages = glz_create_message_list();
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 1);
    std::vector<uint64_t> hashes;
    std::string path = live(s, 20, hashes);
    Bytes whole = glz_test_read_file(path);
    ALLEGRO_FILE *f = al_fopen(path.c_str(), "rb");
    GLZ_REPLAY_HEADER h;
    ASSERT_EQ(glz_read_replay_header(f, &h), GLZ_REPLAY_HEADER_OK);
    al_fclose(f);
    size_t header = (size_t)h.length;
    ASSERT_EQ(whole.size(), header + 2 * 20);
    Bytes random(300);
    std::mt19937 r(7);
    for (unsigned char &b : random)
        b = (unsigned char)r();
    std::string fifo = path + ".fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    struct {
        const char *name;
        Bytes bytes;      // written to the file played, unless `file` is given
        const char *file; // played as it is
        bool starts;      // playback begins
        int steps;        // whole steps it plays
    } cases[] = {
        {"empty", {}, NULL, false, 0},
        {"three bytes", {'Z', 'Q', 'R'}, NULL, false, 0},
        {"random", random, NULL, false, 0},
        {"cut inside the header", Bytes(whole.begin(), whole.begin() + (long)header / 2), NULL, false, 0},
        {"a FIFO", {}, fifo.c_str(), false, 0},
        {"cut inside a step", Bytes(whole.begin(), whole.begin() + (long)header + 2 * 12 + 1), NULL, true, 12},
        {"whole", whole, NULL, true, 20},
    };
    std::string played = path + ".case";
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        glz_messages->count = 0; // each case reads only its own messages
        int told = 0;
        if (!c.file) {
            ASSERT_TRUE(glz_test_write_file(played, c.bytes));
        }
        const char *file = c.file ? c.file : played.c_str();
        ASSERT_EQ(glz_play_replay(file, 0), c.starts);
        bool damaged = !c.starts || c.steps < 20;
        if (c.starts) {
            EXPECT_EQ(messages_reading(GLZ_REPLAY_DAMAGED_TEXT), told) << "not before the cut is met";
            int stepped = 0;
            for (int tick = 0; tick < c.steps + 5; tick++) {
                int before = glz_tick;
                ASSERT_TRUE(glz_replay_logic_tick());
                stepped += glz_tick != before;
            }
            EXPECT_EQ(stepped, c.steps);
            EXPECT_EQ(glz_state_hash(), hashes[(size_t)c.steps]);
            glz_finish_replay();
        }
        EXPECT_EQ(messages_reading(GLZ_REPLAY_DAMAGED_TEXT), told + (damaged ? 1 : 0));
    }
    remove(fifo.c_str());
    remove(played.c_str());
}

// A recording that cannot be written leaves no file behind and says so:
// the replay folder gone (a file in its place), or a disk that fills up
// (a file-size limit makes every write past it fail, as a full disk does).
TEST_F(Replay, ARecordingThatCannotBeWrittenLeavesNoFileAndSaysSo)
{
    if (!glz_messages)
        glz_messages = glz_create_message_list();
    char dir[1024];
    ASSERT_TRUE(kvf_get_filename(kvf_data_path, "replays", dir, sizeof(dir)));
    struct {
        const char *name;
        bool folder_is_a_file;
        rlim_t size_limit; // RLIM_INFINITY: none
    } cases[] = {
        {"folder is a file", true, RLIM_INFINITY},
        {"disk full inside the header", false, 40},
        {"disk full during the match", false, 4096 + 200},
    };
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        glz_messages->count = 0;
        int told = 0;
        if (c.folder_is_a_file) {
            ASSERT_EQ(system((std::string("rm -rf '") + dir + "'").c_str()), 0);
            ASSERT_TRUE(glz_test_write_text(dir, "not a folder"));
        }
        std::vector<std::string> before = replay_files();
        struct rlimit old_limit;
        getrlimit(RLIMIT_FSIZE, &old_limit);
        struct rlimit limit = {c.size_limit, old_limit.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 1);
        bool started = glz_match_start(&s);
        for (int step = 0; started && step < 3000; step++) {
            uint8_t bits[GLZ_MATCH_MAX_PLAYERS];
            glz_match_script(&s, step, bits);
            glz_match_tick(bits);
        }
        glz_match_end();
        setrlimit(RLIMIT_FSIZE, &old_limit);
        ASSERT_TRUE(started);
        EXPECT_EQ(replay_files(), before);
        EXPECT_EQ(messages_reading(GLZ_REPLAY_NOT_SAVED_TEXT), told + 1);
        if (c.folder_is_a_file) {
            remove(dir);
            al_make_directory(dir);
        }
    }
    signal(SIGXFSZ, old_handler);
}
