// Paintball flight and impacts for every kind: walls, floors and ceilings,
// reflector bounces, mines on plain floors, ice and conveyors, the proximity
// mine's range, ghosts, seekers, hits, deflection, removal, statistics, and
// the splitter's children when it is destroyed twice in one step.
#include "weapon_fixture.h"
#include "game/world/state_hash.h"

#include <math.h>

namespace {

class Paintball : public WeaponWorld {
  protected:
    GLZ_PLAYER *owner = nullptr;

    void SetUp() override
    {
        WeaponWorld::SetUp();
        owner = make_player(0, 32, 32);
    }
    // A full wall at column c and a full floor at row r (-1 for none).
    void walls(int column, int row, int flags = 0x0F)
    {
        for (int i = 0; i < ROWS && column >= 0; i++)
            set_tile(column, i, flags);
        for (int i = 0; i < COLUMNS && row >= 0; i++)
            set_tile(i, row, flags);
    }
    static int run_until_inactive(GLZ_PAINTBALL *pb, int steps)
    {
        for (int s = 0; s < steps; s++) {
            glz_paintball_logic(pb);
            if (!(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE))
                return s;
        }
        return -1;
    }
};

} // namespace

TEST_F(Paintball, StraightKindsAgainstWallsAndFloors)
{
    struct Case {
        const char *name;
        int type;
        float vx, vy;
        bool wall; // the wall at column 10, else the floor at row 8 (or the ceiling at row 1)
        bool ceiling;
        bool survives;
        float vx_after, vy_after;
        int particles;
    } cases[] = {
        {"normal, wall", GLZ_AMMO_TYPE_NORMAL, 16, 0, true, false, false, 16, 0, 24},
        {"normal, floor", GLZ_AMMO_TYPE_NORMAL, 0, 16, false, false, false, 0, 16, 24},
        {"seeker, wall", GLZ_AMMO_TYPE_SEEKER, 16, 0, true, false, false, 16, 0, 24},
        {"bouncer, wall", GLZ_AMMO_TYPE_BOUNCER, 16, 0, true, false, false, 16, 0, 24},
        {"bouncer, floor", GLZ_AMMO_TYPE_BOUNCER, 2, 16, false, false, true, 2, -6, 0},
        {"bouncer, ceiling", GLZ_AMMO_TYPE_BOUNCER, 2, -9, false, true, true, 2, 9, 0},
        {"reflector, wall", GLZ_AMMO_TYPE_REFLECTOR, 16, 0, true, false, true, -16, 0, 0},
        {"reflector, floor", GLZ_AMMO_TYPE_REFLECTOR, 3, 16, false, false, true, 3, -16, 0},
        {"ghost, wall", GLZ_AMMO_TYPE_GHOST, 16, 0, true, false, true, 16, 0, 0},
        {"ghost, floor", GLZ_AMMO_TYPE_GHOST, 0, 16, false, false, true, 0, 16, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.wall)
            walls(10, -1);
        else
            walls(-1, c.ceiling ? 1 : 8);
        float x = c.wall ? 300.0f : 100.0f, y = c.wall ? 100.0f : (c.ceiling ? 70.0f : 240.0f);
        GLZ_PAINTBALL *pb = shoot(0, c.type, x, y, c.vx, c.vy);
        pb->reflections = 5;
        glz_paintball_logic(pb);
        EXPECT_EQ((pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE) != 0, c.survives);
        EXPECT_EQ(pb->vx, c.vx_after);
        EXPECT_EQ(pb->vy, c.vy_after);
        EXPECT_EQ(active_particles(0), c.particles);
        if (c.type == GLZ_AMMO_TYPE_REFLECTOR) {
            EXPECT_EQ(pb->reflections, 4);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Paintball, ReflectorMakesFiveBouncesAndSplatsAtTheSixth)
{
    walls(4, -1);
    walls(12, -1);
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_REFLECTOR, 250, 100, 16, 0);
    pb->reflections = 5;
    int flips = 0;
    float vx = pb->vx;
    for (int s = 0; s < 200 && (pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE); s++) {
        glz_paintball_logic(pb);
        if (pb->vx != vx) {
            flips++;
            vx = pb->vx;
            EXPECT_EQ(pb->angle, (float)atan2(0.0, (double)vx));
            EXPECT_GE(pb->x + pb->object->left.point[0][0], 160.0f);
            EXPECT_LE(pb->x + pb->object->right.point[0][0], 383.0f);
        }
    }
    EXPECT_EQ(flips, 5);
    EXPECT_EQ(pb->reflections, 0);
    EXPECT_FALSE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
    EXPECT_EQ(active_particles(0), 24);
}

TEST_F(Paintball, BouncerKeepsBouncingOnFloorsAndDiesOnTheFirstWall)
{
    walls(-1, 8);
    walls(-1, 2);
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_BOUNCER, 100, 200, 3, 10);
    int floor_bounces = 0, ceiling_bounces = 0;
    float vy = pb->vy;
    for (int s = 0; s < 120; s++) {
        glz_paintball_logic(pb);
        if (vy > 0 && pb->vy < 0) {
            floor_bounces++;
            EXPECT_EQ(pb->vy, -6.0f);
        }
        if (vy < 0 && pb->vy > 0)
            ceiling_bounces++;
        vy = pb->vy;
    }
    EXPECT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
    EXPECT_GE(floor_bounces, 2);
    EXPECT_GE(ceiling_bounces, 2);
    EXPECT_EQ(active_particles(0), 0);
    walls(20, -1);
    EXPECT_GE(run_until_inactive(pb, 200), 0);
    EXPECT_EQ(active_particles(0), 24);
}

