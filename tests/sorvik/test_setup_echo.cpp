// A player's setup state over a slow link: the server's answers to a local
// slot's requests arrive after newer local changes. The owner's state never
// goes back, the game hears of an answer only once it answers the newest
// request, and every machine ends with what the owner chose last.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "glz_test.h"
#include "sorvik/sorvik.h"

namespace {
typedef std::vector<unsigned char> Bytes;

const int SLOTS = 16;

// What a game's callback heard, per game.
struct Heard {
    int type;
    Bytes payload;
};
std::vector<Heard> *hearing = NULL;

int record_heard(SORVIK_MESSAGE *m)
{
    if (hearing) {
        hearing->push_back({m->type, Bytes(m->data, m->data + m->data_size)});
    }
    return 0;
}

// [w slot][w n][name\0][w 1][l step]: a slot's options as this game sends them.
Bytes options_payload(int slot, const char *name, int step)
{
    Bytes b = {(unsigned char)slot, 0};
    int n = (int)strlen(name) + 1;
    b.push_back((unsigned char)n);
    b.push_back(0);
    b.insert(b.end(), name, name + n);
    b.insert(b.end(), {1, 0, (unsigned char)step, 0, 0, 0});
    return b;
}

Bytes select_payload(int slot, int row, unsigned char id)
{
    return {(unsigned char)slot, 0, (unsigned char)row, 0, id, 0, 0, 0};
}

// An attached client game whose server is the test: whatever it sends goes
// nowhere, and the test hands it the server's answers when it likes.
struct HeldAnswers {
    SORVIK_CLIENT *client;
    SORVIK_GAME *g;
    int step[SLOTS] = {0};
    std::vector<Heard> heard;

    HeldAnswers()
    {
        client = sorvik_create_client();
        g = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, SLOTS, 4, record_heard);
        sorvik_setup_game_controllers(g, 8, 0, 8);
        for (int p = 0; p < SLOTS; p++) {
            sorvik_add_player_option(g, p, &step[p]);
        }
        for (uint32_t id = 100; id < 103; id++) {
            sorvik_add_game_content(g, 0, id);
        }
        sorvik_select_game(g);
        hearing = &heard;
        receive(SORVIK_GAME_MESSAGE_CHECK_ID, {15, 0});
        // Slot 0 is this machine's (controller 0), slot 1 another's.
        receive(SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0, 0});
        receive(SORVIK_GAME_MESSAGE_ADD_PLAYER, {0, 0, 2, 0, 'p', 0});
        receive(SORVIK_GAME_MESSAGE_ADD_PLAYER, {1, 0, 2, 0, 'q', 0});
        heard.clear();
    }
    ~HeldAnswers()
    {
        hearing = NULL;
        sorvik_destroy_game(g);
        sorvik_destroy_client(client);
    }
    void receive(int type, const Bytes &payload)
    {
        Bytes exact(payload);
        exact.shrink_to_fit();
        SORVIK_MESSAGE m = {type, exact.empty() ? NULL : exact.data(), (int)exact.size(), NULL};
        if (sorvik_handle_client_game_message(client, &m) && client->channel_callback[SORVIK_CHANNEL_GAME]) {
            client->channel_callback[SORVIK_CHANNEL_GAME](&m);
        }
    }
    // The local player changes its state and sends it; returns the echo the
    // server will send back.
    Bytes choose(const char *name, int value)
    {
        snprintf(g->player[0]->name, SORVIK_NAME_SIZE, "%s", name);
        step[0] = value;
        sorvik_update_player_options(g, 0);
        return options_payload(0, name, value);
    }
    int heard_count(int type)
    {
        int n = 0;
        for (const Heard &h : heard) {
            n += h.type == type;
        }
        return n;
    }
};
} // namespace

