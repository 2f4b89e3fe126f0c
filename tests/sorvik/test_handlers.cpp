// The game channel handlers fed directly: malformed payloads of every layout
// are dropped whole, requests are checked against sender, slot and role, and
// a client holds frame-ordered messages until their frames are consumed.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "glz_test.h"
#include "sorvik/sorvik.h"

namespace {
typedef std::vector<unsigned char> Bytes;

// A type above the library's own: the game's messages, relayed by the server.
const int GLZ_TEST_OWN_MESSAGE = 64;

// A server game with two client slots whose peers are stand-ins: whatever
// the handler sends them is refused by ENet and freed.
struct ServerFixture {
    SORVIK_SERVER *server;
    SORVIK_GAME *g;
    ENetPeer peer[2];
    unsigned char block[2][4];
    ENetEvent event[2];

    ServerFixture()
    {
        enet_initialize();
        server = sorvik_create_server();
        g = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        sorvik_setup_game_controllers(g, 8, 0, 128);
        EXPECT_TRUE(sorvik_open_game_server(g, server, glz_test_port(0), 4));
        memset(peer, 0, sizeof(peer));
        memset(event, 0, sizeof(event));
        for (int i = 0; i < 2; i++) {
            block[i][0] = (unsigned char)i;
            block[i][1] = block[i][2] = block[i][3] = 0;
            peer[i].data = block[i];
            server->client[i]->peer = &peer[i];
            server->client[i]->hello = 1;
            event[i].type = ENET_EVENT_TYPE_RECEIVE;
            event[i].peer = &peer[i];
            event[i].channelID = SORVIK_CHANNEL_GAME;
        }
    }
    ~ServerFixture()
    {
        for (int i = 0; i < 2; i++) {
            server->client[i]->peer = NULL;
            peer[i].data = NULL;
        }
        sorvik_close_server(server);
        sorvik_destroy_server(server);
        sorvik_destroy_game(g);
        enet_deinitialize();
    }
    // Hands the handler a payload in a heap block of exactly its size.
    void send(int from, int type, const Bytes &payload)
    {
        Bytes exact(payload);
        exact.shrink_to_fit();
        SORVIK_MESSAGE m = {type, exact.empty() ? NULL : exact.data(), (int)exact.size(), &event[from]};
        sorvik_handle_server_game_message(server, &m);
    }
    // Everything a request may change, flattened for comparison.
    std::string snapshot()
    {
        std::string s;
        auto add = [&s](const void *p, size_t n) { s.append((const char *)p, n); };
        add(&g->state, sizeof(g->state));
        add(&g->player_count, sizeof(g->player_count));
        add(&g->options, sizeof(g->options));
        add(g->option_value, sizeof(g->option_value));
        add(&g->current_player, sizeof(g->current_player));
        for (int i = 0; i < g->players; i++) {
            SORVIK_GAME_PLAYER *p = g->player[i];
            add(&p->playing, sizeof(p->playing));
            add(p->name, sizeof(p->name));
            add(p->selected_content, sizeof(p->selected_content));
            add(p->option_value, sizeof(p->option_value));
            add(&p->options, sizeof(p->options));
            add(g->player_controller[i], sizeof(SORVIK_CONTROLLER));
            for (int r = 0; r < SORVIK_MAX_CONTENT_ROWS; r++) {
                if (g->player_content_list[i][r]) {
                    add(g->player_content_list[i][r], sizeof(SORVIK_CONTENT_LIST));
                }
            }
        }
        for (int i = 0; i < 2; i++) {
            SORVIK_CLIENT *c = server->client[i];
            add(&c->master, sizeof(c->master));
            add(&c->players, sizeof(c->players));
            add(&c->watching, sizeof(c->watching));
        }
        return s;
    }
};
} // namespace

