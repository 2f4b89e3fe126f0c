// A client that asks for answers and withholds its acknowledgements, beside
// an honest player in a running match, all on loopback: the server answers
// one hello per connection, drops the hostile connection before it holds
// data without bound, and the honest match's steps go on meanwhile.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "glz_test.h"
#include "loopback_match.h"
#include "sorvik/sorvik.h"

namespace
{
int hostile_passes = 1;   // the hostile host takes one received datagram in this many (0: none)
int hostile_datagrams = 0;
int hostile_answers = 0;  // hello answers the hostile host was handed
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
    if(e->type == ENET_EVENT_TYPE_DISCONNECT && sorvik_get_client_from_peer(test_server, e->peer) == 1)
    {
        hostile_gone = true;
    }
    return 1;
}

// A server game on this thread, an honest player that starts a match, and a
// raw ENet host as the hostile client.
struct Match : LoopbackMatch
{
    std::chrono::steady_clock::time_point last_frame;
    double longest_gap = 0; // between frames the honest player consumed (s)

    bool open()
    {
        hostile_passes = 1;
        hostile_datagrams = hostile_answers = 0;
        hostile_gone = false;
        int port = glz_test_port(8);
        if(!LoopbackMatch::open(port, port, 256))
        {
            return false;
        }
        test_server = server;
        sorvik_set_server_global_callback(server, on_server_event);
        sorvik_greet_game_server(game, client);
        if(!until([&]() { return game->client != NULL; }))
        {
            return false;
        }
        sorvik_watch_game(game);
        sorvik_connect_to_game(game, 0, -1);
        if(!until([&]() { return client->master != 0; }))
        {
            return false;
        }
        sorvik_start_game(game);
        if(!until([&]() { return game->input_buffer != NULL; }))
        {
            return false;
        }
        last_frame = std::chrono::steady_clock::now();
        return true;
    }

    void service_hostile()
    {
        ENetEvent e;
        while(hostile && enet_host_service(hostile, &e, 0) > 0)
        {
            if(e.type == ENET_EVENT_TYPE_RECEIVE)
            {
                hostile_answers += e.channelID == SORVIK_CHANNEL_GAME && e.packet->dataLength > 0 &&
                                   e.packet->data[0] == SORVIK_GAME_MESSAGE_CHECK_ID;
                enet_packet_destroy(e.packet);
            }
        }
    }

    // One tick of every side, as the game steps: the server's poll and
    // update, the honest player's poll, input and consumed frames.
    void tick()
    {
        sorvik_poll_server(server);
        sorvik_update_game_server(server, server_game);
        sorvik_select_game(game);
        sorvik_poll_client(client);
        if(game->state == SORVIK_GAME_STATE_PLAYING)
        {
            sorvik_update_game(game, 1);
        }
        while(game->input_buffer && sorvik_get_input_buffer_frames(game->input_buffer) > 0)
        {
            sorvik_game_logic(game);
            auto now = std::chrono::steady_clock::now();
            longest_gap = std::max(longest_gap, std::chrono::duration<double>(now - last_frame).count());
            last_frame = now;
        }
        service_hostile();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    template <typename F> bool until(F done, double seconds = 30.0)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while(!done())
        {
            if(std::chrono::steady_clock::now() > end)
            {
                return false;
            }
            tick();
        }
        return true;
    }

    bool connect_hostile()
    {
        // Each tick services the hostile host too.
        return begin_hostile() &&
               until([&]() {
                   return hostile_peer->state == ENET_PEER_STATE_CONNECTED && server->client[1]->peer != NULL;
               });
    }
};

// Hellos again on one connection are out of place: one answer, and the
// connection still works.
TEST(WithheldAcks, AHelloIsAnsweredOncePerConnection)
{
    Match m;
    ASSERT_TRUE(m.open());
    ASSERT_TRUE(m.connect_hostile());
    for(int i = 0; i < 50; i++)
    {
        m.hostile_hello();
    }
    // A name set after them is answered: everything before it was handled.
    static const char name[] = "after";
    m.hostile_send(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_NAME, name, sizeof(name));
    EXPECT_TRUE(m.until([&]() { return strcmp(m.server->client[1]->screen_name, name) == 0; }));
    m.until([&]() { return false; }, 0.3);
    EXPECT_EQ(hostile_answers, 1);
    EXPECT_EQ(m.server->client[1]->hello, 1);
    EXPECT_FALSE(hostile_gone);
    m.close();
}

// The hostile client asks for two answers a tick (its name set again) and
// takes none, or one datagram in 20, of what comes: its connection is
// dropped once it leaves too much unacknowledged, and the honest player's
// frames never stop for a second meanwhile.
TEST(WithheldAcks, AClientThatAcknowledgesLittleIsDroppedWhileTheMatchGoesOn)
{
    for(int passes : {0, 20})
    {
        SCOPED_TRACE(passes ? "one datagram in 20 taken" : "nothing taken");
        Match m;
        ASSERT_TRUE(m.open());
        ASSERT_TRUE(m.connect_hostile());
        m.hostile_hello();
        ASSERT_TRUE(m.until([&]() { return m.server->client[1]->hello == 1; }));
        hostile_passes = passes;
        m.hostile->intercept = hostile_intercept;
        m.longest_gap = 0;
        m.last_frame = std::chrono::steady_clock::now();
        static const char name[] = "hostile";
        auto from = std::chrono::steady_clock::now();
        bool dropped = m.until(
            [&]() {
                m.hostile_send(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_NAME, name, sizeof(name));
                m.hostile_send(SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_NAME, name, sizeof(name));
                return hostile_gone;
            },
            30.0);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        EXPECT_TRUE(dropped) << "the hostile connection was kept";
        EXPECT_LT(took, 10.0) << "dropped by the bound, before the silent peer's time-out";
        EXPECT_FALSE(m.server->client[1]->peer);
        // The match goes on after it.
        m.until([&]() { return false; }, 0.5);
        EXPECT_TRUE(m.client->peer);
        EXPECT_EQ(m.game->state, SORVIK_GAME_STATE_PLAYING);
        EXPECT_LT(m.longest_gap, 1.0) << "the honest player's frames stood still";
        m.close();
    }
}

} // namespace