// The answers of older states come back after newer changes, with copies of
// the server's state among them (a further join of this machine): the local
// state stays what the player chose, and while requests are unanswered only
// the answer of the newest reaches the game.
TEST(HeldAnswers, OlderAnswersOfLocalOptionsChangeNothing)
{
    HeldAnswers f;
    Bytes ready = f.choose("ann", 6);   // ready
    Bytes back = f.choose("ann", 4);    // not ready again
    Bytes again = f.choose("ann", 6);   // ready again: the same bytes as the first
    Bytes renamed = f.choose("bob", 6); // another profile
    struct Answer {
        const char *what;
        Bytes payload;
        bool heard;
    };
    const std::vector<Answer> answers = {
        {"the first ready", ready, false}, {"a copy of the server's state", ready, false},
        {"not ready", back, false},        {"ready again", again, false},
        {"the newest", renamed, true},     {"a copy once everything is answered", renamed, true},
    };
    for (const Answer &a : answers) {
        SCOPED_TRACE(a.what);
        f.heard.clear();
        f.receive(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, a.payload);
        EXPECT_EQ(f.step[0], 6);
        EXPECT_STREQ(f.g->player[0]->name, "bob");
        EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS), a.heard ? 1 : 0);
    }
    // Another machine's slot follows the server, answer by answer.
    f.receive(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, options_payload(1, "cy", 4));
    EXPECT_EQ(f.step[1], 4);
    EXPECT_STREQ(f.g->player[1]->name, "cy");
    // The server's screen name for a local slot (a further join hears every
    // slot) leaves the player's own name; another's slot takes it.
    f.receive(SORVIK_GAME_MESSAGE_ADD_PLAYER, {0, 0, 2, 0, 'p', 0});
    f.receive(SORVIK_GAME_MESSAGE_ADD_PLAYER, {1, 0, 2, 0, 'q', 0});
    EXPECT_STREQ(f.g->player[0]->name, "bob");
    EXPECT_STREQ(f.g->player[1]->name, "q");
}

// A slot that leaves forgets what it asked: the next player of the slot
// starts with nothing unanswered, and the server's answers count from there.
TEST(HeldAnswers, ALeaveForgetsTheUnansweredRequests)
{
    HeldAnswers f;
    f.choose("ann", 1);
    f.choose("ann", 3);
    f.receive(SORVIK_GAME_MESSAGE_REMOVE_PLAYER, {0, 0});
    f.receive(SORVIK_GAME_MESSAGE_CONNECT, {0, 0, 0, 0});
    f.receive(SORVIK_GAME_MESSAGE_ADD_PLAYER, {0, 0, 2, 0, 'p', 0});
    EXPECT_EQ(f.g->player[0]->options_sent.count, 0);
    Bytes fresh = f.choose("dee", 0);
    f.heard.clear();
    f.receive(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, fresh);
    EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS), 1);
}

// Content choices are stored as the server orders them, on every machine
// alike; the game hears an answer of its own requests only when it answers
// the newest, and anything else when nothing is unanswered. A refused
// request (no answer) is overtaken by the next one answered.
TEST(HeldAnswers, ContentAnswersReachTheGameOnlyForTheNewestRequest)
{
    HeldAnswers f;
    struct Step {
        const char *what;
        int ask; // an id this machine asks for first, 0 none
        unsigned char answer;
        bool heard;
    };
    const std::vector<Step> steps = {
        {"asked 100, then 101: the answer of 100", 100, 0, false},
        {"", 101, 100, false},
        {"the answer of 101", 0, 101, true},
        {"the server replaces the choice", 0, 102, true},
        {"asked 100, 101, 100: the first 100", 100, 0, false},
        {"", 101, 0, false},
        {"", 100, 100, false},
        {"101", 0, 101, false},
        {"the second 100", 0, 100, true},
        {"asked 7 (refused), then 101", 7, 0, false},
        {"", 101, 101, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.ask) {
            sorvik_select_game_content(f.g, 0, 0, (uint32_t)s.ask);
        }
        if (!s.answer) {
            continue;
        }
        f.heard.clear();
        f.receive(SORVIK_GAME_MESSAGE_SELECT_CONTENT, select_payload(0, 0, s.answer));
        EXPECT_EQ(f.g->player[0]->selected_content[0], s.answer);
        EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_SELECT_CONTENT), s.heard ? 1 : 0);
    }
    // Another machine's choice for its slot is heard as it comes.
    f.heard.clear();
    f.receive(SORVIK_GAME_MESSAGE_SELECT_CONTENT, select_payload(1, 0, 102));
    EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_SELECT_CONTENT), 1);
}

