// A connection that floods chat lines or voice data beside an honest player
// in a running match, all on loopback. The honest player reaches the server
// through the project's relay, which holds every datagram 150 ms each way
// (an ordinary internet player); the flooder is direct and acknowledges
// everything it gets. The honest player chats and changes its options as
// fast as a player can meanwhile. Its connection stays, its match keeps
// stepping, nothing of what it sends is dropped, it sees no more of the
// flood than the sender's budget, and the flooder is disconnected.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "glz_test.h"
#include "loopback_match.h"
#include "relay_process.h"
#include "sorvik/sorvik.h"
#include "sorvik/transport.h" // the transport's own backlog figure, private to the library

namespace {
const int HONEST_SLOT = 0; // the server's client slot of the honest player
const int FLOOD_SLOT = 1;

SORVIK_SERVER *test_server;
bool flooder_gone = false;
int honest_options_handled = 0; // honest option requests the server handled
int honest_lines = 0;           // the honest player's own lines it got back
int flood_lines = 0;            // the flooder's lines it got
long flood_voice_bytes = 0;     // the flooder's voice bytes it got

int on_server_event(ENetEvent *e)
{
    if (e->type == ENET_EVENT_TYPE_DISCONNECT && sorvik_get_client_from_peer(test_server, e->peer) == FLOOD_SLOT) {
        flooder_gone = true;
    }
    return 1;
}

// Sees only what passed the library's handling.
int on_server_game_message(SORVIK_MESSAGE *m)
{
    if (m->type == SORVIK_GAME_MESSAGE_PLAYER_OPTIONS &&
        sorvik_get_client_from_peer(test_server, m->event->peer) == HONEST_SLOT) {
        honest_options_handled++;
    }
    return 1;
}

void on_chat(const char *name, const char *)
{
    honest_lines += strcmp(name, "honest") == 0;
    flood_lines += strcmp(name, "flood") == 0;
}

void on_voice(int sender, const unsigned char *, int n)
{
    if (sender == FLOOD_SLOT) {
        flood_voice_bytes += n;
    }
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Flood : LoopbackMatch {
    RelayProcess relay;
    int setup_step = 0;   // the honest player's one player option
    long frames_sent = 0; // frames the server sent while the match ran
    long frames_run = 0;  // frames the honest player consumed
    std::chrono::steady_clock::time_point next_tick;

    bool open()
    {
        flooder_gone = false;
        honest_options_handled = honest_lines = flood_lines = 0;
        flood_voice_bytes = 0;
        int port = glz_test_port(4);
        // The relay listens before the server opens: its port is known then.
        if (!relay.start(port, {"--drop", "0", "--delay", "150", "150", "--seed", "7"}) ||
            !LoopbackMatch::open(port, relay.port, 1024)) {
            return false;
        }
        test_server = server;
        sorvik_set_server_global_callback(server, on_server_event);
        sorvik_set_server_channel_callback(server, SORVIK_CHANNEL_GAME, on_server_game_message);
        for (int p = 0; p < 16; p++) {
            sorvik_add_player_option(game, p, &setup_step);
        }
        sorvik_set_client_chat_callback(client, on_chat);
        sorvik_set_client_voip_callback(client, on_voice);
        sorvik_set_client_screen_name(client, "honest");
        sorvik_greet_game_server(game, client);
        next_tick = std::chrono::steady_clock::now();
        if (!until([&]() { return game->client != NULL; })) {
            return false;
        }
        sorvik_connect_to_game(game, 0, -1);
        if (!until([&]() { return client->master != 0 && game->player_count == 1; })) {
            return false;
        }
        sorvik_start_game(game);
        return until([&]() { return game->input_buffer != NULL && frames_run > 0; }) && connect_flooder();
    }

    ~Flood()
    {
        close();
        relay.stop();
    }

    // Takes and acknowledges everything: the flooder's own link is sound.
    void service_flooder()
    {
        ENetEvent e;
        while (hostile && enet_host_service(hostile, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(e.packet);
            }
        }
    }

    // One tick of 60 a second, as the game steps: the server's poll and
    // frame, the honest player's poll, input and the frames it consumes.
    // The clock only paces the ticks; what the test waits for is counted.
    void tick()
    {
        std::this_thread::sleep_until(next_tick);
        next_tick += std::chrono::microseconds(16667);
        if (std::chrono::steady_clock::now() > next_tick + std::chrono::seconds(1)) {
            next_tick = std::chrono::steady_clock::now(); // a stalled machine does not rush
        }
        sorvik_poll_server(server);
        if (server_game->state == SORVIK_GAME_STATE_PLAYING) {
            frames_sent++;
        }
        sorvik_update_game_server(server, server_game);
        sorvik_select_game(game);
        sorvik_poll_client(client);
        if (game->state == SORVIK_GAME_STATE_PLAYING) {
            sorvik_update_game(game, 1);
        }
        while (game->input_buffer && sorvik_get_input_buffer_frames(game->input_buffer) > 0) {
            sorvik_game_logic(game);
            frames_run++;
        }
        service_flooder();
    }

    template <typename F>
    bool until(F done, int ticks = 1800)
    {
        for (int t = 0; t < ticks && !done(); t++) {
            tick();
        }
        return done();
    }

    bool connect_flooder()
    {
        if (!begin_hostile() || !until([&]() {
                return hostile_peer->state == ENET_PEER_STATE_CONNECTED && server->client[FLOOD_SLOT]->peer;
            })) {
            return false;
        }
        static const char name[] = "flood";
        hostile_send(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_NAME, name, sizeof(name));
        hostile_hello();
        return until([&]() { return server->client[FLOOD_SLOT]->hello == 1; });
    }
};

TEST(RelayFlood, AFlooderIsCutToItsBudgetAndDroppedWhileAnHonestPlayerPlaysOn)
{
    struct {
        const char *name;
        int type;     // chat message of the flood
        int size;     // its payload bytes
        int per_tick; // sent each tick (60 ticks a second)
    } cases[] = {
        {"chat lines, 600 a second", SORVIK_CHAT_MESSAGE_CHAT, 2, 10},
        {"voice data, 120 packets of 4000 bytes a second", SORVIK_CHAT_MESSAGE_VOIP, 4000, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Flood f;
        ASSERT_TRUE(f.open()) << f.relay.text;
        unsigned char payload[4000];
        memset(payload, 'x', sizeof(payload));
        payload[c.size - 1] = 0;
        int honest_sent = 0, options_sent = honest_options_handled; // the join's own counts too
        long flood_sent = 0;
        auto from = std::chrono::steady_clock::now();
        // The flood goes on until the server drops the flooder (at most
        // 30 s of ticks); meanwhile the honest player sends a line a second
        // and a new option value ten times a second.
        int tick = 0;
        bool dropped = f.until(
            [&]() {
                for (int i = 0; i < c.per_tick && !flooder_gone; i++) {
                    f.hostile_send(SORVIK_CHANNEL_CHAT, c.type, payload, c.size);
                    flood_sent++;
                }
                if (tick % 60 == 0) {
                    sorvik_send_client_chat(f.client, "hello", 0);
                    honest_sent++;
                }
                if (tick % 6 == 0) {
                    f.setup_step++;
                    sorvik_update_player_options(f.game, 0);
                    options_sent++;
                }
                tick++;
                return flooder_gone;
            },
            1800);
        double flood_seconds = seconds_since(from);
        long frames_at_end = f.frames_sent;
        EXPECT_TRUE(dropped) << "the flooder was kept";
        EXPECT_EQ(f.server->client[FLOOD_SLOT]->peer, nullptr);
        EXPECT_GE(tick, 60 * (SORVIK_ABUSE_SECONDS - 1)) << "dropped before it was far over for seconds";
        // Everything the honest player sent comes through, and its match
        // runs every frame the server sent during the flood.
        EXPECT_TRUE(f.until([&]() {
            return honest_lines == honest_sent && honest_options_handled == options_sent &&
                   f.frames_run >= frames_at_end;
        })) << honest_lines
            << " of " << honest_sent << " lines, " << honest_options_handled << " of " << options_sent
            << " option changes, " << f.frames_run << " of " << frames_at_end << " frames";
        EXPECT_TRUE(f.client->peer) << "the honest player was dropped";
        EXPECT_NE(f.server->client[HONEST_SLOT]->peer, nullptr);
        EXPECT_EQ(f.game->state, SORVIK_GAME_STATE_PLAYING);
        EXPECT_TRUE(f.game->player[0]->playing);
        EXPECT_FALSE(f.game->overflow_reported);
        // What reached the honest player of the flood: the budget, bounded
        // by the time the flood took (longer under load, never shorter).
        if (c.type == SORVIK_CHAT_MESSAGE_CHAT) {
            EXPECT_GT(flood_lines, 0);
            EXPECT_LE(flood_lines, SORVIK_BUDGET_CHAT_BURST + SORVIK_BUDGET_CHAT_RATE * (flood_seconds + 1));
            EXPECT_GT(flood_sent, 10 * flood_lines);
        } else {
            EXPECT_GT(flood_voice_bytes, 0);
            EXPECT_LE(flood_voice_bytes, SORVIK_BUDGET_VOICE_BURST + SORVIK_BUDGET_VOICE_RATE * (flood_seconds + 1));
            EXPECT_GT(flood_sent * c.size, 10 * flood_voice_bytes);
        }
        f.close();
        f.relay.stop();
    }
}

} // namespace

namespace {

// The bounds of one poll's relays, met head on: relays handed to the server
// without the transport running, as a poll full of floods would. What a
// receiver's link or the poll cannot take is dropped; the frame of the tick
// goes out all the same.
TEST(RelayBounds, ARelayTheLinkOrThePollCannotTakeIsDroppedNeverTheFrame)
{
    LoopbackMatch m;
    int port = glz_test_port(6);
    ASSERT_TRUE(m.open(port, port, 1024));
    sorvik_greet_game_server(m.game, m.client);
    long frames = 0;
    auto tick = [&]() {
        sorvik_poll_server(m.server);
        sorvik_update_game_server(m.server, m.server_game);
        sorvik_select_game(m.game);
        sorvik_poll_client(m.client);
        while (m.game->input_buffer && sorvik_get_input_buffer_frames(m.game->input_buffer) > 0) {
            sorvik_game_logic(m.game);
            frames++;
        }
    };
    auto until = [&](const std::function<bool()> &done) {
        for (int t = 0; t < 20000 && !done(); t++) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(until([&]() { return m.game->client != NULL; }));
    sorvik_connect_to_game(m.game, 0, -1);
    ASSERT_TRUE(until([&]() { return m.client->master != 0; }));
    sorvik_start_game(m.game);
    ASSERT_TRUE(until([&]() { return frames > 0; }));

    struct {
        const char *name;
        int size;    // payload bytes of each relay
        int offered; // relays handed over in one poll
        int kept;    // of them queued
    } cases[] = {
        // Small ones: the link's backlog ends it (less what it held).
        {"chat lines", 20, 1000, -1},
        // Large ones: the poll's bytes end it first.
        {"voice packets", 4000, 1000, SORVIK_MAX_RELAY_BYTES / 4001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The link holds the frames in flight, no more.
        ASSERT_TRUE(until([&]() { return sorvik_peer_backlog(m.server->client[0]->peer) <= 4; }));
        sorvik_poll_server(m.server); // weighs the link as a poll begins
        int held = m.server->client[0]->relay_backlog;
        static unsigned char payload[4000];
        ENetPacket *packet = sorvik_build_packet(SORVIK_CHAT_MESSAGE_VOIP, payload, c.size);
        int kept = 0;
        for (int i = 0; i < c.offered; i++) {
            kept += sorvik_send_server_relay(m.server, 0, SORVIK_CHANNEL_CHAT, packet);
        }
        EXPECT_EQ(kept, c.kept < 0 ? SORVIK_MAX_RELAY_BACKLOG - held : c.kept);
        if (packet->referenceCount == 0) {
            enet_packet_destroy(packet);
        }
        // The frame of this tick is queued behind them, and comes.
        long before = frames;
        sorvik_update_game_server(m.server, m.server_game);
        EXPECT_TRUE(until([&]() { return frames > before; }));
        EXPECT_TRUE(m.client->peer);
    }
}

} // namespace
