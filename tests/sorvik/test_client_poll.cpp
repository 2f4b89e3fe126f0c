// A client's poll pass against a server of the test's own on loopback that
// floods it: each pass hands over a bounded number of messages and ends
// after a change of the game's state, a flood of starts costs one start,
// and nothing that was left for a later pass is lost or reordered. The
// server's poll is bounded alike against a client that floods it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "glz_test.h"
#include "sorvik/sorvik.h"

namespace {
#define FLOOD_BEFORE 600 // selections before the starts
#define FLOOD_STARTS 5
#define FLOOD_AFTER  40 // selections after them

SORVIK_SERVER *flood_server;
std::atomic<bool> flood_sent{false};

void send_selection(ENetPeer *peer, int n)
{
    unsigned char payload[2] = {(unsigned char)(n % 3), 0};
    sorvik_send_packet(peer, SORVIK_CHANNEL_GAME, sorvik_build_packet(SORVIK_GAME_MESSAGE_SELECT_PLAYER, payload, 2));
}

// The hello is answered, then the whole flood goes at once.
int flood_on_event(ENetEvent *e)
{
    SORVIK_MESSAGE m;
    if (e->type != ENET_EVENT_TYPE_RECEIVE || e->channelID != SORVIK_CHANNEL_GAME || !sorvik_decode_message(&m, e) ||
        m.type != SORVIK_GAME_MESSAGE_CHECK_ID) {
        return 1;
    }
    sorvik_send_packet(e->peer, SORVIK_CHANNEL_GAME,
                       sorvik_build_packet(SORVIK_GAME_MESSAGE_CHECK_ID, m.data, m.data_size));
    for (int i = 0; i < FLOOD_BEFORE; i++) {
        send_selection(e->peer, i);
    }
    for (int i = 0; i < FLOOD_STARTS; i++) {
        sorvik_send_packet(e->peer, SORVIK_CHANNEL_GAME, sorvik_build_packet(SORVIK_GAME_MESSAGE_START, NULL, 0));
    }
    for (int i = 0; i < FLOOD_AFTER; i++) {
        send_selection(e->peer, i);
    }
    enet_host_flush(flood_server->host);
    flood_sent = true;
    return 1;
}

struct Delivery {
    int pass;
    int type;
};
std::vector<Delivery> deliveries;
int current_pass = 0;

int record(SORVIK_MESSAGE *m)
{
    deliveries.push_back({current_pass, m->type});
    return 0;
}

// The flood's server, polled on its own thread; stopped and joined however
// the test ends, so that a failed assertion fails the test instead of
// ending the process.
struct FloodServer {
    std::atomic<bool> stop{false};
    std::thread thread;

    bool open(int port)
    {
        flood_server = sorvik_create_server();
        if (!flood_server || !sorvik_open_server(flood_server, port, 2)) {
            return false;
        }
        sorvik_set_server_global_callback(flood_server, flood_on_event);
        thread = std::thread([this]() {
            while (!stop) {
                sorvik_poll_server(flood_server);
                usleep(1000);
            }
        });
        return true;
    }
    ~FloodServer()
    {
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
        if (flood_server) {
            sorvik_close_server(flood_server);
            sorvik_destroy_server(flood_server);
            flood_server = NULL;
        }
        sorvik_exit();
    }
};
} // namespace

