// How long a lost reliable packet waits before it is sent again, and when a
// connection that cannot deliver ends: the wait is held at the library's
// limit instead of doubling without bound, so a link that comes back is
// heard at once; a packet that never gets through ends the connection on
// both sides though everything else is acknowledged; a silent peer is
// still dropped after the shorter time-out.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <enet/time.h>

#include <algorithm>
#include "glz_test.h"
#include "sorvik/sorvik.h"
#include "sorvik/transport.h" // the transport's own checks, private to the library

namespace {

// A peer whose sent list holds commands as a pass left them.
struct FakeCommand {
    enet_uint32 sent;  // sentTime
    enet_uint32 wait;  // roundTripTimeout
    int sends;         // sendAttempts
    enet_uint32 first; // its first wait (ENet sets the wait limit from it)
};

struct FakePeer {
    ENetPeer peer;
    ENetChannel channel[SORVIK_CHANNELS];
    ENetOutgoingCommand command[4];
    int commands = 0;

    FakePeer(ENetPeerState state, enet_uint32 rtt, enet_uint32 variance)
    {
        memset(&peer, 0, sizeof(peer));
        memset(channel, 0, sizeof(channel));
        memset(command, 0, sizeof(command));
        peer.state = state;
        peer.roundTripTime = rtt;
        peer.roundTripTimeVariance = variance;
        peer.timeoutLimit = SORVIK_PEER_TIMEOUT_LIMIT;
        peer.timeoutMinimum = SORVIK_PEER_TIMEOUT_MINIMUM;
        peer.timeoutMaximum = SORVIK_PEER_TIMEOUT_MAXIMUM;
        peer.channels = channel;
        peer.channelCount = SORVIK_CHANNELS;
        enet_list_clear(&peer.sentReliableCommands);
    }
    // Appended in send order, as ENet appends them.
    void add(const FakeCommand &c)
    {
        ENetOutgoingCommand &o = command[commands++];
        o.sentTime = c.sent;
        o.roundTripTimeout = c.wait;
        o.roundTripTimeoutLimit = SORVIK_PEER_TIMEOUT_LIMIT * c.first;
        o.sendAttempts = (enet_uint16)c.sends;
        enet_list_insert(enet_list_end(&peer.sentReliableCommands), &o);
    }
};

// Only what the pass sent (at or after its start) is read and held; the
// peer's next time-out check comes no later than the first held wait ends.
TEST(ResendWait, WhatAPassSentIsHeldAtTheLimitOrTwiceAFirstWaitOfASlowLink)
{
    const enet_uint32 from = 100000;
    struct Case {
        const char *what;
        ENetPeerState state;
        enet_uint32 rtt, variance;
        FakeCommand commands[3];
        enet_uint32 held[3];
        int cut;
        enet_uint32 next_timeout; // peer's next check after the pass (before: from + 60000)
    } cases[] = {
        {"a fast link: waits past the limit are cut, a send before the pass is not read",
         ENET_PEER_STATE_CONNECTED,
         20,
         5,
         {{from - 500, 8960, 7, 100}, {from, 40, 1, 100}, {from + 2, 2000, 3, 100}},
         {8960, 40, SORVIK_RESEND_WAIT_MAX},
         1,
         from + 2 + SORVIK_RESEND_WAIT_MAX},
        {"a slow link keeps twice its first wait",
         ENET_PEER_STATE_CONNECTED,
         700,
         50,
         {{from, 900, 1, 100}, {from, 3600, 3, 100}, {from + 1, 57600, 7, 100}},
         {900, 1800, 1800},
         2,
         from + 1800},
        {"while connecting too",
         ENET_PEER_STATE_CONNECTING,
         500,
         0,
         {{from, 500, 1, 100}, {from, 16000, 6, 100}, {from, 1000, 2, 100}},
         {500, 1000, 1000},
         1,
         from + 1000},
        {"a peer no longer there is left alone",
         ENET_PEER_STATE_ZOMBIE,
         20,
         5,
         {{from, 40, 1, 100}, {from, 8960, 9, 100}, {from, 17920, 10, 100}},
         {40, 8960, 17920},
         0,
         from + 60000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakePeer f(c.state, c.rtt, c.variance);
        for (const FakeCommand &command : c.commands) {
            f.add(command);
        }
        f.peer.nextTimeout = from + 60000;
        EXPECT_EQ(sorvik_limit_resends(&f.peer, from), c.cut);
        EXPECT_EQ(f.peer.nextTimeout, c.next_timeout);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(f.command[i].roundTripTimeout, c.held[i]) << "command " << i;
            // ENet's limit, from which the first wait is read, stays.
            EXPECT_EQ(f.command[i].roundTripTimeoutLimit, SORVIK_PEER_TIMEOUT_LIMIT * 100u) << "command " << i;
        }
    }
}

// A resent packet ends its connection once its sends, each wait doubled
// from its first and held at the limit, add up to the peer's longest
// time-out: with a first wait of 40 ms 40 + 80 + ... + 640 ms, then 1 s a
// send, so the 35th send of a packet is 30 s after its first.
TEST(ResendWait, APacketSentForTheLongestTimeOutEndsItsConnection)
{
    struct Case {
        const char *what;
        enet_uint32 timeout_maximum;
        enet_uint32 first; // the packet's first wait
        int sends;
        enet_uint32 ago; // since the last send (ms)
        bool in_pass;    // the last send was in this pass
        ENetPeerState state;
        int link;
    } cases[] = {
        {"a first send", SORVIK_PEER_TIMEOUT_MAXIMUM, 40, 1, 0, true, ENET_PEER_STATE_CONNECTED, SORVIK_LINK_UP},
        {"29.2 s", SORVIK_PEER_TIMEOUT_MAXIMUM, 40, 34, 0, true, ENET_PEER_STATE_CONNECTED, SORVIK_LINK_UP},
        {"30.2 s", SORVIK_PEER_TIMEOUT_MAXIMUM, 40, 35, 0, true, ENET_PEER_STATE_CONNECTED, SORVIK_LINK_UNDELIVERED},
        {"29.2 s and 0.8 s since", SORVIK_PEER_TIMEOUT_MAXIMUM, 40, 34, 800, true, ENET_PEER_STATE_CONNECTED,
         SORVIK_LINK_UNDELIVERED},
        {"a slow first wait: 29.9 s", SORVIK_PEER_TIMEOUT_MAXIMUM, 900, 31, 0, true, ENET_PEER_STATE_CONNECTED,
         SORVIK_LINK_UP},
        {"a slow first wait: 30.9 s", SORVIK_PEER_TIMEOUT_MAXIMUM, 900, 32, 0, true, ENET_PEER_STATE_CONNECTED,
         SORVIK_LINK_UNDELIVERED},
        {"a shorter time-out set on the peer", 6000, 40, 11, 0, true, ENET_PEER_STATE_CONNECTED,
         SORVIK_LINK_UNDELIVERED},
        {"just under it", 6000, 40, 10, 0, true, ENET_PEER_STATE_CONNECTED, SORVIK_LINK_UP},
        {"sent before the pass: judged at its next send", SORVIK_PEER_TIMEOUT_MAXIMUM, 40, 90, 2000, false,
         ENET_PEER_STATE_CONNECTED, SORVIK_LINK_UP},
        {"leaving: ENet's own time-outs decide", SORVIK_PEER_TIMEOUT_MAXIMUM, 40, 90, 0, true,
         ENET_PEER_STATE_DISCONNECT_LATER, SORVIK_LINK_UP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The link's round trip now has nothing to do with the packet's first wait.
        FakePeer f(c.state, 300, 100);
        f.peer.timeoutMaximum = c.timeout_maximum;
        enet_uint32 now = enet_time_get();
        f.add({now - c.ago, SORVIK_RESEND_WAIT_MAX, c.sends, c.first});
        enet_uint32 from = c.in_pass ? now - c.ago - 10 : now - c.ago + 10;
        EXPECT_EQ(sorvik_check_link(&f.peer, from, SORVIK_MAX_IN_FLIGHT), c.link);
    }
}

// Nothing acknowledged for the shorter time-out since a packet's wait ended
// (ENet's earliestTimeout, cleared by every acknowledgement) ends the
// connection: ENet's own rule asks for a wait grown past the limit's.
TEST(ResendWait, SilenceForTheShorterTimeOutEndsItsConnection)
{
    struct Case {
        const char *what;
        enet_uint32 silent; // ms since earliestTimeout; 0: none
        int link;
    } cases[] = {
        {"everything acknowledged", 0, SORVIK_LINK_UP},
        {"half a second short of it", SORVIK_PEER_TIMEOUT_MINIMUM - 500, SORVIK_LINK_UP},
        {"half a second past it", SORVIK_PEER_TIMEOUT_MINIMUM + 500, SORVIK_LINK_SILENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakePeer f(ENET_PEER_STATE_CONNECTED, 20, 5);
        f.peer.earliestTimeout = c.silent ? enet_time_get() - c.silent : 0;
        EXPECT_EQ(sorvik_check_link(&f.peer, enet_time_get(), SORVIK_MAX_IN_FLIGHT), c.link);
    }
}

// The reliable commands a connection leaves unacknowledged, every channel's
// windows together, are bounded.
TEST(ResendWait, TooMuchUnacknowledgedEndsItsConnection)
{
    struct Case {
        const char *what;
        int first, second; // in flight on two channels
        ENetPeerState state;
        int link;
    } cases[] = {
        {"at the bound", SORVIK_MAX_IN_FLIGHT - 24, 24, ENET_PEER_STATE_CONNECTED, SORVIK_LINK_UP},
        {"past it", SORVIK_MAX_IN_FLIGHT - 24, 25, ENET_PEER_STATE_CONNECTED, SORVIK_LINK_OVERFULL},
        {"past it in one channel", SORVIK_MAX_IN_FLIGHT + 1, 0, ENET_PEER_STATE_CONNECTED, SORVIK_LINK_OVERFULL},
        {"a peer no longer connected", SORVIK_MAX_IN_FLIGHT + 1, 0, ENET_PEER_STATE_ZOMBIE, SORVIK_LINK_UP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakePeer f(c.state, 20, 5);
        // Spread over windows as a long run of sequence numbers is.
        f.channel[SORVIK_CHANNEL_GAME].reliableWindows[15] = (enet_uint16)(c.first / 2);
        f.channel[SORVIK_CHANNEL_GAME].reliableWindows[0] = (enet_uint16)(c.first - c.first / 2);
        f.channel[SORVIK_CHANNEL_CHAT].reliableWindows[3] = (enet_uint16)c.second;
        EXPECT_EQ(sorvik_check_link(&f.peer, enet_time_get(), SORVIK_MAX_IN_FLIGHT), c.link);
    }
}

// A server and a client on loopback, serviced in turn on this thread
// through the library's passes; what reaches the client's socket can be cut
// off, or only datagrams over a size, as by a path whose MTU is small.
class ResendWaitLink : public ::testing::Test {
  protected:
    SORVIK_SERVER *server = nullptr;
    SORVIK_CLIENT *client = nullptr;
    static int received;               // packets the client was handed
    static int server_received;        // packets the server was handed
    static bool client_gone;           // the client saw its disconnect
    static bool server_gone;           // the server saw the client's
    static bool cut_off;               // the client hears nothing
    static size_t drop_over;           // the client's datagrams longer than this are lost (0: none)
    static std::vector<double> marked; // when datagrams carrying the marked packet reached the client
    static std::chrono::steady_clock::time_point start;

    static int client_intercept(ENetHost *host, ENetEvent *)
    {
        static const char mark[] = "HELDPACKET";
        const enet_uint8 *data = host->receivedData;
        size_t n = host->receivedDataLength;
        if (n >= sizeof(mark) - 1 && memmem(data, n, mark, sizeof(mark) - 1)) {
            marked.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return cut_off || (drop_over && n > drop_over) ? 1 : 0;
    }
    static int on_client_event(ENetEvent *e)
    {
        received += e->type == ENET_EVENT_TYPE_RECEIVE;
        client_gone = client_gone || e->type == ENET_EVENT_TYPE_DISCONNECT;
        return 1;
    }
    static int on_server_event(ENetEvent *e)
    {
        server_received += e->type == ENET_EVENT_TYPE_RECEIVE;
        server_gone = server_gone || e->type == ENET_EVENT_TYPE_DISCONNECT;
        return 1;
    }

    void SetUp() override
    {
        received = server_received = 0;
        client_gone = server_gone = cut_off = false;
        drop_over = 0;
        marked.clear();
        start = std::chrono::steady_clock::now();
        ASSERT_TRUE(sorvik_init());
        int port = glz_test_port(7);
        server = sorvik_create_server();
        ASSERT_TRUE(server);
        ASSERT_TRUE(sorvik_open_server(server, port, 2));
        sorvik_set_server_global_callback(server, on_server_event);
        client = sorvik_create_client();
        ASSERT_TRUE(client);
        sorvik_set_client_global_callback(client, on_client_event);
        ASSERT_TRUE(sorvik_begin_client_connection(client, "127.0.0.1", port));
        int connected = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (connected == 0 && std::chrono::steady_clock::now() < until) {
            sorvik_poll_server(server);
            connected = sorvik_wait_client_connection(client, 5);
        }
        ASSERT_EQ(connected, 1);
        // The server's side of the connection exists once it has polled it in.
        until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!server->client[0]->peer && std::chrono::steady_clock::now() < until) {
            step();
        }
        ASSERT_TRUE(server->client[0]->peer);
        client->host->intercept = client_intercept;
    }

    void TearDown() override
    {
        cut_off = false;
        if (client) {
            sorvik_disconnect_client_from_server(client);
            sorvik_destroy_client(client);
        }
        if (server) {
            sorvik_close_server(server);
            sorvik_destroy_server(server);
        }
        sorvik_exit();
    }

    double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

    // A send goes out in the first poll after its wait ends, so it is late
    // by the longest time between two polls: a loaded machine that runs the
    // loop late makes every send as late, the library none.
    double last_poll = -1.0;
    double longest_between_polls = 0.0;
    void note_poll()
    {
        double t = now();
        if (last_poll >= 0.0) {
            longest_between_polls = std::max(longest_between_polls, t - last_poll);
        }
        last_poll = t;
    }

    // One pass of each side, then 5 ms.
    void step()
    {
        note_poll();
        sorvik_poll_server(server);
        sorvik_poll_client(client);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void run(double seconds)
    {
        double until = now() + seconds;
        while (now() < until) {
            step();
        }
    }
    void send_marked()
    {
        unsigned char text[] = "HELDPACKET";
        ASSERT_TRUE(sorvik_send_server_packet(server, 0, SORVIK_CHANNEL_GAME,
                                              sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, text, sizeof(text))));
    }
};
int ResendWaitLink::received = 0;
int ResendWaitLink::server_received = 0;
bool ResendWaitLink::client_gone = false;
bool ResendWaitLink::server_gone = false;
bool ResendWaitLink::cut_off = false;
size_t ResendWaitLink::drop_over = 0;
std::vector<double> ResendWaitLink::marked;
std::chrono::steady_clock::time_point ResendWaitLink::start;

// The client hears nothing for seven seconds: the packet's sends reach its
// socket at doubling gaps, then every second (ENet alone would wait 1, 2,
// 4 s and longer; a wait held without the next check gave 2 s).
TEST_F(ResendWaitLink, AHeldPacketIsSentAgainEverySecond)
{
    cut_off = true;
    send_marked();
    run(7.0);
    EXPECT_EQ(received, 0);
    ASSERT_GE(marked.size(), 2u);
    int held = 0;
    for (size_t i = 1; i < marked.size(); i++) {
        double gap = marked[i] - marked[i - 1];
        EXPECT_LE(gap, 1.3 + longest_between_polls) << "send " << i;
        held += gap >= 0.9;
    }
    EXPECT_GE(held, 4) << "sends a second apart";
    EXPECT_TRUE(server->client[0]->peer) << "the server kept the connection";
}

// However long the link was out, the packet comes within about a second of
// its return, and the connection lives on.
TEST_F(ResendWaitLink, APacketLostForSecondsComesSoonAfterTheLinkIsBack)
{
    for (double cut : {2.3, 4.6, 6.6}) {
        SCOPED_TRACE(cut);
        int before = received;
        cut_off = true;
        send_marked();
        run(cut);
        EXPECT_EQ(received, before);
        cut_off = false;
        double back = now();
        longest_between_polls = 0.0;
        while (received == before && now() - back < 10.0) {
            step();
        }
        double after = now() - back;
        EXPECT_EQ(received, before + 1);
        EXPECT_LT(after, 1.3 + longest_between_polls) << "the packet came " << after << " s after the link was back";
    }
    EXPECT_FALSE(client_gone);
    EXPECT_TRUE(server->client[0]->peer) << "the server kept the connection";
}

// A peer that stays silent is still dropped, after the shorter time-out
// counted from the last acknowledgement (set short here).
TEST_F(ResendWaitLink, ASilentPeerIsStillDropped)
{
    ENetPeer *peer = server->client[0]->peer;
    ASSERT_TRUE(peer);
    enet_peer_timeout(peer, SORVIK_PEER_TIMEOUT_LIMIT, 2500, 20000);
    send_marked();
    // The client is never serviced again: nothing it receives is acknowledged.
    double from = now();
    longest_between_polls = 0.0;
    while (server->client[0]->peer && now() - from < 30.0) {
        note_poll();
        sorvik_poll_server(server);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double took = now() - from;
    EXPECT_FALSE(server->client[0]->peer) << "the silent peer was kept";
    EXPECT_TRUE(server_gone);
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 10.0 + longest_between_polls) << "dropped by the shorter time-out, not the longest";
}

// One side's path loses every datagram over 600 bytes: one 1,000-byte
// packet to it never arrives while small packets go both ways every 250 ms
// and are acknowledged. ENet clears its time-out clock on each
// acknowledgement; the library ends the connection once that packet has
// waited the sender's longest time-out (set to 5 s here) since its first
// send: on both sides, as a lost connection.
class UndeliveredLink : public ResendWaitLink {
  protected:
    static int server_intercept(ENetHost *host, ENetEvent *event)
    {
        return host->receivedDataLength > drop_over ? 1 : sorvik_intercept_oversized(host, event);
    }

    // Milliseconds until the first of the peer's sent reliable commands is
    // due to be sent again.
    static long next_resend_in(ENetPeer *peer)
    {
        long soonest = 1L << 30;
        enet_uint32 t = enet_time_get();
        for (ENetListIterator c = enet_list_begin(&peer->sentReliableCommands);
             c != enet_list_end(&peer->sentReliableCommands); c = enet_list_next(c)) {
            const ENetOutgoingCommand *o = (const ENetOutgoingCommand *)c;
            soonest = std::min(soonest, (long)(o->sentTime + o->roundTripTimeout) - (long)t);
        }
        return soonest;
    }

    void never_gets_through(bool to_client)
    {
        drop_over = 600;
        ENetPeer *sender = to_client ? server->client[0]->peer : client->peer;
        ASSERT_TRUE(sender);
        if (to_client) {
            client->host->intercept = client_intercept;
        } else {
            client->host->intercept = NULL;
            server->host->intercept = server_intercept;
        }
        enet_peer_timeout(sender, SORVIK_PEER_TIMEOUT_LIMIT, SORVIK_PEER_TIMEOUT_MINIMUM, 5000);
        std::vector<unsigned char> big(1000, 7);
        ASSERT_TRUE(sorvik_send_packet(sender, SORVIK_CHANNEL_CHAT,
                                       sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, big.data(), (int)big.size())));
        ENetHost *sender_host = to_client ? server->host : client->host;
        enet_host_flush(sender_host); // the big packet in a datagram of its own
        double sent = now(), last_small = 0;
        double sender_end = -1, other_end = -1;
        int server_before = server_received, client_before = received;
        unsigned char small = 1;
        longest_between_polls = 0.0;
        while ((sender_end < 0 || other_end < 0) && now() - sent < 20.0) {
            // The sender's small packet goes out alone, at once, and only
            // while none of its sent commands is due to be sent again soon: a
            // small packet that shared a datagram with the big one would be
            // lost with it at every send, and hold up every later one of its
            // channel, however slowly this loop runs.
            if (now() - last_small >= 0.25 && server->client[0]->peer && client->peer &&
                next_resend_in(to_client ? server->client[0]->peer : client->peer) > 40) {
                last_small = now();
                sorvik_send_server_packet(server, 0, SORVIK_CHANNEL_GAME,
                                          sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, &small, 1));
                sorvik_send_client_packet(client, SORVIK_CHANNEL_GAME,
                                          sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, &small, 1));
                enet_host_flush(sender_host);
            }
            step();
            bool sender_gone = to_client ? server_gone : client_gone;
            bool other_gone = to_client ? client_gone : server_gone;
            if (sender_gone && sender_end < 0) {
                sender_end = now() - sent;
            }
            if (other_gone && other_end < 0) {
                other_end = now() - sent;
            }
        }
        // The other side's small packets keep coming; the sender's own share
        // datagrams with the big packet's sends now and then, and only some
        // get through.
        int from_sender = to_client ? received - client_before : server_received - server_before;
        int to_sender = to_client ? server_received - server_before : received - client_before;
        EXPECT_GT(to_sender, 10) << "the other side's small packets kept coming";
        EXPECT_GT(from_sender, 0) << "none of the sender's small packets got through";
        ASSERT_GE(sender_end, 0) << "the sender kept the connection";
        EXPECT_GE(sender_end, 5.0);
        EXPECT_LT(sender_end, 7.5 + longest_between_polls);
        ASSERT_GE(other_end, 0) << "the other side kept the connection";
        EXPECT_LT(other_end - sender_end, 2.0 + longest_between_polls) << "the other side heard of it";
        EXPECT_FALSE(server->client[0]->peer);
        EXPECT_FALSE(client->peer);
    }
};

TEST_F(UndeliveredLink, APacketThatNeverReachesTheClientEndsTheConnectionOnBothSides) { never_gets_through(true); }

TEST_F(UndeliveredLink, APacketThatNeverReachesTheServerEndsTheConnectionOnBothSides) { never_gets_through(false); }

} // namespace