// Each request layout, cut short at every length, changes nothing; whole, it
// is applied (so the table really exercises the handler).
TEST(ServerHandler, TruncatedRequestsOfEveryLayoutChangeNothing)
{
    struct Layout {
        int type;
        Bytes whole;
    };
    const std::vector<Layout> layouts = {
        {SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, {0, 0, 3, 0, 'A', 'l', 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_CONTENT_LIST, {0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_SELECT_CONTENT, {0, 0, 0, 0, 2, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_GAME_OPTIONS, {2, 0, 7, 0, 0, 0, 8, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_GAME_OPTION, {5, 0, 9, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_SELECT_PLAYER, {3, 0}},
        {SORVIK_GAME_MESSAGE_DISCONNECT, {0, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_CONNECT, {1, 0, 0xFF, 0xFF}},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.type);
        ServerFixture f;
        f.send(0, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0, 0}); // client 0 plays slot 0 and is master
        f.send(0, SORVIK_GAME_MESSAGE_CONTENT_LIST, {0, 0, 0, 0, 1, 0, 2, 0, 0, 0});
        ASSERT_EQ(f.g->player_count, 1);
        ASSERT_TRUE(f.server->client[0]->master);
        std::string before = f.snapshot();
        for (size_t n = 0; n < layout.whole.size(); n++) {
            f.send(0, layout.type, Bytes(layout.whole.begin(), layout.whole.begin() + n));
            ASSERT_TRUE(f.snapshot() == before) << "length " << n;
        }
        f.send(0, layout.type, layout.whole);
        EXPECT_FALSE(f.snapshot() == before) << "the whole request was not applied";
    }
}

TEST(ServerHandler, RequestsAreCheckedAgainstSenderSlotAndRole)
{
    ServerFixture f;
    f.send(0, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0, 0});
    f.send(1, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 3, 0});
    ASSERT_EQ(f.g->player_count, 2);
    ASSERT_TRUE(f.server->client[0]->master);
    ASSERT_FALSE(f.server->client[1]->master);
    std::string before = f.snapshot();
    struct Case {
        const char *what;
        int from;
        int type;
        Bytes payload;
    };
    const std::vector<Case> refused = {
        {"options of another's slot", 1, SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, {0, 0, 2, 0, 'x', 0, 0, 0}},
        {"content list of another's slot", 1, SORVIK_GAME_MESSAGE_CONTENT_LIST, {0, 0, 0, 0, 0, 0}},
        {"selection for another's slot", 1, SORVIK_GAME_MESSAGE_SELECT_CONTENT, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"removal of another's slot", 1, SORVIK_GAME_MESSAGE_DISCONNECT, {0, 0, 0, 0}},
        {"game options from a non-master", 1, SORVIK_GAME_MESSAGE_GAME_OPTIONS, {1, 0, 1, 0, 0, 0}},
        {"game option from a non-master", 1, SORVIK_GAME_MESSAGE_GAME_OPTION, {0, 0, 1, 0, 0, 0}},
        {"start from a non-master", 1, SORVIK_GAME_MESSAGE_START, {}},
        {"select player from a non-master", 1, SORVIK_GAME_MESSAGE_SELECT_PLAYER, {3, 0}},
        {"slot beyond the game", 0, SORVIK_GAME_MESSAGE_CONNECT, {1, 0, 16, 0}},
        {"controller beyond the game", 0, SORVIK_GAME_MESSAGE_CONNECT, {4, 0, 0xFF, 0xFF}},
        {"same controller twice", 0, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0xFF, 0xFF}},
        {"row beyond the game", 0, SORVIK_GAME_MESSAGE_CONTENT_LIST, {0, 0, 8, 0, 0, 0}},
        {"list longer than 1024", 0, SORVIK_GAME_MESSAGE_CONTENT_LIST, {0, 0, 0, 0, 0x01, 0x04}},
        {"option index beyond 127", 0, SORVIK_GAME_MESSAGE_GAME_OPTION, {128, 0, 1, 0, 0, 0}},
        {"more than 128 options", 0, SORVIK_GAME_MESSAGE_GAME_OPTIONS, {129, 0}},
        {"name longer than its buffer", 0, SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, {0, 0, 0x01, 0x01}},
    };
    for (const Case &c : refused) {
        f.send(c.from, c.type, c.payload);
        EXPECT_TRUE(f.snapshot() == before) << c.what;
    }
    // Before its hello a client is heard only for its hello.
    f.server->client[1]->hello = 0;
    f.send(1, SORVIK_GAME_MESSAGE_DISCONNECT, {0, 0, 3, 0});
    f.send(1, SORVIK_GAME_MESSAGE_SPECTATE, {});
    EXPECT_TRUE(f.snapshot() == before);
    Bytes hello = {15, 0};
    hello.insert(hello.end(), f.g->name, f.g->name + 15);
    f.send(1, SORVIK_GAME_MESSAGE_CHECK_ID, hello);
    EXPECT_TRUE(f.server->client[1]->hello);

    // A client takes no more slots than it has controllers.
    for (int c = 1; c < 4; c++) {
        f.send(0, SORVIK_GAME_MESSAGE_CONNECT, {(unsigned char)c, 0, 0xFF, 0xFF});
    }
    EXPECT_EQ(f.server->client[0]->players, 4);
    EXPECT_EQ(f.g->player_count, 5);
}

TEST(ServerHandler, MasterRoleMovesAndNeverDoubles)
{
    ServerFixture f;
    f.send(0, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0, 0});
    f.send(1, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 3, 0});
    // The master's only player leaves: the owner of the lowest slot takes over.
    f.send(0, SORVIK_GAME_MESSAGE_DISCONNECT, {0, 0, 0, 0});
    EXPECT_FALSE(f.server->client[0]->master);
    EXPECT_TRUE(f.server->client[1]->master);
    // The new master leaves too, with nobody left: nobody is master, and the
    // next first join takes the role.
    f.send(1, SORVIK_GAME_MESSAGE_DISCONNECT, {0, 0, 3, 0});
    EXPECT_FALSE(f.server->client[0]->master);
    EXPECT_FALSE(f.server->client[1]->master);
    EXPECT_EQ(f.g->player_count, 0);
    f.send(0, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0xFF, 0xFF});
    EXPECT_TRUE(f.server->client[0]->master);

    // Overflow: the overflowing master loses its players and the role, and
    // the match goes on for the other player.
    f.send(1, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0xFF, 0xFF});
    f.send(0, SORVIK_GAME_MESSAGE_START, {});
    ASSERT_EQ(f.g->state, SORVIK_GAME_STATE_PLAYING);
    f.send(0, SORVIK_GAME_MESSAGE_INPUT_OVERFLOW, {});
    EXPECT_EQ(f.g->player_count, 1);
    EXPECT_EQ(f.server->client[0]->players, 0);
    EXPECT_FALSE(f.server->client[0]->master);
    EXPECT_TRUE(f.server->client[1]->master);
    // The old master can no longer end the match; the new one can.
    f.send(0, SORVIK_GAME_MESSAGE_END, {});
    EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_PLAYING);
    f.send(1, SORVIK_GAME_MESSAGE_END, {});
    EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_OFF);
    EXPECT_EQ(f.g->input_buffer, nullptr);
}

