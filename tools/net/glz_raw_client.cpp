// A raw client for the hostile-text drive: it joins a real game host on
// loopback, says the hello, and sends chat-channel messages with the exact
// bytes it is given, as no honest client would.
//
//   glz_raw_client --port P --game NAME ACTION ...
//
// Actions, in order:
//   name HEX   message 00 (set screen name): the bytes, then a zero byte
//   chat HEX   message 02 (a line to everybody): the bytes, then a zero byte
//   flood-chat N   chat lines "x", N a second, until the host drops the
//                  connection (at most RAW_FLOOD_MS)
//   flood-voice N  voice data (message 04) of 4000 bytes, N packets a
//                  second, the same way
// With --for S, a flood goes on for S seconds in all: each time the host
// drops the connection it connects again at once, says the hello and the
// actions before the flood again, and floods on, as a reconnecting
// flooder does; it then prints "connections C, dropped D, sent M" and ends
// with 0 when every connection but one the time ended was dropped.
// HEX is the bytes as hexadecimal digits ("f4908080"). Once the hello is
// echoed every action is sent; the client then waits until the host relays
// each chat line back (so its server has handled them all), prints "done"
// and leaves. A flood takes and acknowledges everything the host sends, as
// a sound link does, and ends the run: it prints "dropped after S s, sent
// M" when the host ends the connection ("kept" when it never does).
// Exit code 0 on success, 1 when the host does not answer in time (or,
// flooding, keeps the connection).
#include "sorvik/sorvik.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define RAW_WAIT_MS     30000 // longest wait for each answer of the host
#define RAW_FLOOD_MS    60000 // longest flood
#define RAW_VOICE_BYTES 4000

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of HEX and a zero byte after them; -1 when HEX is not hexadecimal.
static int parse_hex(const char *hex, unsigned char *out, int size)
{
    int n = 0;
    for (const char *p = hex; p[0]; p += 2) {
        int hi = hex_digit(p[0]), lo = p[1] ? hex_digit(p[1]) : -1;
        if (hi < 0 || lo < 0 || n >= size - 1)
            return -1;
        out[n++] = (unsigned char)(hi * 16 + lo);
    }
    out[n++] = 0;
    return n;
}

static bool send_raw(ENetPeer *peer, int channel, int type, const unsigned char *bytes, int n)
{
    ENetPacket *packet = sorvik_build_packet(type, bytes, n);
    return packet && enet_peer_send(peer, (enet_uint8)channel, packet) == 0;
}

// Services the connection until a packet of `type` arrives on `channel`;
// false when the time runs out or the connection ends first.
static bool wait_for(ENetHost *host, int channel, int type)
{
    for (int waited = 0; waited < RAW_WAIT_MS; waited += 50) {
        ENetEvent event;
        while (enet_host_service(host, &event, 50) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                return false;
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            bool hit = event.channelID == channel && event.packet->dataLength >= 1 && event.packet->data[0] == type;
            enet_packet_destroy(event.packet);
            if (hit)
                return true;
        }
    }
    return false;
}

