// How long a lost reliable packet waits before it is sent again: held at
// the library's limit instead of doubling without bound, so a link that
// comes back is heard at once, while a peer that stays silent is dropped.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <thread>

#include "glz_test.h"
#include "sorvik/sorvik.h"

namespace
{

// One peer with sent reliable commands waiting the given times.
struct FakePeer
{
    ENetHost host;
    ENetPeer peer;
    ENetOutgoingCommand command[3];

    FakePeer(ENetPeerState state, enet_uint32 rtt, enet_uint32 variance, const enet_uint32 (&waits)[3])
    {
        memset(&host, 0, sizeof(host));
        memset(&peer, 0, sizeof(peer));
        memset(command, 0, sizeof(command));
        host.peers = &peer;
        host.peerCount = 1;
        peer.state = state;
        peer.roundTripTime = rtt;
        peer.roundTripTimeVariance = variance;
        enet_list_clear(&peer.sentReliableCommands);
        for(int i = 0; i < 3; i++)
        {
            command[i].roundTripTimeout = waits[i];
            command[i].roundTripTimeoutLimit = 32 * 100;
            enet_list_insert(enet_list_end(&peer.sentReliableCommands), &command[i]);
        }
    }
};

TEST(ResendWait, HeldAtTheLimitOrTwiceAFirstWaitOfASlowLink)
{
    struct Case
    {
        const char *what;
        ENetPeerState state;
        enet_uint32 rtt, variance;
        enet_uint32 waits[3];
        enet_uint32 held[3];
        int cut;
    } cases[] = {
        {"a fast link: only waits past the limit are cut", ENET_PEER_STATE_CONNECTED, 20, 5,
         {40, 8960, SORVIK_RESEND_WAIT_MAX}, {40, SORVIK_RESEND_WAIT_MAX, SORVIK_RESEND_WAIT_MAX}, 1},
        {"a slow link keeps twice its first wait", ENET_PEER_STATE_CONNECTED, 700, 50,
         {900, 3600, 57600}, {900, 1800, 1800}, 2},
        {"while connecting too", ENET_PEER_STATE_CONNECTING, 500, 0, {500, 16000, 1000}, {500, 1000, 1000}, 1},
        {"a peer no longer there is left alone", ENET_PEER_STATE_ZOMBIE, 20, 5, {40, 8960, 17920}, {40, 8960, 17920}, 0},
    };
    for(const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        FakePeer f(c.state, c.rtt, c.variance, c.waits);
        EXPECT_EQ(sorvik_limit_resends(&f.host), c.cut);
        for(int i = 0; i < 3; i++)
        {
            EXPECT_EQ(f.command[i].roundTripTimeout, c.held[i]) << "command " << i;
            // A held wait counts as fully grown for ENet's shorter time-out.
            if(c.waits[i] != c.held[i])
            {
                EXPECT_EQ(f.command[i].roundTripTimeoutLimit, c.held[i]);
            }
            else
            {
                EXPECT_EQ(f.command[i].roundTripTimeoutLimit, 32u * 100);
            }
        }
    }
}

// A server and a client on loopback, serviced in turn on this thread; the
// client's incoming datagrams can be cut off, as by a link that fails.
class ResendWaitLink : public ::testing::Test
{
protected:
    SORVIK_SERVER *server = nullptr;
    SORVIK_CLIENT *client = nullptr;
    int received = 0;        // packets the client was handed
    bool disconnected = false;
    static bool cut_off;

    static int drop_while_cut(ENetHost *, ENetEvent *) { return cut_off ? 1 : 0; }

    void SetUp() override
    {
        ASSERT_TRUE(sorvik_init());
        int port = glz_test_port(7);
        server = sorvik_create_server();
        ASSERT_TRUE(server);
        ASSERT_TRUE(sorvik_open_server(server, port, 2));
        client = sorvik_create_client();
        ASSERT_TRUE(client);
        ASSERT_TRUE(sorvik_begin_client_connection(client, "127.0.0.1", port));
        int connected = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while(connected == 0 && std::chrono::steady_clock::now() < until)
        {
            sorvik_poll_server(server);
            connected = sorvik_wait_client_connection(client, 5);
        }
        ASSERT_EQ(connected, 1);
        // The server's side of the connection exists once it has polled it in.
        until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while(!server->client[0]->peer && std::chrono::steady_clock::now() < until)
        {
            sorvik_poll_server(server);
            service_client(5);
        }
        ASSERT_TRUE(server->client[0]->peer);
        client->host->intercept = drop_while_cut;
    }

