// The server: accepts up to max_clients connections, one client record per
// slot, and dispatches every transport event: the library's handler, the
// channel callback, the internal callback, then the global callback.
#include "sorvik/server.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "sorvik/chat.h"
#include "sorvik/game_message.h"

SORVIK_SERVER *sorvik_create_server()
{
    SORVIK_SERVER *server = (SORVIK_SERVER *)calloc(1, sizeof(SORVIK_SERVER));
    if(!server)
    {
        return NULL;
    }
    server->serial_data = sorvik_create_serial_data();
    if(!server->serial_data)
    {
        free(server);
        return NULL;
    }
    return server;
}

void sorvik_destroy_server(SORVIK_SERVER *server)
{
    if(server)
    {
        if(server->host)
        {
            sorvik_close_server(server);
        }
        sorvik_destroy_serial_data(server->serial_data);
        free(server);
    }
}

// Limits a host to what the protocol needs instead of ENet's 32 MB defaults.
void sorvik_limit_host(ENetHost *host)
{
    host->maximumPacketSize = SORVIK_MAX_PACKET;
    host->maximumWaitingData = SORVIK_MAX_WAITING_DATA;
}

// Gives a connection the library's own time before it counts as lost.
void sorvik_limit_peer(ENetPeer *peer)
{
    enet_peer_timeout(peer, SORVIK_PEER_TIMEOUT_LIMIT, SORVIK_PEER_TIMEOUT_MINIMUM, SORVIK_PEER_TIMEOUT_MAXIMUM);
}

int sorvik_limit_resends(ENetHost *host)
{
    int cut = 0;
    for(size_t i = 0; host && i < host->peerCount; i++)
    {
        ENetPeer *peer = &host->peers[i];
        if(peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE)
        {
            continue;
        }
        // ENet's first wait for a packet is rtt + 4 variance.
        enet_uint32 first = peer->roundTripTime + 4 * peer->roundTripTimeVariance;
        enet_uint32 most = std::max<enet_uint32>(SORVIK_RESEND_WAIT_MAX, 2 * first);
        for(ENetListIterator it = enet_list_begin(&peer->sentReliableCommands);
            it != enet_list_end(&peer->sentReliableCommands); it = enet_list_next(it))
        {
            ENetOutgoingCommand *command = (ENetOutgoingCommand *)it;
            if(command->roundTripTimeout > most)
            {
                command->roundTripTimeout = most;
                // ENet's shorter time-out (SORVIK_PEER_TIMEOUT_MINIMUM)
                // asks for a wait grown to this limit: a held wait counts
                // as grown, so a peer silent that long is still dropped.
                command->roundTripTimeoutLimit = most;
                cut++;
            }
        }
    }
    return cut;
}

int sorvik_host_service(ENetHost *host, ENetEvent *event, enet_uint32 timeout)
{
    sorvik_limit_resends(host);
    return enet_host_service(host, event, timeout);
}

int sorvik_open_server(SORVIK_SERVER *server, int port, int max_clients)
{
    if(server->host || max_clients < 1 || max_clients > ENET_PROTOCOL_MAXIMUM_PEER_ID)
    {
        return 0;
    }
    server->address.host = ENET_HOST_ANY;
    server->address.port = (enet_uint16)port;
    server->host = enet_host_create(&server->address, (size_t)max_clients, SORVIK_CHANNELS, 0, 0);
    if(!server->host)
    {
        return 0;
    }
    sorvik_limit_host(server->host);
    server->host->intercept = sorvik_intercept_oversized;
    server->client = (SORVIK_CLIENT **)calloc((size_t)max_clients, sizeof(SORVIK_CLIENT *));
    int ok = server->client != NULL;
    for(int i = 0; ok && i < max_clients; i++)
    {
        server->client[i] = sorvik_create_client();
        ok = server->client[i] != NULL;
    }
    server->max_clients = max_clients;
    if(!ok)
    {
        sorvik_close_server(server);
        return 0;
    }
    return 1;
}

// Frees the slot block a peer carries.
static void server_release_peer(ENetPeer *peer)
{
    if(peer)
    {
        free(peer->data);
        peer->data = NULL;
    }
}

void sorvik_close_server(SORVIK_SERVER *server)
{
    if(server->client)
    {
        for(int i = 0; i < server->max_clients; i++)
        {
            SORVIK_CLIENT *c = server->client[i];
            if(c && c->peer)
            {
                enet_peer_disconnect(c->peer, 0);
            }
        }
    }
    if(server->host)
    {
        enet_host_flush(server->host);
        // enet_host_destroy resets every peer; release their slot blocks first.
        for(size_t i = 0; i < server->host->peerCount; i++)
        {
            server_release_peer(&server->host->peers[i]);
        }
        enet_host_destroy(server->host);
        server->host = NULL;
    }
    if(server->client)
    {
        for(int i = 0; i < server->max_clients; i++)
        {
            sorvik_destroy_client(server->client[i]);
        }
        free(server->client);
        server->client = NULL;
    }
    server->max_clients = 0;
}

