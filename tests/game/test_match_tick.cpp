// The match tick and the cameras, headless through the match driver: one
// step per buffered frame and none without, replay bytes per step, the
// local controllers' path, camera depth, the clamps; two simulated
// machines fed the same frames; and the golden hash sequence of a fixed
// 16-player match of the shipped 16-player level.
#include "glz_test.h"
#include "match_driver.h"
#include "game/world/state_hash.h"

#include "game/world/world.h"
#include "game/network/network.h"
#include "game/controls.h"
#include "game/tables.h"
#include "game/glz.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class MatchTick : public ::testing::Test {
  protected:
    // The budget and its clock, as a test that changed them found them.
    double budget = glz_step_budget;
    double (*clock)(void) = glz_step_clock;
    void SetUp() override { ASSERT_TRUE(glz_match_environment(NULL)); }
    void TearDown() override
    {
        glz_step_budget = budget;
        glz_step_clock = clock;
        glz_match_end();
    }
};

TEST_F(MatchTick, OneStepPerBufferedFrameAndNoneWithout)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 2, 1);
    ASSERT_TRUE(glz_match_start(&s));
    uint64_t before = glz_state_hash();
    // No frame: no step; Show Scores still follows the local controller.
    kvf_key[ALLEGRO_KEY_A + GLZ_BUTTON_SHOW_SCORES] = true;
    glz_match_run_logic();
    EXPECT_TRUE(show_scores);
    EXPECT_EQ(glz_tick, 0);
    EXPECT_EQ(glz_state_hash(), before);
    kvf_key[ALLEGRO_KEY_A + GLZ_BUTTON_SHOW_SCORES] = false;
    glz_match_run_logic();
    EXPECT_FALSE(show_scores);

    // Three frames: three steps in one tick, each writing one replay byte
    // per playing player before it runs.
    std::string path = glz_test_temp_dir() + "/steps.zqr";
    glz_replay_file = al_fopen(path.c_str(), "wb");
    ASSERT_TRUE(glz_replay_file);
    const uint8_t frames[3][2] = {{0x01, 0x80}, {0x22, 0x00}, {0x08, 0x14}};
    for (const auto &f : frames)
        ASSERT_TRUE(glz_match_queue_frame(f));
    glz_match_run_logic();
    al_fclose(glz_replay_file);
    glz_replay_file = NULL;
    EXPECT_EQ(glz_tick, 3);
    std::vector<unsigned char> bytes = glz_test_read_file(path);
    EXPECT_EQ(bytes, (std::vector<unsigned char>{0x01, 0x80, 0x22, 0x00, 0x08, 0x14}));
    // The last frame's buttons are on the slots' controllers.
    EXPECT_TRUE(glz_controller[0]->state[GLZ_BUTTON_RIGHT].held);
    EXPECT_FALSE(glz_controller[0]->state[GLZ_BUTTON_LEFT].held);
    EXPECT_TRUE(glz_controller[1]->state[GLZ_BUTTON_LEFT].held);
    EXPECT_TRUE(glz_controller[1]->state[GLZ_BUTTON_JUMP].pressed);
}

TEST_F(MatchTick, LocalControllersDriveTheirPlayers)
{
    GLZ_MATCH_SETUP s = glz_match_default_setup();
    s.players = 3;
    s.local = 3;
    s.feed = GLZ_MATCH_FEED_CONTROLLERS;
    ASSERT_TRUE(glz_match_start(&s));
    const uint8_t bits[3] = {1 << GLZ_BUTTON_LEFT, 1 << GLZ_BUTTON_FIRE, 1 << GLZ_BUTTON_STRAFE};
    glz_match_tick(bits);
    EXPECT_EQ(glz_tick, 1); // the local game writes one frame per tick
    EXPECT_EQ(glz_client_game->input_buffer->frames, 0);
    for (int p = 0; p < 3; p++) {
        for (int b = 0; b < 8; b++)
            EXPECT_EQ(glz_client_game->player_controller[p]->button[b], (bits[p] >> b) & 1) << p << " " << b;
    }
}