TEST_F(Paintball, MinesStickAndSlideRideOrFallByTheirFloor)
{
    struct Case {
        const char *name;
        int floor_flags;
        int speed; // conveyor, 16.16
        float vx_landed;
        float dx_per_step;
    } cases[] = {
        {"plain floor", 0x0F, 0, 0, 0},
        {"ice", 0x10F, 0, 3, 3},
        {"conveyor", 0x20F, 2 * 65536 + 32768, 0, 2.5f},
        {"one-way floor", 0x01, 0, 0, 0},
    };
    for (int type : {GLZ_AMMO_TYPE_MINE, GLZ_AMMO_TYPE_PROXIMITY_MINE}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " type " << type);
            for (int i = 0; i < COLUMNS; i++)
                set_tile(i, 8, c.floor_flags, c.speed);
            GLZ_PAINTBALL *pb = shoot(0, type, 100, 200, 3, 0);
            int s = 0;
            while (s < 40 && !(pb->flags & GLZ_PAINTBALL_FLAG_FLOOR)) {
                glz_paintball_logic(pb);
                s++;
            }
            ASSERT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_FLOOR);
            EXPECT_EQ(pb->y + pb->object->bottom.point[0][1], 255.0f) << "flush on the floor";
            EXPECT_EQ(pb->vy, 0.0f);
            EXPECT_EQ(pb->vx, c.vx_landed);
            float x = pb->x;
            glz_paintball_logic(pb);
            EXPECT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_FLOOR);
            EXPECT_EQ(pb->x - x, c.dx_per_step);
            EXPECT_EQ(pb->vy, 0.0f);
            EXPECT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
            // The floor goes: the mine falls again.
            for (int i = 0; i < COLUMNS; i++)
                set_tile(i, 8, 0);
            glz_paintball_logic(pb);
            EXPECT_FALSE(pb->flags & GLZ_PAINTBALL_FLAG_FLOOR);
            EXPECT_EQ(pb->vy, 1.0f);
            TearDown();
            SetUp();
        }
    }
}

