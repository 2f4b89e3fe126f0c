// The transport: every read and write of ENet's own structures (see
// transport.h).
#include "sorvik/transport.h"

#include <string.h>

#include <algorithm>

#include <enet/time.h>

#include "sorvik/constants.h"

// The fields read here are laid out as in ENet 1.3.17, which ENet does not
// promise to keep; the build checks the same (CMakeLists.txt).
#if ENET_VERSION != ENET_VERSION_CREATE(1, 3, 17)
#error "sorvik's transport reads ENet 1.3.17's private peer and command fields, and this is another ENet release"
#endif

void sorvik_limit_host(ENetHost *host)
{
    host->maximumPacketSize = SORVIK_MAX_PACKET;
    host->maximumWaitingData = SORVIK_MAX_WAITING_DATA;
}

void sorvik_limit_peer(ENetPeer *peer)
{
    enet_peer_timeout(peer, SORVIK_PEER_TIMEOUT_LIMIT, SORVIK_PEER_TIMEOUT_MINIMUM, SORVIK_PEER_TIMEOUT_MAXIMUM);
}

void sorvik_trust_peer(ENetPeer *peer)
{
    enet_peer_timeout(peer, SORVIK_PEER_TIMEOUT_LIMIT, SORVIK_OWN_PEER_TIMEOUT, SORVIK_OWN_PEER_TIMEOUT);
}

// ---- resend waits ----

static bool peer_gone(const ENetPeer *peer)
{
    return peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE;
}

// ENet's first wait for a packet (rtt + 4 variance), and the longest wait
// the library lets a packet have.
static enet_uint32 first_wait(const ENetPeer *peer)
{
    return std::max<enet_uint32>(1, peer->roundTripTime + 4 * peer->roundTripTimeVariance);
}

static enet_uint32 longest_wait(enet_uint32 first) { return std::max<enet_uint32>(SORVIK_RESEND_WAIT_MAX, 2 * first); }

// The least time a command sent `sends` times has waited between its first
// send and its last, counted up to `enough`: ENet doubles each wait from the
// first (`first`), and a wait is never held below SORVIK_RESEND_WAIT_MAX.
// ENet keeps no first send time. Exact while the limit holds the waits; on a
// slow link, whose waits are held longer, the connection ends later, never
// early.
static enet_uint32 waits_before(int sends, enet_uint32 first, enet_uint32 enough)
{
    enet_uint32 total = 0;
    enet_uint32 wait = std::max<enet_uint32>(1, first);
    for (int i = 1; i < sends && total < enough; i++) {
        total += std::min<enet_uint32>(wait, SORVIK_RESEND_WAIT_MAX);
        wait = wait < SORVIK_RESEND_WAIT_MAX ? 2 * wait : wait;
    }
    return total;
}

// The walk over what a pass sent, newest first: ENet appends each send,
// first or again, to the end of the sent list, with the service's time.
// Sets *undelivered when one of them has waited the peer's longest time-out
// since its first send.
static int hold_pass_sends(ENetPeer *peer, enet_uint32 from, enet_uint32 now, int *undelivered)
{
    if (peer_gone(peer)) {
        return 0;
    }
    enet_uint32 first = first_wait(peer);
    enet_uint32 most = longest_wait(first);
    ENetList *sent = &peer->sentReliableCommands;
    int cut = 0;
    for (ENetListIterator it = enet_list_previous(enet_list_end(sent)); it != enet_list_end(sent);
         it = enet_list_previous(it)) {
        ENetOutgoingCommand *command = (ENetOutgoingCommand *)it;
        if (ENET_TIME_LESS(command->sentTime, from)) {
            break;
        }
        if (command->roundTripTimeout > most) {
            command->roundTripTimeout = most;
            // ENet looked at its clock for the next check with the doubled
            // wait: the held one is due first.
            enet_uint32 due = command->sentTime + most;
            if (ENET_TIME_LESS(due, peer->nextTimeout)) {
                peer->nextTimeout = due;
            }
            cut++;
        }
        // The command's first wait: ENet set its wait limit to that many
        // times the first, and the limit is left as ENet set it.
        enet_uint32 its_first = command->roundTripTimeoutLimit / std::max<enet_uint32>(1, peer->timeoutLimit);
        if (undelivered && command->sendAttempts > 1 &&
            waits_before(command->sendAttempts, its_first, peer->timeoutMaximum) +
                    ENET_TIME_DIFFERENCE(now, command->sentTime) >=
                peer->timeoutMaximum) {
            *undelivered = 1;
        }
    }
    return cut;
}