// A match that its players leave without a lost connection (an input
// overflow, the last player's leave request) ends for everyone: nobody would
// be left to end it, and every join would be refused meanwhile. A client
// that began watching during the match receives the next one.
TEST(ServerHandler, AMatchNobodyPlaysAnyMoreEnds)
{
    const int OVERFLOW = 0, LEAVE = 1;
    for (int way : {OVERFLOW, LEAVE}) {
        SCOPED_TRACE(way == OVERFLOW ? "overflow" : "leave");
        ServerFixture f;
        f.send(0, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0xFF, 0xFF});
        f.send(0, SORVIK_GAME_MESSAGE_CONNECT, {1, 0, 0xFF, 0xFF});
        f.send(0, SORVIK_GAME_MESSAGE_START, {});
        ASSERT_EQ(f.g->state, SORVIK_GAME_STATE_PLAYING);
        f.send(1, SORVIK_GAME_MESSAGE_SPECTATE, {});
        ASSERT_EQ(f.server->client[1]->watching, 2);
        if (way == OVERFLOW) {
            f.send(0, SORVIK_GAME_MESSAGE_INPUT_OVERFLOW, {});
        } else {
            f.send(0, SORVIK_GAME_MESSAGE_DISCONNECT, {0, 0, 0, 0});
            EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_PLAYING) << "one player is left";
            f.send(0, SORVIK_GAME_MESSAGE_DISCONNECT, {1, 0, 1, 0});
        }
        EXPECT_EQ(f.g->player_count, 0);
        EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_OFF);
        EXPECT_EQ(f.g->input_buffer, nullptr);
        EXPECT_EQ(f.server->client[1]->watching, 1);
        // An END is nothing more to end; a join is taken, its client is
        // master and starts and ends the next match.
        f.send(0, SORVIK_GAME_MESSAGE_END, {});
        EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_OFF);
        f.send(1, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0xFF, 0xFF});
        EXPECT_EQ(f.g->player_count, 1);
        EXPECT_TRUE(f.server->client[1]->master);
        f.send(1, SORVIK_GAME_MESSAGE_START, {});
        EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_PLAYING);
        f.send(1, SORVIK_GAME_MESSAGE_END, {});
        EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_OFF);
    }
}

TEST(ServerHandler, HelloComparesTheWholeName)
{
    struct Case {
        std::string text;
        int n;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"Glazwick v0.86", 15, true},
        {"Glazwick v0.85", 15, false},
        {"Glazwick v0.8", 14, false}, // its zero byte meets a character
        {"", 0, false},
        {"G", 1, false},               // a bare prefix without its zero byte
        {"Glazwick v0.86", 14, false}, // the whole name without its zero byte
        {std::string("Glazwick v0.86\0\0", 16), 16, false},
        {std::string("", 1), 1, false},
    };
    for (const Case &c : cases) {
        ServerFixture f;
        f.server->client[1]->hello = 0;
        Bytes hello = {(unsigned char)c.n, 0};
        hello.insert(hello.end(), c.text.c_str(), c.text.c_str() + c.n);
        f.send(1, SORVIK_GAME_MESSAGE_CHECK_ID, hello);
        EXPECT_EQ(f.server->client[1]->hello != 0, c.ok) << c.text << " " << c.n;
    }
}

// A connection's hello has one answer: once refused, a right hello after it
// is out of place too.
TEST(ServerHandler, OneHelloIsAnsweredPerConnection)
{
    ServerFixture f;
    f.server->client[1]->hello = 0;
    const char *name = "Glazwick v0.86";
    Bytes wrong = {15, 0};
    wrong.insert(wrong.end(), name, name + 15);
    wrong[2 + 13] = '5';
    Bytes right = {15, 0};
    right.insert(right.end(), name, name + 15);
    f.send(1, SORVIK_GAME_MESSAGE_CHECK_ID, wrong);
    EXPECT_EQ(f.server->client[1]->hello, 0);
    f.send(1, SORVIK_GAME_MESSAGE_CHECK_ID, right);
    EXPECT_EQ(f.server->client[1]->hello, 0) << "a second hello was answered";
}

