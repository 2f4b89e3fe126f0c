// The network game driven locally, as the game drives it: every change is
// applied at once and reported to the callback as the server would.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "sorvik/sorvik.h"

namespace {
struct Reported {
    int type;
    std::vector<unsigned char> data;
    bool had_event;
};

std::vector<Reported> reported;

int record(SORVIK_MESSAGE *m)
{
    reported.push_back({m->type, std::vector<unsigned char>(m->data, m->data + m->data_size), m->event != NULL});
    return 0;
}

typedef std::vector<unsigned char> Bytes;

// The game's definition: 16 slots, 4 controllers, 8 buttons, 256 frames,
// 33 options, two content rows and one player option per slot.
struct LocalGame {
    SORVIK_GAME *g;
    int option[33];
    int setup_step[16];

    LocalGame()
    {
        reported.clear();
        memset(option, 0, sizeof(option));
        memset(setup_step, 0, sizeof(setup_step));
        g = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, record);
        sorvik_setup_game_controllers(g, 8, 0, 256);
        for (int &o : option) {
            sorvik_add_game_option(g, &o);
        }
        const uint32_t levels[] = {0x1111, 0x2222, 0x3333};
        const uint32_t characters[] = {0xAAAA0001u, 0xBBBB0002u};
        for (uint32_t id : levels) {
            sorvik_add_game_content(g, 1, id);
        }
        for (uint32_t id : characters) {
            sorvik_add_game_content(g, 0, id);
        }
        for (int p = 0; p < 16; p++) {
            sorvik_add_player_option(g, p, &setup_step[p]);
        }
    }
    ~LocalGame() { sorvik_destroy_game(g); }
};

void expect_messages(const std::vector<Reported> &want)
{
    ASSERT_EQ(reported.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(reported[i].type, want[i].type) << "message " << i;
        EXPECT_EQ(reported[i].data, want[i].data) << "message " << i;
        EXPECT_FALSE(reported[i].had_event);
    }
    reported.clear();
}
} // namespace

TEST(LocalGame, WholeMatchFlow)
{
    LocalGame lg;
    SORVIK_GAME *g = lg.g;

    // Controller 1 presses Fire: joins the lowest free slot.
    sorvik_connect_to_game(g, 1, -1);
    expect_messages({{0, {1, 0, 0, 0}, false}, {3, {0, 0, 2, 0, 0, 0}, false}});
    EXPECT_EQ(g->player_count, 1);
    EXPECT_EQ(g->controller[1]->player, 0);
    EXPECT_EQ(g->player_controller[0]->player, 0);
    EXPECT_TRUE(g->player[0]->playing);
    EXPECT_TRUE(g->player[0]->local);

    // Profile chosen: the player's options are reported with the name.
    snprintf(g->player[0]->name, sizeof(g->player[0]->name), "Al");
    lg.setup_step[0] = 1;
    sorvik_update_player_options(g, 0);
    expect_messages({{6, {0, 0, 3, 0, 'A', 'l', 0, 1, 0, 1, 0, 0, 0}, false}});

    // Character, then the level as slot 0's choice of row 1.
    sorvik_select_game_content(g, 0, 0, 0xBBBB0002u);
    sorvik_select_game_content(g, 0, 1, 0x3333);
    expect_messages({{12, {0, 0, 0, 0, 0x02, 0x00, 0xBB, 0xBB}, false}, {12, {0, 0, 1, 0, 0x33, 0x33, 0, 0}, false}});
    EXPECT_EQ(g->player[0]->selected_content[0], 0xBBBB0002u);
    EXPECT_EQ(g->player[0]->selected_content_index[0], 1);
    EXPECT_EQ(g->player[0]->selected_content_index[1], 2);

    // Option updates never travel in a local game.
    lg.option[0] = 12345;
    sorvik_update_game_option(g, &lg.option[0]);
    sorvik_update_game_options(g);
    expect_messages({});

    ASSERT_EQ(sorvik_start_game(g), 1);
    expect_messages({{14, {}, false}});
    EXPECT_EQ(g->state, SORVIK_GAME_STATE_PLAYING);
    ASSERT_NE(g->input_buffer, nullptr);
    EXPECT_EQ(g->input_buffer->frame_size, 1);
    EXPECT_EQ(g->input_buffer->max_frames, 256);
    // A second start while playing changes nothing.
    SORVIK_INPUT_BUFFER *ib = g->input_buffer;
    EXPECT_EQ(sorvik_start_game(g), 1);
    EXPECT_EQ(g->input_buffer, ib);
    expect_messages({});

    // Ticks: press Jump (button 4) on the second tick; each frame is consumed.
    for (int tick = 0; tick < 3; tick++) {
        g->controller[1]->button[4] = tick == 1;
        sorvik_update_game(g, 1);
        ASSERT_EQ(sorvik_get_input_buffer_frames(g->input_buffer), 1);
        sorvik_game_logic(g);
        EXPECT_EQ(sorvik_get_input_buffer_frames(g->input_buffer), 0);
        EXPECT_EQ(g->player_controller[0]->button[4], tick == 1);
        EXPECT_EQ(g->player_controller[0]->bits[0], tick == 1 ? 0x10 : 0);
    }
    sorvik_game_logic(g); // nothing waiting: nothing changes
    EXPECT_EQ(g->input_buffer->frames_read, 3);

    sorvik_resume_game(g); // not paused
    sorvik_pause_game(g);
    sorvik_pause_game(g); // already paused
    expect_messages({{15, {}, false}});
    EXPECT_EQ(g->state, SORVIK_GAME_STATE_PAUSED);
    sorvik_resume_game(g);
    expect_messages({{16, {}, false}});
    EXPECT_EQ(g->state, SORVIK_GAME_STATE_PLAYING);
    sorvik_end_game(g);
    sorvik_end_game(g);
    expect_messages({{17, {}, false}});
    EXPECT_EQ(g->state, SORVIK_GAME_STATE_OFF);

    // The same match again: a fresh buffer of the same size.
    ASSERT_EQ(sorvik_start_game(g), 1);
    expect_messages({{14, {}, false}});
    EXPECT_EQ(g->input_buffer->frames_written, 0);
    sorvik_end_game(g);
    expect_messages({{17, {}, false}});

    // The player leaves: 2 then 4; its selections stay until its next join.
    sorvik_disconnect_from_game(g, 1, 0);
    expect_messages({{2, {1, 0, 0, 0}, false}, {4, {0, 0}, false}});
    EXPECT_EQ(g->player_count, 0);
    EXPECT_EQ(g->controller[1]->player, -1);
    EXPECT_EQ(g->player[0]->selected_content[0], 0xBBBB0002u);
    sorvik_connect_to_game(g, 1, -1);
    EXPECT_EQ(g->player[0]->selected_content[0], 0u);
    EXPECT_EQ(g->player[0]->selected_content_index[0], 0);
}

