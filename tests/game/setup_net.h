// A networked game on loopback in one process: a server polled on its own
// thread (as the hosting thread does, with the relay of the typing
// messages), this machine's client attached to glz_client_game, and raw
// clients standing for other machines.
#pragma once

#include "setup_fixture.h"

#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class SetupNetFixture : public SetupFixture {
  protected:
    // Another machine: a bare network game with one player option per slot.
    struct Remote {
        SORVIK_CLIENT *client = NULL;
        SORVIK_GAME *game = NULL;
        int step[GLZ_MAX_PLAYERS] = {};
    };

    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static SORVIK_SERVER *&server_ref()
    {
        static SORVIK_SERVER *s;
        return s;
    }
    static SORVIK_GAME *&server_game_ref()
    {
        static SORVIK_GAME *g;
        return g;
    }
    static std::vector<int> &relayed()
    {
        static std::vector<int> r;
        return r;
    }

    // The server's game channel: 64 and 65 go to everyone with the
    // sender's playing slots, ascending.
    static int relay(SORVIK_MESSAGE *m)
    {
        if (m->type != GLZ_GAME_MESSAGE_TYPING && m->type != GLZ_GAME_MESSAGE_TYPING_DONE)
            return 1;
        SORVIK_SERVER *server = server_ref();
        SORVIK_GAME *g = server_game_ref();
        int sender = sorvik_get_client_from_peer(server, m->event->peer);
        unsigned char buffer[1 + 16];
        int n = 0;
        for (int i = 0; i < g->players && n < 16; i++) {
            if (g->player[i]->playing && g->player[i]->client == sender)
                buffer[1 + n++] = (unsigned char)i;
        }
        buffer[0] = (unsigned char)n;
        relayed().push_back(m->type);
        for (int c = 0; c < server->max_clients; c++) {
            if (server->client[c]->peer)
                sorvik_send_server_packet(server, c, SORVIK_CHANNEL_GAME, sorvik_build_packet(m->type, buffer, 1 + n));
        }
        return 1;
    }

    std::thread thread;
    std::atomic<bool> stop{false};
    std::vector<Remote *> remotes;
    int port = 0;

    void SetUp() override
    {
        SetupFixture::SetUp();
        if (HasFatalFailure())
            return;
        relayed().clear();
        port = glz_test_port(3);
        server_ref() = sorvik_create_server();
        server_game_ref() = sorvik_create_game(GLZ_NETWORK_GAME_NAME, SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        sorvik_setup_game_controllers(server_game_ref(), 8, 0, 128);
        ASSERT_TRUE(sorvik_open_game_server(server_game_ref(), server_ref(), port, 32));
        sorvik_set_server_channel_callback(server_ref(), SORVIK_CHANNEL_GAME, relay);
        thread = std::thread([this]() {
            while (!stop) {
                {
                    std::lock_guard<std::mutex> hold(lock());
                    sorvik_poll_server(server_ref());
                    sorvik_update_game_server(server_ref(), server_game_ref());
                }
                usleep(1000);
            }
        });
        glz_client = sorvik_create_client();
        ASSERT_TRUE(sorvik_connect_to_game_server(glz_client_game, glz_client, "127.0.0.1", port));
        sorvik_set_client_chat_callback(glz_client, glz_chat_callback);
        ASSERT_TRUE(pump_until([]() { return glz_client_game->client != NULL; }));
        // The accepted hello asked to watch.
        ASSERT_TRUE(pump_until([]() { return glz_client->watching == 1; }));
    }
    void TearDown() override
    {
        for (Remote *r : remotes) {
            sorvik_disconnect_from_game_server(r->game, r->client);
            sorvik_destroy_client(r->client);
            sorvik_destroy_game(r->game);
            delete r;
        }
        remotes.clear();
        glz_session_drop();
        stop = true;
        if (thread.joinable())
            thread.join();
        if (server_ref()) {
            sorvik_close_server(server_ref());
            sorvik_destroy_server(server_ref());
            sorvik_destroy_game(server_game_ref());
            server_ref() = NULL;
            server_game_ref() = NULL;
        }
        SetupFixture::TearDown();
    }

    // Another machine with the same content as this one.
    Remote *add_remote()
    {
        Remote *r = new Remote;
        remotes.push_back(r);
        r->client = sorvik_create_client();
        r->game = sorvik_create_game(GLZ_NETWORK_GAME_NAME, SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        sorvik_setup_game_controllers(r->game, 8, 0, 256);
        for (int row = 0; row < 2; row++) {
            const SORVIK_CONTENT_LIST *list = glz_client_game->local_content_list[row];
            for (int i = 0; list && i < list->count; i++)
                sorvik_add_game_content(r->game, row, list->content[i]);
        }
        for (int p = 0; p < GLZ_MAX_PLAYERS; p++)
            sorvik_add_player_option(r->game, p, &r->step[p]);
        EXPECT_TRUE(sorvik_connect_to_game_server(r->game, r->client, "127.0.0.1", port));
        EXPECT_TRUE(pump_until([r]() { return r->game->client != NULL; }));
        sorvik_watch_game(r->game);
        EXPECT_TRUE(pump_until([r]() { return r->client->watching == 1; }));
        return r;
    }

    void pump_once()
    {
        for (Remote *r : remotes) {
            sorvik_select_game(r->game);
            sorvik_poll_client(r->client);
        }
        sorvik_select_game(glz_client_game);
        if (glz_client)
            sorvik_poll_client(glz_client);
        usleep(1000);
    }
    bool pump_until(const std::function<bool()> &done, int ms = 30000) // generous: a loaded machine
    {
        for (int t = 0; t < ms; t++) {
            pump_once();
            if (done())
                return true;
        }
        return false;
    }
    void settle(int ms = 50)
    {
        for (int t = 0; t < ms; t++)
            pump_once();
    }
    // A screen tick with presses, then the network until `done`.
    bool press_until(int c, int binding, const std::function<bool()> &done)
    {
        press(c, binding);
        return pump_until(done);
    }
};