TEST_F(MatchTick, SlotsThatDoNotPlayAreNotSimulated)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 3, 0);
    s.slot[0] = 1;
    s.slot[1] = 4;
    s.slot[2] = 9;
    ASSERT_TRUE(glz_match_start(&s));
    GLZ_STATE_HASH_PARTS before, after;
    glz_state_hash_parts(&before);
    const uint8_t bits[3] = {0x08, 0x04, 0x10};
    for (int i = 0; i < 10; i++)
        glz_match_tick(bits);
    glz_state_hash_parts(&after);
    for (int slot = 0; slot < 16; slot++) {
        if (slot == 1 || slot == 4 || slot == 9)
            continue;
        EXPECT_EQ(after.player[slot], before.player[slot]) << slot;
        EXPECT_FALSE(glz_controller[slot]->state[GLZ_BUTTON_RIGHT].held) << slot;
    }
    EXPECT_TRUE(glz_controller[1]->state[GLZ_BUTTON_RIGHT].held);
    EXPECT_TRUE(glz_controller[4]->state[GLZ_BUTTON_LEFT].held);
    EXPECT_TRUE(glz_controller[9]->state[GLZ_BUTTON_JUMP].held);
}

// The shared jet ring steps once in every playing player's turn: a particle
// that was in use before the step three times with three players, one that
// ends or leaves the room no more after that, and a jet that the second
// player's thrust starts from its own turn on.
TEST_F(MatchTick, SharedJetRingStepsOnceInEveryPlayersTurn)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 3, 0);
    ASSERT_TRUE(glz_match_start(&s));
    const uint8_t idle[3] = {0, 0, 0};
    for (int i = 0; i < 120; i++)
        glz_match_tick(idle);
    memset(glz_particle, 0, sizeof(glz_particle));
    auto start = [](int slot, float x, float y, int life) {
        GLZ_PARTICLE *q = &glz_particle[slot];
        q->x = x;
        q->y = y;
        q->vx = 1;
        q->life = q->life_total = life;
        q->fly = 1;
        q->flags = 1;
    };
    const float x = glz_player[0].x, y = glz_player[0].y;
    start(5, x, y, 50);
    start(70, x, y, 2);
    start(200, glz_weapon_room_edge(glz_level->bound_left, -4) - 1000, y, 50);
    GLZ_PLAYER *flyer = &glz_player[1];
    flyer->flags |= GLZ_PLAYER_FLAG_FLY;
    flyer->fly_timer = 100;
    flyer->jump_lock = 0;
    glz_current_particle = 130;
    const uint8_t thrust[3] = {0, 1 << GLZ_BUTTON_JUMP, 0};
    glz_match_tick(thrust);

    const GLZ_PARTICLE &kept = glz_particle[5];
    EXPECT_EQ(kept.tick, 3);
    EXPECT_EQ(kept.life, 47);
    EXPECT_EQ(kept.x, x + 3);
    EXPECT_EQ(kept.y, y + 3); // vy 0, 1, 2 added before each rise
    EXPECT_EQ(kept.vy, 3.0f);
    EXPECT_EQ(glz_particle[70].tick, 2);
    EXPECT_EQ(glz_particle[70].flags, 0);
    EXPECT_EQ(glz_particle[200].tick, 0);
    EXPECT_EQ(glz_particle[200].flags, 0);
    EXPECT_EQ(glz_particle[200].x, glz_weapon_room_edge(glz_level->bound_left, -4) - 999);

    ASSERT_EQ(glz_current_particle, 131) << "the thrust made one jet";
    const GLZ_PARTICLE &jet = glz_particle[130];
    int turns = jet.life_total < 2 ? jet.life_total : 2;
    EXPECT_EQ(jet.tick, turns);
    EXPECT_EQ(jet.life, jet.life_total - turns);
    EXPECT_EQ(jet.flags, jet.life_total > 2 ? 1 : 0);

    // The next step starts from the slots in use then: only slot 5 and the jet.
    glz_match_tick(idle);
    EXPECT_EQ(glz_particle[5].tick, 6);
    EXPECT_EQ(glz_particle[70].tick, 2);
    EXPECT_EQ(glz_particle[130].tick, jet.life_total < 5 ? jet.life_total : 5);
}

