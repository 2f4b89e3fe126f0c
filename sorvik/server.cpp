// The server: accepts up to max_clients connections, one client record per
// slot, and dispatches every transport event: the library's handler, the
// channel callback, the internal callback, then the global callback.
#include "sorvik/server.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sorvik/chat.h"
#include "sorvik/game_message.h"
#include "sorvik/transport.h"

SORVIK_SERVER *sorvik_create_server()
{
    SORVIK_SERVER *server = (SORVIK_SERVER *)calloc(1, sizeof(SORVIK_SERVER));
    if (!server) {
        return NULL;
    }
    server->max_in_flight = SORVIK_MAX_IN_FLIGHT;
    server->serial_data = sorvik_create_serial_data();
    if (!server->serial_data) {
        free(server);
        return NULL;
    }
    return server;
}

void sorvik_destroy_server(SORVIK_SERVER *server)
{
    if (server) {
        if (server->host) {
            sorvik_close_server(server);
        }
        sorvik_destroy_serial_data(server->serial_data);
        free(server);
    }
}

int sorvik_open_server(SORVIK_SERVER *server, int port, int max_clients)
{
    if (server->host || max_clients < 1 || max_clients > ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        return 0;
    }
    server->address.host = ENET_HOST_ANY;
    server->address.port = (enet_uint16)port;
    server->host = enet_host_create(&server->address, (size_t)max_clients, SORVIK_CHANNELS, 0, 0);
    if (!server->host) {
        return 0;
    }
    sorvik_limit_host(server->host);
    server->host->intercept = sorvik_intercept_oversized;
    server->client = (SORVIK_CLIENT **)calloc((size_t)max_clients, sizeof(SORVIK_CLIENT *));
    int ok = server->client != NULL;
    for (int i = 0; ok && i < max_clients; i++) {
        server->client[i] = sorvik_create_client();
        ok = server->client[i] != NULL;
    }
    server->max_clients = max_clients;
    // Every open connection's address has an entry, and gone ones are
    // remembered beside them.
    ok = ok && sorvik_create_address_book(&server->addresses, max_clients + SORVIK_ADDRESS_MEMORY);
    if (!ok) {
        sorvik_close_server(server);
        return 0;
    }
    return 1;
}

// Frees the slot block a peer carries.
static void server_release_peer(ENetPeer *peer)
{
    if (peer) {
        free(peer->data);
        peer->data = NULL;
    }
}

void sorvik_close_server(SORVIK_SERVER *server)
{
    if (server->client) {
        for (int i = 0; i < server->max_clients; i++) {
            SORVIK_CLIENT *c = server->client[i];
            if (c && c->peer) {
                enet_peer_disconnect(c->peer, 0);
            }
        }
    }
    if (server->host) {
        enet_host_flush(server->host);
        // enet_host_destroy resets every peer; release their slot blocks first.
        for (size_t i = 0; i < server->host->peerCount; i++) {
            server_release_peer(&server->host->peers[i]);
        }
        enet_host_destroy(server->host);
        server->host = NULL;
    }
    if (server->client) {
        for (int i = 0; i < server->max_clients; i++) {
            sorvik_destroy_client(server->client[i]);
        }
        free(server->client);
        server->client = NULL;
    }
    server->max_clients = 0;
    sorvik_destroy_address_book(&server->addresses);
}

int sorvik_get_client_from_peer(SORVIK_SERVER *server, ENetPeer *peer)
{
    if (!peer || !peer->data) {
        return -1;
    }
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    int32_t slot = -1;
    sorvik_serialize(sd, peer->data, 4);
    sorvik_getl(sd, &slot);
    if (slot < 0 || slot >= server->max_clients) {
        return -1;
    }
    return slot;
}

// A new peer is this program's own client when it comes from the named
// address and no connected slot is the own one already.
static int server_own_peer(const SORVIK_SERVER *server, const ENetPeer *peer)
{
    if (server->own_address.port == 0 || peer->address.host != server->own_address.host ||
        peer->address.port != server->own_address.port) {
        return 0;
    }
    for (int i = 0; i < server->max_clients; i++) {
        if (server->client[i]->peer && server->client[i]->own) {
            return 0;
        }
    }
    return 1;
}