TEST(LocalGame, JoinsTakeTheLowestFreeSlotAndRefuseTakenOnes)
{
    LocalGame lg;
    SORVIK_GAME *g = lg.g;
    sorvik_connect_to_game(g, 0, 5);
    expect_messages({{0, {0, 0, 5, 0}, false}, {3, {5, 0, 2, 0, 0, 0}, false}});
    sorvik_connect_to_game(g, 1, -1);
    expect_messages({{0, {1, 0, 0, 0}, false}, {3, {0, 0, 2, 0, 0, 0}, false}});
    sorvik_connect_to_game(g, 2, 5);  // taken
    sorvik_connect_to_game(g, 2, 16); // no such slot
    sorvik_connect_to_game(g, 4, -1); // no such controller
    expect_messages({});
    EXPECT_EQ(g->player_count, 2);
    for (int s = 0; s < 16; s++) {
        if (!g->player[s]->playing) {
            sorvik_connect_to_game(g, 3, -1);
        }
    }
    reported.clear();
    EXPECT_EQ(g->player_count, 16);
    sorvik_connect_to_game(g, 3, -1); // full
    expect_messages({});
    // Leaving a slot that does not play reports nothing.
    sorvik_disconnect_from_game(g, 0, 5);
    sorvik_disconnect_from_game(g, 0, 5);
    sorvik_disconnect_from_game(g, 0, -1);
    ASSERT_EQ(reported.size(), 2u);
}

TEST(LocalGame, SelectingMissingContentKeepsTheIndex)
{
    LocalGame lg;
    SORVIK_GAME *g = lg.g;
    sorvik_connect_to_game(g, 0, -1);
    sorvik_select_game_content(g, 0, 0, 0xAAAA0001u);
    sorvik_select_game_content(g, 0, 0, 0xBBBB0002u);
    sorvik_select_game_content(g, 0, 0, 0xDEADu);
    EXPECT_EQ(g->player[0]->selected_content[0], 0xDEADu);
    EXPECT_EQ(g->player[0]->selected_content_index[0], 1);
    // A row without a local list still records the choice.
    sorvik_select_game_content(g, 0, 5, 7);
    EXPECT_EQ(g->player[0]->selected_content[5], 7u);
    reported.clear();
    sorvik_select_game_content(g, 0, 8, 7);  // no such row
    sorvik_select_game_content(g, 16, 0, 7); // no such slot
    expect_messages({});
}

