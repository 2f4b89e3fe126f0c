// Network game library over ENet on loopback: the server's tick with 16
// players and 31 connected clients, bytes on the wire per frame, and ticks
// from a client's input to its consumption.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "sorvik/sorvik.h"
#include "sorvik/transport.h" // the transport's own link check, measured here

namespace {
int bench_port() { return 40000 + (int)((unsigned)getpid() % 2000u) * 10; }

void drain_host(ENetHost *host)
{
    ENetEvent e;
    while (enet_host_service(host, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(e.packet);
        }
    }
}

// A server game with `players` playing slots owned by the first clients and
// the rest of `clients` connected raw hosts watching.
struct BenchServer {
    SORVIK_SERVER *server;
    SORVIK_GAME *game;
    std::vector<ENetHost *> hosts;

    bool open(int clients, int players, int port)
    {
        if (!sorvik_init()) {
            return false;
        }
        server = sorvik_create_server();
        game = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        sorvik_setup_game_controllers(game, 8, 0, 128);
        if (!sorvik_open_game_server(game, server, port, 32)) {
            return false;
        }
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = (enet_uint16)port;
        for (int i = 0; i < clients; i++) {
            ENetHost *h = enet_host_create(NULL, 1, SORVIK_CHANNELS, 0, 0);
            enet_host_connect(h, &address, SORVIK_CHANNELS, 0);
            hosts.push_back(h);
        }
        for (int t = 0; t < 2000; t++) {
            sorvik_poll_server(server);
            for (ENetHost *h : hosts) {
                drain_host(h);
            }
            int connected = 0;
            for (int i = 0; i < server->max_clients; i++) {
                connected += server->client[i]->peer != NULL;
            }
            if (connected == clients) {
                break;
            }
            usleep(1000);
        }
        for (int i = 0; i < clients; i++) {
            SORVIK_CLIENT *c = server->client[i];
            c->hello = 1;
            c->watching = 1;
            if (i < players) {
                game->player[i]->playing = 1;
                game->player[i]->client = i;
                c->players = 1;
                game->player_count++;
            }
        }
        game->state = SORVIK_GAME_STATE_PLAYING;
        game->input_buffer = sorvik_create_input_buffer(sorvik_game_frame_size(game), 128);
        return true;
    }
    void close()
    {
        for (ENetHost *h : hosts) {
            enet_host_destroy(h);
        }
        sorvik_close_server(server);
        sorvik_destroy_server(server);
        sorvik_destroy_game(game);
        sorvik_exit();
    }
};
} // namespace

static void BM_SorvikServerTick16Players31Clients(benchmark::State &state)
{
    BenchServer b;
    if (!b.open(31, 16, bench_port())) {
        state.SkipWithError("no server");
        return;
    }
    enet_uint32 sent_data = b.server->host->totalSentData;
    enet_uint32 sent_packets = b.server->host->totalSentPackets;
    int64_t frames = 0;
    int tick = 0;
    double busy = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int s = 0; s < 16; s++) {
            b.game->player_controller[s]->bits[0] = (uint8_t)(tick + s);
        }
        sorvik_poll_server(b.server);
        sorvik_update_game_server(b.server, b.game);
        frames += 31;
        tick++;
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        for (ENetHost *h : b.hosts) {
            drain_host(h);
        }
        state.ResumeTiming();
    }
    // UDP payload per frame datagram, plus the UDP header; the floor is the
    // UDP header, ENet's header with its sent time, one reliable send command
    // and the 17-byte message (type byte and 16 players).
    double datagrams = (double)(b.server->host->totalSentPackets - sent_packets);
    double bytes = (double)(b.server->host->totalSentData - sent_data);
    double per_frame = frames > 0 ? (bytes + 8.0 * datagrams) / (double)frames : 0;
    const double floor = 8 + 4 + sizeof(ENetProtocolSendReliable) + 17;
    state.counters["wire_bytes_per_frame"] = per_frame;
    state.counters["wire_floor"] = floor;
    state.counters["wire_ratio"] = per_frame / floor;
    // Share of the 1/60 s server tick, in percent (goal: at most 1).
    state.counters["tick_percent"] = tick > 0 ? busy / tick * 60.0 * 100.0 : 0;
    b.close();
}
BENCHMARK(BM_SorvikServerTick16Players31Clients)->Unit(benchmark::kMicrosecond);