int sorvik_limit_resends(ENetPeer *peer, enet_uint32 from)
{
    return peer ? hold_pass_sends(peer, from, enet_time_get(), NULL) : 0;
}

void sorvik_limit_own_resends(ENetPeer *peer)
{
    if (!peer || peer_gone(peer)) {
        return;
    }
    peer->roundTripTime = std::min<enet_uint32>(peer->roundTripTime, SORVIK_OWN_ROUND_TRIP_MAX);
    peer->roundTripTimeVariance = std::min<enet_uint32>(peer->roundTripTimeVariance, SORVIK_OWN_ROUND_TRIP_MAX);
    // Whatever is out already (sent outside a pass too, or with the wait the
    // hold made) is due again within the longest wait.
    ENetList *sent = &peer->sentReliableCommands;
    for (ENetListIterator it = enet_list_begin(sent); it != enet_list_end(sent); it = enet_list_next(it)) {
        ENetOutgoingCommand *command = (ENetOutgoingCommand *)it;
        if (command->roundTripTimeout > SORVIK_RESEND_WAIT_MAX) {
            command->roundTripTimeout = SORVIK_RESEND_WAIT_MAX;
            enet_uint32 due = command->sentTime + SORVIK_RESEND_WAIT_MAX;
            if (ENET_TIME_LESS(due, peer->nextTimeout)) {
                peer->nextTimeout = due;
            }
        }
    }
}

// Reliable commands sent and not yet acknowledged, from ENet's per-channel
// counts (a command resent stays counted until it is acknowledged).
static int commands_in_flight(const ENetPeer *peer)
{
    int n = 0;
    for (size_t c = 0; peer->channels && c < peer->channelCount; c++) {
        for (int w = 0; w < ENET_PEER_RELIABLE_WINDOWS; w++) {
            n += peer->channels[c].reliableWindows[w];
        }
    }
    return n;
}

int sorvik_peer_backlog(ENetPeer *peer)
{
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) {
        return 0;
    }
    return commands_in_flight(peer) + (int)enet_list_size(&peer->outgoingCommands);
}

int sorvik_packet_commands(ENetPeer *peer, size_t length)
{
    // ENet's fragment size: the MTU less the datagram and fragment headers.
    size_t room = peer && peer->mtu > sizeof(ENetProtocolHeader) + sizeof(ENetProtocolSendFragment)
                      ? peer->mtu - sizeof(ENetProtocolHeader) - sizeof(ENetProtocolSendFragment)
                      : 1;
    return length <= room ? 1 : (int)((length + room - 1) / room);
}

int sorvik_check_link(ENetPeer *peer, enet_uint32 from, int max_in_flight)
{
    if (!peer) {
        return SORVIK_LINK_UP;
    }
    int undelivered = 0;
    hold_pass_sends(peer, from, enet_time_get(), &undelivered);
    if (peer->state != ENET_PEER_STATE_CONNECTED) {
        return SORVIK_LINK_UP; // connecting or leaving: ENet's own time-outs decide
    }
    if (undelivered) {
        return SORVIK_LINK_UNDELIVERED;
    }
    // ENet's shorter time-out asks for a wait grown to its limit, which a
    // held wait never reaches: the peer's silence is timed here. ENet clears
    // earliestTimeout on every acknowledgement and sets it when a packet's
    // wait ends unacknowledged.
    if (peer->earliestTimeout && ENET_TIME_DIFFERENCE(enet_time_get(), peer->earliestTimeout) >= peer->timeoutMinimum) {
        return SORVIK_LINK_SILENT;
    }
    return commands_in_flight(peer) > max_in_flight ? SORVIK_LINK_OVERFULL : SORVIK_LINK_UP;
}

