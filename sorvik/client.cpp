#include "sorvik/client.h"

#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "sorvik/chat.h"
#include "sorvik/game.h"
#include "sorvik/game_message.h"
#include "sorvik/transport.h"

SORVIK_CLIENT *sorvik_create_client()
{
    SORVIK_CLIENT *client = (SORVIK_CLIENT *)calloc(1, sizeof(SORVIK_CLIENT));
    if (!client) {
        return NULL;
    }
    client->id = -1;
    client->address_entry = -1;
    client->serial_data = sorvik_create_serial_data();
    if (!client->serial_data) {
        free(client);
        return NULL;
    }
    return client;
}

void sorvik_destroy_client(SORVIK_CLIENT *client)
{
    if (client) {
        // A client still connected (client side) takes its host with it.
        if (client->host) {
            sorvik_disconnect_client_from_server(client);
        }
        sorvik_destroy_serial_data(client->serial_data);
        free(client->queued_event);
        free(client);
    }
}

int sorvik_send_client_packet(SORVIK_CLIENT *client, int channel, ENetPacket *packet)
{
    return sorvik_send_packet(client ? client->peer : NULL, channel, packet);
}

void sorvik_set_client_global_callback(SORVIK_CLIENT *client, SORVIK_EVENT_CALLBACK callback)
{
    client->global_callback = callback;
}

void sorvik_set_client_channel_callback(SORVIK_CLIENT *client, int channel, SORVIK_MESSAGE_CALLBACK callback)
{
    if (channel >= 0 && channel < SORVIK_MAX_CALLBACKS) {
        client->channel_callback[channel] = callback;
    }
}

void sorvik_set_client_chat_callback(SORVIK_CLIENT *client, SORVIK_CHAT_CALLBACK callback)
{
    client->chat_callback = callback;
}

void sorvik_set_client_voip_callback(SORVIK_CLIENT *client, SORVIK_VOIP_CALLBACK callback)
{
    client->voip_callback = callback;
}

// Drops an attempt that did not connect; the record stays usable for another try.
static void client_reset_attempt(SORVIK_CLIENT *client)
{
    if (client->peer) {
        enet_peer_reset(client->peer);
    }
    if (client->host) {
        enet_host_destroy(client->host);
    }
    client->host = NULL;
    client->peer = NULL;
}

// An attempt that could not begin: why, for a caller that asked; 0.
static int begin_failed(int *failure, int why)
{
    if (failure) {
        *failure = why;
    }
    return 0;
}

// Begins an attempt from a socket bound at `bind` (NULL: any address the
// system picks at the first send).
static int client_begin(SORVIK_CLIENT *client, const char *host, int port, const ENetAddress *bind, int *failure)
{
    if (failure) {
        *failure = 0;
    }
    if (client->host) {
        sorvik_disconnect_client_from_server(client);
    }
    client->own = 0;
    if (enet_address_set_host(&client->address, host) < 0) {
        return begin_failed(failure, SORVIK_CONNECT_NO_ADDRESS);
    }
    client->address.port = (enet_uint16)port;
    client->host = enet_host_create(bind, 1, SORVIK_CHANNELS, 0, 0);
    if (!client->host) {
        return begin_failed(failure, SORVIK_CONNECT_NO_SOCKET);
    }
    sorvik_limit_host(client->host);
    client->peer = enet_host_connect(client->host, &client->address, SORVIK_CHANNELS, 0);
    if (!client->peer) {
        client_reset_attempt(client);
        return begin_failed(failure, SORVIK_CONNECT_NO_PEER);
    }
    sorvik_limit_peer(client->peer);
    return 1;
}

int sorvik_begin_client_connection(SORVIK_CLIENT *client, const char *host, int port, int *failure)
{
    return client_begin(client, host, port, NULL, failure);
}

