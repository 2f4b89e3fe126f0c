// The input step of legacy characters: the twelve-state table with its
// tick and body-box rules, the direction rule, the wheel, ice, dropping
// through one-way floors only, and no jump in mid-air; then the same moves
// with a character written by the legacy fixture writers and read by the
// legacy reader.
#include "test_player_fixture.h"
#include "test_legacy_fixture.h"

#include <allegro5/allegro_image.h>

using namespace player_fixture;

namespace {

class LegacyPlayer : public PlayerTest {};

#define RUN_TABLE(player, rows) run(player, rows, sizeof(rows) / sizeof(rows[0]), #rows)

// One step from (state, tick 5, vx, direction, crush) on the ground (floor
// of row 8) or in the air (with vy), with these buttons and the wheel open or
// not, to the state, tick after the step (the step adds 1), body box,
// horizontal speed, direction and vertical speed.
struct LegacyCase {
    int state;
    unsigned buttons;
    bool wheel, air;
    float vy, vx, direction;
    int crush;
    int expect_state, expect_tick, expect_box;
    float expect_vx, expect_direction, expect_vy;
};

TEST_F(LegacyPlayer, StateTable)
{
    row_of(8, 0, 19, SOLID);
    const LegacyCase cases[] = {
        // Standing facing right.
        {0, J, false, false, 0, 0, 0, 0, 32, 1, 0, 0, 0, -14},
        {0, J | D, false, false, 0, 0, 0, 0, 32, 1, 0, 0, 0, -14}, // Jump is tested first
        {0, R, false, false, 0, 0, 0, 0, 16, 1, 0, 1, 1, 0},
        {0, L, false, false, 0, 0, 0, 0, 28, 1, 0, -1, -1, 0},
        {0, L | STR, false, false, 0, 0, 0, 0, 16, 6, 0, -1, -1, 0}, // walks backwards
        {0, U, false, false, 0, 0, 0, 0, 6, 1, 0, 0, 0, 0},
        {0, D, false, false, 0, 0, 0, 0, 64, 1, 1, 0, 0, 0},
        {6, 0, false, false, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {6, U, false, false, 0, 0, 0, 0, 6, 6, 0, 0, 0, 0},
        {6, J | U, false, false, 0, 0, 0, 0, 32, 1, 0, 0, 0, -14},
        // Standing facing left.
        {12, R | STR, false, false, 0, 0, 0, 0, 28, 6, 0, 1, 1, 0},
        {12, R, false, false, 0, 0, 0, 0, 16, 1, 0, 1, 1, 0},
        {12, U, false, false, 0, 0, 0, 0, 14, 1, 0, 0, 0, 0},
        {12, D, false, false, 0, 0, 0, 0, 76, 1, 1, 0, 0, 0},
        {12, J, false, false, 0, 0, 0, 0, 44, 1, 0, 0, 0, -14},
        {14, 0, false, false, 0, 0, 0, 0, 12, 1, 0, 0, 0, 0},
        // Walking.
        {16, 0, false, false, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {16, STR, false, false, 0, 0, 0, 0, 16, 6, 0, 0, 0, 0},
        {16, R | D, false, false, 0, 0, 0, 0, 64, 1, 1, 0, 0, 0},
        {16, R | U, false, false, 0, 0, 0, 0, 6, 1, 0, 0, 0, 0},
        {16, R | L, false, false, 0, 0, 0, 0, 28, 1, 0, 1, 1, 0}, // flips; Right still wins the speed
        {16, R | L | STR, false, false, 0, 0, 0, 0, 16, 6, 0, 1, 1, 0},
        {16, R, false, false, 0, 3, 1, 0, 16, 6, 0, 4, 1, 0},
        {28, L | R, false, false, 0, 0, 0, 0, 16, 1, 0, 1, 1, 0},
        {28, L | D, false, false, 0, 0, 0, 0, 76, 1, 1, 0, 0, 0},
        {28, L, false, false, 0, 0, 0, 0, 28, 6, 0, -1, -1, 0},
        {28, J | L, false, false, 0, 0, 0, 0, 44, 1, 0, -1, -1, -14},
        // A held direction that cannot accelerate leaves the direction as
        // it was: at the top speed, or in a standing or ducking state.
        {16, R, false, false, 0, 4, -1, 0, 16, 6, 0, 4, -1, 0},
        {6, R | U, false, false, 0, 2, 1, 0, 6, 6, 0, 1.5f, 1, 0},
        // Ducking.
        {64, 0, false, false, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
        {64, 0, false, false, 0, 0, 0, 2, 64, 6, 1, 0, 0, 0},     // crushed: held in the duck
        {64, D | J, false, false, 0, 0, 0, 0, 64, 6, 1, 0, 0, 0}, // solid floor: Jump does nothing
        {76, 0, false, false, 0, 0, 0, 0, 12, 1, 0, 0, 0, 0},
        // The wheel freezes the state and the acceleration, and friction applies.
        {0, SEL | J, true, false, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0},
        {0, SEL | L, true, false, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0},
        {16, SEL | R, true, false, 0, 2, 1, 0, 16, 6, 0, 1.5f, 1, 0},
        // In the air.
        {32, 0, false, true, 2, 0, 0, 0, 48, 1, 0, 0, 0, 3},
        {32, L, false, true, -5, 0, 0, 0, 44, 6, 0, -1, -1, -3},
        {32, L | STR, false, true, -5, 0, 0, 0, 32, 6, 0, -1, -1, -3},
        {44, R, false, true, -5, 0, 0, 0, 32, 6, 0, 1, 1, -3},
        {48, 0, false, true, -2, 0, 0, 0, 32, 1, 0, 0, 0, 0},
        {48, L, false, true, 3, 0, 0, 0, 60, 6, 0, -1, -1, 4},
        {60, 0, false, true, -1, 0, 0, 0, 44, 1, 0, 0, 0, 1},
        {60, R, false, true, 3, 0, 0, 0, 48, 6, 0, 1, 1, 4},
        // No jump without ground under the feet.
        {0, J, false, true, 0, 0, 0, 0, 0, 6, 0, 0, 0, 1},
        {0, J | R, false, true, 0, 0, 0, 0, 16, 1, 0, 1, 1, 1},
        {64, D | J, false, true, 0, 0, 0, 0, 64, 6, 1, 0, 0, 1},
    };
    for (const LegacyCase &c : cases) {
        GLZ_PLAYER *p = place(0, 100, c.air ? 100.0f : 208.0f, !c.air, true);
        p->state = c.state;
        p->current_object = glz_state_is_ducking(c.state) ? 1 : 0;
        p->tick = 5;
        p->vy = c.vy;
        p->vx = c.vx;
        p->direction = c.direction;
        p->crush_timer = c.crush;
        p->selecting = c.wheel;
        press(p, 0);
        step(p, c.buttons);
        SCOPED_TRACE(testing::Message() << "state " << c.state << " buttons " << c.buttons << " vx " << c.vx
                                        << (c.air ? " air" : "") << (c.wheel ? " wheel" : ""));
        EXPECT_EQ(p->state, c.expect_state);
        EXPECT_EQ(p->tick, c.expect_tick);
        EXPECT_EQ(p->current_object, c.expect_box);
        EXPECT_EQ(p->vx, c.expect_vx);
        EXPECT_EQ(p->direction, c.expect_direction);
        EXPECT_EQ(p->vy, c.expect_vy);
    }
}

TEST_F(LegacyPlayer, SlidesOnIceStopsOnFloor)
{
    row_of(8, 0, 19, ICE);
    GLZ_PLAYER *p = place(0, 100, 208, true, true);
    p->state = GLZ_CHARACTER_STATE_WALK_R_R;
    p->vx = 3;
    const Row ice[] = {
        {0, 103, 208, 3, 0, 0},
        {0, 106, 208, 3, 0, 0},
        {0, 109, 208, 3, 0, 0},
        {0, 112, 208, 3, 0, 0},
    };
    RUN_TABLE(p, ice);

    row_of(8, 0, 19, SOLID);
    p = place(0, 100, 208, true, true);
    p->state = GLZ_CHARACTER_STATE_WALK_R_R;
    p->vx = 3;
    const Row floor[] = {
        {0, 102.5, 208, 2.5, 0, 0}, {0, 104.5, 208, 2, 0, 0},   {0, 106, 208, 1.5, 0, 0},
        {0, 107, 208, 1, 0, 0},     {0, 107.5, 208, 0.5, 0, 0}, {0, 107.5, 208, 0, 0, 0},
    };
    RUN_TABLE(p, floor);

    // Solid ice counts as ice; a current-format player feels no ice at all.
    row_of(8, 0, 19, SOLID_ICE);
    p = place(0, 100, 208, true, true);
    p->vx = 3;
    step(p, 0);
    EXPECT_EQ(p->vx, 3.0f);
    p = place(0, 100, 208, true, false);
    p->vx = 3;
    step(p, 0);
    EXPECT_EQ(p->vx, 2.5f);
}

TEST_F(LegacyPlayer, IceTestReadsTheMiddlePointFirst)
{
    // Tiles of 16 pixels, so that the middle bottom point (x + 16) can stand
    // on a tile of its own between the left (x) and right (x + 31) ones.
    kvf_destroy_collision_tilemap(map);
    map = kvf_create_collision_tilemap(40, 24, 16, 16);
    level->collision[0] = map;
    struct Case {
        int left, middle, right; // tiles of columns 6, 7, 8 of row 16 (y 256)
        bool slides;
    } cases[] = {
        {ICE, ONE_WAY, ICE, true}, // the middle alone on plain floor does not count
        {0, ONE_WAY, 0, true},
        {ONE_WAY, ICE, ONE_WAY, true}, // ice under the middle: slides whatever is under the rest
        {ICE, 0, ONE_WAY, false},      // plain floor under another point: friction
        {ONE_WAY, ONE_WAY, ONE_WAY, false},
        {SOLID, 0, 0, false}, // a solid block is plain floor too (the ice bit is what counts)
        {0, SOLID_ICE, 0, true},
    };
    for (const Case &c : cases) {
        map->tile[16][6].flags = c.left;
        map->tile[16][7].flags = c.middle;
        map->tile[16][8].flags = c.right;
        GLZ_PLAYER *p = place(0, 100, 208, true, true);
        p->vx = 2;
        step(p, 0);
        SCOPED_TRACE(testing::Message() << c.left << " " << c.middle << " " << c.right);
        EXPECT_EQ(p->vx, c.slides ? 2.0f : 1.5f);
        EXPECT_EQ(p->x, c.slides ? 102.0f : 101.5f);
        EXPECT_TRUE(p->flags & GLZ_PLAYER_FLAG_ON_GROUND);
    }
}

TEST_F(LegacyPlayer, DropsThroughOneWayFloorsOnly)
{
    row_of(5, 0, 19, ONE_WAY);
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 112, true, true);
    const Row drop[] = {
        {D, 100, 112, 0, 0, 64},
        {D | J, 100, 114, 0, 1, 48},
        {D | J, 100, 116, 0, 2, 48},
        {0, 100, 119, 0, 3, 48},
    };
    RUN_TABLE(p, drop);
    EXPECT_EQ(p->current_object, 0);

    // On the solid floor the duck stays.
    p = place(0, 100, 208, true, true);
    const Row solid[] = {{D, 100, 208, 0, 0, 64}, {D | J, 100, 208, 0, 0, 64}, {D, 100, 208, 0, 0, 64}};
    RUN_TABLE(p, solid);

    // A legacy level has no drop-through.
    level->flags |= GLZ_LEVEL_FLAG_LEGACY;
    p = place(0, 100, 112, true, true);
    const Row legacy[] = {{D, 100, 112, 0, 0, 64}, {D | J, 100, 112, 0, 0, 64}, {0, 100, 112, 0, 0, 0}};
    RUN_TABLE(p, legacy);
}

TEST_F(LegacyPlayer, NoJumpInMidAir)
{
    // Spawned above the floor in a standing state: Jump waits for the ground.
    row_of(8, 0, 19, SOLID);
    GLZ_PLAYER *p = place(0, 100, 150, false, true);
    const Row fall[] = {
        {J, 100, 151, 0, 1, 0}, {0, 100, 153, 0, 2, 0},  {J, 100, 156, 0, 3, 0}, {0, 100, 160, 0, 4, 0},
        {0, 100, 165, 0, 5, 0}, {0, 100, 171, 0, 6, 0},  {0, 100, 178, 0, 7, 0}, {0, 100, 186, 0, 8, 0},
        {0, 100, 195, 0, 9, 0}, {0, 100, 205, 0, 10, 0}, {0, 100, 208, 0, 0, 0}, {J, 100, 194, 0, -14, 32},
    };
    RUN_TABLE(p, fall);
}

TEST_F(LegacyPlayer, WalkingOffAnEdgeTakesTheLegacyFall)
{
    row_of(8, 0, 3, SOLID);
    struct Case {
        int state;
        unsigned buttons;
        float vx;
        int fall;
    } cases[] = {
        {GLZ_CHARACTER_STATE_WALK_R_R, R, 4, GLZ_CHARACTER_STATE_FALL_R_R},
        {GLZ_CHARACTER_STATE_STAND_R_U, U, 4, GLZ_CHARACTER_STATE_FALL_R_R},
        {GLZ_CHARACTER_STATE_WALK_L_L, STR | R, 4, GLZ_CHARACTER_STATE_FALL_L_L}, // walking backwards
        {GLZ_CHARACTER_STATE_DUCK_L_L, D, 4, GLZ_CHARACTER_STATE_FALL_L_L},
    };
    for (const Case &c : cases) {
        GLZ_PLAYER *p = place(0, 125, 208, true, true); // one step from the edge at x 128
        p->state = c.state;
        p->current_object = glz_state_is_ducking(c.state) ? 1 : 0;
        p->vx = c.vx;
        p->tick = 5;
        press(p, 0);
        step(p, c.buttons);
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        EXPECT_FALSE(p->flags & GLZ_PLAYER_FLAG_ON_GROUND);
        EXPECT_EQ(p->state, c.fall);
        EXPECT_EQ(p->tick, 1);
    }
}

// A character in the predecessor's format, written by the fixture writers
// with a 32 x 48 standing box and a ducking box from y 24, read back by the
// legacy reader, moves by the legacy rules.
TEST_F(LegacyPlayer, ReadLegacyCharacterMovesByTheLegacyRules)
{
    ASSERT_TRUE(al_init_image_addon());
    glz_register_legacy_character_bitmap_resource_loader();
    legacy_fixture::LegacyCharacterFixture fixture;
    for (int n = 0; n < GLZ_LEGACY_BODY_ENTRIES; n++) {
        bool duck = glz_legacy_state_table[n % GLZ_LEGACY_STATES] == GLZ_CHARACTER_STATE_DUCK_R_R ||
                    glz_legacy_state_table[n % GLZ_LEGACY_STATES] == GLZ_CHARACTER_STATE_DUCK_L_L;
        int32_t box[4] = {0, duck ? 12 : 0, 16, duck ? 12 : 24}; // half-size pixels
        memcpy(fixture.body[n], box, sizeof(box));
    }
    std::string path = glz_test_temp_dir() + "/mover.zwc";
    ASSERT_TRUE(fixture.write(path));
    GLZ_CHARACTER *read = glz_load_legacy_character(path.c_str(), false);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->flags & GLZ_CHARACTER_FLAG_LEGACY);
    glz_destroy_character(legacy_character);
    legacy_character = read;

    row_of(8, 0, 19, ICE);
    GLZ_PLAYER *p = place(0, 100, 208, true, true);
    EXPECT_EQ(kvf_get_collision_object_top_x(p->object[1]), 208.0f + 24.0f);
    const Row moves[] = {
        {R, 101, 208, 1, 0, 16}, {R, 103, 208, 2, 0, 16},         {0, 105, 208, 2, 0, 0}, // slides on
        {D, 107, 208, 2, 0, 64}, {D | J, 108.5, 210, 1.5, 1, 48}, // through the ice platform; in the air friction is back
    };
    row_of(8, 0, 19, ICE); // top solid only: a one-way floor
    RUN_TABLE(p, moves);
}

} // namespace
