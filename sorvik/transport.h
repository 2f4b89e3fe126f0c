// The transport under the library's connections: the one place that reads
// or writes ENet's own structures (its hosts, peers, command lists and
// datagrams). Everything else uses ENet's public calls and these. Private to
// the library: sorvik.h does not include it, and programs reach a link's
// figures and bounds through the client and server records.
#pragma once

#include <stddef.h>

#include <enet/enet.h>

#include "sorvik/client.h"

// Limits a host's packet size and queued data to what the protocol needs.
void sorvik_limit_host(ENetHost *host);
// Sets a connection's time-outs to the library's (SORVIK_PEER_TIMEOUT_*).
void sorvik_limit_peer(ENetPeer *peer);
// Sets the time-outs of a connection within this program (SORVIK_OWN_PEER_TIMEOUT).
void sorvik_trust_peer(ENetPeer *peer);

// Holds the resend waits of what one peer sent since `from` (enet_time_get()
// when the service pass began) at SORVIK_RESEND_WAIT_MAX, or twice the
// peer's first wait where that is longer, the peer's next time-out check
// included. Only what a pass sent can have had its wait doubled, and ENet
// appends every send to the end of the peer's sent list: the walk reads that
// end only. Returns how many waits were cut.
int sorvik_limit_resends(ENetPeer *peer, enet_uint32 from);
// The same for a connection within this program (sorvik_trust_peer), whose
// round trip ENet reckons at SORVIK_OWN_ROUND_TRIP_MAX at most: a hold of the
// program is no round trip. Every packet it has out, sent in a pass or not,
// waits at most SORVIK_RESEND_WAIT_MAX before it is sent again.
void sorvik_limit_own_resends(ENetPeer *peer);

// What a pass found of a connection.
#define SORVIK_LINK_UP          0
#define SORVIK_LINK_UNDELIVERED 1 // a reliable packet waited the peer's longest time-out since its first send
#define SORVIK_LINK_OVERFULL    2 // more than max_in_flight reliable packets unacknowledged
#define SORVIK_LINK_SILENT      3 // nothing acknowledged for the peer's shorter time-out

// The end of a service pass begun at `from` for one peer: its resend waits
// held, then whether the connection must end as a lost one. ENet clears its
// time-out clock on every acknowledgement, so a packet that can never get
// through (a path dropping datagrams of its size) would keep a connection
// that acknowledges everything else forever; and a peer that acknowledges
// little must not make this side hold data without bound: more than
// `max_in_flight` reliable packets unacknowledged end it.
int sorvik_check_link(ENetPeer *peer, enet_uint32 from, int max_in_flight);

// One enet_host_service as a pass of its own (a connect look): every peer of
// the host has its resend waits held afterwards.
int sorvik_host_service(ENetHost *host, ENetEvent *event, enet_uint32 timeout);

// The server's datagram check (ENet's intercept hook): a send longer than the
// host's maximum packet size marks its peer for an immediate disconnect.
int sorvik_intercept_oversized(ENetHost *host, ENetEvent *event);
// Marks a peer to be disconnected at the end of this thread's poll.
void sorvik_mark_peer(ENetPeer *peer);
// The next marked peer still on the connection it was marked on, NULL when
// none is left (the marks are then cleared).
ENetPeer *sorvik_next_marked_peer();
void sorvik_clear_marked_peers();

// Fills `f` while the peer is connected: 1, else 0 (f untouched).
int sorvik_peer_figures(ENetPeer *peer, SORVIK_LINK_FIGURES *f);

// Reliable commands a connected peer has queued or sent unacknowledged (0
// for any other peer), and the commands a packet of `length` bytes takes on
// its link (fragments each).
int sorvik_peer_backlog(ENetPeer *peer);
int sorvik_packet_commands(ENetPeer *peer, size_t length);
