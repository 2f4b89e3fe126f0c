// Chat channel. Client to server: 0 [name\0] set screen name, 1 [w group],
// 2 / 3 [text\0] a line to everybody / to the sender's group, 4 / 5 raw voice
// bytes. Server to client: 0 and 1 echo, 2 [w n][w m][name\0][text\0] a line,
// 4 [w sender slot][bytes] voice.
#include "sorvik/chat.h"
#include "kvf/utf8.h"

#include <stdio.h>
#include <string.h>

ENetPacket *sorvik_create_chat_packet(SORVIK_SERIAL_DATA *serial_data, const char *name, const char *text)
{
    unsigned char buffer[SORVIK_CHAT_RELAY_SIZE];
    sorvik_serialize(serial_data, buffer, sizeof(buffer));
    int n = (int)strlen(name) + 1;
    int m = (int)strlen(text) + 1;
    sorvik_putw(serial_data, n);
    sorvik_putw(serial_data, m);
    sorvik_write(serial_data, name, n);
    sorvik_write(serial_data, text, m);
    return sorvik_create_packet(SORVIK_CHAT_MESSAGE_CHAT, serial_data);
}

// Sends one shared packet to every connected slot of the set; a slot whose
// link, or this poll, cannot take another relay misses it.
static void chat_relay(SORVIK_SERVER *server, int sender, ENetPacket *packet, int group_only, int skip_sender)
{
    if (!packet) {
        return;
    }
    SORVIK_CLIENT *from = server->client[sender];
    for (int i = 0; i < server->max_clients; i++) {
        SORVIK_CLIENT *c = server->client[i];
        if (!c->peer || (skip_sender && i == sender) || (group_only && c->group != from->group)) {
            continue;
        }
        sorvik_send_server_relay(server, i, SORVIK_CHANNEL_CHAT, packet);
    }
    sorvik_release_packet(packet);
}

void sorvik_handle_server_chat_message(SORVIK_SERVER *server, SORVIK_MESSAGE *message)
{
    int sender = sorvik_get_client_from_peer(server, message->event->peer);
    if (sender < 0) {
        return;
    }
    SORVIK_CLIENT *c = server->client[sender];
    SORVIK_SERIAL_DATA *sd = server->serial_data;
    sorvik_serialize_message(sd, message);
    if (message->type == SORVIK_CHAT_MESSAGE_SET_NAME) {
        // Identity is taken before the hello: the name travels beside the
        // hello on another channel, whose order ENet does not keep.
        char name[SORVIK_NAME_SIZE];
        if (sorvik_get_rest_text(sd, name, sizeof(name))) {
            snprintf(c->screen_name, sizeof(c->screen_name), "%s", name);
            sorvik_send_packet(c->peer, SORVIK_CHANNEL_CHAT,
                               sorvik_build_packet(SORVIK_CHAT_MESSAGE_SET_NAME, name, (int)strlen(name) + 1));
        }
        return;
    }
    if (!c->hello) {
        return;
    }
    switch (message->type) {
    case SORVIK_CHAT_MESSAGE_SET_GROUP: {
        int16_t group;
        if (sorvik_getw(sd, &group)) {
            c->group = group;
            sorvik_send_packet(c->peer, SORVIK_CHANNEL_CHAT,
                               sorvik_build_packet(SORVIK_CHAT_MESSAGE_SET_GROUP, message->data, 2));
        }
        break;
    }
    case SORVIK_CHAT_MESSAGE_CHAT:
    case SORVIK_CHAT_MESSAGE_GROUP_CHAT: {
        char text[SORVIK_CHAT_TEXT_SIZE];
        if (sorvik_get_rest_text(sd, text, sizeof(text))) {
            // The relay must fit the receivers' name buffer too.
            char name[SORVIK_CHAT_NAME_SIZE];
            size_t len = strnlen(c->screen_name, sizeof(name) - 1);
            memcpy(name, c->screen_name, len);
            name[len] = 0;
            chat_relay(server, sender, sorvik_create_chat_packet(sd, name, text),
                       message->type == SORVIK_CHAT_MESSAGE_GROUP_CHAT, 0);
        }
        break;
    }
    case SORVIK_CHAT_MESSAGE_VOIP:
    case SORVIK_CHAT_MESSAGE_GROUP_VOIP:
        if (message->data_size > 0 && message->data_size <= SORVIK_VOIP_SIZE) {
            unsigned char buffer[2 + SORVIK_VOIP_SIZE];
            sorvik_serialize(sd, buffer, sizeof(buffer));
            sorvik_putw(sd, sender);
            sorvik_write(sd, message->data, message->data_size);
            chat_relay(server, sender, sorvik_create_packet(SORVIK_CHAT_MESSAGE_VOIP, sd),
                       message->type == SORVIK_CHAT_MESSAGE_GROUP_VOIP, 1);
        }
        break;
    default:
        break;
    }
}

void sorvik_handle_client_chat_message(SORVIK_CLIENT *client, SORVIK_MESSAGE *message)
{
    SORVIK_SERIAL_DATA *sd = client->serial_data;
    sorvik_serialize_message(sd, message);
    switch (message->type) {
    case SORVIK_CHAT_MESSAGE_SET_NAME: {
        char name[SORVIK_NAME_SIZE];
        if (sorvik_get_rest_text(sd, name, sizeof(name))) {
            snprintf(client->screen_name, sizeof(client->screen_name), "%s", name);
        }
        break;
    }
    case SORVIK_CHAT_MESSAGE_SET_GROUP: {
        int16_t group;
        if (sorvik_getw(sd, &group)) {
            client->group = group;
        }
        break;
    }
    case SORVIK_CHAT_MESSAGE_CHAT:
    case SORVIK_CHAT_MESSAGE_GROUP_CHAT: {
        uint16_t n = 0, m = 0;
        char name[SORVIK_CHAT_NAME_SIZE];
        char text[SORVIK_CHAT_TEXT_SIZE];
        sorvik_getuw(sd, &n);
        sorvik_getuw(sd, &m);
        if (sd->error || n < 1 || m < 1 || n > sizeof(name) || m > sizeof(text) || !sorvik_read(sd, name, n) ||
            !sorvik_read(sd, text, m)) {
            break;
        }
        name[n - 1] = 0;
        text[m - 1] = 0;
        kvf_utf8_sanitize(name, sizeof(name));
        kvf_utf8_sanitize(text, sizeof(text));
        if (client->chat_callback) {
            client->chat_callback(name, text);
        }
        break;
    }
    case SORVIK_CHAT_MESSAGE_VOIP:
    case SORVIK_CHAT_MESSAGE_GROUP_VOIP: {
        int16_t sender;
        unsigned char bytes[SORVIK_VOIP_SIZE];
        int n = message->data_size - 2;
        if (!sorvik_getw(sd, &sender) || n < 0 || n > SORVIK_VOIP_SIZE || !sorvik_read(sd, bytes, n)) {
            break;
        }
        if (client->voip_callback) {
            client->voip_callback(sender, bytes, n);
        }
        break;
    }
    default:
        break;
    }
}