TEST_F(Paintball, MinesStickToCeilingsAndWalls)
{
    walls(-1, 2);
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_MINE, 100, 120, 2, -12);
    run_until_inactive(pb, 3);
    EXPECT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_CEILING);
    EXPECT_EQ(pb->vx, 0.0f);
    EXPECT_EQ(pb->vy, 0.0f);
    EXPECT_EQ(pb->y + pb->object->top.point[0][1], 96.0f);
    float y = pb->y;
    glz_paintball_logic(pb);
    EXPECT_EQ(pb->y, y) << "stays on the ceiling";

    walls(10, -1);
    GLZ_PAINTBALL *side = shoot(0, GLZ_AMMO_TYPE_MINE, 300, 200, 12, 0);
    glz_paintball_logic(side);
    glz_paintball_logic(side);
    EXPECT_TRUE(side->flags & GLZ_PAINTBALL_FLAG_RIGHT_WALL);
    EXPECT_EQ(side->vx, 0.0f);
    EXPECT_EQ(side->x + side->object->right.point[0][0], 319.0f);
    EXPECT_TRUE(glz_paintball_on_floor(side));
}

TEST_F(Paintball, FloorSlipAndConveyorReadTheTilesUnderTheBox)
{
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_MINE, 100, 249, 0, 0); // box bottom at 255
    struct Case {
        int under_centre, under_rest;
        int stuck;
        bool on_floor, slip;
        int convey;
    } cases[] = {
        {0x01, 0x01, GLZ_PAINTBALL_FLAG_FLOOR, true, false, 0},
        {0x101, 0x01, GLZ_PAINTBALL_FLAG_FLOOR, true, true, 0},
        {0x101, 0x101, GLZ_PAINTBALL_FLAG_FLOOR, true, true, 0},
        {0x201, 0x201, GLZ_PAINTBALL_FLAG_FLOOR, true, false, 70000},
        {0x200, 0x200, GLZ_PAINTBALL_FLAG_FLOOR, false, true, 0},  // conveyor bit without a floor
        {0x01, 0x01, 0, false, false, 0},                          // not stuck
        {0x01, 0x01, GLZ_PAINTBALL_FLAG_CEILING, false, false, 0}, // only the first stuck bit counts
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.under_centre << " " << c.stuck);
        // The 6-pixel box spans x 101 to 106: column 3; make the centre column
        // differ from its neighbours by splitting at tile sizes is not possible,
        // so both kinds share one column here.
        set_tile(3, 8, c.under_centre, c.convey);
        pb->flags = GLZ_PAINTBALL_FLAG_ACTIVE | c.stuck;
        EXPECT_EQ(glz_paintball_on_floor(pb), c.on_floor);
        EXPECT_EQ(glz_paintball_slip(pb), c.stuck == GLZ_PAINTBALL_FLAG_FLOOR && c.slip);
        EXPECT_EQ(glz_paintball_convey(pb), c.convey);
    }
    // Straddling two tiles: box 94 to 99, its centre point (97) and right
    // end in column 3, its left end in column 2.
    pb->x = 93;
    pb->flags = GLZ_PAINTBALL_FLAG_ACTIVE | GLZ_PAINTBALL_FLAG_FLOOR;
    struct Straddle {
        int column2, column3;
        bool slip;
    } straddles[] = {
        {0x01, 0x101, true},  // centre on ice
        {0x101, 0x01, false}, // centre and right end on a plain floor
        {0x101, 0x00, true},  // no plain floor under any end
        {0x01, 0x00, false},  // the left end on a plain floor
    };
    for (const Straddle &c : straddles) {
        set_tile(2, 8, c.column2);
        set_tile(3, 8, c.column3);
        EXPECT_EQ(glz_paintball_slip(pb), c.slip) << c.column2 << " " << c.column3;
    }
}