int sorvik_begin_own_client_connection(SORVIK_CLIENT *client, int port, ENetAddress *local)
{
    ENetAddress bind;
    if (enet_address_set_host_ip(&bind, "127.0.0.1") < 0) {
        return 0;
    }
    bind.port = 0; // any free port: ENet reads the one bound back into the host's address
    if (!client_begin(client, "127.0.0.1", port, &bind, NULL)) {
        return 0;
    }
    client->own = 1;
    if (local) {
        *local = client->host->address;
    }
    return 1;
}

int sorvik_wait_client_connection(SORVIK_CLIENT *client, int milliseconds)
{
    if (!client->host || !client->peer) {
        return -1;
    }
    ENetEvent event;
    enet_uint32 wait = milliseconds < 0 ? 0 : (enet_uint32)milliseconds;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait);
    int r = sorvik_host_service(client->host, &event, wait);
    // A socket error ends nothing: some systems hand an ICMP "port
    // unreachable" to the socket, and a server still opening must not fail
    // a join that ENet's resends would make. The caller's time-out, or
    // ENet's own, decides. A look that came back early (an error, a socket
    // left readable by one, ENet's wall clock stepping) sleeps the rest of
    // its time, so that a caller looking again does not spin.
    if (r <= 0) {
        std::this_thread::sleep_until(until);
        return 0;
    }
    if (event.type == ENET_EVENT_TYPE_CONNECT) {
        // The connect itself had the library's time-outs; the link within
        // this program has its own from now on.
        if (client->own) {
            sorvik_trust_peer(client->peer);
        }
        return 1;
    }
    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(event.packet);
    }
    client_reset_attempt(client);
    return -1;
}

int sorvik_connect_client_to_server(SORVIK_CLIENT *client, const char *host, int port)
{
    return sorvik_begin_client_connection(client, host, port) && sorvik_finish_client_connection(client);
}

int sorvik_finish_client_connection(SORVIK_CLIENT *client)
{
    // Waited by the clock: a wait cut short by a socket error is no failure.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SORVIK_CONNECT_TIMEOUT);
    while (std::chrono::steady_clock::now() < until) {
        int r = sorvik_wait_client_connection(client, SORVIK_CONNECT_WAIT_STEP);
        if (r == 1) {
            return 1;
        }
        if (r < 0) {
            return 0; // the attempt was reset
        }
    }
    client_reset_attempt(client);
    return 0;
}

// Received packets still queued go with the connection.
static void client_drop_queued(SORVIK_CLIENT *client)
{
    for (int i = client->queued_head; i < client->queued_events; i++) {
        if (client->queued_event[i].type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(client->queued_event[i].packet);
        }
    }
    client->queued_head = 0;
    client->queued_events = 0;
}

void sorvik_disconnect_client_from_server(SORVIK_CLIENT *client)
{
    if (!client->host) {
        return;
    }
    if (client->peer) {
        enet_peer_disconnect(client->peer, 1);
    }
    // Queued packets belong to the host's connection: they go with it.
    client_drop_queued(client);
    enet_host_flush(client->host);
    enet_host_destroy(client->host);
    client->host = NULL;
    client->peer = NULL;
}

// What handing over one event left: the connection gone, the pass free to
// go on, or the pass to end (the message changed the game's state).
#define CLIENT_GONE     0
#define CLIENT_GO_ON    1
#define CLIENT_PASS_END 2

// One transport event through the library's handler, the channel callback
// and the global callback.
static int client_dispatch(SORVIK_CLIENT *client, ENetEvent *event)
{
    int result = CLIENT_GO_ON;
    if (event->type == ENET_EVENT_TYPE_RECEIVE) {
        SORVIK_MESSAGE message;
        int deliver = 0;
        if (sorvik_decode_message(&message, event)) {
            if (event->channelID == SORVIK_CHANNEL_CHAT) {
                sorvik_handle_client_chat_message(client, &message);
                deliver = 1;
            } else if (event->channelID == SORVIK_CHANNEL_GAME) {
                deliver = sorvik_handle_client_game_message(client, &message);
            }
        }
        if (deliver && client->channel_callback[event->channelID]) {
            client->channel_callback[event->channelID](&message);
        }
        if (deliver == 2) {
            result = CLIENT_PASS_END;
        }
    } else if (event->type == ENET_EVENT_TYPE_DISCONNECT) {
        client->peer = NULL;
    }
    if (client->global_callback) {
        client->global_callback(event);
    }
    if (event->type == ENET_EVENT_TYPE_RECEIVE) {
        enet_packet_destroy(event->packet);
    }
    return client->peer != NULL ? result : CLIENT_GONE;
}