TEST(ServerHandler, MasterListHoldsWhatEveryPlayerHas)
{
    ServerFixture f;
    f.send(0, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0, 0});
    f.send(1, SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 1, 0});
    // Slot 0 has 5 4 3 2, slot 1 has 2 3 4 9: the shared ids in slot 0's order.
    f.send(0, SORVIK_GAME_MESSAGE_CONTENT_LIST, {0, 0, 0, 0, 4, 0, 5, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0});
    f.send(1, SORVIK_GAME_MESSAGE_CONTENT_LIST, {1, 0, 0, 0, 4, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0});
    SORVIK_CONTENT_LIST *m = f.g->master_content_list[0];
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 3);
    EXPECT_EQ(m->content[0], 4u);
    EXPECT_EQ(m->content[1], 3u);
    EXPECT_EQ(m->content[2], 2u);
    // Choices outside the master list are ignored.
    f.send(0, SORVIK_GAME_MESSAGE_SELECT_CONTENT, {0, 0, 0, 0, 5, 0, 0, 0});
    EXPECT_EQ(f.g->player[0]->selected_content[0], 0u);
    f.send(0, SORVIK_GAME_MESSAGE_SELECT_CONTENT, {0, 0, 0, 0, 3, 0, 0, 0});
    EXPECT_EQ(f.g->player[0]->selected_content[0], 3u);
    // The master may choose for slot 1 (the level is slot 0's choice, but the
    // rule is the same), the other client not for slot 0.
    f.send(0, SORVIK_GAME_MESSAGE_SELECT_CONTENT, {1, 0, 0, 0, 2, 0, 0, 0});
    EXPECT_EQ(f.g->player[1]->selected_content[0], 2u);
    // A third player without a list empties it.
    f.server->client[1]->players = 1;
    f.send(1, SORVIK_GAME_MESSAGE_CONNECT, {1, 0, 2, 0});
    sorvik_build_master_content_list(0);
    EXPECT_EQ(m->count, 0);
}

namespace {
std::vector<std::pair<int, Bytes>> delivered;

int record_delivered(SORVIK_MESSAGE *m)
{
    delivered.push_back({m->type, Bytes(m->data, m->data + m->data_size)});
    return 0;
}

// An attached client-side game of three players (slots 0, 1, 2), slot 0 local.
struct ClientFixture {
    SORVIK_CLIENT *client;
    SORVIK_GAME *g;
    int option[3] = {0, 0, 0};
    int step[16] = {0};

    ClientFixture()
    {
        delivered.clear();
        client = sorvik_create_client();
        g = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, record_delivered);
        sorvik_setup_game_controllers(g, 8, 0, 8);
        for (int &o : option) {
            sorvik_add_game_option(g, &o);
        }
        for (int p = 0; p < 16; p++) {
            sorvik_add_player_option(g, p, &step[p]);
        }
        sorvik_add_game_content(g, 0, 77);
        sorvik_select_game(g);
        receive(SORVIK_GAME_MESSAGE_CHECK_ID, {15, 0});
        receive(SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0, 0});
        for (unsigned char s = 0; s < 3; s++) {
            receive(SORVIK_GAME_MESSAGE_ADD_PLAYER, {s, 0, 2, 0, 'p', 0});
        }
        delivered.clear();
    }
    ~ClientFixture()
    {
        sorvik_destroy_game(g);
        sorvik_destroy_client(client);
    }
    // As the client's poll does: the library's handler, then the callback.
    void receive(int type, const Bytes &payload)
    {
        Bytes exact(payload);
        exact.shrink_to_fit();
        SORVIK_MESSAGE m = {type, exact.empty() ? NULL : exact.data(), (int)exact.size(), NULL};
        if (sorvik_handle_client_game_message(client, &m) && client->channel_callback[SORVIK_CHANNEL_GAME]) {
            client->channel_callback[SORVIK_CHANNEL_GAME](&m);
        }
    }
    void frame(unsigned char a, unsigned char b, unsigned char c) { receive(SORVIK_GAME_MESSAGE_INPUT, {a, b, c}); }
};
} // namespace