// A server over its sender's budget refuses the newest requests without an
// answer: the slot's state and choice are sent again, once each, and the
// older requests forgotten, so the answers of the new sends reach the game
// and an older answer that comes late does not.
TEST(HeldAnswers, RefusedRequestsAreSentAgainAndTheirAnswersHeard)
{
    HeldAnswers f;
    EXPECT_FALSE(sorvik_requests_unanswered(f.g, 0));
    Bytes asked = f.choose("ann", 3);
    sorvik_select_game_content(f.g, 0, 0, 100);
    Bytes settled = f.choose("ann", 4);         // refused
    sorvik_select_game_content(f.g, 0, 0, 101); // refused
    f.receive(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, asked);
    f.receive(SORVIK_GAME_MESSAGE_SELECT_CONTENT, select_payload(0, 0, 100));
    EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS), 0);
    EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_SELECT_CONTENT), 0);
    EXPECT_TRUE(sorvik_requests_unanswered(f.g, 0));
    EXPECT_FALSE(sorvik_requests_unanswered(f.g, 1)) << "another machine's slot";

    sorvik_resend_requests(f.g, 0);
    const SORVIK_GAME_PLAYER *p = f.g->player[0];
    ASSERT_EQ(p->options_sent.count, 1);
    EXPECT_EQ(p->options_sent.key[0], sorvik_payload_key(settled.data(), (int)settled.size()));
    ASSERT_EQ(p->content_sent[0].count, 1);
    EXPECT_EQ(p->content_sent[0].key[0], 101u);
    for (int row = 1; row < SORVIK_MAX_CONTENT_ROWS; row++) {
        EXPECT_EQ(p->content_sent[row].count, 0) << "row " << row;
    }
    // A late answer of an older choice, then the answers of the new sends.
    f.receive(SORVIK_GAME_MESSAGE_SELECT_CONTENT, select_payload(0, 0, 100));
    EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_SELECT_CONTENT), 0);
    f.receive(SORVIK_GAME_MESSAGE_SELECT_CONTENT, select_payload(0, 0, 101));
    f.receive(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, settled);
    EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_SELECT_CONTENT), 1);
    EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS), 1);
    EXPECT_EQ(f.g->player[0]->selected_content[0], 101u);
    EXPECT_FALSE(sorvik_requests_unanswered(f.g, 0));
}

// Unanswered requests beyond the record's size: the oldest are forgotten,
// their answers count as older ones, and the newest is still recognised.
TEST(HeldAnswers, ManyUnansweredRequestsKeepTheNewest)
{
    HeldAnswers f;
    std::vector<Bytes> echoes;
    for (int i = 0; i < 3 * SORVIK_MAX_UNANSWERED; i++) {
        echoes.push_back(f.choose("ann", i));
    }
    EXPECT_EQ(f.g->player[0]->options_sent.count, SORVIK_MAX_UNANSWERED);
    int last_step = f.step[0];
    for (size_t i = 0; i < echoes.size(); i++) {
        f.heard.clear();
        f.receive(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, echoes[i]);
        EXPECT_EQ(f.step[0], last_step);
        EXPECT_EQ(f.heard_count(SORVIK_GAME_MESSAGE_PLAYER_OPTIONS), i + 1 == echoes.size() ? 1 : 0) << i;
    }
}

namespace {
// A server and three clients over ENet on loopback, all on the test's thread:
// the server takes what was sent only when the test lets it, and each client
// reads the server's answers only when the test lets it, so requests and
// answers are held and released late, in an order of the test's choosing.
struct DelayedServer {
    SORVIK_SERVER *server;
    SORVIK_GAME *server_game;
    SORVIK_CLIENT *client[3] = {NULL, NULL, NULL};
    SORVIK_GAME *game[3] = {NULL, NULL, NULL};
    int step[3][SLOTS];
    std::vector<Heard> heard[3];
    // What each owner last chose for each of its slots.
    int chosen_step[SLOTS];
    std::string chosen_name[SLOTS];
    uint32_t chosen_id[SLOTS];
    bool ready = false; // every client attached
    SORVIK_BUDGET_LIMIT saved_limit, saved_address_limit;