// One client on loopback, stepped like the game (poll, input, consume) after
// each server tick; counts ticks from a distinct input to its consumption.
static void BM_SorvikInputToConsumptionTicks(benchmark::State &state)
{
    const int port = bench_port() + 1;
    sorvik_init();
    SORVIK_SERVER *server = sorvik_create_server();
    SORVIK_GAME *sg = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
    sorvik_setup_game_controllers(sg, 8, 0, 128);
    sorvik_open_game_server(sg, server, port, 4);
    SORVIK_CLIENT *client = sorvik_create_client();
    SORVIK_GAME *g = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
    sorvik_setup_game_controllers(g, 8, 0, 256);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = (enet_uint16)port;
    // Connect without blocking, servicing the server meanwhile.
    client->host = enet_host_create(NULL, 1, SORVIK_CHANNELS, 0, 0);
    client->peer = enet_host_connect(client->host, &address, SORVIK_CHANNELS, 0);
    sorvik_current_game = g;
    bool up = false;
    for (int t = 0; t < 2000 && !up; t++) {
        sorvik_poll_server(server);
        ENetEvent e;
        up = enet_host_service(client->host, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_CONNECT;
    }
    unsigned char hello[64];
    SORVIK_SERIAL_DATA *sd = g->serial_data;
    sorvik_serialize(sd, hello, sizeof(hello));
    sorvik_put_text(sd, g->name);
    sorvik_send_client_packet(client, SORVIK_CHANNEL_GAME, sorvik_create_packet(SORVIK_GAME_MESSAGE_CHECK_ID, sd));
    auto tick = [&]() {
        sorvik_poll_server(server);
        sorvik_update_game_server(server, sg);
        sorvik_poll_client(client);
    };
    for (int t = 0; t < 500 && !g->client; t++) {
        tick();
        usleep(200);
    }
    sorvik_watch_game(g);
    sorvik_connect_to_game(g, 0, -1);
    for (int t = 0; t < 500 && !client->master; t++) {
        tick();
        usleep(200);
    }
    sorvik_start_game(g);
    for (int t = 0; t < 500 && !g->input_buffer; t++) {
        tick();
        usleep(200);
    }
    int64_t total = 0, samples = 0;
    uint8_t marker = 0;
    for (auto _ : state) {
        marker = (uint8_t)(marker == 255 ? 1 : marker + 1);
        for (int b = 0; b < 8; b++) {
            g->controller[0]->button[b] = (uint8_t)((marker >> b) & 1);
        }
        sorvik_update_game(g, 1);
        int ticks = 0;
        bool seen = false;
        while (!seen && ticks < 100) {
            usleep(100);
            tick();
            ticks++;
            while (g->input_buffer && sorvik_get_input_buffer_frames(g->input_buffer) > 0) {
                sorvik_game_logic(g);
                seen = seen || g->player_controller[0]->bits[0] == marker;
            }
        }
        total += ticks;
        samples++;
    }
    state.counters["ticks_input_to_consumption"] = samples ? (double)total / (double)samples : 0;
    sorvik_disconnect_client_from_server(client);
    sorvik_destroy_client(client);
    sorvik_destroy_game(g);
    sorvik_close_server(server);
    sorvik_destroy_server(server);
    sorvik_destroy_game(sg);
    sorvik_exit();
}
BENCHMARK(BM_SorvikInputToConsumptionTicks)->Iterations(200);

// The end of a service pass: every connection's resend waits held and its
// link checked, at 16 clients that acknowledge nothing with 300 reliable
// packets each in flight. `walked` 0: the pass sent nothing (its usual
// case: only what a pass sent is read); 1: every packet was sent in the
// pass (the most a pass can have to read).
static void BM_SorvikLinkCheck16PeersInFlight(benchmark::State &state)
{
    const int peers = 16, in_flight = 300;
    const bool walked = state.range(0) != 0;
    sorvik_init();
    SORVIK_SERVER *server = sorvik_create_server();
    std::vector<ENetHost *> hosts;
    if (!sorvik_open_server(server, bench_port() + 2 + (walked ? 1 : 0), peers)) {
        state.SkipWithError("no server");
        sorvik_destroy_server(server);
        sorvik_exit();
        return;
    }
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = server->address.port;
    for (int i = 0; i < peers; i++) {
        ENetHost *h = enet_host_create(NULL, 1, SORVIK_CHANNELS, 0, 0);
        enet_host_connect(h, &address, SORVIK_CHANNELS, 0);
        hosts.push_back(h);
    }
    int connected = 0;
    for (int t = 0; t < 2000 && connected < peers; t++) {
        sorvik_poll_server(server);
        for (ENetHost *h : hosts) {
            drain_host(h);
        }
        connected = 0;
        for (int i = 0; i < peers; i++) {
            connected += server->client[i]->peer != NULL;
        }
        usleep(1000);
    }
    // The clients are never serviced again: nothing is acknowledged.
    enet_uint32 sent_from = enet_time_get();
    unsigned char byte = 1;
    for (int i = 0; i < peers; i++) {
        for (int p = 0; p < in_flight; p++) {
            sorvik_send_server_packet(server, i, SORVIK_CHANNEL_GAME,
                                      sorvik_build_packet(SORVIK_GAME_MESSAGE_INPUT, &byte, 1));
        }
    }
    enet_host_flush(server->host);
    int64_t lost = 0;
    for (auto _ : state) {
        enet_uint32 from = walked ? sent_from : enet_time_get();
        for (int i = 0; i < peers; i++) {
            lost += sorvik_check_link(server->client[i]->peer, from, server->max_in_flight) != SORVIK_LINK_UP;
        }
    }
    state.counters["peers"] = connected;
    state.counters["in_flight_each"] = in_flight;
    state.counters["lost"] = (double)lost;
    for (ENetHost *h : hosts) {
        enet_host_destroy(h);
    }
    sorvik_close_server(server);
    sorvik_destroy_server(server);
    sorvik_exit();
}
BENCHMARK(BM_SorvikLinkCheck16PeersInFlight)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
