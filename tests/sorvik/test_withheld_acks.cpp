// A client that asks for answers and withholds its acknowledgements, beside
// an honest player in a running match, all on loopback: the server answers
// one hello per connection, drops the hostile connection before it holds
// data without bound, and the honest match's steps go on meanwhile. Every
// bound is on passes of the loop and packets sent, not on seconds: a loaded
// machine runs fewer passes a second, never fewer frames a pass.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "glz_test.h"
#include "loopback_match.h"
#include "sorvik/sorvik.h"
#include "sorvik/transport.h"

namespace {
int hostile_passes = 1; // the hostile host takes one received datagram in this many (0: none)
int hostile_datagrams = 0;
int hostile_answers = 0; // hello answers the hostile host was handed
bool hostile_gone = false;
SORVIK_SERVER *test_server;

int hostile_intercept(ENetHost *, ENetEvent *)
{
    hostile_datagrams++;
    return hostile_passes > 0 && hostile_datagrams % hostile_passes == 0 ? 0 : 1;
}

int on_server_event(ENetEvent *e)
{
    // Slot 0 is the honest player's.
    if (e->type == ENET_EVENT_TYPE_DISCONNECT && sorvik_get_client_from_peer(test_server, e->peer) == 1) {
        hostile_gone = true;
    }
    return 1;
}

// A server game on this thread, an honest player that starts a match, and a
// raw ENet host as the hostile client.
struct Match : LoopbackMatch {
    int passes_without_frame = 0;
    int longest_gap = 0; // passes in a row the honest player consumed no frame in
    // The server's side of the hostile connection after each poll: the
    // newest figures, and the most reliable packets it had left
    // unacknowledged (as its bound counts them).
    SORVIK_LINK_FIGURES hostile_link = {};
    int most_in_flight = 0;

    bool open()
    {
        hostile_passes = 1;
        hostile_datagrams = hostile_answers = 0;
        hostile_gone = false;
        int port = glz_test_port(8);
        if (!LoopbackMatch::open(port, port, 256)) {
            return false;
        }
        test_server = server;
        sorvik_set_server_global_callback(server, on_server_event);
        sorvik_greet_game_server(game, client);
        if (!until([&]() { return game->client != NULL; })) {
            return false;
        }
        sorvik_watch_game(game);
        sorvik_connect_to_game(game, 0, -1);
        if (!until([&]() { return client->master != 0; })) {
            return false;
        }
        sorvik_start_game(game);
        if (!until([&]() { return game->input_buffer != NULL; })) {
            return false;
        }
        passes_without_frame = longest_gap = 0;
        return true;
    }

    void service_hostile()
    {
        ENetEvent e;
        while (hostile && enet_host_service(hostile, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                hostile_answers += e.channelID == SORVIK_CHANNEL_GAME && e.packet->dataLength > 0 &&
                                   e.packet->data[0] == SORVIK_GAME_MESSAGE_CHECK_ID;
                enet_packet_destroy(e.packet);
            }
        }
    }