    DelayedServer()
    {
        memset(step, 0, sizeof(step));
        memset(chosen_step, 0, sizeof(chosen_step));
        memset(chosen_id, 0, sizeof(chosen_id));
        // The owners here change their slots at the test's speed, hundreds
        // of requests a second, far past what a player's budget allows, or
        // their address's pool gives each new connection to start with.
        saved_limit = sorvik_budget_limit[SORVIK_BUDGET_REQUEST];
        saved_address_limit = sorvik_address_limit[SORVIK_BUDGET_REQUEST];
        sorvik_budget_limit[SORVIK_BUDGET_REQUEST] = {1000000, 1000000};
        sorvik_address_limit[SORVIK_BUDGET_REQUEST] = {1000000, 1000000};
        EXPECT_TRUE(sorvik_init());
        int port = glz_test_port(2);
        server = sorvik_create_server();
        server_game = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, SLOTS, 4, NULL);
        sorvik_setup_game_controllers(server_game, 8, 0, 128);
        EXPECT_TRUE(sorvik_open_game_server(server_game, server, port, 4));
        for (int c = 0; c < 3; c++) {
            client[c] = sorvik_create_client();
            game[c] = sorvik_create_game("Glazwick v0.86", SORVIK_GAME_TYPE_CONTROLLERS, SLOTS, 4, record_heard);
            sorvik_setup_game_controllers(game[c], 8, 0, 128);
            for (int p = 0; p < SLOTS; p++) {
                sorvik_add_player_option(game[c], p, &step[c][p]);
            }
            for (uint32_t id = 100; id < 104; id++) {
                sorvik_add_game_content(game[c], 0, id);
            }
            EXPECT_TRUE(sorvik_begin_client_connection(client[c], "127.0.0.1", port));
            int connected = 0;
            for (int t = 0; t < 20000 && connected == 0; t++) {
                release_server();
                connected = sorvik_wait_client_connection(client[c], 1);
            }
            sorvik_greet_game_server(game[c], client[c]);
            ready = connected == 1 && pump_until([&]() { return game[c]->client == client[c]; }, c);
            if (!ready) {
                return;
            }
        }
    }
    ~DelayedServer()
    {
        for (int c = 0; c < 3 && client[c]; c++) {
            sorvik_disconnect_from_game_server(game[c], client[c]);
            sorvik_destroy_client(client[c]);
            sorvik_destroy_game(game[c]);
        }
        sorvik_close_server(server);
        sorvik_destroy_server(server);
        sorvik_destroy_game(server_game);
        sorvik_exit();
        sorvik_budget_limit[SORVIK_BUDGET_REQUEST] = saved_limit;
        sorvik_address_limit[SORVIK_BUDGET_REQUEST] = saved_address_limit;
    }
    // Client c reads what has arrived (its callbacks run).
    void release_client(int c)
    {
        sorvik_select_game(game[c]);
        hearing = &heard[c];
        sorvik_poll_client(client[c]);
        hearing = NULL;
    }
    // The server takes what has arrived and its answers leave.
    void release_server()
    {
        sorvik_poll_server(server);
        enet_host_flush(server->host);
    }
    // Client c's requests leave now; its answers stay unread.
    void flush(int c) { enet_host_flush(client[c]->host); }
    // Everything released, over and over, until done (bounded).
    bool pump_until(const std::function<bool()> &done, int only = -1)
    {
        for (int t = 0; t < 20000; t++) {
            release_server();
            for (int c = 0; c < 3; c++) {
                if (only < 0 || c == only) {
                    release_client(c);
                }
            }
            if (done()) {
                return true;
            }
            usleep(500);
        }
        return false;
    }
    int owner(int slot)
    {
        for (int c = 0; c < 3; c++) {
            if (game[c]->player[slot]->playing && game[c]->player[slot]->local) {
                return c;
            }
        }
        return -1;
    }
};
} // namespace