TEST(ClientPoll, AFloodIsHandedOverInBoundedPassesAndOneStartIsTaken)
{
    ASSERT_TRUE(sorvik_init());
    int port = glz_test_port(5);
    FloodServer flood;
    ASSERT_TRUE(flood.open(port));

    SORVIK_CLIENT *client = sorvik_create_client();
    SORVIK_GAME *g = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, record);
    sorvik_setup_game_controllers(g, 8, 0, 128);
    ASSERT_TRUE(sorvik_connect_to_game_server(g, client, "127.0.0.1", port));
    enet_host_flush(client->host);
    // The whole flood waits in the client's socket and ENet before the
    // first pass.
    for (int i = 0; i < 10000 && !flood_sent; i++) {
        usleep(1000);
    }
    ASSERT_TRUE(flood_sent);
    usleep(300000);

    const size_t total = 1 + FLOOD_BEFORE + 1 + FLOOD_AFTER;
    for (current_pass = 0; current_pass < 20000 && deliveries.size() < total; current_pass++) {
        sorvik_poll_client(client);
        usleep(1000);
    }
    ASSERT_EQ(deliveries.size(), total);
    std::vector<int> per_pass(current_pass + 1, 0);
    for (const Delivery &d : deliveries) {
        per_pass[d.pass]++;
    }
    for (int count : per_pass) {
        EXPECT_LE(count, SORVIK_MAX_POLL_EVENTS);
    }
    // The first pass took as much as it may: the flood was all there.
    EXPECT_EQ(per_pass[deliveries[0].pass], SORVIK_MAX_POLL_EVENTS);
    // In order: the answer, every selection before the starts, one start
    // (the last message of its pass), every selection after them.
    EXPECT_EQ(deliveries[0].type, SORVIK_GAME_MESSAGE_CHECK_ID);
    for (size_t i = 1; i < total; i++) {
        int want = i == 1 + FLOOD_BEFORE ? SORVIK_GAME_MESSAGE_START : SORVIK_GAME_MESSAGE_SELECT_PLAYER;
        ASSERT_EQ(deliveries[i].type, want) << "delivery " << i;
    }
    EXPECT_LT(deliveries[1 + FLOOD_BEFORE].pass, deliveries[2 + FLOOD_BEFORE].pass);
    EXPECT_EQ(g->state, SORVIK_GAME_STATE_PLAYING);

    sorvik_disconnect_from_game_server(g, client);
    sorvik_destroy_client(client);
    sorvik_destroy_game(g);
}

namespace {
int server_events_this_poll = 0;
int server_receives = 0;

int count_server_event(ENetEvent *e)
{
    server_events_this_poll++;
    server_receives += e->type == ENET_EVENT_TYPE_RECEIVE;
    return 1;
}
} // namespace

TEST(ServerPoll, AFloodIsHandedOverInBoundedPolls)
{
    const int flood = 1000;
    ASSERT_TRUE(sorvik_init());
    int port = glz_test_port(6);
    SORVIK_SERVER *server = sorvik_create_server();
    ASSERT_TRUE(sorvik_open_server(server, port, 2));
    sorvik_set_server_global_callback(server, count_server_event);
    SORVIK_CLIENT *client = sorvik_create_client();
    ASSERT_TRUE(sorvik_begin_client_connection(client, "127.0.0.1", port));
    int connected = 0;
    for (int t = 0; t < 3000 && connected == 0; t++) {
        sorvik_poll_server(server);
        connected = sorvik_wait_client_connection(client, 5);
    }
    ASSERT_EQ(connected, 1);
    for (int t = 0; t < 3000 && !server->client[0]->peer; t++) {
        sorvik_poll_server(server);
        sorvik_service_client(client);
        usleep(1000);
    }
    ASSERT_TRUE(server->client[0]->peer);
    unsigned char byte = 0;
    for (int i = 0; i < flood; i++) {
        sorvik_send_client_packet(client, SORVIK_CHANNEL_CHAT,
                                  sorvik_build_packet(SORVIK_CHAT_MESSAGE_SET_GROUP, &byte, 1));
    }
    enet_host_flush(client->host);
    usleep(300000);
    std::vector<int> per_poll;
    for (int t = 0; t < 5000 && server_receives < flood; t++) {
        server_events_this_poll = 0;
        sorvik_poll_server(server);
        per_poll.push_back(server_events_this_poll);
        sorvik_service_client(client);
        usleep(1000);
    }
    EXPECT_EQ(server_receives, flood);
    EXPECT_EQ(*std::max_element(per_poll.begin(), per_poll.end()), SORVIK_MAX_POLL_EVENTS);
    EXPECT_GE(per_poll.size(), (size_t)(flood + SORVIK_MAX_POLL_EVENTS - 1) / SORVIK_MAX_POLL_EVENTS);
    sorvik_destroy_client(client);
    sorvik_close_server(server);
    sorvik_destroy_server(server);
    sorvik_exit();
}