static void server_connect(SORVIK_SERVER *server, ENetPeer *peer)
{
    int slot = -1;
    for (int i = 0; i < server->max_clients && slot < 0; i++) {
        if (!server->client[i]->peer) {
            slot = i;
        }
    }
    unsigned char *block = (unsigned char *)malloc(4);
    if (slot < 0 || !block) {
        // No slot or no memory: the connection cannot be served.
        free(block);
        enet_peer_reset(peer);
        return;
    }
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    sorvik_serialize(sd, block, 4);
    sorvik_putl(sd, slot);
    peer->data = block;
    SORVIK_CLIENT *c = server->client[slot];
    c->own = server_own_peer(server, peer);
    if (c->own) {
        sorvik_trust_peer(peer);
    } else {
        sorvik_limit_peer(peer);
    }
    c->peer = peer;
    c->screen_name[0] = 0;
    c->id = (int16_t)slot;
    c->master = 0;
    c->players = 0;
    c->watching = 0;
    c->hello = 0;
    c->hello_answered = 0;
    enet_uint32 now = enet_time_get();
    // The own client is nobody's share of its address (loopback, which other
    // games on this machine use too) and spends from no pool.
    c->address_entry = c->own ? -1 : sorvik_open_address(&server->addresses, peer->address.host, now);
    c->connected_order = ++server->connections_made;
    sorvik_start_budgets(&server->addresses, c->address_entry, c->budget, now);
    c->relay_backlog = 0;
}

// The slot's connection ends: its budgets go back to its address.
static void server_disconnect(SORVIK_SERVER *server, int slot)
{
    SORVIK_CLIENT *c = server->client[slot];
    c->peer = NULL;
    sorvik_close_address(&server->addresses, c->address_entry, c->budget, enet_time_get());
    c->address_entry = -1;
}

// One of the first SORVIK_ADDRESS_SHARES open connections of its address:
// it keeps its own budgets whatever the later ones send.
static int server_senior(SORVIK_SERVER *server, int slot)
{
    SORVIK_CLIENT *c = server->client[slot];
    int before = 0;
    for (int i = 0; i < server->max_clients; i++) {
        SORVIK_CLIENT *o = server->client[i];
        before +=
            i != slot && o->peer && o->address_entry == c->address_entry && o->connected_order < c->connected_order;
    }
    return c->address_entry < 0 || before < SORVIK_ADDRESS_SHARES;
}

static void server_receive(SORVIK_SERVER *server, ENetEvent *event)
{
    SORVIK_MESSAGE message;
    // Only the channels of the protocol carry messages; empty packets and
    // packets from peers without a slot are dropped.
    int sender = sorvik_get_client_from_peer(server, event->peer);
    if (!sorvik_decode_message(&message, event) || sender < 0) {
        return;
    }
    // What a connection, and its address, makes the server pass on is
    // bounded per kind: over its budget a message is dropped unhandled, and
    // a flood that stays far over it ends the connection at the end of this
    // poll. This program's own client is not weighed: what it sends at once
    // is what a held main thread queued, never a flood.
    SORVIK_CLIENT *c = server->client[sender];
    int kind = c->own ? -1 : sorvik_budget_kind(event->channelID, message.type);
    if (kind >= 0) {
        int spent = sorvik_spend_address_budget(&server->addresses, c->address_entry, &c->budget[kind],
                                                server_senior(server, sender), c->players, kind,
                                                sorvik_budget_cost(kind, message.data_size), enet_time_get());
        if (spent == SORVIK_BUDGET_ABUSED) {
            sorvik_mark_peer(event->peer);
        }
        if (spent != SORVIK_BUDGET_SPENT) {
            return;
        }
    }
    if (event->channelID == SORVIK_CHANNEL_CHAT) {
        sorvik_handle_server_chat_message(server, &message);
    } else if (event->channelID == SORVIK_CHANNEL_GAME) {
        sorvik_handle_server_game_message(server, &message);
    } else {
        return;
    }
    // Channel callbacks see only traffic of clients whose hello passed.
    int slot = sorvik_get_client_from_peer(server, event->peer);
    if (slot >= 0 && server->client[slot]->hello && server->channel_callback[event->channelID]) {
        server->channel_callback[event->channelID](&message);
    }
}