// Hands over what was queued while the client was only serviced, oldest
// first, while `budget` lasts. A callback may have the client serviced
// again (a match load inside the start message): what arrives then joins
// the end of the queue. Returns CLIENT_GONE when the connection ended,
// CLIENT_PASS_END when the pass ends with events still queued (the budget
// spent, or a message that changed the game's state), else CLIENT_GO_ON.
static int client_dispatch_queued(SORVIK_CLIENT *client, int *budget)
{
    while (client->host && client->queued_head < client->queued_events) {
        if (*budget <= 0) {
            return CLIENT_PASS_END;
        }
        (*budget)--;
        ENetEvent event = client->queued_event[client->queued_head++];
        int result = client_dispatch(client, &event);
        if (result == CLIENT_GONE) {
            client_drop_queued(client);
            return CLIENT_GONE;
        }
        if (result == CLIENT_PASS_END) {
            if (client->queued_head >= client->queued_events) {
                client->queued_head = 0;
                client->queued_events = 0;
            }
            return CLIENT_PASS_END;
        }
    }
    client->queued_head = 0;
    client->queued_events = 0;
    return client->host != NULL ? CLIENT_GO_ON : CLIENT_GONE;
}

int sorvik_link_figures(const SORVIK_CLIENT *client, SORVIK_LINK_FIGURES *f)
{
    return client ? sorvik_peer_figures(client->peer, f) : 0;
}

// The end of a pass begun at `from`: its resend waits held, and whether the
// connection must end as a lost one. A connection to this program's own
// server never does: its silence is this program held up.
static bool client_link_lost(SORVIK_CLIENT *client, enet_uint32 from)
{
    if (client->own) {
        sorvik_limit_own_resends(client->peer);
        return false;
    }
    return sorvik_check_link(client->peer, from, SORVIK_MAX_IN_FLIGHT) != SORVIK_LINK_UP;
}

// Ends a connection that can no longer deliver (sorvik_check_link) as a lost
// one: the server is told, so that its side ends too, and the disconnect is
// handed over at once or, while the client is only serviced, queued.
static void client_drop_link(SORVIK_CLIENT *client, int queue)
{
    ENetEvent gone;
    memset(&gone, 0, sizeof(gone));
    gone.type = ENET_EVENT_TYPE_DISCONNECT;
    gone.peer = client->peer;
    enet_peer_disconnect_now(client->peer, 0);
    if (queue) {
        client->queued_event[client->queued_events++] = gone;
        return;
    }
    client_drop_queued(client);
    client_dispatch(client, &gone);
}

void sorvik_service_client(SORVIK_CLIENT *client)
{
    if (!client || !client->host || !client->peer) {
        return;
    }
    if (!client->queued_event) {
        client->queued_event = (ENetEvent *)calloc(SORVIK_MAX_QUEUED_EVENTS, sizeof(ENetEvent));
        if (!client->queued_event) {
            return;
        }
    }
    // What a bounded pass left comes to the front, making room behind it.
    if (client->queued_head > 0) {
        int left = client->queued_events - client->queued_head;
        memmove(client->queued_event, client->queued_event + client->queued_head, sizeof(ENetEvent) * (size_t)left);
        client->queued_head = 0;
        client->queued_events = left;
    }
    // A full queue stops servicing: ENet keeps the rest until the next poll.
    enet_uint32 from = enet_time_get();
    ENetEvent event;
    while (client->queued_events < SORVIK_MAX_QUEUED_EVENTS && enet_host_service(client->host, &event, 0) > 0) {
        client->queued_event[client->queued_events++] = event;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            break; // nothing more arrives
        }
    }
    // The disconnect needs a place in the queue; without one the next pass
    // that resends the packet finds it again.
    if (client->peer && client_link_lost(client, from) && client->queued_events < SORVIK_MAX_QUEUED_EVENTS) {
        client_drop_link(client, 1);
    }
}