TEST(ClientHandler, HelloAttachesAndJoinsFollowTheServer)
{
    ClientFixture f;
    EXPECT_EQ(f.g->client, f.client);
    EXPECT_EQ(f.client->channel_callback[SORVIK_CHANNEL_GAME], record_delivered);
    EXPECT_EQ(f.g->player_count, 3);
    EXPECT_TRUE(f.g->player[0]->local);
    EXPECT_FALSE(f.g->player[1]->local);
    EXPECT_EQ(f.g->controller[0]->player, 0);
    // A second 3 for a playing slot only renames it.
    f.receive(SORVIK_GAME_MESSAGE_ADD_PLAYER, {1, 0, 3, 0, 'q', 'r', 0});
    EXPECT_EQ(f.g->player_count, 3);
    EXPECT_STREQ(f.g->player[1]->name, "qr");
    // Options and values go through the registered addresses, bounded by them.
    f.receive(SORVIK_GAME_MESSAGE_GAME_OPTIONS, {4, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(f.option[0], 1);
    EXPECT_EQ(f.option[2], 3);
    f.receive(SORVIK_GAME_MESSAGE_GAME_OPTION, {3, 0, 9, 0, 0, 0}); // index beyond the registered three
    f.receive(SORVIK_GAME_MESSAGE_GAME_OPTION, {1, 0, 9, 0, 0, 0});
    EXPECT_EQ(f.option[1], 9);
    f.receive(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, {2, 0, 2, 0, 'z', 0, 1, 0, 6, 0, 0, 0});
    EXPECT_EQ(f.step[2], 6);
    // Slots and rows outside the game change nothing.
    f.receive(SORVIK_GAME_MESSAGE_ADD_PLAYER, {16, 0, 2, 0, 'p', 0});
    f.receive(SORVIK_GAME_MESSAGE_SELECT_CONTENT, {0, 0, 8, 0, 1, 0, 0, 0});
    f.receive(SORVIK_GAME_MESSAGE_CONTENT_LIST, {8, 0, 0, 0});
    f.receive(SORVIK_GAME_MESSAGE_CONNECT, {9, 0, 1, 0});
    EXPECT_EQ(f.g->player_count, 3);
    // A join arriving while a match runs changes nothing.
    f.receive(SORVIK_GAME_MESSAGE_START, {});
    f.receive(SORVIK_GAME_MESSAGE_CONNECT, {1, 0, 5, 0});
    EXPECT_EQ(f.g->controller[1]->player, -1);
}

TEST(ClientHandler, TruncatedMessagesOfEveryLayoutChangeNothing)
{
    struct Layout {
        int type;
        Bytes whole;
    };
    const std::vector<Layout> layouts = {
        {SORVIK_GAME_MESSAGE_CONNECT, {1, 0, 4, 0}},
        {SORVIK_GAME_MESSAGE_DISCONNECT, {0, 0}},
        {SORVIK_GAME_MESSAGE_ADD_PLAYER, {5, 0, 3, 0, 'a', 'b', 0}},
        {SORVIK_GAME_MESSAGE_REMOVE_PLAYER, {1, 0}},
        {SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, {1, 0, 2, 0, 'x', 0, 1, 0, 5, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_CONTENT_LIST, {0, 0, 2, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_SELECT_CONTENT, {1, 0, 0, 0, 77, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_GAME_OPTIONS, {2, 0, 5, 0, 0, 0, 6, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_GAME_OPTION, {2, 0, 5, 0, 0, 0}},
        {SORVIK_GAME_MESSAGE_SELECT_PLAYER, {2, 0}},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.type);
        ClientFixture f;
        auto state = [&f]() {
            std::string s;
            for (int i = 0; i < 16; i++) {
                s.append((const char *)f.g->player[i], sizeof(SORVIK_GAME_PLAYER));
            }
            s.append((const char *)f.option, sizeof(f.option));
            s.append((const char *)f.step, sizeof(f.step));
            for (int c = 0; c < 4; c++) {
                s.append((const char *)&f.g->controller[c]->player, sizeof(int));
            }
            s += std::to_string(f.g->player_count) + "/" + std::to_string(f.g->current_player) + "/" +
                 std::to_string(f.g->content_list[0]->count) + "/" + std::to_string(f.client->master);
            return s;
        };
        std::string before = state();
        for (size_t n = 0; n < layout.whole.size(); n++) {
            f.receive(layout.type, Bytes(layout.whole.begin(), layout.whole.begin() + n));
            ASSERT_TRUE(state() == before) << "length " << n;
        }
        f.receive(layout.type, layout.whole);
        EXPECT_FALSE(state() == before) << "the whole message was not applied";
    }
}

// Frames that wait unread when a removal arrives are still consumed with the
// removed player in them; the removal and its callback come after them.
TEST(ClientHandler, RemovalTakesEffectAtItsFrame)
{
    ClientFixture f;
    f.receive(SORVIK_GAME_MESSAGE_START, {});
    ASSERT_EQ(f.g->input_buffer->frame_size, 3);
    for (unsigned char i = 1; i <= 5; i++) {
        f.frame(i, (unsigned char)(i + 10), (unsigned char)(i + 20));
    }
    delivered.clear();
    f.receive(SORVIK_GAME_MESSAGE_REMOVE_PLAYER, {1, 0});
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(f.g->player[1]->playing);
    // The server's later frames list only slots 0 and 2 (its size stays).
    f.frame(6, 26, 0);
    delivered.clear(); // the frame's own message
    for (int i = 1; i <= 5; i++) {
        sorvik_game_logic(f.g);
        EXPECT_EQ(f.g->player_controller[1]->bits[0], i + 10);
        EXPECT_EQ(f.g->player_controller[2]->bits[0], i + 20);
        EXPECT_TRUE(f.g->player[1]->playing);
    }
    sorvik_game_logic(f.g);
    EXPECT_FALSE(f.g->player[1]->playing);
    EXPECT_EQ(f.g->player_count, 2);
    EXPECT_EQ(f.g->player_controller[0]->bits[0], 6);
    EXPECT_EQ(f.g->player_controller[2]->bits[0], 26);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, SORVIK_GAME_MESSAGE_REMOVE_PLAYER);
    EXPECT_EQ(delivered[0].second, (Bytes{1, 0}));

    // With nothing waiting a removal applies at once.
    delivered.clear();
    f.receive(SORVIK_GAME_MESSAGE_REMOVE_PLAYER, {2, 0});
    EXPECT_FALSE(f.g->player[2]->playing);
    ASSERT_EQ(delivered.size(), 1u);
}

// A pause keeps unread frames (every machine consumes them), and is seen by
// the game only after the frames sent before it.
TEST(ClientHandler, PauseAndEndKeepEveryFrame)
{
    ClientFixture f;
    f.receive(SORVIK_GAME_MESSAGE_START, {});
    f.frame(1, 2, 3);
    f.frame(4, 5, 6);
    delivered.clear();
    f.receive(SORVIK_GAME_MESSAGE_PAUSE, {});
    f.receive(SORVIK_GAME_MESSAGE_RESUME, {});
    EXPECT_TRUE(delivered.empty());
    EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_PLAYING);
    sorvik_game_logic(f.g);
    sorvik_game_logic(f.g);
    EXPECT_EQ(f.g->player_controller[0]->bits[0], 4);
    sorvik_apply_held_messages(f.g, f.g->input_buffer->frames_read);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0].first, SORVIK_GAME_MESSAGE_PAUSE);
    EXPECT_EQ(delivered[1].first, SORVIK_GAME_MESSAGE_RESUME);

    // With nothing waiting, pause and resume apply at once and drop nothing.
    delivered.clear();
    f.receive(SORVIK_GAME_MESSAGE_PAUSE, {});
    EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_PAUSED);
    f.receive(SORVIK_GAME_MESSAGE_RESUME, {});
    EXPECT_EQ(delivered.size(), 2u);
    f.frame(7, 8, 9);
    f.receive(SORVIK_GAME_MESSAGE_END, {});
    EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_PLAYING);
    sorvik_game_logic(f.g);
    EXPECT_EQ(f.g->player_controller[0]->bits[0], 7);
    sorvik_apply_held_messages(f.g, f.g->input_buffer->frames_read);
    EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_OFF);
    EXPECT_EQ(f.g->input_buffer, nullptr);
}

