// tests/sorvik/loopback_match.h: a server game and an honest client on the
// test's thread, on loopback, beside a raw ENet host that plays a hostile
// connection: what the tests of hostile connections share. Each test ticks
// the parts itself and waits in its own way.
#pragma once

#include "sorvik/sorvik.h"

#define LOOPBACK_GAME_NAME "Glazwick v0.86"

struct LoopbackMatch {
    SORVIK_SERVER *server = nullptr;
    SORVIK_GAME *server_game = nullptr;
    SORVIK_CLIENT *client = nullptr;
    SORVIK_GAME *game = nullptr;
    ENetHost *hostile = nullptr;
    ENetPeer *hostile_peer = nullptr;

    // The server game on `port` (4 connections) and the honest client's
    // records with a ring of `ring` frames, connected to `client_port`
    // (the server's, or a relay's in front of it); the caller greets.
    bool open(int port, int client_port, int ring)
    {
        if (!sorvik_init()) {
            return false;
        }
        server = sorvik_create_server();
        server_game = sorvik_create_game(LOOPBACK_GAME_NAME, SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        sorvik_setup_game_controllers(server_game, 8, 0, 128);
        if (!sorvik_open_game_server(server_game, server, port, 4)) {
            return false;
        }
        client = sorvik_create_client();
        game = sorvik_create_game(LOOPBACK_GAME_NAME, SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        sorvik_setup_game_controllers(game, 8, 0, ring);
        if (!sorvik_begin_client_connection(client, "127.0.0.1", client_port)) {
            return false;
        }
        int connected = 0;
        for (int t = 0; t < 3000 && connected == 0; t++) {
            sorvik_poll_server(server);
            connected = sorvik_wait_client_connection(client, 5);
        }
        return connected == 1;
    }

    ~LoopbackMatch() { close(); }
    void close()
    {
        if (hostile) {
            enet_host_destroy(hostile);
            hostile = nullptr;
        }
        if (client) {
            sorvik_disconnect_from_game_server(game, client);
            sorvik_destroy_client(client);
            client = nullptr;
        }
        if (game) {
            sorvik_destroy_game(game);
            game = nullptr;
        }
        if (server) {
            sorvik_close_server(server);
            sorvik_destroy_server(server);
            server = nullptr;
            sorvik_exit();
        }
        if (server_game) {
            sorvik_destroy_game(server_game);
            server_game = nullptr;
        }
    }

    // Starts the hostile connection straight to the server; the caller
    // ticks until it is connected.
    bool begin_hostile()
    {
        hostile = enet_host_create(NULL, 1, SORVIK_CHANNELS, 0, 0);
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = server->address.port;
        hostile_peer = hostile ? enet_host_connect(hostile, &address, SORVIK_CHANNELS, 0) : NULL;
        return hostile_peer != NULL;
    }

    void hostile_send(int channel, int type, const void *bytes, int n)
    {
        if (hostile_peer && hostile_peer->state == ENET_PEER_STATE_CONNECTED) {
            sorvik_send_packet(hostile_peer, channel, sorvik_build_packet(type, bytes, n));
        }
    }

    void hostile_hello()
    {
        unsigned char buffer[64];
        SORVIK_SERIAL_DATA *sd = sorvik_create_serial_data();
        sorvik_serialize(sd, buffer, sizeof(buffer));
        sorvik_put_text(sd, LOOPBACK_GAME_NAME);
        hostile_send(SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID, sd->buffer, sd->size);
        sorvik_destroy_serial_data(sd);
    }
};
