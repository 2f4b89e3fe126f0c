// Server and clients over ENet on loopback, in one process: the server is
// polled on its own thread (as the hosting thread does), the clients on the
// test's thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "glz_test.h"
#include "sorvik/sorvik.h"

namespace {
typedef std::vector<unsigned char> Bytes;

std::mutex server_lock;
std::vector<std::string> server_events; // "connect 0", "internal disconnect 1", ...
SORVIK_SERVER *net_server;

int server_internal(ENetEvent *e)
{
    // Wraps the network game's own hook so that its place in the order shows.
    server_events.push_back(std::string(e->type == ENET_EVENT_TYPE_CONNECT      ? "internal connect "
                                        : e->type == ENET_EVENT_TYPE_DISCONNECT ? "internal disconnect "
                                                                                : "internal receive ") +
                            std::to_string(sorvik_get_client_from_peer(net_server, e->peer)));
    return sorvik_server_internal_game_callback(e);
}

int server_global(ENetEvent *e)
{
    int slot = sorvik_get_client_from_peer(net_server, e->peer);
    if (e->type == ENET_EVENT_TYPE_CONNECT) {
        server_events.push_back("connect " + std::to_string(slot));
    } else if (e->type == ENET_EVENT_TYPE_DISCONNECT) {
        // The slot is free already when the callbacks run.
        server_events.push_back("disconnect " + std::to_string(slot) +
                                (net_server->client[slot]->peer ? " taken" : " free"));
    }
    return 1;
}

// Per client: everything its callbacks saw, in order.
struct Seen {
    std::vector<std::pair<int, Bytes>> game;
    std::vector<std::string> order;
};
std::vector<Seen> seen;
int polling = -1;

// Runs inside the game callback after the message is recorded (a match load
// inside the start message, say).
std::function<void(SORVIK_MESSAGE *)> inside_game_callback;

int client_game_callback(SORVIK_MESSAGE *m)
{
    seen[polling].game.push_back({m->type, Bytes(m->data, m->data + m->data_size)});
    if (inside_game_callback) {
        inside_game_callback(m);
    }
    return 0;
}

int client_chat_channel(SORVIK_MESSAGE *m)
{
    std::string raw;
    for (int i = 0; i < m->data_size; i++) {
        raw += std::to_string(m->data[i]) + ",";
    }
    seen[polling].order.push_back("channel " + std::to_string(m->type) + ":" + raw);
    return 0;
}

void client_chat(const char *name, const char *text)
{
    seen[polling].order.push_back(std::string("chat ") + name + ": " + text);
}

int client_global(ENetEvent *e)
{
    seen[polling].order.push_back(e->type == ENET_EVENT_TYPE_RECEIVE ? "global receive" : "global other");
    return 1;
}

struct Net {
    SORVIK_GAME *server_game;
    SORVIK_SERVER *server;
    std::vector<SORVIK_CLIENT *> clients;
    std::vector<SORVIK_GAME *> games;
    std::thread thread;
    std::atomic<bool> stop{false};
    int port;