TEST_F(MatchTick, CameraDepthZoomsInAfterSpawnAndOutWhileFading)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/arena.zql", 1, 1);
    ASSERT_TRUE(glz_match_start(&s));
    GLZ_PLAYER *p = &glz_player[0];
    EXPECT_EQ(p->camera_z, 120.0f);
    const uint8_t none[1] = {0};
    p->fade_timer = 0; // as the player logic leaves it once the fade-in is over
    for (int i = 0; i < 29; i++)
        glz_match_tick(none);
    EXPECT_EQ(p->camera_z, 4.0f);
    glz_match_tick(none);
    glz_match_tick(none);
    EXPECT_EQ(p->camera_z, 0.0f);
    p->fade_timer = 30;
    p->fading_in = 0;
    glz_match_tick(none);
    glz_match_tick(none);
    EXPECT_EQ(p->camera_z, 8.0f);
}

// A pane and a room, the camera of slot 0.
struct CameraCase {
    const char *name;
    int bound_left, bound_right, bound_top, bound_bottom; // tiles
    float x, y;                                           // player position
    float camera_x, camera_y;
};

TEST_F(MatchTick, CameraFollowsThePlayerInsideTheRoom)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 1, 1);
    ASSERT_TRUE(glz_match_start(&s));
    GLZ_PLAYER *p = &glz_player[0];
    // A plain pane: nothing cropped, 960 by 540.
    kvf_destroy_view(p->view);
    p->view = kvf_create_view(0, 0, 960, 540, 480, 270, 0);
    kvf_select_view(p->view);
    float cx = p->object[0]->top.point[0][0], cy = p->object[0]->left.point[0][1];
    const CameraCase cases[] = {
        {"centred in a big room", 0, 99, 0, 99, 1000, 1000, 1000 + cx - 480, 1000 + cy - 270},
        {"left and top edges", 2, 99, 3, 99, 10, 10, 64, 96},
        {"right and bottom edges", 0, 49, 0, 29, 1590, 950, 50 * 32 - 960, 30 * 32 - 540},
        {"room as wide as the pane", 5, 34, 0, 99, 3000, 1000, 160, 1000 + cy - 270},
        {"room narrower than the pane", 5, 14, 2, 6, 3000, 3000, 160, 64},
    };
    for (const CameraCase &c : cases) {
        SCOPED_TRACE(c.name);
        glz_level->bound_left = c.bound_left;
        glz_level->bound_right = c.bound_right;
        glz_level->bound_top = c.bound_top;
        glz_level->bound_bottom = c.bound_bottom;
        p->x = c.x;
        p->y = c.y;
        glz_camera_logic(0);
        EXPECT_EQ(p->camera_x, c.camera_x);
        EXPECT_EQ(p->camera_y, c.camera_y);
    }
    // The clamps report whether they moved the camera.
    glz_level->bound_right = 49;
    p->camera_x = 0;
    EXPECT_FALSE(glz_camera_clamp_right(0));
    p->camera_x = 1000;
    EXPECT_TRUE(glz_camera_clamp_right(0));
    EXPECT_EQ(p->camera_x, 50 * 32 - 960.0f);
    glz_level->bound_bottom = 29;
    p->camera_y = 500;
    EXPECT_TRUE(glz_camera_clamp_bottom(0));
    EXPECT_EQ(p->camera_y, 30 * 32 - 540.0f);
    // A cropped pane clamps on its visible edges.
    kvf_adjust_view(p->view, 0, 0, 480, 540, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN);
    kvf_select_view(p->view);
    kvf_select_view(NULL);
    float cut = p->view->left;
    ASSERT_GT(cut, 0.0f);
    p->camera_x = 1000;
    EXPECT_TRUE(glz_camera_clamp_right(0));
    EXPECT_EQ(p->camera_x, 50 * 32 - (960 - (960 - (p->view->right - p->view->left)) / 2));
    glz_level->bound_left = 0;
    p->x = 0;
    glz_camera_logic(0);
    EXPECT_EQ(p->camera_x, -cut);
}

