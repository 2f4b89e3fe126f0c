// The diagnostics of a lost connection: the tick-gap tracker keeps the
// longest gap of the last half minute (and forgets older ones), and the
// server's view of a peer that timed out still holds ENet's figures from
// before the time-out reset the peer.
#include "glz_test.h"
#include "game/network/link.h"

#include <gtest/gtest.h>

#include <enet/time.h>

#include <string>

namespace {

struct GapCase {
    const char *name;
    double ticks[8]; // tick times in seconds; a negative one ends the list
    double now;
    double window;
    double expected;
};

TEST(TickGap, LongestOfTheWindow)
{
    const GapCase cases[] = {
        {"no tick yet", {-1}, 10.0, 30.0, 0.0},
        {"one tick: no gap", {5.0, -1}, 5.0, 30.0, 0.0},
        {"steady ticks", {1.0, 1.25, 1.5, 1.75, -1}, 1.75, 30.0, 0.25},
        {"a stall among ticks", {100.0, 100.1, 104.6, 104.7, -1}, 104.7, 30.0, 4.5},
        {"two stalls: the longer", {10.0, 12.0, 12.1, 15.1, 15.2, -1}, 15.2, 30.0, 3.0},
        {"a stall older than the window", {100.0, 104.5, 105.0, 106.0, 107.0, 108.0, -1}, 108.0, 2.0, 1.0},
        {"a stall still open counts", {100.0, 100.1, -1}, 108.1, 30.0, 8.0},
    };
    for (const GapCase &c : cases) {
        SCOPED_TRACE(c.name);
        GLZ_TICK_GAP t;
        glz_tick_gap_reset(&t);
        for (int i = 0; i < 8 && c.ticks[i] >= 0; i++)
            glz_tick_gap_note(&t, c.ticks[i]);
        EXPECT_NEAR(glz_tick_gap_longest(&t, c.now, c.window), c.expected, 1e-9);
    }
}

// Second 132 takes the ring slot of second 100: its old gap is forgotten,
// even for a window that would still reach back to it.
TEST(TickGap, ASlotTakenAgainForgetsItsGap)
{
    GLZ_TICK_GAP t;
    glz_tick_gap_reset(&t);
    glz_tick_gap_note(&t, 90.0);
    glz_tick_gap_note(&t, 100.5);
    for (double now = 101.0; now <= 131.5; now += 0.5)
        glz_tick_gap_note(&t, now);
    EXPECT_NEAR(glz_tick_gap_longest(&t, 131.5, 40.0), 10.5, 1e-9);
    glz_tick_gap_note(&t, 132.0);
    EXPECT_NEAR(glz_tick_gap_longest(&t, 132.0, 40.0), 0.5, 1e-9);
}

TEST(TickGap, NoteReturnsTheGap)
{
    GLZ_TICK_GAP t;
    glz_tick_gap_reset(&t);
    EXPECT_EQ(glz_tick_gap_note(&t, 50.0), 0.0);
    EXPECT_NEAR(glz_tick_gap_note(&t, 52.5), 2.5, 1e-9);
    EXPECT_EQ(glz_tick_gap_note(&t, 52.0), 0.0); // a clock that went back is no gap
}

// A figure of a formatted view: the number after `key`, -1 when absent.
long figure(const std::string &text, const std::string &key)
{
    size_t at = text.find(" " + key + " ");
    if (at == std::string::npos && text.compare(0, key.size() + 1, key + " ") == 0)
        at = 0;
    else if (at != std::string::npos)
        at += 1;
    if (at == std::string::npos)
        return -1;
    return strtol(text.c_str() + at + key.size() + 1, NULL, 10);
}

SORVIK_SERVER *link_server = NULL;
std::string reported; // the view formatted by the disconnect callback
int disconnects = 0;

int on_server_event(ENetEvent *event)
{
    if (event->type != ENET_EVENT_TYPE_DISCONNECT)
        return 1;
    disconnects++;
    int slot = sorvik_get_client_from_peer(link_server, event->peer);
    char text[GLZ_LINK_TEXT_SIZE];
    glz_peer_view_format(text, sizeof(text), slot >= 0 ? &glz_server_link[slot] : NULL, enet_time_get(), 0.0);
    reported = text;
    // ENet has reset the peer itself already: nothing of its figures is left there.
    GLZ_PEER_VIEW after = {};
    SORVIK_CLIENT gone = {};
    gone.peer = event->peer;
    glz_peer_view_take(&after, &gone, enet_time_get());
    EXPECT_FALSE(after.taken);
    return 1;
}

TEST(PeerView, TimedOutPeerKeepsItsLastFigures)
{
    ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
    ASSERT_TRUE(sorvik_init());
    int port = glz_test_port(0);
    link_server = sorvik_create_server();
    ASSERT_TRUE(link_server);
    ASSERT_TRUE(sorvik_open_server(link_server, port, 4));
    sorvik_set_server_global_callback(link_server, on_server_event);
    SORVIK_CLIENT *client = sorvik_create_client();
    ASSERT_TRUE(client);
    ASSERT_TRUE(sorvik_begin_client_connection(client, "127.0.0.1", port));
    int connected = 0;
    double until = al_get_time() + 30.0;
    while (connected == 0 && al_get_time() < until) {
        glz_take_server_links(link_server);
        sorvik_poll_server(link_server);
        connected = sorvik_wait_client_connection(client, 5);
    }
    ASSERT_EQ(connected, 1);
    // Both sides serviced until the server's view holds a measured round trip.
    ENetPeer *peer = NULL;
    while (al_get_time() < until) {
        glz_take_server_links(link_server);
        sorvik_poll_server(link_server);
        sorvik_poll_client(client);
        peer = link_server->client[0]->peer;
        if (peer && glz_server_link[0].taken && glz_server_link[0].figures.round_trip < 500)
            break;
        al_rest(0.005);
    }
    ASSERT_TRUE(peer);
    ASSERT_TRUE(glz_server_link[0].taken);
    // The client stands still from here; the server's reliable packet is
    // never acknowledged, and a short time-out drops the client.
    enet_peer_timeout(peer, 1, 300, 600);
    unsigned char byte = 1;
    enet_peer_send(peer, 2, enet_packet_create(&byte, 1, ENET_PACKET_FLAG_RELIABLE));
    enet_uint32 sent = enet_time_get();
    while (disconnects == 0 && al_get_time() < until) {
        glz_take_server_links(link_server);
        sorvik_poll_server(link_server);
        al_rest(0.005);
    }
    ASSERT_EQ(disconnects, 1);
    SCOPED_TRACE(reported);
    EXPECT_LT(figure(reported, "rtt"), 500); // ENet's default after a reset: 500
    EXPECT_GE(figure(reported, "sent"), 1);
    EXPECT_GE(figure(reported, "unacked"), 1);
    // Waiting since the packet went, silent at least as long.
    long waiting = figure(reported, "waiting");
    EXPECT_GE(waiting, 300);
    EXPECT_LE(waiting, (long)ENET_TIME_DIFFERENCE(enet_time_get(), sent) + 1);
    EXPECT_GE(figure(reported, "quiet"), 300);
    EXPECT_GE(figure(reported, "gap"), 0);

    sorvik_disconnect_client_from_server(client);
    sorvik_destroy_client(client);
    sorvik_close_server(link_server);
    sorvik_destroy_server(link_server);
    link_server = NULL;
    sorvik_exit();
}

// A connection is reported late once per wait: when its oldest
// unacknowledged command reaches the limit, again only after an
// acknowledgement ended that wait.
TEST(PeerView, LateOncePerWait)
{
    ENetPeer peer = {};
    peer.state = ENET_PEER_STATE_CONNECTED;
    enet_list_clear(&peer.sentReliableCommands);
    enet_list_clear(&peer.acknowledgements);
    SORVIK_CLIENT link = {};
    link.peer = &peer;
    GLZ_PEER_VIEW v = {};
    peer.earliestTimeout = 1000;
    EXPECT_FALSE(glz_peer_view_take(&v, &link, 1000 + GLZ_LINK_LATE_MS - 1));
    EXPECT_TRUE(glz_peer_view_take(&v, &link, 1000 + GLZ_LINK_LATE_MS));
    EXPECT_FALSE(glz_peer_view_take(&v, &link, 1000 + 2 * GLZ_LINK_LATE_MS));
    peer.earliestTimeout = 0; // acknowledged
    EXPECT_FALSE(glz_peer_view_take(&v, &link, 12000));
    EXPECT_FALSE(v.late);
    peer.earliestTimeout = 12000;
    EXPECT_TRUE(glz_peer_view_take(&v, &link, 12000 + GLZ_LINK_LATE_MS));
    // A peer no longer connected changes nothing.
    peer.state = ENET_PEER_STATE_ZOMBIE;
    peer.roundTripTime = 500;
    EXPECT_FALSE(glz_peer_view_take(&v, &link, 30000));
    EXPECT_EQ(v.at, 12000u + GLZ_LINK_LATE_MS);
}

TEST(PeerView, WithoutAViewTheFiguresAreDashes)
{
    char text[GLZ_LINK_TEXT_SIZE];
    GLZ_PEER_VIEW none = {};
    glz_peer_view_format(text, sizeof(text), &none, 1000, 2.5);
    EXPECT_STREQ(text, "rtt - var - loss - lost - sent - quiet - unacked - waiting - gap 2500 age - tries - "
                       "resend - transit - throttle - data - held - owed -");
    glz_peer_view_format(text, sizeof(text), NULL, 1000, 0.0);
    EXPECT_EQ(figure(text, "gap"), 0);
}

} // namespace
