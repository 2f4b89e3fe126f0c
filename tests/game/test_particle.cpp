// Splats (count, reference points, speed ranges, lifetimes, draws, a full
// pool), jet particles and their ring, particle and trail ageing, and the
// renderers drawing where and how transparent they should on a memory bitmap.
#include "weapon_fixture.h"

#include <climits>
#include <math.h>
#include <string>

namespace {

class Particle : public WeaponWorld {
  protected:
    GLZ_PLAYER *owner = nullptr;
    void SetUp() override
    {
        WeaponWorld::SetUp();
        owner = make_player(1, 32, 32);
    }
    static std::string draws(int particles, int per_particle)
    {
        std::string s;
        for (int i = 0; i < particles; i++)
            s += std::string((size_t)per_particle, 'd') + "r";
        return s;
    }
};

} // namespace

TEST_F(Particle, SplatRowsBySideAndMotion)
{
    // Paintball at (200, 100), box 1 to 6: centre (204, 104), left 201, right 206, top 101, bottom 106;
    // particle centre (2, 2) taken off.
    struct Case {
        const char *name;
        int side;
        float vx, vy;
        float ref_x, ref_y;
        float vx_min, vx_max, vy_min, vy_max;
        int per_particle; // drand draws
    } cases[] = {
        {"wall on the right", 1, 16, 3, 206, 104, -4, 1, -4, 4, 4},
        {"wall, barely moving right", 1, 1e-30f, 0, 206, 104, -4, 1, -4, 4, 4},
        {"wall on the left", 1, -16, 0, 201, 104, -1, 4, -4, 4, 4},
        {"wall, no motion", 1, 0, 5, 204, 104, -1, 4, -4, 4, 4},
        {"floor", 2, 3, 16, 204, 106, -4, 4, -4, 1, 4},
        {"floor, barely falling", 2, 0, 1e-30f, 204, 106, -4, 4, -4, 1, 4},
        {"ceiling", 2, 3, -16, 204, 101, -4, 4, -1, 4, 4},
        {"floor, no motion", 2, 0, 0, 204, 104, -4, 4, -1, 4, 4},
        {"no surface", 0, 16, 16, 204, 104, -4, 4, -4, 4, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GLZ_PAINTBALL *pb = shoot(1, GLZ_AMMO_TYPE_NORMAL, 200, 100, c.vx, c.vy);
        sorvik_srand(31);
        glz_create_splat(pb, c.side);
        EXPECT_EQ(sorvik_random_seed, state_after(31, draws(24, c.per_particle).c_str()));
        EXPECT_EQ(active_particles(1), 24);
        float vx_lo = 99, vx_hi = -99, vy_lo = 99, vy_hi = -99;
        for (int i = 0; i < 24; i++) {
            GLZ_PARTICLE *p = &owner->particle[i];
            EXPECT_EQ(p->x, c.ref_x - 2);
            EXPECT_EQ(p->y, c.ref_y - 2);
            EXPECT_EQ(p->z, 0.0f);
            EXPECT_EQ(p->fly, 0);
            EXPECT_EQ(p->owner, 1);
            EXPECT_EQ(p->tick, 0);
            EXPECT_GE(p->life, 15);
            EXPECT_LE(p->life, 29);
            EXPECT_EQ(p->life_total, p->life);
            EXPECT_GE(p->vz, -4.0f);
            EXPECT_LE(p->vz, 4.0f);
            vx_lo = fminf(vx_lo, p->vx);
            vx_hi = fmaxf(vx_hi, p->vx);
            vy_lo = fminf(vy_lo, p->vy);
            vy_hi = fmaxf(vy_hi, p->vy);
        }
        EXPECT_GE(vx_lo, c.vx_min);
        EXPECT_LE(vx_hi, c.vx_max);
        EXPECT_GE(vy_lo, c.vy_min);
        EXPECT_LE(vy_hi, c.vy_max);
        // 24 particles spread over most of their range.
        EXPECT_GT(vx_hi - vx_lo, (c.vx_max - c.vx_min) / 3);
        TearDown();
        SetUp();
    }
}

TEST_F(Particle, SplatSpeedsFollowTheDrawsInOrder)
{
    GLZ_PAINTBALL *pb = shoot(1, GLZ_AMMO_TYPE_NORMAL, 200, 100, 5, 0);
    sorvik_srand(8);
    glz_create_splat(pb, 1);
    sorvik_srand(8);
    double d1 = sorvik_drand(), d2 = sorvik_drand(), d3 = sorvik_drand(), d4 = sorvik_drand();
    int life = sorvik_rand() % 15 + 15;
    GLZ_PARTICLE *p = &owner->particle[0];
    EXPECT_EQ(p->vx, (float)(d2 - 4 * d1));
    EXPECT_EQ(p->vy, (float)(8 * d3 - 4));
    EXPECT_EQ(p->vz, (float)(8 * d4 - 4));
    EXPECT_EQ(p->life, life);
}

TEST_F(Particle, SplatIntoAFullPoolMakesFewerAndDrawsLess)
{
    struct Case {
        int taken;
        int made;
    } cases[] = {{0, 24}, {240, 16}, {250, 6}, {256, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taken);
        // Taken slots scattered from the end so the free ones are not all at the front.
        for (int i = 0; i < c.taken; i++)
            owner->particle[(i * 7) % GLZ_MAX_PARTICLES].flags = 1;
        int free_before = GLZ_MAX_PARTICLES - active_particles(1);
        GLZ_PAINTBALL *pb = shoot(1, GLZ_AMMO_TYPE_NORMAL, 200, 100, 0, 0);
        sorvik_srand(77);
        glz_create_splat(pb, 0);
        EXPECT_EQ(free_before - (GLZ_MAX_PARTICLES - active_particles(1)), c.made);
        EXPECT_EQ(sorvik_random_seed, state_after(77, draws(c.made, 3).c_str()));
        TearDown();
        SetUp();
    }
}

TEST_F(Particle, ParticlesFallFadeAndLeaveTheRoom)
{
    GLZ_PARTICLE p = {};
    p.flags = 1;
    p.x = 100;
    p.y = 100;
    p.vx = 2;
    p.vy = 13.5f;
    p.vz = -1;
    p.life = p.life_total = 3;
    glz_particle_logic(&p);
    EXPECT_EQ(p.x, 102.0f);
    EXPECT_EQ(p.y, 113.5f);
    EXPECT_EQ(p.z, -1.0f);
    EXPECT_EQ(p.vy, 14.0f) << "gravity up to 14";
    EXPECT_EQ(p.life, 2);
    EXPECT_EQ(p.tick, 1);
    glz_particle_logic(&p);
    glz_particle_logic(&p);
    EXPECT_EQ(p.flags, 0) << "life ran out";
    EXPECT_EQ(p.life, 0);

    // Bounds: 4 tiles beyond the left and top, 5 beyond the right and bottom, inclusive.
    struct Case {
        float x, y;
        bool stays;
    } cases[] = {{-128, 0, true},  {-128.5f, 0, false}, {28 * 32, 0, true},     {28 * 32 + 1, 0, false},
                 {0, -129, false}, {0, 20 * 32, true},  {0, 20 * 32 + 1, false}};
    for (const Case &c : cases) {
        GLZ_PARTICLE q = {};
        q.flags = 1;
        q.x = c.x;
        q.y = c.y - 1; // gravity's first step adds 0, then vy becomes 1
        q.vy = 1;
        q.life = q.life_total = 10;
        glz_particle_logic(&q);
        EXPECT_EQ(q.flags == 1, c.stays) << c.x << "," << c.y;
        EXPECT_EQ(q.life, c.stays ? 9 : 10);
    }

    GLZ_PARTICLE idle = {};
    idle.vx = 5;
    glz_particle_logic(&idle);
    EXPECT_EQ(idle.x, 0.0f) << "an inactive particle does not move";
}

TEST_F(Particle, JetParticlesFillTheSharedRingAndWrap)
{
    KVF_ANIMATION *jet = make_animation(10, 6, 7, al_map_rgba_f(0, 1, 0, 1));
    glz_object_animation[GLZ_OBJECT_TYPE_JET] = jet;
    glz_current_particle = 255;
    glz_particle[0].flags = 1;
    glz_particle[0].life = 99;
    owner->x = 300;
    owner->y = 200;
    sorvik_srand(9);
    glz_generate_fly_particle(owner);
    glz_generate_fly_particle(owner);
    EXPECT_EQ(glz_current_particle, 1);
    sorvik_srand(9);
    double r = sorvik_drand();
    EXPECT_EQ(sorvik_random_seed, state_after(9, "d"));
    GLZ_PARTICLE *p = &glz_particle[255];
    EXPECT_EQ(p->fly, 1);
    EXPECT_EQ(p->flags, 1);
    EXPECT_EQ(p->x, 300 + 16.0f - 5); // standing box bottom centre (16, 31)
    EXPECT_EQ(p->y, 200 + 31.0f - 3);
    float angle = (float)(2 * r + 3 * M_PI / 2 - 1);
    EXPECT_EQ(p->vx, (float)(cos((double)angle) * 0.5));
    EXPECT_EQ(p->vy, (float)(sin((double)angle) * 0.5));
    EXPECT_LT(p->vy, 0.0f) << "within a radian of straight up";
    EXPECT_EQ(p->life, 7);
    EXPECT_EQ(p->life_total, 7);
    EXPECT_EQ(glz_particle[0].life, 7) << "the old particle in slot 0 is overwritten";
    glz_object_animation[GLZ_OBJECT_TYPE_JET] = nullptr;
    kvf_destroy_animation(jet);

    // Without the animation the draw still happens; the particle dies at once.
    glz_current_particle = 3;
    sorvik_srand(9);
    glz_generate_fly_particle(owner);
    EXPECT_EQ(sorvik_random_seed, state_after(9, "d"));
    glz_particle_logic(&glz_particle[3]);
    EXPECT_EQ(glz_particle[3].flags, 0);
}

TEST_F(Particle, TrailsAgeOnlyWhileActive)
{
    GLZ_PAINTBALL_TRAIL t = {};
    t.active = true;
    t.life = 3;
    glz_paintball_trail_logic(&t);
    glz_paintball_trail_logic(&t);
    EXPECT_TRUE(t.active);
    glz_paintball_trail_logic(&t);
    EXPECT_FALSE(t.active);
    EXPECT_EQ(t.life, 0);
    glz_paintball_trail_logic(&t);
    EXPECT_EQ(t.life, 0);
    GLZ_PAINTBALL_TRAIL off = {};
    off.life = 4;
    glz_paintball_trail_logic(&off);
    EXPECT_EQ(off.life, 4);
}

// ---- renderers, on a memory bitmap (no view: world units are pixels) ----

namespace {

class ParticleRender : public Particle {
  protected:
    ALLEGRO_BITMAP *target = nullptr;
    float camera[3] = {100, 50, 0};
    void SetUp() override
    {
        Particle::SetUp();
        target = al_create_bitmap(64, 64);
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgba_f(0, 0, 0, 1));
    }
    void TearDown() override
    {
        al_set_target_bitmap(NULL);
        al_destroy_bitmap(target);
        Particle::TearDown();
    }
    ALLEGRO_COLOR at(int x, int y) { return al_get_pixel(target, x, y); }
};

} // namespace