TEST(ClientHandler, AFullRingStopsAtTheGapAndShortFramesAreDropped)
{
    ClientFixture f;
    f.receive(SORVIK_GAME_MESSAGE_START, {});
    f.receive(SORVIK_GAME_MESSAGE_INPUT, {1, 2}); // shorter than a frame
    EXPECT_EQ(sorvik_get_input_buffer_frames(f.g->input_buffer), 0);
    for (unsigned char i = 0; i < 10; i++) {
        f.frame(i, 0, 0);
    }
    EXPECT_EQ(sorvik_get_input_buffer_frames(f.g->input_buffer), 8);
    EXPECT_TRUE(f.g->overflow_reported); // one report for the frames it could not keep
    // Room made by reading is not taken by a later frame: frames 8 and 9
    // are lost, and frame 20 in their place would put this machine out of
    // step. The kept frames run in order, then nothing.
    sorvik_game_logic(f.g);
    EXPECT_EQ(f.g->player_controller[0]->bits[0], 0);
    f.frame(20, 0, 0);
    f.receive(SORVIK_GAME_MESSAGE_REMOVE_PLAYER, {0, 0}); // the server's answer to the report
    EXPECT_EQ(sorvik_get_input_buffer_frames(f.g->input_buffer), 7);
    EXPECT_TRUE(f.g->player[0]->playing) << "held until the kept frames are read";
    int ran = 1;
    while (sorvik_get_input_buffer_frames(f.g->input_buffer) > 0) {
        sorvik_game_logic(f.g);
        ran++;
    }
    EXPECT_EQ(ran, 8);
    EXPECT_EQ(f.g->player_controller[0]->bits[0], 7) << "the last frame before the gap";
    sorvik_game_logic(f.g);
    EXPECT_TRUE(f.g->player[0]->playing) << "no frame to run: the removal still waits";
    sorvik_update_game(f.g, 0); // the next tick
    EXPECT_FALSE(f.g->player[0]->playing) << "the removal, once this machine reached the gap";
    f.frame(21, 0, 0);
    EXPECT_EQ(sorvik_get_input_buffer_frames(f.g->input_buffer), 0);
    f.receive(SORVIK_GAME_MESSAGE_END, {});
    sorvik_apply_held_messages(f.g, -1);
    EXPECT_EQ(f.g->input_buffer, nullptr);
    f.receive(SORVIK_GAME_MESSAGE_INPUT, {1, 2, 3}); // no match: nothing to write into
    // The next match starts without a gap.
    f.receive(SORVIK_GAME_MESSAGE_START, {});
    EXPECT_FALSE(f.g->overflow_reported);
    f.frame(5, 0, 0);
    EXPECT_EQ(sorvik_get_input_buffer_frames(f.g->input_buffer), 1);
}

// Ordered messages beyond what the held list keeps (a master flooding
// pause and resume while this machine has frames unread): the one that
// finds the list full is not applied out of its order. The machine stops at
// the frames it has, as for a lost frame, tells the server once, and takes
// what it held at the gap.
TEST(ClientHandler, AFullHeldListStopsAtTheGapInsteadOfApplyingOutOfOrder)
{
    ClientFixture f;
    f.receive(SORVIK_GAME_MESSAGE_START, {});
    f.frame(1, 2, 3);
    f.frame(4, 5, 6);
    delivered.clear();
    for (int i = 0; i < SORVIK_MAX_HELD; i++) {
        f.receive(i % 2 ? SORVIK_GAME_MESSAGE_RESUME : SORVIK_GAME_MESSAGE_PAUSE, {});
    }
    EXPECT_EQ(f.g->held_count, SORVIK_MAX_HELD);
    EXPECT_FALSE(f.g->overflow_reported);
    f.receive(SORVIK_GAME_MESSAGE_REMOVE_PLAYER, {1, 0});
    EXPECT_TRUE(delivered.empty()) << "nothing applied before the frames sent ahead of it";
    EXPECT_TRUE(f.g->player[1]->playing);
    EXPECT_EQ(f.g->state, SORVIK_GAME_STATE_PLAYING);
    EXPECT_TRUE(f.g->overflow_reported);
    f.frame(7, 8, 9);  // after the gap: not taken
    delivered.clear(); // the frame's own message
    EXPECT_EQ(sorvik_get_input_buffer_frames(f.g->input_buffer), 2);
    sorvik_game_logic(f.g);
    sorvik_game_logic(f.g);
    EXPECT_EQ(f.g->player_controller[0]->bits[0], 4) << "the last frame before the gap";
    EXPECT_TRUE(delivered.empty()) << "held messages wait for the gap";
    sorvik_update_game(f.g, 0); // the next tick, at the gap
    EXPECT_EQ(delivered.size(), (size_t)SORVIK_MAX_HELD);
    EXPECT_EQ(f.g->held_count, 0);
}

