// Head-up texts per game mode and the scoreboard, as strings and on screen.
#include "render_fixture.h"

namespace {

class Hud : public RenderFixture {};

struct HudCase {
    int mode, elimination_hits, life, time_limit, time_left;
    std::vector<std::string> lines;
    std::string clock;
};

void set_mode(const HudCase &c)
{
    glz_option[GLZ_OPTION_GAME_MODE] = c.mode;
    glz_option[GLZ_OPTION_ELIMINATION_HITS] = c.elimination_hits;
    glz_option[GLZ_OPTION_LIFE] = c.life;
    glz_option[GLZ_OPTION_TIME_LIMIT] = c.time_limit;
    glz_time_left = c.time_left;
}

const HudCase hud_cases[] = {
    {GLZ_GAME_MODE_ELIMINATION, 3, 0, 2, 7200, {"Ammo: 05", "Life: 03"}, ""},
    {GLZ_GAME_MODE_ELIMINATION, 1, 5, 0, 0, {"Ammo: 05"}, ""},
    {GLZ_GAME_MODE_DEATH_MATCH, 3, 1, 2, 7200, {"Ammo: 05", "Frags: 04"}, "02:00"},
    {GLZ_GAME_MODE_DEATH_MATCH, 1, 3, 2, 61, {"Ammo: 05", "Life: 03", "Frags: 04"}, "00:02"},
    {GLZ_GAME_MODE_DEATH_MATCH, 1, 1, 0, 500, {"Ammo: 05", "Frags: 04"}, ""},
    {GLZ_GAME_MODE_COIN_RUSH, 1, 2, 1, 3600, {"Ammo: 05", "Life: 03", "Coins: 2 of 5"}, "01:00"},
    {GLZ_GAME_MODE_COIN_RUSH, 1, 1, 1, 1, {"Ammo: 05", "Coins: 2 of 5"}, "00:01"},
    {GLZ_GAME_MODE_EXPLORE, 3, 3, 2, 7200, {}, ""},
    {5, 3, 3, 2, 7200, {}, ""},
};

GLZ_PLAYER *hud_player(GLZ_PLAYER *p)
{
    p->weapon = GLZ_AMMO_TYPE_BOUNCER;
    p->ammo[GLZ_AMMO_TYPE_BOUNCER] = 5;
    p->life = 3;
    p->frags = 4;
    p->coins = 2;
    glz_coins_needed = 5;
    return p;
}

TEST_F(Hud, LinesAndClockPerMode)
{
    hud_player(&glz_player[0]);
    for (const HudCase &c : hud_cases) {
        set_mode(c);
        char lines[3][64], clock[16];
        int n = glz_game_hud_lines(0, lines, clock);
        std::vector<std::string> got(lines, lines + n);
        EXPECT_EQ(got, c.lines) << "mode " << c.mode << " time " << c.time_left;
        EXPECT_EQ(std::string(clock), c.clock) << "mode " << c.mode << " time " << c.time_left;
    }
}

// The pane's texts on screen are the expected strings at their places: the
// frame matches one without head-up texts over which the strings are drawn.
TEST_F(Hud, TextsOnScreenPerMode)
{
    local_players(2);
    GLZ_PLAYER *p = hud_player(&glz_player[1]);
    ALLEGRO_FONT *font = glz_font[GLZ_FONT_COMIC_16];
    int shot = 0;
    for (const HudCase &c : hud_cases) {
        set_mode(c);
        Shot got = frame([] { glz_game_render(); }, ("hud" + std::to_string(shot++)).c_str());
        glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_EXPLORE;
        Shot want = frame([&] {
            glz_game_render();
            kvf_select_view(p->view);
            const KVF_VIEW *v = p->view;
            float lh = (float)al_get_font_line_height(font);
            auto text = [&](float x, float y, int flags, const std::string &s) {
                al_draw_text(font, al_map_rgba_f(0, 0, 0, 0.5f), x + 2, y + 2, flags, s.c_str());
                al_draw_text(font, al_map_rgba_f(1, 1, 1, 1), x, y, flags, s.c_str());
            };
            for (size_t i = 0; i < c.lines.size(); i++)
                text(v->left + 6, v->top + lh * (float)i, ALLEGRO_ALIGN_LEFT, c.lines[i]);
            if (!c.clock.empty())
                text(480, v->top, ALLEGRO_ALIGN_CENTRE, c.clock);
        });
        // The right-hand pane is the player's; the left one has texts of its own.
        EXPECT_EQ(got.differing(want, 480, 0, 960, 540, 2), 0) << "mode " << c.mode << " time " << c.time_left;
        if (!c.lines.empty()) {
            EXPECT_GT(got.differing(frame([] { glz_game_render(); }), 480, 0, 960, 540, 2), 100);
        }
    }
}

TEST_F(Hud, ScoreRowsPerMode)
{
    struct {
        int mode;
        std::vector<int> frags, coins;
        std::vector<bool> active;
        std::vector<int> scores; // expected, in row order; empty: no scoreboard
    } cases[] = {
        {GLZ_GAME_MODE_DEATH_MATCH, {5, 9, 2}, {0, 0, 0}, {true, true, true}, {9, 5, 2}},
        {GLZ_GAME_MODE_COIN_RUSH, {9, 0, 0}, {1, 3, 2}, {true, true, true}, {3, 2, 1}},
        {GLZ_GAME_MODE_ELIMINATION, {0, 0, 0, 0}, {0, 0, 0, 0}, {false, true, false, true}, {1, 1, 0, 0}},
        {GLZ_GAME_MODE_EXPLORE, {1, 2}, {0, 0}, {true, true}, {}},
    };
    for (auto &c : cases) {
        for (int s = 0; s < GLZ_MAX_PLAYERS; s++)
            glz_player[s].playing = false;
        for (size_t i = 0; i < c.frags.size(); i++) {
            GLZ_PLAYER *p = &glz_player[2 * i + 1]; // slots with gaps between them
            p->playing = true;
            p->frags = c.frags[i];
            p->coins = c.coins[i];
            p->flags = c.active[i] ? GLZ_PLAYER_FLAG_ACTIVE : 0;
        }
        glz_option[GLZ_OPTION_GAME_MODE] = c.mode;
        GLZ_SCOREBOARD_ENTRY rows[GLZ_MAX_PLAYERS];
        int n = glz_scoreboard_rows(rows);
        if (c.scores.empty()) {
            EXPECT_EQ(n, -1);
            continue;
        }
        ASSERT_EQ(n, (int)c.scores.size()) << c.mode;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(rows[i].score, c.scores[i]) << c.mode << " row " << i;
            const GLZ_PLAYER *p = &glz_player[rows[i].player];
            int own = c.mode == GLZ_GAME_MODE_DEATH_MATCH ? p->frags
                      : c.mode == GLZ_GAME_MODE_COIN_RUSH ? p->coins
                                                          : (p->flags & GLZ_PLAYER_FLAG_ACTIVE) != 0;
            EXPECT_EQ(own, rows[i].score) << "row names its own player";
        }
    }
    GLZ_SCOREBOARD_ENTRY a = {0, 3}, b = {1, 7};
    EXPECT_GT(glz_scoreboard_sorter(&a, &b), 0);
    EXPECT_LT(glz_scoreboard_sorter(&b, &a), 0);
    EXPECT_EQ(glz_scoreboard_sorter(&a, &a), 0);
}

