// Panes, backdrop, players, head-up display and radar drawn for real and
// read back from the back buffer.
#include "render_fixture.h"

namespace {

class Render : public RenderFixture {};

// Quarters of the screen showing the empty-player picture.
std::vector<int> empty_quarters(const Shot &shot, const Shot refs[4])
{
    static const int qx[4] = {0, 480, 480, 0}, qy[4] = {0, 270, 0, 270};
    std::vector<int> found;
    for (int q = 0; q < 4; q++)
        if (shot.differing(refs[q], qx[q], qy[q], qx[q] + 480, qy[q] + 270) < 480 * 270 / 100)
            found.push_back(q);
    return found;
}

TEST_F(Render, PaneLayoutsAndQuarterBackdrops)
{
    Shot refs[4];
    for (int q = 0; q < 4; q++)
        refs[q] = frame([q] { render_single_viewport_backdrop(q, kvf_color_white); });
    // The picture itself is not black, or the test would prove nothing.
    ASSERT_GT(refs[3].lit(0, 270, 480, 540), 480 * 270 / 2);
    ASSERT_EQ(refs[3].lit(0, 0, 960, 270) + refs[3].lit(480, 270, 960, 540), 0);
    // Nobody in play: all four quarters show it.
    EXPECT_EQ(empty_quarters(frame([] { glz_game_render(); }), refs), (std::vector<int>{0, 1, 2, 3}));

    struct {
        int players;
        int out_of_play; // slot taken out after the layout, -1 none
        std::vector<int> empty;
    } cases[] = {
        {1, -1, {}}, {2, -1, {}}, {3, -1, {3}}, {4, -1, {}}, {4, 2, {2}}, {4, 0, {0}},
    };
    for (auto &c : cases) {
        local_players(c.players);
        if (c.out_of_play >= 0)
            glz_player[c.out_of_play].flags = 0;
        std::string name = "panes" + std::to_string(c.players) + (c.out_of_play >= 0 ? "_out" : "");
        Shot shot = frame([] { glz_game_render(); }, name.c_str());
        EXPECT_EQ(empty_quarters(shot, refs), c.empty) << c.players << " players, out " << c.out_of_play;
        // Every pane in play shows its world: nothing of the screen is left black.
        EXPECT_GT(shot.lit(0, 0, 960, 540), 960 * 540 * 9 / 10) << c.players;
        TearDownPlayers();
    }
}

TEST_F(Render, RemotePlayersGetNoPaneButTheWinnerAndTheFollowedPlayerDo)
{
    local_players(1);
    add_player(1, 700, 300, false, L(), T(), 960, 540, -1);
    add_player(2, 900, 300, false, L(), T(), 960, 540, -1);
    Shot base = frame([] { glz_game_render(); });
    // Moving a remote player's camera changes nothing on screen.
    glz_player[1].camera_x += 300;
    EXPECT_EQ(base.differing(frame([] { glz_game_render(); }), 0, 0, 960, 540), 0);
    // The followed player of a replay is drawn over everything else.
    glz_replay_player = 1;
    Shot followed = frame([] { glz_game_render(); });
    glz_player[1].camera_x -= 300;
    EXPECT_GT(followed.differing(base, 0, 0, 960, 540), 960 * 540 / 10);
    glz_replay_player = -1;
    glz_winner = 2;
    glz_player[2].camera_x += 200;
    Shot winner = frame([] { glz_game_render(); });
    EXPECT_GT(winner.differing(base, 0, 0, 960, 540), 960 * 540 / 10);
}

TEST_F(Render, TintsRampByThirtiethsAndFlashRed)
{
    GLZ_PLAYER p = {};
    for (int k = 1; k <= 30; k++) {
        p.fade_timer = k;
        ALLEGRO_COLOR c = glz_player_render_tint(&p);
        float want = (float)k / 30.0f;
        EXPECT_FLOAT_EQ(c.a, want) << k;
        EXPECT_FLOAT_EQ(c.r, want) << k;
    }
    p.fade_timer = 0;
    p.flags = GLZ_PLAYER_FLAG_CLOAK;
    EXPECT_FLOAT_EQ(glz_player_render_tint(&p).a, 0.5f);
    p.hit_timer = 15; // hit while cloaked: the flash wins
    ALLEGRO_COLOR hit = glz_player_render_tint(&p);
    EXPECT_FLOAT_EQ(hit.r, 1.0f);
    EXPECT_FLOAT_EQ(hit.g, 0.5f);
    EXPECT_FLOAT_EQ(hit.a, 1.0f);
    p.flags = 0;
    p.hit_timer = 29;
    EXPECT_FLOAT_EQ(glz_player_render_tint(&p).g, 1.0f - 29.0f / 30.0f);
}

// One player alone on a black screen, drawn straight into the default view.
TEST_F(Render, FadeInDrawsTheRampOnScreen)
{
    GLZ_PLAYER *p = add_player(0, 400, 300, true, L(), T(), 960, 540, -1);
    float cam[3] = {0, 0, 0};
    auto draw = [&] {
        kvf_select_view(kvf_default_view);
        glz_player_render(p, cam);
    };
    p->fade_timer = 0;
    Shot full = frame(draw), none = frame([] {});
    Rect r = {300, 200, 600, 500};
    long whole = change(full, none, r);
    ASSERT_GT(whole, 10000);
    for (int k : {1, 10, 15, 29}) {
        p->fade_timer = k;
        double ratio = (double)change(frame(draw), none, r) / (double)whole;
        EXPECT_NEAR(ratio, k / 30.0, 0.04) << k;
    }
    // Out of play it is not drawn, whatever its fade.
    p->flags = 0;
    p->fade_timer = 15;
    EXPECT_EQ(change(frame(draw), none, r), 0);
}

TEST_F(Render, CloakedOpponentHiddenInOtherPanesHalfSeenInItsOwn)
{
    local_players(2);
    GLZ_PLAYER *a = &glz_player[0], *b = &glz_player[1];
    // Both players stand in both cameras.
    a->camera_x = b->camera_x = 200;
    a->camera_y = b->camera_y = 30;
    glz_radar_objects = 2;
    glz_radar_object[0] = {a->x, a->y, 0};
    glz_radar_object[1] = {b->x, b->y, 1};
    auto render = [] { glz_game_render(); };
    Shot seen = frame(render, "cloak_off");
    b->flags |= GLZ_PLAYER_FLAG_CLOAK;
    Shot cloaked = frame(render, "cloak_on");
    // b far away, its dot and name gone: what its pane shows without it.
    b->flags &= ~GLZ_PLAYER_FLAG_CLOAK;
    float bx = b->x;
    b->x += 5000;
    for (KVF_COLLISION_OBJECT *o : b->object)
        kvf_move_collision_object_x(o, b->x);
    glz_radar_objects = 1;
    Shot gone = frame(render);
    // In a's pane (left half) the cloaked b leaves no trace: sprite, name, dot.
    EXPECT_EQ(cloaked.differing(gone, 0, 0, 480, 540), 0);
    EXPECT_GT(seen.differing(gone, 0, 0, 480, 540), 100);
    // In its own pane it is half there.
    b->x = bx;
    Rect r = sprite_rect(b, b);
    ASSERT_GT(r.area(), 100);
    double ratio = (double)change(cloaked, gone, r) / (double)change(seen, gone, r);
    EXPECT_NEAR(ratio, 0.5, 0.1);
}

TEST_F(Render, WeaponIconBlinksEveryFourSteps)
{
    local_players(1);
    GLZ_PLAYER *p = &glz_player[0];
    p->weapon = GLZ_AMMO_TYPE_SEEKER;
    std::vector<Shot> shots;
    for (int t = 1; t <= 8; t++) {
        p->weapon_display_timer = t;
        shots.push_back(frame([] { glz_game_render(); }));
    }
    p->weapon_display_timer = 0;
    Shot off = frame([] { glz_game_render(); });
    for (int t = 1; t <= 8; t++) {
        bool white = (t & 4) != 0;
        EXPECT_GT(shots[t - 1].differing(off, 0, 0, 960, 540), 50) << t;
        // Same colour phase, same picture; the other phase differs.
        EXPECT_EQ(shots[t - 1].differing(shots[white ? 3 : 0], 0, 0, 960, 540), 0) << t;
        EXPECT_GT(shots[t - 1].differing(shots[white ? 0 : 3], 0, 0, 960, 540), 50) << t;
    }
    // The wheel: eight icons around the player, the choice in green.
    p->selecting = true;
    p->selection = 2;
    p->ammo[0] = 5;
    frame([] { glz_game_render(); }, "weapon_wheel");
}

TEST_F(Render, TypingMarkersOverTypersInPlayOrNotAndNeverOverSlotsNotInTheMatch)
{
    local_players(1);
    GLZ_PLAYER *typer = add_player(1, 600, 300, false, L(), T(), 960, 540, -1);
    Shot plain = frame([] { glz_game_render(); });
    // A relayed typing message may name any slot: one not in the match has
    // no boxes and gets no marker.
    for (int s = 2; s < GLZ_MAX_PLAYERS; s++)
        glz_player[s].flags = GLZ_PLAYER_FLAG_TYPING;
    EXPECT_EQ(frame([] { glz_game_render(); }).differing(plain, 0, 0, 960, 540), 0);
    // Out of play (fading done) it still carries the marker, above its box.
    typer->flags = GLZ_PLAYER_FLAG_TYPING;
    Shot out = frame([] { glz_game_render(); }, "typing");
    typer->flags = GLZ_PLAYER_FLAG_ACTIVE;
    Shot in_play = frame([] { glz_game_render(); });
    typer->flags = 0;
    Shot gone = frame([] { glz_game_render(); });
    const GLZ_PLAYER *p = &glz_player[0];
    const KVF_COLLISION_OBJECT *box = typer->object[0];
    int bh = al_get_bitmap_height(glz_bitmap[GLZ_BITMAP_TYPING]);
    float top = typer->y + box->top.point[0][1] - p->camera_y, cx = typer->x + box->top.point[0][0] - p->camera_x;
    Rect above = screen_rect(p->view, cx - 40, top - (float)bh, cx + 40, top);
    EXPECT_GT(out.differing(gone, above.x0, above.y0, above.x1, above.y1), 20);
    // Out of play: marker only, no sprite and no name.
    Rect body = sprite_rect(p, typer);
    body.y0 = screen_rect(p->view, 0, top + 4, 0, 0).y0;
    EXPECT_EQ(out.differing(gone, body.x0, body.y0, body.x1, body.y1), 0);
    EXPECT_GT(in_play.differing(gone, body.x0, body.y0, body.x1, body.y1), 100);
}

TEST_F(Render, RadarReadsAtMostItsSixtyFourDotsAndNoLayerOutsideTheLevel)
{
    local_players(1);
    GLZ_PLAYER *p = &glz_player[0];
    for (int i = 0; i < GLZ_MAX_RADAR_OBJECTS; i++)
        glz_radar_object[i] = {p->x + (float)(i % 8) * 64, p->y + (float)(i / 8) * 64, i == 0 ? 0 : -1};
    glz_radar_objects = GLZ_MAX_RADAR_OBJECTS;
    Shot full = frame([] { glz_game_render(); }, "radar");
    // A count beyond the list draws the same 64 dots and reads nothing more.
    glz_radar_objects = 1000;
    EXPECT_EQ(frame([] { glz_game_render(); }).differing(full, 0, 0, 960, 540), 0);
    glz_radar_objects = -5;
    Shot none = frame([] { glz_game_render(); });
    EXPECT_GT(full.differing(none, 0, 0, 960, 540), 64);
    // A layer outside the level's: no radar, no layer index out of range.
    for (int layer : {-3, GLZ_LEVEL_MAX_LAYERS, 1000}) {
        p->layer = layer;
        frame([] { glz_game_render(); });
    }
}

TEST_F(Render, TargetArrowAndOutlineFollowTheTarget)
{
    local_players(2);
    GLZ_PLAYER *p = &glz_player[0], *t = &glz_player[1];
    t->x = p->x + 150;
    for (KVF_COLLISION_OBJECT *o : t->object)
        kvf_move_collision_object_x(o, t->x);
    p->camera_x = p->x - 300;
    Shot plain = frame([] { glz_game_render(); });
    p->target = 1;
    Shot aimed = frame([] { glz_game_render(); }, "target");
    // Arrow and outline appear in the shooter's pane only.
    EXPECT_GT(aimed.differing(plain, 0, 0, 480, 540), 100);
    EXPECT_EQ(aimed.differing(plain, 480, 0, 960, 540), 0);
    // The arrow lies between the two players, on the target's side.
    Rect right = screen_rect(p->view, p->x - p->camera_x + 40, p->y - p->camera_y - 40, p->x - p->camera_x + 100,
                             p->y - p->camera_y + 120);
    Rect left = screen_rect(p->view, p->x - p->camera_x - 100, p->y - p->camera_y - 40, p->x - p->camera_x - 40,
                            p->y - p->camera_y + 120);
    EXPECT_GT(aimed.differing(plain, right.x0, right.y0, right.x1, right.y1), 20);
    EXPECT_EQ(aimed.differing(plain, left.x0, left.y0, left.x1, left.y1), 0);
    // A target slot that holds nobody is ignored.
    p->target = 9;
    EXPECT_EQ(frame([] { glz_game_render(); }).differing(plain, 0, 0, 960, 540), 0);
}

} // namespace