// Sends `per_second` chat lines or voice packets, evenly, servicing the
// connection between them, until the host disconnects it (true then) or
// `until` (enet_time_get(); 0: RAW_FLOOD_MS from now) comes. `sent` counts
// on across calls.
static bool flood(ENetHost *host, ENetPeer *peer, bool voice, int per_second, enet_uint32 until, long *total)
{
    static unsigned char bytes[RAW_VOICE_BYTES];
    memset(bytes, 'x', sizeof(bytes));
    int type = voice ? SORVIK_CHAT_MESSAGE_VOIP : SORVIK_CHAT_MESSAGE_CHAT;
    int n = voice ? RAW_VOICE_BYTES : 2;
    bytes[n - 1] = voice ? 'x' : 0;
    long sent = 0;
    enet_uint32 start = enet_time_get();
    enet_uint32 length = until ? until - start : RAW_FLOOD_MS;
    for (;;) {
        enet_uint32 now = enet_time_get() - start;
        if (now >= length || now > 0x80000000u)
            break;
        long due = (long)((double)now * per_second / 1000.0) + 1;
        for (; sent < due; sent++)
            send_raw(peer, SORVIK_CHANNEL_CHAT, type, bytes, n);
        ENetEvent event;
        while (enet_host_service(host, &event, 1) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                printf("dropped after %.1f s, sent %ld\n", (enet_time_get() - start) / 1000.0, sent);
                fflush(stdout);
                *total += sent;
                return true;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }
    printf("kept, sent %ld\n", sent);
    fflush(stdout);
    *total += sent;
    return false;
}

// A connection to the host on loopback with the hello answered; NULL host
// when it cannot be made.
static ENetHost *connect_and_greet(int port, const char *game, ENetPeer **peer_out)
{
    ENetAddress address = {};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = (enet_uint16)port;
    ENetHost *host = enet_host_create(NULL, 1, SORVIK_CHANNELS, 0, 0);
    ENetPeer *peer = host ? enet_host_connect(host, &address, SORVIK_CHANNELS, 0) : NULL;
    ENetEvent event;
    bool ok = peer && enet_host_service(host, &event, RAW_WAIT_MS) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    if (!ok) {
        fprintf(stderr, "no connection to port %d\n", port);
        if (host)
            enet_host_destroy(host);
        return NULL;
    }
    // The hello: [w n][name with its zero byte].
    unsigned char hello[SORVIK_NAME_SIZE + 2];
    int n = (int)strlen(game) + 1;
    hello[0] = (unsigned char)(n & 0xFF);
    hello[1] = (unsigned char)(n >> 8);
    memcpy(hello + 2, game, (size_t)n);
    ok = send_raw(peer, SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID, hello, n + 2) &&
         wait_for(host, SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID);
    if (!ok) {
        fprintf(stderr, "the hello was not echoed\n");
        enet_host_destroy(host);
        return NULL;
    }
    *peer_out = peer;
    return host;
}

int main(int argc, char **argv)
{
    int port = 0, seconds = 0;
    const char *game = NULL;
    int first = 1;
    while (first + 1 < argc && argv[first][0] == '-') {
        if (strcmp(argv[first], "--port") == 0)
            port = atoi(argv[first + 1]);
        else if (strcmp(argv[first], "--game") == 0)
            game = argv[first + 1];
        else if (strcmp(argv[first], "--for") == 0)
            seconds = atoi(argv[first + 1]);
        first += 2;
    }
    if (port <= 0 || port > 65535 || !game || strlen(game) + 1 > SORVIK_NAME_SIZE || seconds < 0 || seconds > 3600 ||
        (argc - first) % 2 != 0) {
        fprintf(stderr, "usage: glz_raw_client --port P --game NAME [--for S] [name|chat HEX | "
                        "flood-chat|flood-voice N] ...\n");
        return 2;
    }
    if (enet_initialize() != 0)
        return 1;
    ENetPeer *peer = NULL;
    ENetHost *host = connect_and_greet(port, game, &peer);
    if (!host)
        return 1;
    printf("hello echoed\n");
    bool ok = true;
    int lines = 0;
    enet_uint32 until = seconds > 0 ? enet_time_get() + (enet_uint32)seconds * 1000 : 0;
    for (int i = first; ok && i + 1 < argc; i += 2) {
        bool flood_chat = strcmp(argv[i], "flood-chat") == 0;
        if (flood_chat || strcmp(argv[i], "flood-voice") == 0) {
            int rate = atoi(argv[i + 1]);
            if (rate < 1 || rate > 100000) {
                fprintf(stderr, "bad rate %s\n", argv[i + 1]);
                return 2;
            }
            long sent = 0;
            int connections = 1, dropped = 0;
            bool reconnected = true;
            for (;;) {
                bool gone = flood(host, peer, !flood_chat, rate, until, &sent);
                enet_host_destroy(host);
                host = NULL;
                dropped += gone;
                enet_uint32 left = until - enet_time_get();
                if (!until || !gone || left == 0 || left > 0x80000000u)
                    break;
                // At once again, with what came before the flood.
                host = connect_and_greet(port, game, &peer);
                if (!host) {
                    reconnected = false;
                    break;
                }
                connections++;
                for (int j = first; j < i; j += 2) {
                    unsigned char bytes[SORVIK_CHAT_TEXT_SIZE];
                    int count = parse_hex(argv[j + 1], bytes, sizeof(bytes));
                    bool chat = strcmp(argv[j], "chat") == 0;
                    if (count >= 0)
                        send_raw(peer, SORVIK_CHANNEL_CHAT,
                                 chat ? SORVIK_CHAT_MESSAGE_CHAT : SORVIK_CHAT_MESSAGE_SET_NAME, bytes, count);
                }
            }
            if (until)
                printf("connections %d, dropped %d, sent %ld\n", connections, dropped, sent);
            fflush(stdout);
            enet_deinitialize();
            // Every connection dropped; with --for, all but the one the time ended.
            return reconnected && dropped >= (until ? connections - 1 : 1) ? 0 : 1;
        }
        unsigned char bytes[SORVIK_CHAT_TEXT_SIZE];
        int count = parse_hex(argv[i + 1], bytes, sizeof(bytes));
        bool chat = strcmp(argv[i], "chat") == 0;
        if (count < 0 || (!chat && strcmp(argv[i], "name") != 0)) {
            fprintf(stderr, "bad action %s %s\n", argv[i], argv[i + 1]);
            return 2;
        }
        ok = send_raw(peer, SORVIK_CHANNEL_CHAT, chat ? SORVIK_CHAT_MESSAGE_CHAT : SORVIK_CHAT_MESSAGE_SET_NAME, bytes,
                      count);
        lines += chat ? 1 : 0;
        printf("sent %s %s\n", argv[i], argv[i + 1]);
    }
    // The host relays every chat line to every client, its sender included,
    // in order: the last relay follows the handling of everything before it.
    for (int i = 0; ok && i < lines; i++)
        ok = wait_for(host, SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT);
    enet_peer_disconnect(peer, 0);
    ENetEvent event;
    for (int waited = 0; waited < 2000 && enet_host_service(host, &event, 100) >= 0; waited += 100) {
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            break;
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
    enet_host_destroy(host);
    enet_deinitialize();
    printf(ok ? "done\n" : "no answer\n");
    fflush(stdout);
    return ok ? 0 : 1;
}