TEST(LocalGame, SelectPlayerReportsAndSetsTheTurn)
{
    LocalGame lg;
    sorvik_select_player(lg.g, 3);
    expect_messages({{20, {}, false}});
    EXPECT_EQ(lg.g->current_player, 3);
}

TEST(LocalGame, ResetKeepsStateOptionsAndContent)
{
    LocalGame lg;
    SORVIK_GAME *g = lg.g;
    sorvik_connect_to_game(g, 2, 4);
    sorvik_select_game_content(g, 4, 1, 0x2222);
    snprintf(g->player[4]->name, sizeof(g->player[4]->name), "Bo");
    sorvik_start_game(g);
    sorvik_reset_game(g);
    EXPECT_EQ(g->player_count, 0);
    EXPECT_FALSE(g->player[4]->playing);
    EXPECT_STREQ(g->player[4]->name, "");
    EXPECT_EQ(g->player[4]->selected_content[1], 0u);
    EXPECT_EQ(g->controller[2]->player, -1);
    EXPECT_EQ(g->state, SORVIK_GAME_STATE_PLAYING);
    EXPECT_NE(g->input_buffer, nullptr);
    EXPECT_EQ(g->options, 33);
    EXPECT_EQ(g->content_list[1]->count, 3);
    sorvik_reset_game_content(g, 1);
    EXPECT_EQ(g->content_list[1]->count, 0);
    EXPECT_EQ(g->local_content_list[1]->count, 0);
    EXPECT_EQ(g->content_list[0]->count, 2);
}

TEST(LocalGame, ContentListsAndOptionsAreBounded)
{
    SORVIK_GAME *g = sorvik_create_game("x", SORVIK_GAME_TYPE_CONTROLLERS, 2, 1, NULL);
    for (int i = 0; i < SORVIK_MAX_CONTENT; i++) {
        ASSERT_TRUE(sorvik_add_game_content(g, 0, (uint32_t)i));
    }
    EXPECT_FALSE(sorvik_add_game_content(g, 0, 5000));
    EXPECT_FALSE(sorvik_add_game_content(g, 8, 1));
    int v = 0;
    for (int i = 0; i < SORVIK_MAX_OPTIONS; i++) {
        ASSERT_TRUE(sorvik_add_game_option(g, &v));
    }
    EXPECT_FALSE(sorvik_add_game_option(g, &v));
    EXPECT_FALSE(sorvik_add_player_option(g, 2, &v));
    sorvik_destroy_game(g);
    EXPECT_EQ(sorvik_create_game("x", SORVIK_GAME_TYPE_CONTROLLERS, 257, 1, NULL), nullptr);
    EXPECT_EQ(sorvik_create_game("x", SORVIK_GAME_TYPE_CONTROLLERS, 4, 9, NULL), nullptr);
    EXPECT_EQ(sorvik_create_game("x", 3, 4, 1, NULL), nullptr);
}

// An attached game only asks its server: nothing is applied or reported here
// (the client has no connection, so the requests go nowhere).
TEST(LocalGame, AttachedGameOnlySendsRequests)
{
    LocalGame lg;
    SORVIK_GAME *g = lg.g;
    SORVIK_CLIENT *client = sorvik_create_client();
    g->client = client;
    for (int master = 0; master < 2; master++) {
        client->master = master;
        sorvik_connect_to_game(g, 0, -1);
        sorvik_disconnect_from_game(g, 0, -1);
        sorvik_select_game_content(g, 0, 0, 0xAAAA0001u);
        sorvik_update_game_options(g);
        EXPECT_EQ(sorvik_start_game(g), 1);
        sorvik_pause_game(g);
        sorvik_resume_game(g);
        sorvik_end_game(g);
        sorvik_select_player(g, 1);
        sorvik_watch_game(g);
        sorvik_update_game(g, 1);
        expect_messages({});
        EXPECT_EQ(g->player_count, 0);
        EXPECT_EQ(g->state, SORVIK_GAME_STATE_OFF);
        EXPECT_EQ(g->input_buffer, nullptr);
    }
    // A slot played on another machine: its options are reported, not sent.
    g->player[3]->playing = 1;
    g->player[3]->local = 0;
    lg.setup_step[3] = 4;
    sorvik_update_player_options(g, 3);
    expect_messages({{6, {3, 0, 1, 0, 0, 1, 0, 4, 0, 0, 0}, false}});
    g->player[3]->local = 1;
    sorvik_update_player_options(g, 3);
    expect_messages({});
    g->client = NULL;
    sorvik_destroy_client(client);
}