// One transport event through the library's handler, the internal callback
// and the global callback.
static void server_dispatch(SORVIK_SERVER *server, ENetEvent *event)
{
    int known = 1;
    switch (event->type) {
    case ENET_EVENT_TYPE_CONNECT:
        server_connect(server, event->peer);
        known = event->peer->data != NULL;
        break;
    case ENET_EVENT_TYPE_DISCONNECT: {
        int slot = sorvik_get_client_from_peer(server, event->peer);
        known = slot >= 0;
        if (known) {
            server_disconnect(server, slot);
        }
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE:
        server_receive(server, event);
        break;
    default:
        break;
    }
    if (known) {
        if (server->internal_callback) {
            server->internal_callback(event);
        }
        if (server->global_callback) {
            server->global_callback(event);
        }
    }
    // The slot block of a gone peer is freed once every callback has had it.
    if (event->type == ENET_EVENT_TYPE_DISCONNECT) {
        server_release_peer(event->peer);
    }
    if (event->type == ENET_EVENT_TYPE_RECEIVE && event->packet) {
        enet_packet_destroy(event->packet);
        event->packet = NULL;
    }
}

// Disconnects every peer marked during this poll, through the same steps as a
// lost connection: the peer is told, so that its side ends too, and reset,
// as ENet resets a peer that timed out; then the slot is freed and the
// callbacks see the disconnect.
static void server_drop_marked_peers(SORVIK_SERVER *server)
{
    ENetPeer *peer;
    while ((peer = sorvik_next_marked_peer()) != NULL) {
        void *data = peer->data;
        enet_peer_disconnect_now(peer, 0);
        peer->data = data;
        if (data) {
            ENetEvent gone;
            memset(&gone, 0, sizeof(gone));
            gone.type = ENET_EVENT_TYPE_DISCONNECT;
            gone.peer = peer;
            server_dispatch(server, &gone);
        }
    }
}

// One poll hands over at most SORVIK_MAX_POLL_EVENTS events, as a client's
// pass does: whatever the clients send, the hosting thread's tick goes on,
// and ENet hands out the peers' packets in turn, so a flood of one
// connection delays the others' by a pass at most.
void sorvik_poll_server(SORVIK_SERVER *server)
{
    if (!server->host) {
        return;
    }
    sorvik_clear_marked_peers();
    enet_uint32 from = enet_time_get();
    // Relays are weighed against what each link holds as the poll begins,
    // plus what the poll hands it.
    server->relayed_bytes = 0;
    for (int i = 0; i < server->max_clients; i++) {
        server->client[i]->relay_backlog = sorvik_peer_backlog(server->client[i]->peer);
    }
    for (int budget = SORVIK_MAX_POLL_EVENTS; budget > 0 && enet_host_service(server->host, &server->event, 0) > 0;
         budget--) {
        server_dispatch(server, &server->event);
    }
    // Once per poll: what it sent has its resend waits held, and a
    // connection that cannot deliver, or holds too much undelivered, goes;
    // this program's own client never does (its silence and backlog are a
    // held main thread, or the process stopped).
    for (int i = 0; i < server->max_clients; i++) {
        ENetPeer *peer = server->client[i]->peer;
        if (peer && server->client[i]->own) {
            sorvik_limit_own_resends(peer);
        } else if (peer && sorvik_check_link(peer, from, server->max_in_flight) != SORVIK_LINK_UP) {
            sorvik_mark_peer(peer);
        }
    }
    server_drop_marked_peers(server);
}

int sorvik_send_server_packet(SORVIK_SERVER *server, int slot, int channel, ENetPacket *packet)
{
    if (slot < 0 || slot >= server->max_clients) {
        sorvik_release_packet(packet);
        return 0;
    }
    return sorvik_send_packet(server->client[slot]->peer, channel, packet);
}

int sorvik_send_server_relay(SORVIK_SERVER *server, int slot, int channel, ENetPacket *packet)
{
    if (!packet || slot < 0 || slot >= server->max_clients || !server->client[slot]->peer) {
        return 0;
    }
    SORVIK_CLIENT *c = server->client[slot];
    int commands = sorvik_packet_commands(c->peer, packet->dataLength);
    if (server->relayed_bytes + (int)packet->dataLength > SORVIK_MAX_RELAY_BYTES ||
        c->relay_backlog + commands > SORVIK_MAX_RELAY_BACKLOG) {
        return 0;
    }
    if (!sorvik_send_shared_packet(c->peer, channel, packet)) {
        return 0;
    }
    server->relayed_bytes += (int)packet->dataLength;
    c->relay_backlog += commands;
    return 1;
}

void sorvik_set_server_global_callback(SORVIK_SERVER *server, SORVIK_EVENT_CALLBACK callback)
{
    server->global_callback = callback;
}

void sorvik_set_server_channel_callback(SORVIK_SERVER *server, int channel, SORVIK_MESSAGE_CALLBACK callback)
{
    if (channel >= 0 && channel < SORVIK_MAX_CALLBACKS) {
        server->channel_callback[channel] = callback;
    }
}

void sorvik_set_server_own_client(SORVIK_SERVER *server, const ENetAddress *address)
{
    if (address) {
        server->own_address = *address;
    } else {
        memset(&server->own_address, 0, sizeof(server->own_address));
    }
}

void sorvik_set_server_id(SORVIK_SERVER *server, const char *text)
{
    snprintf(server->id, sizeof(server->id), "%s", text ? text : "");
}