int sorvik_host_service(ENetHost *host, ENetEvent *event, enet_uint32 timeout)
{
    enet_uint32 from = enet_time_get();
    int r = enet_host_service(host, event, timeout);
    for (size_t i = 0; i < host->peerCount; i++) {
        sorvik_limit_resends(&host->peers[i], from);
    }
    return r;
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
static thread_local int marked_taken = 0; // marks handed out by sorvik_next_marked_peer

// The peer a datagram comes from, checked as ENet checks it; NULL for a
// connection request or anything ENet would discard by itself.
static ENetPeer *datagram_peer(ENetHost *host, enet_uint16 peer_field)
{
    size_t id = peer_field & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    if (id >= host->peerCount) {
        return NULL;
    }
    ENetPeer *peer = &host->peers[id];
    if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE ||
        peer->address.host != host->receivedAddress.host || peer->address.port != host->receivedAddress.port) {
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
    switch (command->header.command & ENET_PROTOCOL_COMMAND_MASK) {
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
    if (!data || length < 2) {
        return 0;
    }
    enet_uint16 peer_field = (enet_uint16)((data[0] << 8) | data[1]);
    if (peer_field & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) {
        return 0; // no compressor is set up: ENet discards these itself
    }
    size_t at = (peer_field & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (host->checksum) {
        at += 4;
    }
    while (at + sizeof(ENetProtocolCommandHeader) <= length) {
        // Copied out: the commands in a datagram are not aligned.
        ENetProtocol command;
        memset(&command, 0, sizeof(command));
        enet_uint8 number = data[at] & ENET_PROTOCOL_COMMAND_MASK;
        size_t size = number < ENET_PROTOCOL_COMMAND_COUNT ? enet_protocol_command_size(number) : 0;
        if (size == 0 || size > sizeof(command) || at + size > length) {
            return 0; // ENet stops reading at the same place
        }
        memcpy(&command, data + at, size);
        int64_t packet;
        size_t payload;
        command_lengths(&command, &packet, &payload);
        if (packet > (int64_t)host->maximumPacketSize) {
            ENetPeer *peer = datagram_peer(host, peer_field);
            if (!peer) {
                return 0;
            }
            sorvik_mark_peer(peer);
            return 1; // dropped: nothing of it reaches ENet
        }
        at += size + payload;
    }
    return 0;
}

void sorvik_mark_peer(ENetPeer *peer)
{
    for (int i = 0; i < marked_peers; i++) {
        if (marked_peer[i] == peer) {
            return;
        }
    }
    if (marked_peers < SORVIK_MAX_MARKED) {
        marked_peer[marked_peers] = peer;
        marked_connect_id[marked_peers] = peer->connectID;
        marked_peers++;
    }
}

ENetPeer *sorvik_next_marked_peer()
{
    while (marked_taken < marked_peers) {
        int i = marked_taken++;
        ENetPeer *peer = marked_peer[i];
        if (!peer_gone(peer) && peer->connectID == marked_connect_id[i]) {
            return peer;
        }
    }
    sorvik_clear_marked_peers();
    return NULL;
}

void sorvik_clear_marked_peers()
{
    marked_peers = 0;
    marked_taken = 0;
}

// ---- figures ----

int sorvik_peer_figures(ENetPeer *peer, SORVIK_LINK_FIGURES *f)
{
    if (!peer || peer->state != ENET_PEER_STATE_CONNECTED) {
        return 0;
    }
    f->round_trip = peer->roundTripTime;
    f->round_trip_variance = peer->roundTripTimeVariance;
    f->packet_loss = peer->packetLoss;
    f->packets_lost = peer->packetsLost;
    f->packets_sent = peer->packetsSent;
    f->last_receive = peer->lastReceiveTime;
    f->earliest_timeout = peer->earliestTimeout;
    f->unacknowledged = (int)enet_list_size(&peer->sentReliableCommands);
    f->in_flight = commands_in_flight(peer);
    f->tries = 0;
    f->resend_wait = 0;
    if (!enet_list_empty(&peer->sentReliableCommands)) {
        const ENetOutgoingCommand *oldest = (const ENetOutgoingCommand *)enet_list_front(&peer->sentReliableCommands);
        f->tries = oldest->sendAttempts;
        f->resend_wait = oldest->roundTripTimeout;
    }
    f->in_transit = peer->reliableDataInTransit;
    f->throttle = peer->packetThrottle;
    f->waiting_data = peer->totalWaitingData;
    f->held = 0;
    for (size_t c = 0; peer->channels && c < peer->channelCount; c++) {
        f->held += (int)enet_list_size(&peer->channels[c].incomingReliableCommands);
    }
    f->acks_owed = (int)enet_list_size(&peer->acknowledgements);
    return 1;
}
