// The server: a listening host and one client record per client slot.
#pragma once

#include <enet/enet.h>

#include "sorvik/client.h"

struct SORVIK_SERVER {
    ENetAddress address;                                            // any host, the listening port
    ENetHost *host;                                                 // the listening host
    ENetEvent event;                                                // the event being handled
    char id[SORVIK_NAME_SIZE];                                      // a text the program may set
    SORVIK_CLIENT **client;                                         // one record per client slot
    int max_clients;                                                // number of client slots
    SORVIK_EVENT_CALLBACK global_callback;                          // every transport event, last
    SORVIK_EVENT_CALLBACK internal_callback;                        // every event before the global one
    SORVIK_MESSAGE_CALLBACK channel_callback[SORVIK_MAX_CALLBACKS]; // per channel, after the library
    SORVIK_SERIAL_DATA *serial_data;                                // the server's serializer
    // Reliable packets a connection may leave unacknowledged before it is
    // dropped: SORVIK_MAX_IN_FLIGHT. Only the project's crafted server, which
    // plays a server that keeps no bound of ours, raises it.
    int max_in_flight;
    int relayed_bytes;             // chat and voice relay bytes handed out this poll
    SORVIK_ADDRESS_BOOK addresses; // what each address may have passed on (sorvik/budget.h)
    uint32_t connections_made;     // connections accepted so far: their order
    // Where this program's own client connects from (port 0: nowhere yet).
    ENetAddress own_address;
};

SORVIK_SERVER *sorvik_create_server();
void sorvik_destroy_server(SORVIK_SERVER *server);
int sorvik_open_server(SORVIK_SERVER *server, int port, int max_clients);
void sorvik_close_server(SORVIK_SERVER *server);
void sorvik_poll_server(SORVIK_SERVER *server);
// The client slot of a peer, -1 when it has none.
int sorvik_get_client_from_peer(SORVIK_SERVER *server, ENetPeer *peer);
void sorvik_set_server_global_callback(SORVIK_SERVER *server, SORVIK_EVENT_CALLBACK callback);
void sorvik_set_server_channel_callback(SORVIK_SERVER *server, int channel, SORVIK_MESSAGE_CALLBACK callback);
void sorvik_set_server_id(SORVIK_SERVER *server, const char *text);
// Names the address this program's own client connects from (a socket it
// holds bound, sorvik_begin_own_client_connection; NULL or port 0: none).
// The one connection that comes from exactly that host and port, while no
// other slot is its own, is `own`: it is never dropped for silence, for
// what it leaves unacknowledged or for its budgets. Any other loopback peer
// is served as a remote one.
void sorvik_set_server_own_client(SORVIK_SERVER *server, const ENetAddress *address);

// Hands a chat or voice relay to a client slot unless this poll's relays
// reached SORVIK_MAX_RELAY_BYTES or the slot's link has SORVIK_MAX_RELAY_BACKLOG
// packets waiting: such a relay is dropped, so that nobody's frames wait on
// it. Never frees the packet (it is shared); 1 when queued.
int sorvik_send_server_relay(SORVIK_SERVER *server, int slot, int channel, ENetPacket *packet);
// Sends one copy of a payload to a client slot (nothing when it is not connected).
int sorvik_send_server_packet(SORVIK_SERVER *server, int slot, int channel, ENetPacket *packet);