TEST_F(Paintball, ProximityMineExplodesForAnotherPlayerWithin96)
{
    struct Case {
        int slot;
        float distance;
        bool explodes;
    } cases[] = {{3, 95, true}, {3, 96, false}, {3, 97, false}, {0, 20, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " at " << c.distance);
        walls(-1, 8);
        GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_PROXIMITY_MINE, 200, 249, 0, 1);
        glz_paintball_logic(pb);
        ASSERT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_FLOOR);
        // Box centre (x + 16, y + 16) at the distance to the mine's top-left corner.
        GLZ_PLAYER *near = c.slot == 0 ? owner : make_player(c.slot, 0, 0);
        place(near, pb->x + c.distance - 16, pb->y - 16);
        float x = pb->x, y = pb->y, angle_unused = pb->angle;
        (void)angle_unused;
        glz_paintball_logic(pb);
        EXPECT_EQ(!(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE), c.explodes);
        EXPECT_EQ(active_paintballs(0), c.explodes ? 8 : 1);
        if (c.explodes) {
            for (int k = 0; k < 8; k++) {
                GLZ_PAINTBALL *child = &owner->paintball[k + 1];
                EXPECT_EQ(child->type, GLZ_AMMO_TYPE_NORMAL);
                EXPECT_EQ(child->angle, (float)(k * M_PI / 4)) << k;
                EXPECT_EQ(child->x, x);
                EXPECT_EQ(child->y, y);
                EXPECT_EQ(child->owner_grace, 2);
            }
            EXPECT_EQ(active_particles(0), 24);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(Paintball, SplitterDestroyedTwiceMakesFourChildrenWithTheirOwnAngles)
{
    walls(10, 8);
    const float angle = (float)(M_PI / 4);
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_SPLITTER, 310, 246, 8, 8);
    pb->angle = angle;
    sorvik_srand(4242);
    glz_paintball_logic(pb);
    // Two splats at side 1 then side 2, each one splat sound draw and 24 particles of 4 + 1 draws.
    std::string splat = "d";
    for (int i = 0; i < 24; i++)
        splat += "ddddr";
    EXPECT_EQ(sorvik_random_seed, state_after(4242, (splat + splat).c_str()));

    EXPECT_FALSE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE) << "the splitter's own slot is free";
    EXPECT_EQ(active_paintballs(0), 4);
    const float expected[4] = {(float)(angle - 3 * M_PI / 4), (float)(angle + 3 * M_PI / 4),
                               (float)(angle - 3 * M_PI / 4), (float)(angle + 3 * M_PI / 4)};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        GLZ_PAINTBALL *child = &owner->paintball[k + 1];
        EXPECT_TRUE(child->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
        EXPECT_EQ(child->type, GLZ_AMMO_TYPE_NORMAL);
        EXPECT_EQ(child->angle, expected[k]);
        EXPECT_EQ(child->vx, (float)(16 * cos((double)expected[k])));
        EXPECT_EQ(child->x, pb->x);
        EXPECT_EQ(child->y, k < 2 ? 246.0f : pb->y) << "the second pair starts from the floor";
    }
    EXPECT_EQ(pb->x + pb->object->right.point[0][0], 319.0f);
    EXPECT_EQ(active_particles(0), 48);
}

TEST_F(Paintball, SeekerFliesStraightWithoutTargetAndSteersAt8)
{
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_SEEKER, 100, 100, 16, 0);
    pb->target = -1;
    glz_paintball_logic(pb);
    EXPECT_EQ(pb->vx, 16.0f);
    EXPECT_EQ(pb->vy, 0.0f);

    GLZ_PLAYER *target = make_player(5, 100, 400); // straight below
    pb->target = 5;
    pb->owner_grace = 1;
    glz_paintball_logic(pb);
    EXPECT_EQ(pb->vx, 16.0f) << "no steering during the grace";
    glz_paintball_logic(pb);
    EXPECT_EQ(pb->angle, 0.0625f) << "turns toward the target";
    EXPECT_EQ(pb->vx, (float)(8 * cos(0.0625)));
    EXPECT_EQ(pb->vy, (float)(8 * sin(0.0625)));

    // Within 0.2 of the course it flies on unturned at 8.
    GLZ_PAINTBALL *ahead = shoot(0, GLZ_AMMO_TYPE_SEEKER, 100, 432, 16, 0);
    ahead->target = 5;
    place(target, 500, 400); // box centre (516, 416): 16 below the line of flight, far ahead
    glz_paintball_logic(ahead);
    EXPECT_EQ(ahead->angle, 0.0f);
    EXPECT_EQ(ahead->vx, 8.0f);

    // Leftward flight toward a target below turns the other way (angle grows past pi).
    GLZ_PAINTBALL *left = shoot(0, GLZ_AMMO_TYPE_SEEKER, 600, 100, -16, 0);
    left->angle = (float)M_PI;
    left->target = 5;
    place(target, 100, 400);
    glz_paintball_logic(left);
    EXPECT_EQ(left->angle, (float)fmod((double)((float)M_PI - 0.0625f), 2 * M_PI));

    // A cloaked target is lost for good.
    target->flags |= GLZ_PLAYER_FLAG_CLOAK;
    float vx = pb->vx;
    glz_paintball_logic(pb);
    EXPECT_EQ(pb->target, -1);
    EXPECT_EQ(pb->vx, vx);
    target->flags &= ~GLZ_PLAYER_FLAG_CLOAK;
    glz_paintball_logic(pb);
    EXPECT_EQ(pb->target, -1);
    // An eliminated one too; one with life left is kept.
    left->target = 5;
    target->life = 0;
    glz_paintball_logic(left);
    EXPECT_EQ(left->target, -1);
}