// Three machines, two players on the first, one on each other; the owners
// change names, steps and characters at random moments while the server
// and the clients take what waits only at other random moments, and the
// first machine joins a fourth player halfway (the server then sends it its
// copy of every slot). After every release each owner's own state is what
// it chose; once everything is answered every machine and the server hold
// what each owner chose last, and every machine the same characters.
TEST(DelayedServer, EveryMachineEndsWithWhatTheOwnerChose)
{
    DelayedServer f;
    ASSERT_TRUE(f.ready);
    const int joins[][2] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}}; // client, controller
    for (const auto &j : joins) {
        sorvik_connect_to_game(f.game[j[0]], j[1], -1);
        f.flush(j[0]);
        ASSERT_TRUE(f.pump_until([&]() { return f.game[j[0]]->controller[j[1]]->player >= 0; }));
    }
    ASSERT_TRUE(f.pump_until([&]() {
        for (int c = 0; c < 3; c++) {
            if (f.game[c]->player_count != 4 || !f.game[c]->content_list[0] || f.game[c]->content_list[0]->count != 4) {
                return false;
            }
        }
        return true;
    }));
    std::mt19937 random(55);
    const char *names[] = {"ann", "bob", "cy"};
    const int steps[] = {0, 1, 3, 4, 6};
    bool joined_more = false;
    for (int turn = 0; turn < 600; turn++) {
        int action = (int)(random() % 4);
        if (turn == 300 && !joined_more) {
            sorvik_connect_to_game(f.game[0], 2, -1);
            f.flush(0);
            joined_more = true;
        }
        if (action <= 1) {
            // An owner changes one of its slots and sends it; nothing is read.
            int slot = (int)(random() % 4);
            int c = f.owner(slot);
            ASSERT_GE(c, 0);
            SORVIK_GAME *g = f.game[c];
            f.chosen_step[slot] = f.step[c][slot] = steps[random() % 5];
            f.chosen_name[slot] = names[random() % 3];
            snprintf(g->player[slot]->name, SORVIK_NAME_SIZE, "%s", f.chosen_name[slot].c_str());
            sorvik_update_player_options(g, slot);
            if (random() % 2) {
                f.chosen_id[slot] = 100 + (uint32_t)(random() % 4);
                sorvik_select_game_content(g, slot, 0, f.chosen_id[slot]);
            }
            f.flush(c);
        } else if (action == 2) {
            f.release_server();
        } else {
            int c = (int)(random() % 3);
            f.release_client(c);
            for (int slot = 0; slot < 4; slot++) {
                if (f.owner(slot) == c) {
                    ASSERT_EQ(f.step[c][slot], f.chosen_step[slot]) << "turn " << turn << ", slot " << slot;
                    ASSERT_EQ(f.game[c]->player[slot]->name, f.chosen_name[slot]) << "turn " << turn;
                }
            }
        }
    }
    // Everything answered: the server and every machine agree with the owners.
    auto settled = [&]() {
        for (int slot = 0; slot < 4; slot++) {
            const SORVIK_GAME_PLAYER *sp = f.server_game->player[slot];
            if (sp->option_value[0] != f.chosen_step[slot] || sp->name != f.chosen_name[slot] ||
                (f.chosen_id[slot] && sp->selected_content[0] != f.chosen_id[slot])) {
                return false;
            }
            for (int c = 0; c < 3; c++) {
                const SORVIK_GAME_PLAYER *p = f.game[c]->player[slot];
                if (f.step[c][slot] != f.chosen_step[slot] || p->name != f.chosen_name[slot] ||
                    p->selected_content[0] != sp->selected_content[0] || p->content_sent[0].count ||
                    p->options_sent.count) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(f.pump_until(settled));
    // The late join's slot and what every machine heard of it.
    EXPECT_EQ(f.game[0]->player_count, 5);
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(c);
        for (int slot = 0; slot < 4; slot++) {
            EXPECT_EQ(f.step[c][slot], f.chosen_step[slot]);
        }
    }
}
