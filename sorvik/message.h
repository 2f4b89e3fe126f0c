// Packets (one type byte, then the payload) and the decoded message record
// that handlers and callbacks receive.
#pragma once

#include <enet/enet.h>

#include "sorvik/serialize.h"

struct SORVIK_MESSAGE {
    int type;            // the packet's first byte, 0 to 255
    unsigned char *data; // the payload: the byte after the type byte
    int data_size;       // payload length: packet length minus 1
    ENetEvent *event;    // receive event (peer, channel); NULL for local messages
};

typedef int (*SORVIK_MESSAGE_CALLBACK)(SORVIK_MESSAGE *message);
typedef int (*SORVIK_EVENT_CALLBACK)(ENetEvent *event);

// A reliable packet of the type byte and the serializer's bytes (sd NULL: the
// type byte alone). NULL when the packet cannot be made or sd overflowed.
ENetPacket *sorvik_create_packet(int type, SORVIK_SERIAL_DATA *sd);
// The same from a raw byte range; bytes NULL or n <= 0 gives the type byte alone.
ENetPacket *sorvik_build_packet(int type, const void *bytes, int n);
// Fills message from a receive event. Returns 0 (message emptied) for an
// event without a packet or with an empty one.
int sorvik_decode_message(SORVIK_MESSAGE *message, ENetEvent *event);

// Hands a packet to the peer on a channel; frees it when ENet refuses it.
// Returns 1 when queued.
int sorvik_send_packet(ENetPeer *peer, int channel, ENetPacket *packet);
// The same for a packet shared by several peers: never frees it; the caller
// releases it with sorvik_release_packet after the last send.
int sorvik_send_shared_packet(ENetPeer *peer, int channel, ENetPacket *packet);
// Frees a packet that no peer took (referenceCount 0); a packet queued to a
// peer is ENet's to free once sent. NULL is ignored.
void sorvik_release_packet(ENetPacket *packet);