TEST(ClientHandler, LosingTheLastLocalPlayerDropsTheMasterRole)
{
    ClientFixture f;
    f.receive(SORVIK_GAME_MESSAGE_ASSIGN_MASTER, {});
    EXPECT_TRUE(f.client->master);
    f.receive(SORVIK_GAME_MESSAGE_REMOVE_PLAYER, {1, 0}); // someone else's
    EXPECT_TRUE(f.client->master);
    f.receive(SORVIK_GAME_MESSAGE_REMOVE_PLAYER, {0, 0}); // the only local one
    EXPECT_FALSE(f.client->master);
    // A refused hello leaves the game detached but the game hears of it.
    f.receive(SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, {15, 0});
    EXPECT_EQ(f.g->client, nullptr);
}

namespace {
// Where the client stands when a message arrives, set up through the
// messages a server of this program sends.
enum Where {
    WAITING,    // the hello sent, no answer yet
    LOBBY,      // attached, no match
    PLAYING,    // a match running, nothing unread
    PAUSED,     // the match paused
    HELD_PAUSE, // a pause held behind an unread frame
    HELD_END,   // an end held behind an unread frame
    REFUSED,    // the hello refused after it was accepted
};

const char *where_name(Where w)
{
    static const char *names[] = {"waiting", "lobby", "playing", "paused", "held pause", "held end", "refused"};
    return names[w];
}

void go_to(ClientFixture &f, Where w)
{
    switch (w) {
    case WAITING:
        f.g->client = NULL;
        f.client->hello = 0;
        break;
    case LOBBY:
        break;
    case PLAYING:
        f.receive(SORVIK_GAME_MESSAGE_START, {});
        break;
    case PAUSED:
        f.receive(SORVIK_GAME_MESSAGE_START, {});
        f.receive(SORVIK_GAME_MESSAGE_PAUSE, {});
        break;
    case HELD_PAUSE:
        f.receive(SORVIK_GAME_MESSAGE_START, {});
        f.frame(1, 2, 3);
        f.receive(SORVIK_GAME_MESSAGE_PAUSE, {});
        break;
    case HELD_END:
        f.receive(SORVIK_GAME_MESSAGE_START, {});
        f.frame(1, 2, 3);
        f.receive(SORVIK_GAME_MESSAGE_END, {});
        break;
    case REFUSED:
        f.receive(SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, {15, 0});
        break;
    }
    delivered.clear();
}

// Everything a message may change: the game record's state and match, its
// players, controllers, options, held messages and attachment, and the
// client's roles.
std::string game_record(const ClientFixture &f)
{
    std::string s;
    for (int i = 0; i < 16; i++) {
        s.append((const char *)f.g->player[i], sizeof(SORVIK_GAME_PLAYER));
    }
    for (int c = 0; c < 4; c++) {
        s += std::to_string(f.g->controller[c]->player) + ",";
    }
    s.append((const char *)f.option, sizeof(f.option));
    s.append((const char *)f.step, sizeof(f.step));
    const SORVIK_INPUT_BUFFER *ib = f.g->input_buffer;
    s += "/" + std::to_string(f.g->state) + "/" + std::to_string(f.g->player_count) + "/" +
         std::to_string(f.g->current_player) + "/" + std::to_string(f.g->held_count) + "/" +
         std::to_string(f.g->content_list[0]->count) + "/" + std::to_string(f.g->client != NULL) + "/" +
         std::to_string(ib != NULL) + "/" + std::to_string(ib ? ib->frames : -1) + "/" +
         std::to_string(ib ? ib->frames_written : -1) + "/" + std::to_string(f.client->master) + "/" +
         std::to_string(f.client->watching) + "/" + std::to_string(f.client->hello);
    return s;
}
} // namespace