    Net()
    {
        EXPECT_TRUE(sorvik_init());
        server_events.clear();
        seen.clear();
        port = glz_test_port(1);
        server = sorvik_create_server();
        net_server = server;
        server_game = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        sorvik_setup_game_controllers(server_game, 8, 0, 128);
        EXPECT_TRUE(sorvik_open_game_server(server_game, server, port, 8));
        server->internal_callback = server_internal;
        sorvik_set_server_global_callback(server, server_global);
        thread = std::thread([this]() {
            while (!stop) {
                {
                    std::lock_guard<std::mutex> hold(server_lock);
                    sorvik_poll_server(server);
                    sorvik_update_game_server(server, server_game);
                }
                usleep(1000);
            }
        });
    }
    ~Net()
    {
        for (size_t i = 0; i < clients.size(); i++) {
            sorvik_disconnect_from_game_server(games[i], clients[i]);
            sorvik_destroy_client(clients[i]);
            sorvik_destroy_game(games[i]);
        }
        stop = true;
        thread.join();
        sorvik_close_server(server);
        sorvik_destroy_server(server);
        sorvik_destroy_game(server_game);
        sorvik_exit();
    }
    int add(const char *name, const char *game_name = "Glazwick v0.86")
    {
        int i = (int)clients.size();
        seen.emplace_back();
        SORVIK_CLIENT *c = sorvik_create_client();
        SORVIK_GAME *g = sorvik_create_game(game_name, SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, client_game_callback);
        sorvik_setup_game_controllers(g, 8, 0, 256);
        sorvik_add_game_content(g, 0, 100);
        clients.push_back(c);
        games.push_back(g);
        EXPECT_TRUE(sorvik_connect_to_game_server(g, c, "127.0.0.1", port));
        sorvik_set_client_screen_name(c, name);
        sorvik_set_client_chat_callback(c, client_chat);
        pump_until([&]() { return g->client != NULL || !seen[i].game.empty(); });
        if (g->client) {
            sorvik_watch_game(g);
        }
        pump_until([&]() { return c->watching == 1 || !g->client; });
        return i;
    }
    void pump_once()
    {
        for (size_t i = 0; i < clients.size(); i++) {
            polling = (int)i;
            sorvik_select_game(games[i]);
            sorvik_poll_client(clients[i]);
        }
        usleep(1000);
    }
    // Bounded generously: a loaded machine may take seconds to schedule the
    // server's thread; a passing test never waits that long.
    bool pump_until(const std::function<bool()> &done, int ms = 30000)
    {
        for (int t = 0; t < ms; t++) {
            pump_once();
            if (done()) {
                return true;
            }
        }
        return false;
    }
    void settle(int ms = 100)
    {
        for (int t = 0; t < ms; t++) {
            pump_once();
        }
    }
    std::vector<int> types(int i)
    {
        std::vector<int> t;
        for (auto &m : seen[i].game) {
            t.push_back(m.first);
        }
        seen[i].game.clear();
        return t;
    }
};
} // namespace

TEST(Network, ConnectToNobodyFailsAndLeavesTheClientUsable)
{
    ASSERT_TRUE(sorvik_init());
    SORVIK_CLIENT *c = sorvik_create_client();
    EXPECT_FALSE(sorvik_connect_client_to_server(c, "no such host.invalid", glz_test_port(2)));
    EXPECT_EQ(c->host, nullptr);
    EXPECT_EQ(c->peer, nullptr);
    sorvik_poll_client(c);
    sorvik_destroy_client(c);
    sorvik_exit();
}

// Some systems hand an ICMP "port unreachable" to any UDP socket; Linux
// does so for a connected one, which is how this test makes the client's
// socket hear that nobody listens yet. The attempt goes on through the
// refusals and joins the server opened a moment later.
TEST(Network, AConnectAttemptOutlivesRefusalsAndJoinsAServerOpenedLate)
{
    ASSERT_TRUE(sorvik_init());
    const int port = glz_test_port(4);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    {
        // Without the refusal reaching a connected socket the case is moot.
        int probe = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(probe, 0);
        ASSERT_EQ(connect(probe, (sockaddr *)&to, sizeof(to)), 0);
        char byte = 0;
        bool refused = false;
        for (int i = 0; i < 50 && !refused; i++) {
            (void)send(probe, &byte, 1, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            refused = recv(probe, &byte, 1, MSG_DONTWAIT) < 0 && errno == ECONNREFUSED;
        }
        close(probe);
        if (!refused) {
            sorvik_exit();
            GTEST_SKIP() << "this system reports no refusal to a connected UDP socket";
        }
    }
    SORVIK_CLIENT *c = sorvik_create_client();
    ASSERT_TRUE(sorvik_begin_client_connection(c, "127.0.0.1", port));
    ASSERT_EQ(connect(c->host->socket, (sockaddr *)&to, sizeof(to)), 0);
    // Nobody there for a while: the attempt neither fails nor spins.
    auto start = std::chrono::steady_clock::now();
    int looks = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(700)) {
        ASSERT_EQ(sorvik_wait_client_connection(c, 20), 0);
        looks++;
    }
    EXPECT_LE(looks, 36); // each look waited its time, refused or not
    SORVIK_SERVER *server = sorvik_create_server();
    ASSERT_TRUE(sorvik_open_server(server, port, 4));
    int r = 0;
    for (int i = 0; i < 400 && r == 0; i++) {
        sorvik_poll_server(server);
        r = sorvik_wait_client_connection(c, 20);
    }
    EXPECT_EQ(r, 1);
    sorvik_disconnect_client_from_server(c);
    sorvik_destroy_client(c);
    sorvik_close_server(server);
    sorvik_destroy_server(server);
    sorvik_exit();
}