// Machines with different local players (so different panes and cameras)
// that get the same frames, some in bursts, agree after every frame.
TEST_F(MatchTick, TwoMachinesFedTheSameFramesAgree)
{
    const int steps = 240;
    GLZ_MATCH_SETUP base = glz_match_frames_setup("data/levels/valley.zql", 6, 0);
    base.option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_COIN_RUSH;
    base.option[GLZ_OPTION_RANDOM_ITEMS] = 1;
    base.script_seed = 9;
    std::vector<std::vector<uint8_t>> frames;
    for (int step = 0; step < steps; step++) {
        std::vector<uint8_t> bits(16);
        glz_match_script(&base, step, bits.data());
        frames.push_back(bits);
    }
    auto run = [&](int local, int burst) {
        GLZ_MATCH_SETUP s = base;
        s.local = local;
        std::vector<uint64_t> hashes;
        EXPECT_TRUE(glz_match_start(&s));
        hashes.push_back(glz_state_hash());
        for (int step = 0; step < steps; step += burst) {
            for (int k = step; k < step + burst && k < steps; k++)
                EXPECT_TRUE(glz_match_queue_frame(frames[(size_t)k].data()));
            glz_match_run_logic();
            hashes.push_back(glz_state_hash());
        }
        glz_match_end();
        return hashes;
    };
    std::vector<uint64_t> watching = run(0, 1), two = run(2, 1), four = run(4, 1);
    EXPECT_EQ(watching, two);
    EXPECT_EQ(watching, four);
    // Catching up: every 8th hash of the steady machine is the burst's.
    std::vector<uint64_t> burst = run(1, 8);
    ASSERT_EQ(burst.size(), (size_t)steps / 8 + 1);
    for (size_t i = 0; i < burst.size(); i++)
        EXPECT_EQ(burst[i], watching[i * 8]) << "after " << i * 8 << " frames";
}

// A tick runs whole steps while its time budget lasts, at least two while
// two frames wait (one frame waiting: one step): the frames left wait in
// order for the next ticks, and the match goes exactly as it goes one step
// a tick or all steps in one tick.
TEST_F(MatchTick, StepsPerTickAreBoundedByTimeAndTheRestWaitInOrder)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 8, 1);
    s.script_seed = 5;
    // The hash after each step, each frame queued just before its tick.
    std::vector<uint64_t> after_step;
    ASSERT_TRUE(glz_match_start(&s));
    for (int k = 0; k < 256; k++) {
        uint8_t bits[16];
        glz_match_script(&s, k, bits);
        ASSERT_TRUE(glz_match_queue_frame(bits));
        glz_game_logic();
        ASSERT_EQ(glz_tick, k + 1) << "one frame waiting, one step";
        after_step.push_back(glz_state_hash());
    }
    glz_match_end();
    struct Case {
        const char *what;
        double budget; // seconds
    } cases[] = {{"the least a tick runs", 0.0}, {"unbounded", 1e9}, {"the usual budget", budget}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(glz_match_start(&s));
        int queued = 0;
        for (; queued < 256; queued++) {
            uint8_t bits[16];
            glz_match_script(&s, queued, bits);
            if (!glz_match_queue_frame(bits))
                break;
        }
        ASSERT_GT(queued, 32);
        glz_step_budget = c.budget;
        int ticks = 0;
        while (sorvik_get_input_buffer_frames(glz_client_game->input_buffer) > 0 && ticks < queued) {
            int before = glz_tick;
            glz_game_logic();
            ticks++;
            ASSERT_GE(glz_tick, before + (queued - before >= 2 ? 2 : 1)) << "fewer steps than two while frames wait";
            if (c.budget == 0.0) {
                EXPECT_LE(glz_tick, before + 2);
            }
            ASSERT_LE((size_t)glz_tick, after_step.size());
            EXPECT_EQ(glz_state_hash(), after_step[(size_t)glz_tick - 1]) << "after " << glz_tick << " frames";
        }
        EXPECT_EQ(glz_tick, queued);
        if (c.budget > 1.0) {
            EXPECT_EQ(ticks, 1);
        }
        glz_match_end();
    }
}

// A machine behind the server by the frames that waited while it loaded,
// whose every step costs a given time (counted on the budget's clock, steps
// times the cost): ticks come at 60 a second or, when one ran long, right
// after it, and frames arrive at 60 a second all the while. Any machine that
// runs a step within a tick's time catches up: the frames waiting at a tick
// never grow, and the lag is gone within the ticks the catch-up needs.
double slow_tick_start = 0.0; // seconds, on the simulated clock
int slow_tick_steps = 0;      // glz_tick when the tick began
double slow_step_cost = 0.0;  // seconds a step takes
double slow_step_clock(void) { return slow_tick_start + (glz_tick - slow_tick_steps) * slow_step_cost; }

