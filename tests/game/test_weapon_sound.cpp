// The sounds of firing, reloading, targeting, hits, eliminations, bounces,
// deflections and splats: which character's slot plays, when, and that the
// shared generator is drawn the same with sound or without.
#include "weapon_fixture.h"

#include <utility>
#include <vector>

namespace {

typedef WeaponWorld WeaponSoundTest;
typedef std::vector<std::pair<int, int>> Sounds;

} // namespace

TEST_F(WeaponSoundTest, ShotAndReloadSoundsAtTheirSteps)
{
    struct Case {
        bool turbo;
        int reload1_step, reload2_step;
    } cases[] = {{false, 9, 25}, {true, 4, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.turbo);
        GLZ_PLAYER *p = make_player(3, 64, 64);
        p->ammo[0] = 9;
        p->flags |= c.turbo ? GLZ_PLAYER_FLAG_TURBO : 0;
        hold(3, GLZ_BUTTON_FIRE, true);
        glz_player_fire_logic(p);
        EXPECT_EQ(sounds_played(), (Sounds{{3, GLZ_SAMPLE_SHOOT}}));
        EXPECT_EQ(weapon_sounds()[0].gain, 1.0f);
        EXPECT_EQ(weapon_sounds()[0].speed, 1.0f);
        hold(3, GLZ_BUTTON_FIRE, false);
        for (int k = 1; k <= 40; k++) {
            size_t before = weapon_sounds().size();
            glz_player_fire_logic(p);
            if (k == c.reload1_step)
                EXPECT_EQ(sounds_played().back(), std::make_pair(3, (int)GLZ_SAMPLE_RELOAD1));
            else if (k == c.reload2_step)
                EXPECT_EQ(sounds_played().back(), std::make_pair(3, (int)GLZ_SAMPLE_RELOAD2));
            else
                EXPECT_EQ(weapon_sounds().size(), before) << k;
        }
        TearDown();
        SetUp();
    }
}

TEST_F(WeaponSoundTest, TargetSoundOnlyWhenANewTargetIsFound)
{
    GLZ_PLAYER *p = make_player(0, 100, 100);
    p->weapon = GLZ_AMMO_TYPE_SEEKER;
    p->ammo[GLZ_AMMO_TYPE_SEEKER] = 2;
    make_player(4, 200, 100);
    make_player(6, 400, 100);
    glz_player_target_logic(p);
    glz_player_target_logic(p);
    EXPECT_EQ(sounds_played(), (Sounds{{0, GLZ_SAMPLE_TARGET}}));
    glz_player[4].flags |= GLZ_PLAYER_FLAG_CLOAK;
    glz_player_target_logic(p);
    EXPECT_EQ(p->target, 6);
    glz_player[6].flags = 0;
    glz_player_target_logic(p);
    EXPECT_EQ(p->target, -1);
    EXPECT_EQ(sounds_played(), (Sounds{{0, GLZ_SAMPLE_TARGET}, {0, GLZ_SAMPLE_TARGET}}));
}

TEST_F(WeaponSoundTest, EliminationSoundOnceAndNotWhileRewinding)
{
    GLZ_PLAYER *victim = make_player(2, 100, 100);
    victim->life = 1;
    glz_player_receive_hit(victim, 5);
    glz_player_receive_hit(victim, 5);
    ASSERT_EQ(sounds_played(), (Sounds{{2, GLZ_SAMPLE_ELIMINATED}}));
    EXPECT_EQ(weapon_sounds()[0].pan, 0.0f);
    EXPECT_EQ(weapon_sounds()[0].gain, 1.0f);
    weapon_sounds().clear();
    victim->life = 1;
    glz_replay_rewind = true;
    glz_player_receive_hit(victim, 5);
    EXPECT_TRUE(weapon_sounds().empty());
    EXPECT_EQ(glz_player[5].frags, 2) << "the elimination itself still counts";
}