    void TearDown() override
    {
        cut_off = false;
        if(client)
        {
            sorvik_disconnect_client_from_server(client);
            sorvik_destroy_client(client);
        }
        if(server)
        {
            sorvik_close_server(server);
            sorvik_destroy_server(server);
        }
        sorvik_exit();
    }

    void service_client(int ms)
    {
        ENetEvent event;
        while(client->host && sorvik_host_service(client->host, &event, 0) > 0)
        {
            if(event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                received++;
                enet_packet_destroy(event.packet);
            }
            else if(event.type == ENET_EVENT_TYPE_DISCONNECT)
            {
                disconnected = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // Both sides serviced every 5 ms for `ms`; returns the longest resend
    // wait seen on the server's side.
    enet_uint32 run(int ms)
    {
        enet_uint32 longest = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while(std::chrono::steady_clock::now() < until)
        {
            sorvik_poll_server(server);
            ENetPeer *peer = server->client[0]->peer;
            for(ENetListIterator it = peer ? enet_list_begin(&peer->sentReliableCommands) : NULL;
                peer && it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it))
            {
                longest = std::max(longest, ((ENetOutgoingCommand *)it)->roundTripTimeout);
            }
            service_client(5);
        }
        return longest;
    }
};
bool ResendWaitLink::cut_off = false;

// The client hears nothing for six seconds while the server sends: without
// the limit ENet's doubled wait would put the next send seconds after the
// link is back; held, the packet comes within about a second, and the
// connection lives on.
TEST_F(ResendWaitLink, APacketLostForSecondsComesSoonAfterTheLinkIsBack)
{
    cut_off = true;
    unsigned char byte = 42;
    ASSERT_TRUE(sorvik_send_server_packet(server, 0, SORVIK_CHANNEL_GAME,
                                          sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, &byte, 1)));
    enet_uint32 longest = run(6000);
    EXPECT_EQ(received, 0);
    ENetPeer *peer = server->client[0]->peer;
    ASSERT_TRUE(peer);
    enet_uint32 first = peer->roundTripTime + 4 * peer->roundTripTimeVariance;
    EXPECT_LE(longest, std::max<enet_uint32>(SORVIK_RESEND_WAIT_MAX, 2 * first) * 2)
        << "a wait is held before it is used again";
    cut_off = false;
    auto back = std::chrono::steady_clock::now();
    while(received == 0 && std::chrono::steady_clock::now() - back < std::chrono::seconds(10))
    {
        run(10);
    }
    double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
    EXPECT_EQ(received, 1);
    EXPECT_LT(after, 1.6) << "the packet came " << after << " s after the link was back";
    EXPECT_FALSE(disconnected);
    EXPECT_TRUE(server->client[0]->peer) << "the server kept the connection";
}

// A peer that stays silent is still dropped, after the shorter time-out
// counted from the last acknowledgement (set short here).
TEST_F(ResendWaitLink, ASilentPeerIsStillDropped)
{
    ENetPeer *peer = server->client[0]->peer;
    ASSERT_TRUE(peer);
    enet_peer_timeout(peer, SORVIK_PEER_TIMEOUT_LIMIT, 2500, 20000);
    unsigned char byte = 7;
    ASSERT_TRUE(sorvik_send_server_packet(server, 0, SORVIK_CHANNEL_GAME,
                                          sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, &byte, 1)));
    // The client is never serviced again: nothing it receives is acknowledged.
    auto from = std::chrono::steady_clock::now();
    while(server->client[0]->peer && std::chrono::steady_clock::now() - from < std::chrono::seconds(30))
    {
        sorvik_poll_server(server);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    EXPECT_FALSE(server->client[0]->peer) << "the silent peer was kept";
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 10.0) << "dropped by the shorter time-out, not the longest";
}

} // namespace