int sorvik_get_client_from_peer(SORVIK_SERVER *server, ENetPeer *peer)
{
    if(!peer || !peer->data)
    {
        return -1;
    }
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    int32_t slot = -1;
    sorvik_serialize(sd, peer->data, 4);
    sorvik_getl(sd, &slot);
    if(slot < 0 || slot >= server->max_clients)
    {
        return -1;
    }
    return slot;
}

static void server_connect(SORVIK_SERVER *server, ENetPeer *peer)
{
    int slot = -1;
    for(int i = 0; i < server->max_clients && slot < 0; i++)
    {
        if(!server->client[i]->peer)
        {
            slot = i;
        }
    }
    unsigned char *block = (unsigned char *)malloc(4);
    if(slot < 0 || !block)
    {
        // No slot or no memory: the connection cannot be served.
        free(block);
        enet_peer_reset(peer);
        return;
    }
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    sorvik_serialize(sd, block, 4);
    sorvik_putl(sd, slot);
    peer->data = block;
    sorvik_limit_peer(peer);
    SORVIK_CLIENT *c = server->client[slot];
    c->peer = peer;
    c->screen_name[0] = 0;
    c->id = (int16_t)slot;
    c->master = 0;
    c->players = 0;
    c->watching = 0;
    c->hello = 0;
}

static void server_receive(SORVIK_SERVER *server, ENetEvent *event)
{
    SORVIK_MESSAGE message;
    // Only the channels of the protocol carry messages; empty packets and
    // packets from peers without a slot are dropped.
    if(!sorvik_decode_message(&message, event) || sorvik_get_client_from_peer(server, event->peer) < 0)
    {
        return;
    }
    if(event->channelID == SORVIK_CHANNEL_CHAT)
    {
        sorvik_handle_server_chat_message(server, &message);
    }
    else if(event->channelID == SORVIK_CHANNEL_GAME)
    {
        sorvik_handle_server_game_message(server, &message);
    }
    else
    {
        return;
    }
    // Channel callbacks see only traffic of clients whose hello passed.
    int slot = sorvik_get_client_from_peer(server, event->peer);
    if(slot >= 0 && server->client[slot]->hello && server->channel_callback[event->channelID])
    {
        server->channel_callback[event->channelID](&message);
    }
}

// One transport event through the library's handler, the internal callback
// and the global callback.
static void server_dispatch(SORVIK_SERVER *server, ENetEvent *event)
{
    int known = 1;
    switch(event->type)
    {
    case ENET_EVENT_TYPE_CONNECT:
        server_connect(server, event->peer);
        known = event->peer->data != NULL;
        break;
    case ENET_EVENT_TYPE_DISCONNECT: {
        int slot = sorvik_get_client_from_peer(server, event->peer);
        known = slot >= 0;
        if(known)
        {
            server->client[slot]->peer = NULL;
        }
        break;
    }
    case ENET_EVENT_TYPE_RECEIVE:
        server_receive(server, event);
        break;
    default:
        break;
    }
    if(known)
    {
        if(server->internal_callback)
        {
            server->internal_callback(event);
        }
        if(server->global_callback)
        {
            server->global_callback(event);
        }
    }
    // The slot block of a gone peer is freed once every callback has had it.
    if(event->type == ENET_EVENT_TYPE_DISCONNECT)
    {
        server_release_peer(event->peer);
    }
    if(event->type == ENET_EVENT_TYPE_RECEIVE && event->packet)
    {
        enet_packet_destroy(event->packet);
        event->packet = NULL;
    }
}

// ---- oversized packets ----
//
// ENet drops a packet longer than the host's maximum without acknowledging
// it, so its sender would resend it until the connection times out while
// every later message of that peer waits behind it. Each received datagram is
// therefore read here before ENet handles it. Its wire format:
//   header: [w peer id | session << 12 | flags] ([w sent time] when flag
//           0x8000 is set), big-endian;
//   then commands, each [c command][c channel][w reliable sequence] followed
//   by the rest of its fixed-size record (enet_protocol_command_size); the
//   send commands carry a big-endian data length and that many data bytes,
//   fragments also the total length of the whole packet.
// A send whose packet would be longer than the host's maximum marks its peer,
// the datagram is dropped, and the poll disconnects the peer at once.

#define SORVIK_MAX_MARKED 64 // marked peers remembered within one poll

// Each mark keeps the connection's id, so that a peer record reused by a new
// connection within the same poll is left alone.
static thread_local ENetPeer *marked_peer[SORVIK_MAX_MARKED];
static thread_local enet_uint32 marked_connect_id[SORVIK_MAX_MARKED];
static thread_local int marked_peers = 0;

// The peer a datagram comes from, checked as ENet checks it; NULL for a
// connection request or anything ENet would discard by itself.
static ENetPeer *datagram_peer(ENetHost *host, enet_uint16 peer_field)
{
    size_t id = peer_field & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if(id >= host->peerCount)
    {
        return NULL;
    }
    ENetPeer *peer = &host->peers[id];
    if(peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE ||
       peer->address.host != host->receivedAddress.host || peer->address.port != host->receivedAddress.port)
    {
        return NULL;
    }
    return peer;
}

