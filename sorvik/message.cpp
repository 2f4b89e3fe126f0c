#include "sorvik/message.h"

#include <string.h>

ENetPacket *sorvik_build_packet(int type, const void *bytes, int n)
{
    if (!bytes || n <= 0) {
        n = 0;
    }
    if (n > SORVIK_MAX_PAYLOAD) {
        return NULL;
    }
    ENetPacket *packet = enet_packet_create(NULL, (size_t)n + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) {
        return NULL;
    }
    packet->data[0] = (enet_uint8)type;
    if (n > 0) {
        memcpy(packet->data + 1, bytes, (size_t)n);
    }
    return packet;
}

ENetPacket *sorvik_create_packet(int type, SORVIK_SERIAL_DATA *sd)
{
    if (!sd) {
        return sorvik_build_packet(type, NULL, 0);
    }
    if (sd->error) {
        return NULL;
    }
    return sorvik_build_packet(type, sd->buffer, sd->size);
}

int sorvik_decode_message(SORVIK_MESSAGE *message, ENetEvent *event)
{
    memset(message, 0, sizeof(*message));
    message->event = event;
    if (!event || !event->packet || event->packet->dataLength < 1 || event->packet->dataLength > SORVIK_MAX_PACKET) {
        return 0;
    }
    message->type = event->packet->data[0];
    message->data = event->packet->data + 1;
    message->data_size = (int)event->packet->dataLength - 1;
    return 1;
}

int sorvik_send_packet(ENetPeer *peer, int channel, ENetPacket *packet)
{
    if (!packet) {
        return 0;
    }
    if (!peer || enet_peer_send(peer, (enet_uint8)channel, packet) < 0) {
        sorvik_release_packet(packet);
        return 0;
    }
    return 1;
}

int sorvik_send_shared_packet(ENetPeer *peer, int channel, ENetPacket *packet)
{
    return peer && packet && enet_peer_send(peer, (enet_uint8)channel, packet) == 0;
}

void sorvik_release_packet(ENetPacket *packet)
{
    if (packet && packet->referenceCount == 0) {
        enet_packet_destroy(packet);
    }
}