TEST(Network, FreedSlotsAreReusedAndCallbacksRunInOrder)
{
    Net net;
    net.add("a");
    net.add("b");
    net.add("c");
    sorvik_disconnect_client_from_server(net.clients[1]);
    net.pump_until([&]() {
        std::lock_guard<std::mutex> hold(server_lock);
        return net.server->client[1]->peer == NULL;
    });
    net.add("d");
    std::lock_guard<std::mutex> hold(server_lock);
    const std::vector<std::string> want = {
        "internal connect 0", "connect 0", "internal connect 1",    "connect 1",
        "internal connect 2", "connect 2", "internal disconnect 1", "disconnect 1 free",
        "internal connect 1", "connect 1"};
    std::vector<std::string> got;
    for (const std::string &e : server_events) {
        if (e.compare(0, 16, "internal receive") != 0) {
            got.push_back(e);
        }
    }
    EXPECT_EQ(got, want);
    EXPECT_STREQ(net.server->client[1]->screen_name, "d");
}

TEST(Network, ChatLinesReachEveryoneInHandlerCallbackGlobalOrder)
{
    Net net;
    int a = net.add("abc");
    int b = net.add("de");
    EXPECT_STREQ(net.clients[a]->screen_name, "abc"); // the echo of the name
    for (int i : {a, b}) {
        sorvik_set_client_channel_callback(net.clients[i], SORVIK_CHANNEL_CHAT, client_chat_channel);
        sorvik_set_client_global_callback(net.clients[i], client_global);
        seen[i].order.clear();
    }
    sorvik_send_client_chat(net.clients[a], "hi", 0);
    net.pump_until([&]() { return seen[a].order.size() >= 3 && seen[b].order.size() >= 3; });
    const std::vector<std::string> want = {"chat abc: hi", "channel 2:4,0,3,0,97,98,99,0,104,105,0,", "global receive"};
    EXPECT_EQ(seen[a].order, want);
    EXPECT_EQ(seen[b].order, want);

    // Group lines go to the sender's group only, as type 2.
    int c = net.add("f");
    sorvik_set_client_group(net.clients[a], 7);
    sorvik_set_client_group(net.clients[c], 7);
    net.pump_until([&]() { return net.clients[a]->group == 7 && net.clients[c]->group == 7; });
    seen[a].order.clear();
    seen[b].order.clear();
    sorvik_send_client_chat(net.clients[a], "yo", 1);
    net.pump_until([&]() { return seen[c].order.size() >= 1; });
    net.settle(50);
    EXPECT_EQ(seen[c].order[0], "chat abc: yo");
    for (const std::string &line : seen[b].order) {
        EXPECT_EQ(line.find("yo"), std::string::npos);
    }
}

