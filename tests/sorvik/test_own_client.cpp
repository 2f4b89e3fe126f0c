// The hosting program's own client (the one connection from the address the
// server was told of) beside a remote client that also comes from loopback:
// both held up, neither serviced while the server sends frames, the remote
// one is dropped at the library's bound and the own one is kept and catches
// up on every frame; the own one's chat is not cut to a budget, the remote
// one's is. Bounds are on passes and on what was sent, never on seconds
// alone.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <thread>

#include "glz_test.h"
#include "sorvik/sorvik.h"

namespace {

#define OWN_GAME_NAME "Glazwick v0.86"

int own_heard_remote = 0; // chat lines the own client got from "remote"
int remote_heard_own = 0; // chat lines the remote client got from "own"

void own_chat(const char *name, const char *) { own_heard_remote += strcmp(name, "remote") == 0; }
void remote_chat(const char *name, const char *) { remote_heard_own += strcmp(name, "own") == 0; }

struct Side {
    SORVIK_CLIENT *client = nullptr;
    SORVIK_GAME *game = nullptr;
    int slot = -1; // the server's client slot of this connection
};

struct OwnMatch {
    SORVIK_SERVER *server = nullptr;
    SORVIK_GAME *server_game = nullptr;
    Side own, remote;
    int sent = 0; // frames the server sent since the match started

    ~OwnMatch()
    {
        for (Side *s : {&own, &remote}) {
            if (s->client) {
                sorvik_disconnect_from_game_server(s->game, s->client);
                sorvik_destroy_client(s->client);
            }
            sorvik_destroy_game(s->game);
        }
        if (server) {
            sorvik_close_server(server);
            sorvik_destroy_server(server);
            sorvik_exit();
        }
        sorvik_destroy_game(server_game);
    }

    static SORVIK_GAME *make_game(int ring)
    {
        SORVIK_GAME *g = sorvik_create_game(OWN_GAME_NAME, SORVIK_GAME_TYPE_CONTROLLERS, 16, 4, NULL);
        if (g) {
            sorvik_setup_game_controllers(g, 8, 0, ring);
        }
        return g;
    }

    void poll(Side &s)
    {
        sorvik_select_game(s.game);
        sorvik_poll_client(s.client);
        while (s.game->input_buffer && sorvik_get_input_buffer_frames(s.game->input_buffer) > 0) {
            sorvik_game_logic(s.game);
        }
    }