// The client takes each server message only where it has a meaning: the
// hello's answer while waiting for it, a start with no match, a pause of a
// running match, a resume of a paused one, an end and frames of a match
// that exists, joins with no match; a refusal in any phase of the session.
// A message out of place changes nothing and reaches no callback.
TEST(ClientDispatch, MessagesAreTakenOnlyWhereTheyHaveAMeaning)
{
    struct Case {
        Where where;
        int type;
        Bytes payload;
        bool taken;
    };
    const Bytes add5 = {5, 0, 2, 0, 'n', 0};
    const std::vector<Case> cases = {
        {WAITING, SORVIK_GAME_MESSAGE_CHECK_ID, {15, 0}, true},
        {WAITING, SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, {15, 0}, true},
        {WAITING, SORVIK_GAME_MESSAGE_START, {}, false},
        {WAITING, SORVIK_GAME_MESSAGE_ADD_PLAYER, add5, false},
        {WAITING, SORVIK_GAME_MESSAGE_ASSIGN_MASTER, {}, false},
        {WAITING, GLZ_TEST_OWN_MESSAGE, {1, 0}, false},
        {LOBBY, SORVIK_GAME_MESSAGE_CHECK_ID, {15, 0}, false},
        {LOBBY, SORVIK_GAME_MESSAGE_START, {}, true},
        {LOBBY, SORVIK_GAME_MESSAGE_PAUSE, {}, false},
        {LOBBY, SORVIK_GAME_MESSAGE_RESUME, {}, false},
        {LOBBY, SORVIK_GAME_MESSAGE_END, {}, false},
        {LOBBY, SORVIK_GAME_MESSAGE_INPUT, {1, 2, 3}, false},
        {LOBBY, SORVIK_GAME_MESSAGE_CONNECT, {1, 0, 5, 0}, true},
        {LOBBY, SORVIK_GAME_MESSAGE_ADD_PLAYER, add5, true},
        {LOBBY, SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, {15, 0}, true},
        {LOBBY, GLZ_TEST_OWN_MESSAGE, {1, 0}, true},
        {LOBBY, 5, {}, false},
        {LOBBY, SORVIK_GAME_MESSAGE_INPUT_OVERFLOW + 1, {1, 0}, false}, // neither the library's nor the game's
        {PLAYING, SORVIK_GAME_MESSAGE_OWN - 1, {1, 0}, false},
        {PLAYING, GLZ_TEST_OWN_MESSAGE, {1, 0}, true},
        {LOBBY, SORVIK_GAME_MESSAGE_INPUT_OVERFLOW, {}, false},
        {PLAYING, SORVIK_GAME_MESSAGE_START, {}, false},
        {PLAYING, SORVIK_GAME_MESSAGE_RESUME, {}, false},
        {PLAYING, SORVIK_GAME_MESSAGE_CONNECT, {1, 0, 5, 0}, false},
        {PLAYING, SORVIK_GAME_MESSAGE_CHECK_ID, {15, 0}, false},
        {PLAYING, SORVIK_GAME_MESSAGE_PAUSE, {}, true},
        {PLAYING, SORVIK_GAME_MESSAGE_END, {}, true},
        {PLAYING, SORVIK_GAME_MESSAGE_INPUT, {1, 2, 3}, true},
        {PLAYING, SORVIK_GAME_MESSAGE_ADD_PLAYER, add5, true}, // a watcher hears the players
        {PLAYING, SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, {15, 0}, true},
        {PAUSED, SORVIK_GAME_MESSAGE_PAUSE, {}, false},
        {PAUSED, SORVIK_GAME_MESSAGE_START, {}, false},
        {PAUSED, SORVIK_GAME_MESSAGE_INPUT, {1, 2, 3}, false},
        {PAUSED, SORVIK_GAME_MESSAGE_RESUME, {}, true},
        {PAUSED, SORVIK_GAME_MESSAGE_END, {}, true},
        // Held messages count as taken: the match is paused, or over, here.
        {HELD_PAUSE, SORVIK_GAME_MESSAGE_PAUSE, {}, false},
        {HELD_PAUSE, SORVIK_GAME_MESSAGE_INPUT, {1, 2, 3}, false},
        {HELD_PAUSE, SORVIK_GAME_MESSAGE_RESUME, {}, true},
        {HELD_END, SORVIK_GAME_MESSAGE_END, {}, false},
        {HELD_END, SORVIK_GAME_MESSAGE_START, {}, true}, // a rematch
        {REFUSED, SORVIK_GAME_MESSAGE_CHECK_ID, {15, 0}, false},
        {REFUSED, SORVIK_GAME_MESSAGE_START, {}, false},
        {REFUSED, SORVIK_GAME_MESSAGE_ADD_PLAYER, add5, false},
        {REFUSED, SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, {15, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(where_name(c.where)) + ", message " + std::to_string(c.type));
        ClientFixture f;
        go_to(f, c.where);
        std::string before = game_record(f);
        f.receive(c.type, c.payload);
        bool changed = game_record(f) != before;
        if (c.taken) {
            // Applied now (the callback hears of it) or held for its frame.
            EXPECT_TRUE(changed || !delivered.empty());
        } else {
            EXPECT_FALSE(changed);
            EXPECT_TRUE(delivered.empty());
        }
    }
}

// A start, pause, resume, end or refusal ends the client's poll pass after
// its callback; other messages let the pass go on, and a dropped one is no
// message at all.
TEST(ClientDispatch, StateChangesEndThePass)
{
    ClientFixture f;
    auto handle = [&f](int type, const Bytes &payload) {
        Bytes exact(payload);
        SORVIK_MESSAGE m = {type, exact.empty() ? NULL : exact.data(), (int)exact.size(), NULL};
        return sorvik_handle_client_game_message(f.client, &m);
    };
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_SELECT_PLAYER, {1, 0}), 1);
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_START, {}), 2);
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_START, {}), 0); // a second start: dropped
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_INPUT, {1, 2, 3}), 1);
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_PAUSE, {}), 0); // held behind the frame
    sorvik_game_logic(f.g);
    sorvik_apply_held_messages(f.g, f.g->input_buffer->frames_read);
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_RESUME, {}), 2);
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_END, {}), 2);
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, {15, 0}), 2);
    EXPECT_EQ(f.g->client, nullptr);
    EXPECT_EQ(handle(SORVIK_GAME_MESSAGE_START, {}), 0);
}