TEST_F(MatchTick, AMachineBehindCatchesUpHoweverLongItsStepsTake)
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 4, 1);
    s.script_seed = 3;
    const int behind = 60; // a second of frames at the first tick
    const double tick = 1.0 / 60;
    struct Case {
        const char *what;
        double cost; // seconds a step takes
    } cases[] = {{"a fast machine", 0.0005},
                 {"a step that fills the budget", glz_step_budget},
                 {"a step over the budget", 0.012},
                 {"a step of nearly a whole tick", 0.016}};
    glz_step_clock = slow_step_clock;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(glz_match_start(&s));
        slow_step_cost = c.cost;
        int arrived = 0;
        double now = 0.0;
        int most_waiting = 0, caught_up_at = -1;
        // Each tick takes a step less off the lag than it runs: at least
        // the lag divided by what a tick of two steps gains.
        double gain = 2.0 - std::max(1.0, 2.0 * c.cost / tick);
        int ticks = (int)(behind / gain) + 60;
        for (int k = 0; k < ticks && caught_up_at < 0; k++) {
            slow_tick_start = std::max(k * tick, now);
            int due = behind + (int)(slow_tick_start / tick + 1e-9) + 1;
            for (; arrived < due; arrived++) {
                uint8_t bits[16];
                glz_match_script(&s, arrived, bits);
                ASSERT_TRUE(glz_match_queue_frame(bits))
                    << "the buffer overflowed " << arrived - glz_tick << " frames behind";
            }
            int waiting = arrived - glz_tick;
            if (k > 0) {
                EXPECT_LE(waiting, most_waiting) << "the lag grew at tick " << k;
            }
            most_waiting = std::max(most_waiting, waiting);
            slow_tick_steps = glz_tick;
            glz_game_logic();
            now = slow_step_clock();
            if (glz_tick == arrived)
                caught_up_at = k;
        }
        EXPECT_GE(caught_up_at, 0) << "still " << arrived - glz_tick << " frames behind after " << ticks << " ticks";
        glz_match_end();
    }
}

// The fixed match of the golden sequence; tools/match/glz_match_runner with
// its defaults plays the same one.
GLZ_MATCH_SETUP golden_setup()
{
    GLZ_MATCH_SETUP s = glz_match_frames_setup("data/levels/valley.zql", 16, 0);
    return s;
}

const int GOLDEN_STEPS = 600;

std::string golden_path() { return glz_test_source_dir() + "/tests/game/golden/match_valley16.txt"; }

std::vector<std::string> golden_run()
{
    std::vector<std::string> lines;
    GLZ_MATCH_SETUP s = golden_setup();
    char line[64];
    EXPECT_TRUE(glz_match_start(&s));
    snprintf(line, sizeof(line), "setup %016llx", (unsigned long long)glz_state_hash());
    lines.push_back(line);
    for (int step = 0; step < GOLDEN_STEPS; step++) {
        uint8_t bits[16];
        glz_match_script(&s, step, bits);
        glz_match_tick(bits);
        snprintf(line, sizeof(line), "step %d %016llx", step, (unsigned long long)glz_state_hash());
        lines.push_back(line);
    }
    glz_match_end();
    return lines;
}

// Regenerate (only for a deliberate change of the simulation) with
//     GLZ_REGENERATE_GOLDEN=1 build/tests/game_test_match_tick --gtest_filter='*Golden*'
// run from the source tree, or with scripts/regenerate_match_golden.sh.
TEST_F(MatchTick, GoldenSixteenPlayerMatchOfTheValley)
{
    std::vector<std::string> lines = golden_run();
    ASSERT_EQ(lines.size(), (size_t)GOLDEN_STEPS + 1);
    if (getenv("GLZ_REGENERATE_GOLDEN")) {
        std::ofstream out(golden_path());
        for (const std::string &l : lines)
            out << l << "\n";
        ASSERT_TRUE((bool)out);
        GTEST_SKIP() << "golden sequence written to " << golden_path();
    }
    std::ifstream in(golden_path());
    ASSERT_TRUE((bool)in) << "no golden file " << golden_path();
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty())
            want.push_back(l);
    }
    ASSERT_EQ(want.size(), lines.size());
    for (size_t i = 0; i < lines.size(); i++)
        ASSERT_EQ(lines[i], want[i])
            << "first difference at line " << i
            << "; if the simulation changed on purpose, run scripts/regenerate_match_golden.sh";
}

} // namespace