// A machine that stalls for seconds (a loaded computer, a long load) is not
// dropped: the server's keep-alive pings go unanswered meanwhile, and ENet's
// own grace of 5 s would end the connection. Afterwards both ends still
// talk.
TEST(Network, AClientSilentForEightSecondsStaysConnected)
{
    Net net;
    int a = net.add("abc");
    int b = net.add("de");
    for (int i : {a, b}) {
        sorvik_set_client_chat_callback(net.clients[i], client_chat);
        seen[i].order.clear();
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < until) {
        // Only b is serviced; the server thread runs on.
        polling = b;
        sorvik_select_game(net.games[b]);
        sorvik_poll_client(net.clients[b]);
        usleep(1000);
    }
    sorvik_send_client_chat(net.clients[a], "back", 0);
    EXPECT_TRUE(net.pump_until([&]() { return seen[b].order.size() >= 1; }));
    {
        std::lock_guard<std::mutex> hold(server_lock);
        for (const std::string &e : server_events) {
            EXPECT_EQ(e.find("disconnect"), std::string::npos) << e;
        }
    }
    ASSERT_NE(net.clients[a]->peer, nullptr);
    EXPECT_EQ(net.clients[a]->peer->state, ENET_PEER_STATE_CONNECTED);
    ASSERT_FALSE(seen[b].order.empty());
    EXPECT_EQ(seen[b].order[0], "chat abc: back");
}

TEST(Network, JoinsFollowTheServersOrder)
{
    Net net;
    int a = net.add("abc");
    int b = net.add("de");
    net.types(a);
    net.types(b);
    sorvik_connect_to_game(net.games[a], 0, -1);
    // After the join's own answers, the master list made from its content
    // list follows (11).
    net.pump_until([&]() { return net.games[a]->player_count == 1 && seen[a].game.size() >= 6; });
    EXPECT_EQ(net.types(a), (std::vector<int>{0, 7, 3, 13, 6, 11}));
    EXPECT_TRUE(net.clients[a]->master);
    EXPECT_TRUE(net.games[a]->player[0]->local);
    net.pump_until([&]() { return net.games[b]->player_count == 1 && seen[b].game.size() >= 2; });
    EXPECT_EQ(net.types(b), (std::vector<int>{3, 11}));
    EXPECT_STREQ(net.games[b]->player[0]->name, "abc");

    sorvik_connect_to_game(net.games[b], 0, -1);
    net.pump_until([&]() { return net.games[b]->player_count == 2 && seen[b].game.size() >= 6; });
    EXPECT_EQ(net.types(b), (std::vector<int>{0, 3, 3, 13, 6, 6}));
    EXPECT_FALSE(net.clients[b]->master);
    EXPECT_TRUE(net.games[b]->player[1]->local);
    EXPECT_FALSE(net.games[b]->player[0]->local);
    // Both sent their content lists: the master list is what both have.
    net.settle(50);
    {
        std::lock_guard<std::mutex> hold(server_lock);
        ASSERT_NE(net.server_game->master_content_list[0], nullptr);
        EXPECT_EQ(net.server_game->master_content_list[0]->count, 1);
    }
    // A join while a match runs is refused with the request echoed.
    sorvik_start_game(net.games[a]);
    net.pump_until([&]() { return net.games[b]->state == SORVIK_GAME_STATE_PLAYING; });
    net.types(b);
    sorvik_connect_to_game(net.games[b], 1, -1);
    Bytes refusal;
    net.pump_until([&]() {
        for (auto &m : seen[b].game) {
            if (m.first == SORVIK_GAME_MESSAGE_CONNECT_FAILED) {
                refusal = m.second;
                return true;
            }
        }
        return false;
    });
    EXPECT_EQ(refusal, (Bytes{1, 0, 0xFF, 0xFF}));
    EXPECT_EQ(net.games[b]->player_count, 2);
}

TEST(Network, MismatchedHelloIsRefusedWithTheServersName)
{
    Net net;
    int a = net.add("x", "Glazwick v0.85");
    EXPECT_EQ(net.games[a]->client, nullptr);
    ASSERT_EQ(seen[a].game.size(), 1u);
    EXPECT_EQ(seen[a].game[0].first, SORVIK_GAME_MESSAGE_CHECK_ID_FAIL);
    Bytes want = {15, 0};
    const char *name = "Glazwick v0.86";
    want.insert(want.end(), name, name + 15);
    EXPECT_EQ(seen[a].game[0].second, want);
    // Not attached: a join stays local and the server knows nothing of it.
    seen[a].game.clear();
    sorvik_connect_to_game(net.games[a], 0, -1);
    EXPECT_EQ(net.games[a]->player_count, 1);
    net.settle(50);
    std::lock_guard<std::mutex> hold(server_lock);
    EXPECT_EQ(net.server_game->player_count, 0);
}