// Rows of the screen where `a` and `b` differ.
std::vector<int> changed_rows(const Shot &a, const Shot &b)
{
    std::vector<int> rows;
    for (int y = 0; y < 540; y++)
        if (a.differing(b, 0, y, 960, y + 1, 2))
            rows.push_back(y);
    return rows;
}

TEST_F(Hud, ScoreboardOnScreen)
{
    local_players(1);
    add_player(1, 700, 300, false, L(), T(), 960, 540, -1);
    add_player(2, 800, 300, false, L(), T(), 960, 540, -1);
    glz_player[0].frags = 5;
    glz_player[1].frags = 9;
    glz_player[2].frags = 2;
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    Shot plain = frame([] { glz_game_render(); });
    // The scores key (tilde, back-quote) or Show Scores brings it up.
    kvf_key[ALLEGRO_KEY_TILDE] = true;
    Shot even = frame([] { glz_game_render(); }, "scoreboard");
    kvf_key[ALLEGRO_KEY_TILDE] = false;
    EXPECT_GT(even.differing(plain, 0, 0, 960, 540), 960 * 540 / 2); // dimmed all over
    kvf_key[ALLEGRO_KEY_BACKQUOTE] = true;
    EXPECT_EQ(frame([] { glz_game_render(); }).differing(even, 0, 0, 960, 540), 0);
    kvf_key[ALLEGRO_KEY_BACKQUOTE] = false;
    show_scores = true;
    EXPECT_EQ(frame([] { glz_game_render(); }).differing(even, 0, 0, 960, 540), 0);
    // The leader's row alone blinks between white and yellow.
    glz_tick = 1;
    Shot odd = frame([] { glz_game_render(); });
    int h = al_get_font_line_height(glz_font[GLZ_FONT_FIGED]);
    float y0 = 240.0f - (float)(h * 5) / 2.0f, y1 = y0 + 2.0f * (float)h;
    std::vector<int> rows = changed_rows(even, odd);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), (int)y1);
    EXPECT_LT(rows.back(), (int)(y1 + (float)h) + 2);
    // In the leader's row the yellow frame has less blue and the same red.
    Rect lead = {200, (int)y1, 700, (int)y1 + h};
    long blue_even = 0, blue_odd = 0;
    for (int y = lead.y0; y < lead.y1; y++)
        for (int x = lead.x0; x < lead.x1; x++) {
            blue_even += even.at(x, y)[2];
            blue_odd += odd.at(x, y)[2];
        }
    EXPECT_LT(blue_odd, blue_even);
    // Explore has no scoreboard: holding the key shows nothing.
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_EXPLORE;
    Shot explore_plain = frame([] {
        show_scores = false;
        glz_game_render();
    });
    Shot explore = frame([] {
        show_scores = true;
        glz_game_render();
    });
    show_scores = false;
    EXPECT_EQ(explore.differing(explore_plain, 0, 0, 960, 540), 0);
}

TEST_F(Hud, OnePlayerScoreboardIsCentredOnTheLine240)
{
    local_players(1);
    glz_option[GLZ_OPTION_GAME_MODE] = GLZ_GAME_MODE_DEATH_MATCH;
    // Text of the overlay alone: the overlay over black with and without text.
    glz_player[0].flags = 0; // nothing but the backdrop under it
    Shot with_text = frame([] { glz_game_render_scoreboard("Current Scores"); });
    Shot overlay = frame([] { al_draw_filled_rectangle(0, 0, 960, 540, al_map_rgba_f(0, 0, 0, 0.5f)); });
    int h = al_get_font_line_height(glz_font[GLZ_FONT_FIGED]);
    float y0 = 240.0f - (float)(3 * h) / 2.0f;
    std::vector<int> rows = changed_rows(with_text, overlay);
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.front(), (int)y0);
    EXPECT_LE(rows.back(), (int)(y0 + 3.0f * (float)h) + 2);
    // The title line and the one row, with the gap line between them empty.
    bool gap_empty = true;
    for (int y : rows)
        if (y >= (int)y0 + h + 2 && y < (int)y0 + 2 * h)
            gap_empty = false;
    EXPECT_TRUE(gap_empty);
}

} // namespace