TEST_F(Paintball, HitsLandOncePerPlayerUnlessTheHitTimerRunsOrTheMatchIsDecided)
{
    struct Case {
        const char *name;
        int hit_timer;
        int winner;
        int fade_timer;
        int life_after;
        bool destroyed;
    } cases[] = {
        {"hit", 0, -1, 0, 2, true},
        {"hit timer running", 5, -1, 0, 3, true},
        {"winner decided", 0, 4, 0, 3, true},
        {"fading", 0, -1, 10, 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GLZ_PLAYER *victim = make_player(6, 300, 90);
        victim->hit_timer = c.hit_timer;
        victim->fade_timer = c.fade_timer;
        glz_winner = c.winner;
        GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 8, 0);
        glz_paintball_logic(pb);
        EXPECT_EQ(victim->life, c.life_after);
        EXPECT_EQ(!(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE), c.destroyed);
        EXPECT_EQ(owner->hits, 3 - c.life_after);
        EXPECT_EQ(owner->hits_landed, c.destroyed ? 1 : 0);
        EXPECT_EQ(active_particles(0), c.destroyed ? 24 : 0);
        TearDown();
        SetUp();
    }
}

TEST_F(Paintball, OnePaintballHitsEveryPlayerItOverlaps)
{
    GLZ_PLAYER *a = make_player(3, 300, 90), *b = make_player(9, 302, 80);
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 8, 0);
    glz_paintball_logic(pb);
    EXPECT_EQ(a->life, 2);
    EXPECT_EQ(b->life, 2);
    EXPECT_EQ(owner->hits, 2);
    EXPECT_EQ(owner->hits_landed, 2);
    EXPECT_EQ(active_particles(0), 48) << "destroyed once per player";
}

TEST_F(Paintball, OwnerIsSafeDuringTheGraceOnly)
{
    place(owner, 300, 90);
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_GHOST, 310, 100, 0, 0);
    pb->owner_grace = 4;
    for (int s = 0; s < 4; s++) {
        glz_paintball_logic(pb);
        EXPECT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE) << s;
    }
    EXPECT_EQ(pb->owner_grace, 0);
    glz_paintball_logic(pb);
    EXPECT_FALSE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
    EXPECT_EQ(owner->life, 2);
    EXPECT_EQ(owner->hits, 1);
    EXPECT_EQ(owner->frags, 0);
    EXPECT_EQ(owner->hits_landed, 0) << "hitting oneself is no landed hit";
}