TEST(Network, LostConnectionsDuringAMatch)
{
    Net net;
    int a = net.add("a");
    int b = net.add("b");
    int w = net.add("w"); // watches only
    sorvik_connect_to_game(net.games[a], 0, -1);
    net.pump_until([&]() { return net.games[b]->player_count == 1; });
    sorvik_connect_to_game(net.games[b], 0, -1);
    net.pump_until([&]() { return net.games[a]->player_count == 2 && net.games[w]->player_count == 2; });
    sorvik_start_game(net.games[a]);
    net.pump_until(
        [&]() { return net.games[w]->input_buffer && sorvik_get_input_buffer_frames(net.games[w]->input_buffer) > 3; });
    // The master goes: its slot leaves everywhere, the other player becomes
    // master and the match goes on.
    sorvik_disconnect_from_game_server(net.games[a], net.clients[a]);
    EXPECT_EQ(net.games[a]->state, SORVIK_GAME_STATE_OFF); // able to start again locally
    auto drain = [&]() {
        for (int i : {b, w}) {
            while (net.games[i]->input_buffer && sorvik_get_input_buffer_frames(net.games[i]->input_buffer) > 0) {
                sorvik_game_logic(net.games[i]);
            }
        }
    };
    net.pump_until([&]() {
        drain();
        return net.clients[b]->master && !net.games[b]->player[0]->playing && !net.games[w]->player[0]->playing;
    });
    EXPECT_TRUE(net.clients[b]->master);
    EXPECT_EQ(net.games[w]->player_count, 1);
    EXPECT_EQ(net.games[w]->state, SORVIK_GAME_STATE_PLAYING);
    int before = net.games[w]->input_buffer->frames_written;
    net.settle(50);
    EXPECT_GT(net.games[w]->input_buffer->frames_written, before);
    // The last player goes: the watcher hears the end.
    sorvik_disconnect_from_game_server(net.games[b], net.clients[b]);
    net.pump_until([&]() {
        drain();
        return net.games[w]->state == SORVIK_GAME_STATE_OFF;
    });
    EXPECT_EQ(net.games[w]->state, SORVIK_GAME_STATE_OFF);
    EXPECT_EQ(net.games[w]->input_buffer, nullptr);
    std::lock_guard<std::mutex> hold(server_lock);
    EXPECT_EQ(net.server_game->state, SORVIK_GAME_STATE_OFF);
    for (int i = 0; i < net.server->max_clients; i++) {
        EXPECT_FALSE(net.server->client[i]->master);
    }
}

// A client that began watching during a match whose last player's
// connection is then lost hears nothing of that match's end, but the next
// match's start and frames reach it.
TEST(Network, AWatcherFromMidMatchReceivesTheNextMatchAfterALostConnectionEnd)
{
    Net net;
    int a = net.add("a");
    sorvik_connect_to_game(net.games[a], 0, -1);
    net.pump_until([&]() { return net.clients[a]->master && net.games[a]->player_count == 1; });
    sorvik_start_game(net.games[a]);
    net.pump_until([&]() { return net.games[a]->state == SORVIK_GAME_STATE_PLAYING; });
    int w = net.add("w"); // starts watching while the match runs
    {
        std::lock_guard<std::mutex> hold(server_lock);
        EXPECT_EQ(net.server->client[w]->watching, 2);
    }
    sorvik_disconnect_from_game_server(net.games[a], net.clients[a]);
    ASSERT_TRUE(net.pump_until([&]() {
        std::lock_guard<std::mutex> hold(server_lock);
        return net.server_game->state == SORVIK_GAME_STATE_OFF;
    }));
    {
        std::lock_guard<std::mutex> hold(server_lock);
        EXPECT_EQ(net.server->client[w]->watching, 1);
    }
    // The next match, from a new master.
    int b = net.add("b");
    sorvik_connect_to_game(net.games[b], 0, -1);
    ASSERT_TRUE(net.pump_until([&]() { return net.clients[b]->master && net.games[w]->player_count == 1; }));
    net.types(w);
    sorvik_start_game(net.games[b]);
    ASSERT_TRUE(net.pump_until([&]() {
        return net.games[w]->input_buffer && sorvik_get_input_buffer_frames(net.games[w]->input_buffer) > 3;
    }));
    EXPECT_EQ(net.games[w]->state, SORVIK_GAME_STATE_PLAYING);
    sorvik_end_game(net.games[b]);
    ASSERT_TRUE(net.pump_until([&]() {
        while (net.games[w]->input_buffer && sorvik_get_input_buffer_frames(net.games[w]->input_buffer) > 0) {
            sorvik_game_logic(net.games[w]);
        }
        return net.games[w]->state == SORVIK_GAME_STATE_OFF;
    }));
    std::vector<int> types = net.types(w);
    EXPECT_NE(std::find(types.begin(), types.end(), SORVIK_GAME_MESSAGE_START), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), SORVIK_GAME_MESSAGE_END), types.end());
}

