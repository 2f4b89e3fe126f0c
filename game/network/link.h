// game/network/link.h: developer diagnostics of a connection's health, to
// tell why a connection was lost: ENet's view of the peer (round trip, loss,
// the time since anything came, the oldest reliable command still waiting
// for its acknowledgement) and the process's own longest gap between ticks.
// Wall-clock only; nothing here feeds the match.
#pragma once

#include "game/network/server.h"
#include "game/tunables.h"

#define GLZ_TICK_GAP_SLOTS 32 // one per second: more than the GLZ_TICK_GAP_WINDOW looked back
#define GLZ_LINK_TEXT_SIZE 256

// The longest gaps between a thread's ticks, kept per second of the clock.
struct GLZ_TICK_GAP {
    double last;                        // time of the last tick; < 0 before the first
    double longest[GLZ_TICK_GAP_SLOTS]; // the longest gap that ended in a second
    long second[GLZ_TICK_GAP_SLOTS];    // the second each slot holds (-1: none)
};

// What ENet knew of a connected peer at one moment (times in ENet's ms): the
// network library's figures as it hands them out (sorvik_link_figures).
struct GLZ_PEER_VIEW {
    bool taken;
    enet_uint32 at;              // enet_time_get() when taken
    SORVIK_LINK_FIGURES figures; // the connection's figures at that time
    bool late;                   // the oldest unacknowledged command has waited GLZ_LINK_LATE_MS or more
};

extern GLZ_TICK_GAP glz_client_ticks; // the main loop, and the keep-alive thread while it runs
extern GLZ_TICK_GAP glz_server_ticks; // the hosting thread's ticks
extern GLZ_PEER_VIEW glz_client_link; // the client's connection to its server
extern GLZ_PEER_VIEW glz_server_link[GLZ_SERVER_CONNECTIONS];

void glz_tick_gap_reset(GLZ_TICK_GAP *t);
// A tick at `now` (seconds): returns the gap since the previous tick (0 for the first).
double glz_tick_gap_note(GLZ_TICK_GAP *t, double now);
// The longest gap that ended within `window` seconds before `now`, or the
// one still open (since the last tick) when that is longer.
double glz_tick_gap_longest(const GLZ_TICK_GAP *t, double now, double window);
// A tick of the named thread: a gap of GLZ_TICK_GAP_STALL or more is printed
// and becomes a probe line ("stall <name> <ms>").
void glz_tick_gap_tick(GLZ_TICK_GAP *t, const char *name);

// Takes the figures of the record's connection while it is connected; a peer
// ENet has already reset (a time-out resets it before its disconnect is
// handed over) leaves the last view as it was. True when the oldest
// unacknowledged command has just become late: the connection is on its way
// to a time-out.
bool glz_peer_view_take(GLZ_PEER_VIEW *v, const SORVIK_CLIENT *link, enet_uint32 now);
// "rtt <ms> var <ms> loss <%> lost <n> sent <n> quiet <ms> unacked <n>
//  waiting <ms> gap <ms> age <ms> tries <n> resend <ms> transit <bytes>
//  throttle <n> data <bytes> held <n> owed <n>" at `now`: quiet since the
// peer was last heard (lastReceiveTime), waiting the age of the oldest
// unacknowledged command, gap the process's longest tick gap, age that of
// the view ("-" figures: no view); then the oldest command's sends and its
// wait before the next, and this side as a receiver: data not yet taken,
// commands held for a gap and acknowledgements owed. A peer that refuses
// what it receives (data at ENet's limit) reads unlike a lossy link (tries).
void glz_peer_view_format(char *out, int size, const GLZ_PEER_VIEW *v, enet_uint32 now, double gap);
// Prints and logs (`kind`: "disconnect" or "late") a connection as seen from
// `slot` (-1: the client's own) with the view and the tick gap of this side.
void glz_report_link(const char *kind, int slot, const GLZ_PEER_VIEW *v, const GLZ_TICK_GAP *ticks);
// The server's views of every connected slot, before a poll.
void glz_take_server_links(SORVIK_SERVER *server);
// The client's view of its connection and a tick of its service.
void glz_client_link_tick(SORVIK_CLIENT *client);