// A pool's pass meets the players as each of its paintballs taken alone
// does: hits, deflections, the owner's grace, children made during the pass
// and a fading player that is no target, with the same state, sounds and
// random draws afterwards.
TEST_F(Paintball, APoolPassMeetsThePlayersAsEachPaintballAlone)
{
    auto play = [this](bool pass) {
        GLZ_PLAYER *a = make_player(3, 300, 90);
        GLZ_PLAYER *d = make_player(4, 302, 80);
        d->flags |= GLZ_PLAYER_FLAG_DEFLECT;
        GLZ_PLAYER *f = make_player(9, 296, 94);
        f->fade_timer = 10;
        a->life = 2;
        shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 8, 0);
        shoot(0, GLZ_AMMO_TYPE_SEEKER, 300, 100, 8, 0)->target = 3;
        shoot(0, GLZ_AMMO_TYPE_GHOST, 305, 100, 0.005f, -0.005f);
        shoot(0, GLZ_AMMO_TYPE_SPLITTER, 300, 100, 8, 0);
        shoot(0, GLZ_AMMO_TYPE_NORMAL, 40, 40, 1, 0)->owner_grace = 4;
        shoot(0, GLZ_AMMO_TYPE_NORMAL, 40, 40, 1, 0);
        shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 8, 0);
        shoot(0, GLZ_AMMO_TYPE_PROXIMITY_MINE, 310, 100, 0, 0);
        sorvik_srand(77);
        if (pass) {
            glz_paintball_pool_logic(owner);
        } else {
            for (int b = 0; b < GLZ_MAX_PAINTBALLS; b++)
                glz_paintball_logic(&owner->paintball[b]);
        }
        EXPECT_LT(a->life, 2) << "the test meets the players";
        EXPECT_GT(active_paintballs(0), 0);
        std::pair<uint64_t, std::vector<std::pair<int, int>>> outcome{glz_state_hash(), sounds_played()};
        TearDown();
        SetUp();
        return outcome;
    };
    auto pass = play(true), alone = play(false);
    EXPECT_EQ(pass.first, alone.first);
    EXPECT_EQ(pass.second, alone.second);
}

TEST_F(Paintball, DeflectorsTurnPaintballsBackAndDestroyRestingMines)
{
    GLZ_PLAYER *d = make_player(4, 300, 90);
    d->flags |= GLZ_PLAYER_FLAG_DEFLECT;
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 8, 0);
    glz_paintball_logic(pb);
    EXPECT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
    EXPECT_EQ(pb->vx, -8.0f);
    EXPECT_EQ(pb->deflect_cooldown, 2);
    EXPECT_EQ(pb->owner, 0);
    EXPECT_EQ(owner->hits_landed, 1);
    EXPECT_EQ(d->life, 3);
    // During the cooldown it passes without turning, but the contact counts.
    pb->vx = 0.5f;
    pb->target = -1;
    glz_paintball_logic(pb);
    EXPECT_EQ(pb->vx, 0.5f);
    EXPECT_EQ(owner->hits_landed, 2);

    // A seeker is sent after its own shooter.
    GLZ_PAINTBALL *seeker = shoot(0, GLZ_AMMO_TYPE_SEEKER, 300, 100, 8, 0);
    seeker->angle = 0.5f;
    glz_paintball_logic(seeker);
    EXPECT_EQ(seeker->target, 0);
    EXPECT_EQ(seeker->angle, (float)fmod(0.5 - M_PI, 2 * M_PI));
    EXPECT_EQ(seeker->vx, -8.0f);

    // A mine at rest is destroyed.
    GLZ_PAINTBALL *mine = shoot(0, GLZ_AMMO_TYPE_GHOST, 305, 100, 0.005f, -0.005f);
    glz_paintball_logic(mine);
    EXPECT_FALSE(mine->flags & GLZ_PAINTBALL_FLAG_ACTIVE);

    // The owner deflecting its own seeker: it loses its target.
    owner->flags |= GLZ_PLAYER_FLAG_DEFLECT;
    place(owner, 100, 300);
    GLZ_PAINTBALL *own = shoot(0, GLZ_AMMO_TYPE_SEEKER, 110, 310, 8, 0);
    own->target = 4;
    glz_paintball_logic(own);
    EXPECT_EQ(own->target, -1);
    EXPECT_EQ(owner->hits_landed, 4) << "unchanged by the owner's own contact";
}