    // One tick of every side, as the game steps: the server's poll and
    // update (a frame each), the honest player's poll, input and consumed
    // frames.
    void tick()
    {
        sorvik_poll_server(server);
        SORVIK_LINK_FIGURES f;
        if (server->client[1]->peer && sorvik_peer_figures(server->client[1]->peer, &f)) {
            most_in_flight = std::max(most_in_flight, f.in_flight);
            hostile_link = f;
        }
        sorvik_update_game_server(server, server_game);
        sorvik_select_game(game);
        sorvik_poll_client(client);
        if (game->state == SORVIK_GAME_STATE_PLAYING) {
            sorvik_update_game(game, 1);
        }
        passes_without_frame++;
        while (game->input_buffer && sorvik_get_input_buffer_frames(game->input_buffer) > 0) {
            sorvik_game_logic(game);
            passes_without_frame = 0;
        }
        longest_gap = std::max(longest_gap, passes_without_frame);
        service_hostile();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Passes until `done`, at most `passes` of them.
    template <typename F>
    bool until(F done, int passes = 30000)
    {
        for (int pass = 0; !done(); pass++) {
            if (pass >= passes) {
                return false;
            }
            tick();
        }
        return true;
    }

    bool connect_hostile()
    {
        if (!begin_hostile()) {
            return false;
        }
        // It never gives up on the server itself, however little it hears:
        // only the server's bound ends the connection.
        enet_peer_timeout(hostile_peer, 0, 3600000, 3600000);
        // Each tick services the hostile host too.
        return until(
            [&]() { return hostile_peer->state == ENET_PEER_STATE_CONNECTED && server->client[1]->peer != NULL; });
    }
};

// Hellos again on one connection are out of place: one answer, and the
// connection still works.
TEST(WithheldAcks, AHelloIsAnsweredOncePerConnection)
{
    Match m;
    ASSERT_TRUE(m.open());
    ASSERT_TRUE(m.connect_hostile());
    for (int i = 0; i < 50; i++) {
        m.hostile_hello();
    }
    // A name set after them is answered: everything before it was handled.
    static const char name[] = "after";
    m.hostile_send(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_NAME, name, sizeof(name));
    EXPECT_TRUE(m.until([&]() { return strcmp(m.server->client[1]->screen_name, name) == 0; }));
    m.until([&]() { return false; }, 300);
    EXPECT_EQ(hostile_answers, 1);
    EXPECT_EQ(m.server->client[1]->hello, 1);
    EXPECT_FALSE(hostile_gone);
    m.close();
}

// The hostile client asks for answers (its name set again, a burst a pass)
// and takes none, or one datagram in 20, of what comes: its connection is
// dropped by the server's bound, when it has left more reliable packets
// unacknowledged than that (and never more), not by a time-out; and the
// honest player's frames never stop for a second's worth of passes
// meanwhile. How many passes the bound takes to reach depends on what the
// hostile side acknowledges, which resends at the machine's pace decide:
// the passes are only capped.
TEST(WithheldAcks, AClientThatAcknowledgesLittleIsDroppedWhileTheMatchGoesOn)
{
    const int burst = 16; // name sets a pass, each answered by one reliable packet
    for (int passes : {0, 20}) {
        SCOPED_TRACE(passes ? "one datagram in 20 taken" : "nothing taken");
        Match m;
        ASSERT_TRUE(m.open());
        ASSERT_TRUE(m.connect_hostile());
        m.hostile_hello();
        ASSERT_TRUE(m.until([&]() { return m.server->client[1]->hello == 1; }));
        hostile_passes = passes;
        m.hostile->intercept = hostile_intercept;
        m.longest_gap = m.passes_without_frame = 0;
        m.most_in_flight = 0;
        static const char name[] = "hostile";
        int sent = 0;
        bool dropped = m.until([&]() {
            for (int i = 0; i < burst && !hostile_gone; i++, sent++) {
                m.hostile_send(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_NAME, name, sizeof(name));
            }
            return hostile_gone;
        });
        const SORVIK_LINK_FIGURES &f = m.hostile_link;
        EXPECT_TRUE(dropped) << "the hostile connection was kept after " << sent
                             << " answers asked for: " << f.in_flight << " unacknowledged, throttle " << f.throttle;
        EXPECT_GE(sent, SORVIK_MAX_IN_FLIGHT) << "dropped before the bound's worth was asked for";
        // Each poll ends with the bound's check: after one that kept the
        // connection, never more than the bound is left unacknowledged. A
        // time-out instead of the bound would come long after the hostile
        // side's bursts took it far past.
        EXPECT_LE(m.most_in_flight, SORVIK_MAX_IN_FLIGHT) << "the server held more than the bound";
        EXPECT_FALSE(m.server->client[1]->peer);
        // The match goes on after it.
        m.until([&]() { return false; }, 500);
        EXPECT_TRUE(m.client->peer);
        EXPECT_EQ(m.game->state, SORVIK_GAME_STATE_PLAYING);
        EXPECT_LT(m.longest_gap, 60) << "the honest player's frames stood still";
        m.close();
    }
}

} // namespace