TEST_F(ParticleRender, PaintballDrawsItsPieceAndHighlight)
{
    ALLEGRO_BITMAP *highlight = al_create_bitmap(4, 4);
    al_set_target_bitmap(highlight);
    al_clear_to_color(al_map_rgba_f(0, 1, 0, 1));
    al_set_target_bitmap(target);
    glz_bitmap[GLZ_BITMAP_PAINTBALL_HIGHLIGHT] = highlight;

    GLZ_PAINTBALL *pb = shoot(1, GLZ_AMMO_TYPE_NORMAL, 120, 70, 0, 0); // screen (20, 20), image 8 x 8
    glz_paintball_render(pb, camera);
    ALLEGRO_COLOR c = at(23, 23);
    EXPECT_NEAR(c.r, 1.0f, 0.02f) << "the red paintball over the highlight";
    EXPECT_NEAR(c.g, 0.0f, 0.02f);
    c = at(17, 23); // highlight margin: 4 pixels around, at half strength
    EXPECT_NEAR(c.g, 0.5f, 0.02f);
    EXPECT_NEAR(c.r, 0.0f, 0.02f);
    c = at(12, 23);
    EXPECT_NEAR(c.g, 0.0f, 0.02f) << "nothing beyond the margin";

    al_clear_to_color(al_map_rgba_f(0, 0, 0, 1));
    glz_bitmap[GLZ_BITMAP_PAINTBALL_HIGHLIGHT] = nullptr;
    pb->type = GLZ_AMMO_TYPE_GHOST;
    glz_paintball_render(pb, camera);
    EXPECT_NEAR(at(23, 23).r, 0.5f, 0.02f) << "a ghost is half transparent";
    al_clear_to_color(al_map_rgba_f(0, 0, 0, 1));
    pb->flags = 0;
    glz_paintball_render(pb, camera);
    EXPECT_NEAR(at(23, 23).r, 0.0f, 0.02f) << "inactive: nothing";
    al_destroy_bitmap(highlight);
}