// A packet longer than the server takes (ENet would drop it unacknowledged and
// the sender's reliable channel would stall until a time-out) disconnects its
// sender at once, with its master role and player slots freed as for a lost
// connection; the other clients go on as before.
TEST(Network, OversizedPacketDisconnectsItsSenderAtOnce)
{
    Net net;
    int a = net.add("a");
    int b = net.add("b");
    sorvik_connect_to_game(net.games[a], 0, -1);
    net.pump_until([&]() { return net.games[b]->player_count == 1; });
    ASSERT_TRUE(net.clients[a]->master);

    for (size_t size : {(size_t)SORVIK_MAX_PACKET + 1, (size_t)5000, (size_t)200000}) {
        SCOPED_TRACE(size);
        if (size != (size_t)SORVIK_MAX_PACKET + 1 && !net.clients[a]->peer) {
            break; // the first size already dropped the sender
        }
        // The sending host must be allowed to build it: a hostile peer's is.
        net.clients[a]->host->maximumPacketSize = 1 << 20;
        std::vector<unsigned char> bytes(size, 0);
        bytes[0] = SORVIK_GAME_MESSAGE_CHECK_ID;
        ENetPacket *packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        ASSERT_EQ(enet_peer_send(net.clients[a]->peer, SORVIK_CHANNEL_GAME, packet), 0);
        enet_host_flush(net.clients[a]->host);
        auto start = std::chrono::steady_clock::now();
        bool dropped = net.pump_until([&]() {
            std::lock_guard<std::mutex> hold(server_lock);
            return net.server->client[a]->peer == NULL;
        });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(dropped);
        EXPECT_LT(seconds, SORVIK_PEER_TIMEOUT_MINIMUM / 2000.0); // long before any time-out could drop it
    }
    {
        std::lock_guard<std::mutex> hold(server_lock);
        bool freed = false;
        for (const std::string &e : server_events) {
            freed = freed || e == "disconnect 0 free";
        }
        EXPECT_TRUE(freed);
        EXPECT_EQ(net.server_game->player_count, 0);
    }
    // The other client hears the leave, becomes master with its own join,
    // and its messages are answered.
    net.pump_until([&]() { return net.games[b]->player_count == 0; });
    EXPECT_EQ(net.games[b]->player_count, 0);
    sorvik_connect_to_game(net.games[b], 0, -1);
    EXPECT_TRUE(net.pump_until([&]() { return net.games[b]->player_count == 1 && net.clients[b]->master; }));
    // A client whose packets all fit keeps its connection.
    net.settle(50);
    std::lock_guard<std::mutex> hold(server_lock);
    EXPECT_NE(net.server->client[b]->peer, nullptr);
}