TEST_F(WeaponSoundTest, PaintballSoundsByEvent)
{
    struct Case {
        const char *name;
        int type;
        float vx, vy;
        int winner;
        bool deflect;
        Sounds sounds;
    } cases[] = {
        {"hit", GLZ_AMMO_TYPE_NORMAL, 8, 0, -1, false, {{4, GLZ_SAMPLE_HIT}, {0, GLZ_SAMPLE_SPLAT}}},
        {"hit after the match is decided", GLZ_AMMO_TYPE_NORMAL, 8, 0, 2, false, {{0, GLZ_SAMPLE_SPLAT}}},
        {"deflected", GLZ_AMMO_TYPE_NORMAL, 8, 0, -1, true, {{0, GLZ_SAMPLE_DEFLECTS}}},
        {"bouncer on the floor", GLZ_AMMO_TYPE_BOUNCER, 0, 16, -1, false, {{0, GLZ_SAMPLE_BOUNCE}}},
        {"reflector on the wall", GLZ_AMMO_TYPE_REFLECTOR, -16, 0, -1, false, {{0, GLZ_SAMPLE_BOUNCE}}},
        {"reflector without bounces", GLZ_AMMO_TYPE_REFLECTOR, 0, 16, -1, false, {{0, GLZ_SAMPLE_SPLAT}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        make_player(0, 32, 32);
        glz_winner = c.winner;
        for (int i = 0; i < COLUMNS; i++)
            set_tile(i, 8, 0x0F);
        for (int i = 0; i < ROWS; i++)
            set_tile(1, i, 0x0F);
        GLZ_PAINTBALL *pb;
        if (c.vx > 0) {
            GLZ_PLAYER *target = make_player(4, 300, 90);
            target->flags |= c.deflect ? GLZ_PLAYER_FLAG_DEFLECT : 0;
            pb = shoot(0, c.type, 300, 100, c.vx, c.vy);
        } else {
            pb = shoot(0, c.type, c.vx < 0 ? 70 : 100, c.vx < 0 ? 100 : 240, c.vx, c.vy);
            pb->reflections = c.vx < 0 ? 5 : 0;
        }
        glz_paintball_logic(pb);
        EXPECT_EQ(sounds_played(), c.sounds);
        TearDown();
        SetUp();
    }
}

TEST_F(WeaponSoundTest, SplatSoundSpeedAndDrawsWithAndWithoutSound)
{
    make_player(0, 32, 32);
    GLZ_PAINTBALL *pb = shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 0, 0);
    sorvik_srand(60);
    glz_destroy_paintball(pb, 0);
    uint32_t with_sound = sorvik_random_seed;
    sorvik_srand(60);
    double d = sorvik_drand();
    ASSERT_EQ(sounds_played(), (Sounds{{0, GLZ_SAMPLE_SPLAT}}));
    EXPECT_EQ(weapon_sounds()[0].speed, (float)(d * 0.25 + 1 - 0.125));
    EXPECT_GE(weapon_sounds()[0].speed, 0.875f);
    EXPECT_LT(weapon_sounds()[0].speed, 1.125f);

    // Silent re-simulation and a character without the sound draw the same numbers.
    for (int silent = 0; silent < 2; silent++) {
        for (int i = 0; i < GLZ_MAX_PARTICLES; i++)
            glz_player[0].particle[i].flags = 0;
        weapon_sounds().clear();
        glz_replay_rewind = silent == 0;
        if (silent == 1)
            glz_player[0].character->sample[GLZ_SAMPLE_SPLAT] = NULL;
        pb = shoot(0, GLZ_AMMO_TYPE_NORMAL, 300, 100, 0, 0);
        sorvik_srand(60);
        glz_destroy_paintball(pb, 0);
        EXPECT_EQ(sorvik_random_seed, with_sound) << silent;
        EXPECT_TRUE(weapon_sounds().empty());
    }
}