// For a send command: the length of the packet it delivers (a fragment's
// whole packet) and of the data bytes that follow its fixed record. Other
// commands deliver nothing (-1) and carry no data.
static void command_lengths(const ENetProtocol *command, int64_t *packet, size_t *data)
{
    *packet = -1;
    *data = 0;
    switch(command->header.command & ENET_PROTOCOL_COMMAND_MASK)
    {
    case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        *data = ENET_NET_TO_HOST_16(command->sendReliable.dataLength);
        *packet = (int64_t)*data;
        break;
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        *data = ENET_NET_TO_HOST_16(command->sendUnreliable.dataLength);
        *packet = (int64_t)*data;
        break;
    case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
        *data = ENET_NET_TO_HOST_16(command->sendUnsequenced.dataLength);
        *packet = (int64_t)*data;
        break;
    case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
    case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        *data = ENET_NET_TO_HOST_16(command->sendFragment.dataLength);
        *packet = ENET_NET_TO_HOST_32(command->sendFragment.totalLength);
        break;
    default:
        break;
    }
}

int sorvik_intercept_oversized(ENetHost *host, ENetEvent *event)
{
    (void)event;
    const enet_uint8 *data = host->receivedData;
    size_t length = host->receivedDataLength;
    if(!data || length < 2)
    {
        return 0;
    }
    enet_uint16 peer_field = (enet_uint16)((data[0] << 8) | data[1]);
    if(peer_field & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED)
    {
        return 0; // no compressor is set up: ENet discards these itself
    }
    size_t at = (peer_field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if(host->checksum)
    {
        at += 4;
    }
    while(at + sizeof(ENetProtocolCommandHeader) <= length)
    {
        // Copied out: the commands in a datagram are not aligned.
        ENetProtocol command;
        memset(&command, 0, sizeof(command));
        enet_uint8 number = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        size_t size = number < ENET_PROTOCOL_COMMAND_COUNT ? enet_protocol_command_size(number) : 0;
        if(size == 0 || size > sizeof(command) || at + size > length)
        {
            return 0; // ENet stops reading at the same place
        }
        memcpy(&command, data + at, size);
        int64_t packet;
        size_t payload;
        command_lengths(&command, &packet, &payload);
        if(packet > (int64_t)host->maximumPacketSize)
        {
            ENetPeer *peer = datagram_peer(host, peer_field);
            if(!peer)
            {
                return 0;
            }
            bool seen = false;
            for(int i = 0; i < marked_peers; i++)
            {
                seen = seen || marked_peer[i] == peer;
            }
            if(!seen && marked_peers < SORVIK_MAX_MARKED)
            {
                marked_peer[marked_peers] = peer;
                marked_connect_id[marked_peers] = peer->connectID;
                marked_peers++;
            }
            return 1; // dropped: nothing of it reaches ENet
        }
        at += size + payload;
    }
    return 0;
}

// Disconnects every peer marked during this poll, through the same steps as a
// lost connection: the slot is freed and the callbacks see the disconnect.
static void server_drop_marked_peers(SORVIK_SERVER *server)
{
    for(int i = 0; i < marked_peers; i++)
    {
        ENetPeer *peer = marked_peer[i];
        if(peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE ||
           peer->connectID != marked_connect_id[i])
        {
            continue;
        }
        if(peer->data)
        {
            ENetEvent gone;
            memset(&gone, 0, sizeof(gone));
            gone.type = ENET_EVENT_TYPE_DISCONNECT;
            gone.peer = peer;
            server_dispatch(server, &gone);
        }
        enet_peer_disconnect_now(peer, 0);
    }
    marked_peers = 0;
}

void sorvik_poll_server(SORVIK_SERVER *server)
{
    if(!server->host)
    {
        return;
    }
    marked_peers = 0;
    while(sorvik_host_service(server->host, &server->event, 0) > 0)
    {
        server_dispatch(server, &server->event);
    }
    server_drop_marked_peers(server);
}

int sorvik_send_server_packet(SORVIK_SERVER *server, int slot, int channel, ENetPacket *packet)
{
    if(slot < 0 || slot >= server->max_clients)
    {
        if(packet && packet->referenceCount == 0)
        {
            enet_packet_destroy(packet);
        }
        return 0;
    }
    return sorvik_send_packet(server->client[slot]->peer, channel, packet);
}

void sorvik_set_server_global_callback(SORVIK_SERVER *server, SORVIK_EVENT_CALLBACK callback)
{
    server->global_callback = callback;
}

void sorvik_set_server_channel_callback(SORVIK_SERVER *server, int channel, SORVIK_MESSAGE_CALLBACK callback)
{
    if(channel >= 0 && channel < SORVIK_MAX_CALLBACKS)
    {
        server->channel_callback[channel] = callback;
    }
}

void sorvik_set_server_id(SORVIK_SERVER *server, const char *text)
{
    snprintf(server->id, sizeof(server->id), "%s", text ? text : "");
}