TEST_F(ParticleRender, SplatParticleFadesByFloatLife)
{
    GLZ_PARTICLE p = {};
    p.flags = 1;
    p.owner = 1;
    p.x = 130; // screen (30, 30), the 4 x 4 blue piece
    p.y = 80;
    p.life = 10;
    p.life_total = 20;
    glz_particle_render(&p, camera);
    EXPECT_NEAR(at(31, 31).b, 0.5f, 0.02f) << "alpha life / life total, not an integer quotient";
    EXPECT_NEAR(at(36, 31).b, 0.0f, 0.02f);
    al_clear_to_color(al_map_rgba_f(0, 0, 0, 1));
    p.life = 19;
    glz_particle_render(&p, camera);
    EXPECT_NEAR(at(31, 31).b, 0.95f, 0.02f);
}

TEST_F(ParticleRender, JetParticleAndTrailDraw)
{
    KVF_ANIMATION *jet = make_animation(6, 6, 3, al_map_rgba_f(0, 1, 0, 1));
    glz_object_animation[GLZ_OBJECT_TYPE_JET] = jet;
    GLZ_PARTICLE p = {};
    p.flags = 1;
    p.fly = 1;
    p.x = 110;
    p.y = 60;
    p.life = 3;
    p.life_total = 3;
    glz_particle_render(&p, camera);
    EXPECT_NEAR(at(12, 12).g, 1.0f, 0.02f);
    EXPECT_NEAR(at(17, 12).g, 0.0f, 0.02f);
    glz_object_animation[GLZ_OBJECT_TYPE_JET] = nullptr;
    kvf_destroy_animation(jet);

    GLZ_PAINTBALL_TRAIL t = {};
    t.active = true;
    t.owner = 1;
    t.x = 140;
    t.y = 90;
    t.cx = 4;
    t.cy = 4;
    t.life = 3; // a ghost's first entry: alpha 3/6
    glz_paintball_trail_render(&t, camera);
    EXPECT_NEAR(at(43, 43).r, 0.5f, 0.02f);
    EXPECT_NEAR(at(49, 43).r, 0.0f, 0.02f);
}

TEST_F(Particle, RoomBoundsAtTheEndsOfTheIntRangeDoNotOverflow)
{
    level->bound_left = level->bound_top = INT_MIN;
    level->bound_right = level->bound_bottom = INT_MAX;
    GLZ_PARTICLE p = {};
    p.flags = 1;
    p.life = p.life_total = 5;
    p.x = 1e10f;
    glz_particle_logic(&p);
    EXPECT_EQ(p.flags, 1) << "inside a room this wide";
    GLZ_PAINTBALL *pb = shoot(1, GLZ_AMMO_TYPE_GHOST, -1e10f, 0, 0, 0);
    glz_paintball_logic(pb);
    EXPECT_TRUE(pb->flags & GLZ_PAINTBALL_FLAG_ACTIVE);
}
