// A client's connection to a server; the server keeps one record per client slot.
#pragma once

#include <enet/enet.h>

#include "sorvik/budget.h"
#include "sorvik/message.h"

typedef void (*SORVIK_CHAT_CALLBACK)(const char *name, const char *text);
typedef void (*SORVIK_VOIP_CALLBACK)(int sender, const unsigned char *bytes, int n);

struct SORVIK_CLIENT {
    ENetAddress address;                   // server host and port (client side)
    ENetHost *host;                        // the client's one-peer host; NULL until connected
    ENetPeer *peer;                        // the connection; on the server NULL marks a free slot
    char screen_name[SORVIK_NAME_SIZE];    // the player's name as known to the server
    int16_t id;                            // -1 on a new record; on the server the slot number
    int16_t group;                         // chat group
    int master;                            // this client drives options and game state
    int players;                           // server side: players this client has in the game
    int watching;                          // 0 no, 1 since before the current match, 2 joined mid-match
    int hello;                             // the client's hello: 0 not answered, 1 accepted, -1 refused (client side)
    int hello_answered;                    // server side: this connection's hello has had its answer
    SORVIK_EVENT_CALLBACK global_callback; // every transport event
    SORVIK_MESSAGE_CALLBACK channel_callback[SORVIK_MAX_CALLBACKS]; // per channel, after the library
    SORVIK_CHAT_CALLBACK chat_callback;                             // every chat line
    SORVIK_VOIP_CALLBACK voip_callback;                             // voice data
    SORVIK_SERIAL_DATA *serial_data;                                // the record's serializer
    ENetEvent *queued_event;                   // received while only serviced, handled by the next poll
    int queued_events;                         // entries of queued_event in use
    int queued_head;                           // next entry to hand over
    SORVIK_BUDGET budget[SORVIK_BUDGET_KINDS]; // server side: what this connection may have passed on
    int address_entry;                         // server side: its address's entry in the server's book, -1 none
    uint32_t connected_order;                  // server side: the server's count of connections when it came
    int relay_backlog; // server side: reliable packets queued or unacknowledged to it, this poll
    // The connection joins this program's own client and server (client
    // side: made by sorvik_begin_own_client_connection; server side: it came
    // from the address sorvik_set_server_own_client named). Neither side ends
    // it for silence, a backlog or a budget: a held program is no network fault.
    int own;
};

// ENet's figures of a connected peer, for diagnostics (times in ENet's ms).
struct SORVIK_LINK_FIGURES {
    enet_uint32 round_trip;          // roundTripTime
    enet_uint32 round_trip_variance; // roundTripTimeVariance
    enet_uint32 packet_loss;         // of ENET_PEER_PACKET_LOSS_SCALE
    enet_uint32 packets_lost;
    enet_uint32 packets_sent;
    enet_uint32 last_receive;     // when the peer was last heard
    enet_uint32 earliest_timeout; // sent time of the oldest unacknowledged reliable command; 0: none
    int unacknowledged;           // reliable commands sent and not acknowledged
    int in_flight;                // those counted against the bound of packets in flight (resends waiting included)
    int tries;                    // sends so far of the oldest of them (0: none)
    enet_uint32 resend_wait;      // that command's wait before its next send (ms)
    enet_uint32 in_transit;       // reliable bytes out, unacknowledged
    enet_uint32 throttle;         // of ENET_PEER_PACKET_THROTTLE_SCALE
    size_t waiting_data;          // received bytes not yet taken
    int held;                     // reliable commands received out of order, waiting for a gap to fill
    int acks_owed;                // acknowledgements queued and not yet sent
};
// The figures of a record's connection (a client's to its server, or a
// server's client slot) while it is connected: 1, else 0 (f untouched).
int sorvik_link_figures(const SORVIK_CLIENT *client, SORVIK_LINK_FIGURES *f);

SORVIK_CLIENT *sorvik_create_client();
void sorvik_destroy_client(SORVIK_CLIENT *client);
int sorvik_connect_client_to_server(SORVIK_CLIENT *client, const char *host, int port);
// The same in two halves, for a caller that must be able to give up: the
// attempt is started (1, or 0 when it cannot be), then waited for up to
// `milliseconds` at a time: 1 connected, 0 still waiting (a socket error
// too: the attempt goes on), -1 refused or timed out (the record is then
// usable for another try). When the attempt cannot begin, `failure` (if
// given) says why: SORVIK_CONNECT_NO_ADDRESS, _NO_SOCKET or _NO_PEER.
enum { SORVIK_CONNECT_NO_ADDRESS = 1, SORVIK_CONNECT_NO_SOCKET = 2, SORVIK_CONNECT_NO_PEER = 3 };
int sorvik_begin_client_connection(SORVIK_CLIENT *client, const char *host, int port, int *failure = NULL);
int sorvik_wait_client_connection(SORVIK_CLIENT *client, int milliseconds);
// Waits for an attempt begun above up to SORVIK_CONNECT_TIMEOUT: 1 connected,
// else 0 with the attempt reset.
int sorvik_finish_client_connection(SORVIK_CLIENT *client);
// Begins the connection of this program's own client to its own server on
// 127.0.0.1 at `port`, from a socket bound on 127.0.0.1 whose address comes
// back in `local` (for sorvik_set_server_own_client, before the attempt is
// waited for): 1, or 0 when it cannot begin. The connection is `own`.
int sorvik_begin_own_client_connection(SORVIK_CLIENT *client, int port, ENetAddress *local);
void sorvik_disconnect_client_from_server(SORVIK_CLIENT *client);
void sorvik_poll_client(SORVIK_CLIENT *client);
// Keeps the connection serviced (acknowledgements, pings, received data)
// without handling anything: what arrives waits, in order, until the next
// sorvik_poll_client hands it to the library and the callbacks. Never called
// at the same time as sorvik_poll_client on the same client.
void sorvik_service_client(SORVIK_CLIENT *client);
void sorvik_set_client_screen_name(SORVIK_CLIENT *client, const char *name);
void sorvik_set_client_group(SORVIK_CLIENT *client, int group);
void sorvik_send_client_chat(SORVIK_CLIENT *client, const char *text, int group_only);
void sorvik_send_client_voip_data(SORVIK_CLIENT *client, const unsigned char *bytes, int n);
void sorvik_set_client_global_callback(SORVIK_CLIENT *client, SORVIK_EVENT_CALLBACK callback);
void sorvik_set_client_channel_callback(SORVIK_CLIENT *client, int channel, SORVIK_MESSAGE_CALLBACK callback);
void sorvik_set_client_chat_callback(SORVIK_CLIENT *client, SORVIK_CHAT_CALLBACK callback);
void sorvik_set_client_voip_callback(SORVIK_CLIENT *client, SORVIK_VOIP_CALLBACK callback);

// Sends a packet to the client's server on a channel (nothing without a peer).
int sorvik_send_client_packet(SORVIK_CLIENT *client, int channel, ENetPacket *packet);