// One pass hands over at most SORVIK_MAX_POLL_EVENTS events, and ends after
// a message that changed the game's state (a start, pause, resume, end or
// refusal): a flood of anything costs the caller one pass per frame, and a
// flood of starts at most one match load. What is left stays queued (in the
// client's queue, or in ENet, which keeps received packets until they are
// asked for) and comes first in the next pass, in order.
void sorvik_poll_client(SORVIK_CLIENT *client)
{
    if (!client || !client->host || !client->peer) {
        return;
    }
    int budget = SORVIK_MAX_POLL_EVENTS;
    enet_uint32 from = enet_time_get();
    // What arrived while the client was only serviced comes first, in order.
    int result = client_dispatch_queued(client, &budget);
    ENetEvent event;
    // A callback may disconnect the client; stop as soon as the host is gone.
    while (result == CLIENT_GO_ON && budget > 0 && client->host && client->peer &&
           enet_host_service(client->host, &event, 0) > 0) {
        budget--;
        result = client_dispatch(client, &event);
        // A callback that had the connection serviced meanwhile (a match
        // load inside the start message) left what arrived then in the
        // queue: it is older than anything still to be received.
        if (result == CLIENT_GO_ON) {
            result = client_dispatch_queued(client, &budget);
        }
    }
    // Once per pass: what it sent has its resend waits held, and a
    // connection that cannot deliver, or holds too much undelivered, ends.
    if (client->host && client->peer && client_link_lost(client, from)) {
        client_drop_link(client, 0);
    }
    // Held game messages whose frames have all been consumed take effect now.
    SORVIK_GAME *g = sorvik_current_game;
    if (g && g->client == client && g->input_buffer) {
        sorvik_apply_held_messages(g, g->input_buffer->frames_read);
    }
}

static void client_send_chat(SORVIK_CLIENT *client, int type, SORVIK_SERIAL_DATA *sd)
{
    if (client->peer) {
        sorvik_send_client_packet(client, SORVIK_CHANNEL_CHAT, sorvik_create_packet(type, sd));
    }
}

void sorvik_set_client_screen_name(SORVIK_CLIENT *client, const char *name)
{
    unsigned char buffer[SORVIK_NAME_SIZE];
    SORVIK_SERIAL_DATA *sd = client->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_write(sd, name, (int)strlen(name) + 1);
    client_send_chat(client, SORVIK_CHAT_MESSAGE_SET_NAME, sd);
}

void sorvik_set_client_group(SORVIK_CLIENT *client, int group)
{
    unsigned char buffer[2];
    SORVIK_SERIAL_DATA *sd = client->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_putw(sd, group);
    client_send_chat(client, SORVIK_CHAT_MESSAGE_SET_GROUP, sd);
}

void sorvik_send_client_chat(SORVIK_CLIENT *client, const char *text, int group_only)
{
    unsigned char buffer[SORVIK_CHAT_TEXT_SIZE];
    SORVIK_SERIAL_DATA *sd = client->serial_data;
    sorvik_serialize(sd, buffer, sizeof(buffer));
    sorvik_write(sd, text, (int)strlen(text) + 1);
    client_send_chat(client, group_only ? SORVIK_CHAT_MESSAGE_GROUP_CHAT : SORVIK_CHAT_MESSAGE_CHAT, sd);
    if (client->host) {
        enet_host_flush(client->host);
    }
}

void sorvik_send_client_voip_data(SORVIK_CLIENT *client, const unsigned char *bytes, int n)
{
    if (client->peer && n > 0 && n <= SORVIK_VOIP_SIZE) {
        sorvik_send_client_packet(client, SORVIK_CHANNEL_CHAT, sorvik_build_packet(SORVIK_CHAT_MESSAGE_VOIP, bytes, n));
    }
}