    // One pass: the server's poll and `frames` frames, then each side named.
    void tick(bool own_too, bool remote_too, int frames = 1)
    {
        sorvik_poll_server(server);
        for (int i = 0; i < frames; i++) {
            sent += server_game->state == SORVIK_GAME_STATE_PLAYING && server_game->input_buffer;
            sorvik_update_game_server(server, server_game);
        }
        if (own_too) {
            poll(own);
        }
        if (remote_too) {
            poll(remote);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    template <typename F>
    bool until(F done, int passes = 20000)
    {
        for (int pass = 0; !done(); pass++) {
            if (pass >= passes) {
                return false;
            }
            tick(true, true);
        }
        return true;
    }

    // The server, the own client from its bound loopback socket (the server
    // told of it first, as the hosting program does) and the remote one,
    // both greeted, named and watching.
    bool open()
    {
        own_heard_remote = remote_heard_own = 0;
        if (!sorvik_init()) {
            return false;
        }
        int port = glz_test_port(0);
        server = sorvik_create_server();
        server_game = make_game(128);
        if (!server || !server_game || !sorvik_open_game_server(server_game, server, port, 4)) {
            return false;
        }
        own.client = sorvik_create_client();
        remote.client = sorvik_create_client();
        own.game = make_game(8192); // every frame of the hold fits
        remote.game = make_game(8192);
        ENetAddress local;
        if (!own.client || !remote.client || !own.game || !remote.game ||
            !sorvik_begin_own_client_connection(own.client, port, &local)) {
            return false;
        }
        sorvik_set_server_own_client(server, &local);
        if (!sorvik_begin_client_connection(remote.client, "127.0.0.1", port)) {
            return false;
        }
        int own_up = 0, remote_up = 0;
        for (int t = 0; t < 3000 && (own_up != 1 || remote_up != 1); t++) {
            sorvik_poll_server(server);
            own_up = own_up == 1 ? 1 : sorvik_wait_client_connection(own.client, 1);
            remote_up = remote_up == 1 ? 1 : sorvik_wait_client_connection(remote.client, 1);
        }
        if (own_up != 1 || remote_up != 1) {
            return false;
        }
        for (Side *s : {&own, &remote}) {
            sorvik_greet_game_server(s->game, s->client);
        }
        if (!until([&]() { return own.game->client && remote.game->client; })) {
            return false;
        }
        sorvik_set_client_chat_callback(own.client, own_chat);
        sorvik_set_client_chat_callback(remote.client, remote_chat);
        sorvik_set_client_screen_name(own.client, "own");
        sorvik_set_client_screen_name(remote.client, "remote");
        for (Side *s : {&own, &remote}) {
            sorvik_select_game(s->game);
            sorvik_watch_game(s->game);
        }
        // Each side's slot on the server, found by its name once it watches.
        return until([&]() {
            for (int i = 0; i < server->max_clients; i++) {
                const SORVIK_CLIENT *c = server->client[i];
                if (c->peer && c->watching && strcmp(c->screen_name, "own") == 0) {
                    own.slot = i;
                }
                if (c->peer && c->watching && strcmp(c->screen_name, "remote") == 0) {
                    remote.slot = i;
                }
            }
            return own.slot >= 0 && remote.slot >= 0;
        });
    }

    // A player each (the own client's is the master's), and the match started.
    bool start()
    {
        sorvik_select_game(own.game);
        sorvik_connect_to_game(own.game, 0, -1);
        if (!until([&]() { return own.client->master != 0; })) {
            return false;
        }
        sorvik_select_game(remote.game);
        sorvik_connect_to_game(remote.game, 0, -1);
        if (!until([&]() { return server_game->player_count == 2; })) {
            return false;
        }
        sorvik_select_game(own.game);
        sorvik_start_game(own.game);
        sent = 0;
        return until([&]() { return own.game->input_buffer && remote.game->input_buffer; });
    }
};

// Both clients held (as a host's main thread blocked, or a remote machine
// stopped): the server sends four frames a pass and services neither. The
// remote connection is dropped once it has left more than the bound
// unacknowledged; the own one, past the same bound, is kept, and once it is
// serviced again it takes every frame the server sent.
TEST(OwnClient, HeldItIsKeptWhereARemoteOneIsDroppedAndCatchesUp)
{
    OwnMatch m;
    ASSERT_TRUE(m.open());
    EXPECT_EQ(m.server->client[m.own.slot]->own, 1);
    EXPECT_EQ(m.server->client[m.remote.slot]->own, 0) << "a loopback peer from another port is a remote one";
    ASSERT_TRUE(m.start());
    int passes = 0;
    while (m.server->client[m.remote.slot]->peer && passes++ < 20000) {
        m.tick(false, false, 4);
    }
    EXPECT_EQ(m.server->client[m.remote.slot]->peer, nullptr)
        << "the held remote client was kept, " << m.sent << " frames sent";
    // Frames on, the own client still held: well past the bound.
    for (int i = 0; i < 64; i++) {
        m.tick(false, false, 4);
    }
    ASSERT_GT(m.sent, SORVIK_MAX_IN_FLIGHT + 64);
    ASSERT_NE(m.server->client[m.own.slot]->peer, nullptr) << "the server dropped its own client";
    // Serviced again, the own client takes every frame, in order, and its
    // player is still in the match.
    int sent = m.sent;
    for (int pass = 0; pass < 20000 && m.own.game->input_buffer->frames_read < sent; pass++) {
        m.tick(true, false, 0);
    }
    EXPECT_EQ(m.own.game->input_buffer->frames_read, sent);
    EXPECT_EQ(m.own.game->input_buffer->gap, 0);
    EXPECT_NE(m.own.client->peer, nullptr);
    EXPECT_TRUE(m.server_game->player[0]->playing);
    EXPECT_EQ(m.server_game->player_count, 1) << "only the remote client's player left";
}

// Twenty chat lines at once from each: the own client's all reach the remote
// one; the remote one's are cut to the chat budget (its burst, then its rate
// over the time the test took).
TEST(OwnClient, ItsChatIsNotCutToABudget)
{
    OwnMatch m;
    ASSERT_TRUE(m.open());
    const int lines = 20;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; i++) {
        sorvik_send_client_chat(m.own.client, "from own", 0);
        sorvik_send_client_chat(m.remote.client, "from remote", 0);
    }
    EXPECT_TRUE(m.until([&]() { return remote_heard_own == lines; }));
    m.until([&]() { return false; }, 300); // anything of the remote's still on its way
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(remote_heard_own, lines);
    EXPECT_LE(own_heard_remote, SORVIK_BUDGET_CHAT_BURST + SORVIK_BUDGET_CHAT_RATE * ((int)seconds + 1));
    EXPECT_LT(own_heard_remote, lines);
    EXPECT_NE(m.server->client[m.own.slot]->peer, nullptr);
}

} // namespace