TEST_F(Paintball, StatisticsCountForLiveLocalOwnersOnly)
{
    make_local_game(1);
    owner->profile = 1;
    make_player(4, 300, 90);
    glz_paintball_logic(shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 8, 0));
    EXPECT_EQ(owner->hits_landed, 1);
    EXPECT_EQ(glz_profiles.item[1].hits, 1u);
    glz_replay_player = 0;
    glz_player[4].hit_timer = 0;
    glz_paintball_logic(shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 8, 0));
    EXPECT_EQ(owner->hits_landed, 1);
    EXPECT_EQ(glz_profiles.item[1].hits, 1u);
    EXPECT_EQ(glz_player[4].life, 1) << "the hit itself still lands";
}

TEST_F(Paintball, LeavingTheRoomRemovesSilently)
{
    struct Case {
        float x, y, vx, vy;
        bool removed;
    } cases[] = {
        {-120, 100, -16, 0, true}, {-112, 100, -16, 0, false}, // left margin: x < -128
        {900, 100, 16, 0, true},   {880, 100, 8, 0, false},    // right margin: x > 28 * 32
        {100, -120, 0, -16, true}, {100, 660, 0, 16, true},    // top -128, bottom 20 * 32
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_GHOST, c.x, c.y, c.vx, c.vy);
        sorvik_srand(3);
        glz_paintball_logic(pb);
        EXPECT_EQ(!(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE), c.removed);
        EXPECT_EQ(active_particles(0), 0);
        EXPECT_EQ(sorvik_random_seed, 3u) << "no splat, no draw";
        pb->flags = 0;
    }
}

TEST_F(Paintball, TrailEntryPerFlyingStepNoneWhenStuck)
{
    owner->trail_pos = 127;
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_GHOST, 100, 100, 4, 0);
    pb->tick = 9;
    glz_paintball_logic(pb);
    GLZ_PAINTBALL_TRAIL *t = &owner->trail[127];
    EXPECT_TRUE(t->active);
    EXPECT_EQ(t->x, 100.0f) << "recorded before the move";
    EXPECT_EQ(t->life, 3) << "ghost";
    EXPECT_EQ(t->tick, 9);
    EXPECT_EQ(t->owner, 0);
    EXPECT_EQ(owner->trail_pos, 0);
    pb->type = GLZ_AMMO_TYPE_NORMAL;
    glz_paintball_logic(pb);
    EXPECT_EQ(owner->trail[0].life, 6);
    EXPECT_EQ(owner->trail_pos, 1);
    pb->type = GLZ_AMMO_TYPE_MINE;
    pb->flags |= GLZ_PAINTBALL_FLAG_LEFT_WALL;
    pb->vx = pb->vy = 0;
    walls(2, -1);
    pb->x = 96;
    kvf_move_collision_object_xy(pb->object, 96, 100);
    glz_paintball_logic(pb);
    EXPECT_EQ(owner->trail_pos, 1) << "a stuck paintball leaves none";
}

TEST_F(Paintball, ChildrenThatFindThePoolFullAreNotMade)
{
    struct Case {
        int type;
        int free_slots; // besides the parent's own
        int children;
    } cases[] = {{GLZ_AMMO_TYPE_SPLITTER, 1, 1},
                 {GLZ_AMMO_TYPE_SPLITTER, 0, 0},
                 {GLZ_AMMO_TYPE_PROXIMITY_MINE, 5, 5},
                 {GLZ_AMMO_TYPE_PROXIMITY_MINE, 12, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.free_slots);
        GLZ_PAINTBALL *pb = shoot(0, c.type, 300, 100, 0, 0);
        for (int i = 1; i < GLZ_MAX_PAINTBALLS - c.free_slots; i++)
            owner->paintball[i].flags = GLZ_PAINTBALL_FLAG_ACTIVE;
        sorvik_srand(5);
        glz_destroy_paintball(pb, 0);
        EXPECT_FALSE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
        EXPECT_EQ(active_paintballs(0), GLZ_MAX_PAINTBALLS - 1 - c.free_slots + c.children);
        EXPECT_EQ(active_particles(0), 24) << "the splat is the same";
        std::string draws = "d";
        for (int i = 0; i < 24; i++)
            draws += "dddr";
        EXPECT_EQ(sorvik_random_seed, state_after(5, draws.c_str()));
        TearDown();
        SetUp();
    }
}
