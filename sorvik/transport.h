// The transport under the library's connections: the one place that reads
// or writes ENet's own structures (its hosts, peers, command lists and
// datagrams). Everything else uses ENet's public calls and these.
#pragma once

#include <stddef.h>

#include <enet/enet.h>

// Limits a host's packet size and queued data to what the protocol needs.
void sorvik_limit_host(ENetHost *host);
// Sets a connection's time-outs to the library's (SORVIK_PEER_TIMEOUT_*).
void sorvik_limit_peer(ENetPeer *peer);

// Holds the resend waits of what one peer sent since `from` (enet_time_get()
// when the service pass began) at SORVIK_RESEND_WAIT_MAX, or twice the
// peer's first wait where that is longer, the peer's next time-out check
// included. Only what a pass sent can have had its wait doubled, and ENet
// appends every send to the end of the peer's sent list: the walk reads that
// end only. Returns how many waits were cut.
int sorvik_limit_resends(ENetPeer *peer, enet_uint32 from);

// Reliable packets a connection may leave unacknowledged before it is
// dropped (SORVIK_MAX_IN_FLIGHT). Only the project's crafted server, which
// plays a server that keeps no bound of ours, raises it.
extern int sorvik_max_in_flight;

// What a pass found of a connection.
#define SORVIK_LINK_UP 0
#define SORVIK_LINK_UNDELIVERED 1 // a reliable packet waited the peer's longest time-out since its first send
#define SORVIK_LINK_OVERFULL 2    // more than sorvik_max_in_flight reliable packets unacknowledged
#define SORVIK_LINK_SILENT 3      // nothing acknowledged for the peer's shorter time-out

// The end of a service pass begun at `from` for one peer: its resend waits
// held, then whether the connection must end as a lost one. ENet clears its
// time-out clock on every acknowledgement, so a packet that can never get
// through (a path dropping datagrams of its size) would keep a connection
// that acknowledges everything else forever; and a peer that acknowledges
// little must not make this side hold data without bound.
int sorvik_check_link(ENetPeer *peer, enet_uint32 from);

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

// ENet's figures of a connected peer, for diagnostics (times in ENet's ms).
struct SORVIK_LINK_FIGURES
{
    enet_uint32 round_trip;          // roundTripTime
    enet_uint32 round_trip_variance; // roundTripTimeVariance
    enet_uint32 packet_loss;         // of ENET_PEER_PACKET_LOSS_SCALE
    enet_uint32 packets_lost;
    enet_uint32 packets_sent;
    enet_uint32 last_receive;        // when the peer was last heard
    enet_uint32 earliest_timeout;    // sent time of the oldest unacknowledged reliable command; 0: none
    int unacknowledged;              // reliable commands sent and not acknowledged
    int in_flight;                   // those counted against sorvik_max_in_flight (resends waiting included)
    int tries;                       // sends so far of the oldest of them (0: none)
    enet_uint32 resend_wait;         // that command's wait before its next send (ms)
    enet_uint32 in_transit;          // reliable bytes out, unacknowledged
    enet_uint32 throttle;            // of ENET_PEER_PACKET_THROTTLE_SCALE
    size_t waiting_data;             // received bytes not yet taken
    int held;                        // reliable commands received out of order, waiting for a gap to fill
    int acks_owed;                   // acknowledgements queued and not yet sent
};
// Fills `f` while the peer is connected: 1, else 0 (f untouched).
int sorvik_link_figures(ENetPeer *peer, SORVIK_LINK_FIGURES *f);