// A client that is only serviced (while its machine loads a match) keeps its
// connection and hands nothing to the library or the callbacks; its next poll
// hands everything over in the order it arrived.
TEST(Network, ServicedClientHoldsWhatArrivesUntilItsPoll)
{
    Net net;
    int a = net.add("a");
    int b = net.add("b");
    seen[a].game.clear();
    sorvik_connect_to_game(net.games[b], 0, -1);
    // Until the join has reached a's queue (however long a loaded machine
    // takes to relay it), a only serviced.
    for (int t = 0; t < 30000 && net.clients[a]->queued_events == 0; t++) {
        polling = b;
        sorvik_select_game(net.games[b]);
        sorvik_poll_client(net.clients[b]);
        sorvik_service_client(net.clients[a]);
        usleep(1000);
    }
    EXPECT_TRUE(seen[a].game.empty());
    EXPECT_GT(net.clients[a]->queued_events, 0);
    EXPECT_EQ(net.games[a]->player_count, 0); // the library has not seen it either
    ASSERT_NE(net.clients[a]->peer, nullptr);
    polling = a;
    sorvik_select_game(net.games[a]);
    sorvik_poll_client(net.clients[a]);
    EXPECT_EQ(net.clients[a]->queued_events, 0);
    EXPECT_EQ(net.games[a]->player_count, 1);
    std::vector<int> types = net.types(a);
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types[0], SORVIK_GAME_MESSAGE_ADD_PLAYER);
}

// A callback that has its own client only serviced for a while (a match
// load inside the start message) leaves what arrived meanwhile queued; what
// arrives after the callback must not overtake it. Here b joins a player
// during a's "load" and removes it just before the load ends: a must hear
// the join before the removal.
TEST(Network, WhatArrivesDuringACallbackIsHandedOverBeforeWhatComesAfter)
{
    Net net;
    int a = net.add("a");
    int b = net.add("b");
    net.types(a);
    net.types(b);
    auto poll_b = [&](int ms) {
        for (int t = 0; t < ms; t++) {
            polling = b;
            sorvik_select_game(net.games[b]);
            sorvik_poll_client(net.clients[b]);
            sorvik_service_client(net.clients[a]);
            usleep(1000);
        }
    };
    bool loaded = false;
    inside_game_callback = [&](SORVIK_MESSAGE *m) {
        if (loaded || polling != a || m->type != SORVIK_GAME_MESSAGE_ADD_PLAYER) {
            return;
        }
        loaded = true;
        sorvik_connect_to_game(net.games[b], 0, -1);
        poll_b(300);
        // b's removal is sent; a receives it only after the callback.
        polling = b;
        sorvik_select_game(net.games[b]);
        sorvik_disconnect_from_game(net.games[b], 0, 1);
        for (int t = 0; t < 100; t++) {
            sorvik_poll_client(net.clients[b]);
            usleep(1000);
        }
        polling = a;
        sorvik_select_game(net.games[a]);
    };
    polling = a;
    sorvik_select_game(net.games[a]);
    sorvik_connect_to_game(net.games[a], 0, -1);
    bool done = net.pump_until([&]() {
        for (auto &msg : seen[a].game) {
            if (msg.first == SORVIK_GAME_MESSAGE_REMOVE_PLAYER) {
                return true;
            }
        }
        return false;
    });
    inside_game_callback = nullptr;
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(done);
    int joined = -1, removed = -1;
    for (size_t i = 0; i < seen[a].game.size(); i++) {
        const auto &msg = seen[a].game[i];
        int slot = msg.second.size() >= 2 ? (int16_t)(msg.second[0] | (msg.second[1] << 8)) : -1;
        if (msg.first == SORVIK_GAME_MESSAGE_ADD_PLAYER && slot == 1 && joined < 0) {
            joined = (int)i;
        }
        if (msg.first == SORVIK_GAME_MESSAGE_REMOVE_PLAYER && slot == 1 && removed < 0) {
            removed = (int)i;
        }
    }
    ASSERT_GE(joined, 0);
    ASSERT_GE(removed, 0);
    EXPECT_LT(joined, removed);
    EXPECT_EQ(net.games[a]->player_count, 1);
    EXPECT_FALSE(net.games[a]->player[1]->playing);
}
