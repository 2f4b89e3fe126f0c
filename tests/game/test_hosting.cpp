// Hosting and joining from the network menus on loopback: the hosting thread
// opens and closes its server with its notices, a public server registers
// and updates through the poll thread (against the fake master on
// 127.0.0.1) or runs unlisted without one, a join with no server refuses
// once, the typing relay names the sender's slots, and a lost connection
// brings the menus back.
#include "glz_test.h"
#include "tests/kvnet/fake_master.h"
#include "game/config.h"
#include "game/glz.h"
#include "game/world/player.h"
#include "game/interface/menu.h"
#include "game/interface/setup.h"
#include "game/network/network.h"
#include "game/network/server.h"
#include "game/world/message.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::pair<int, std::vector<unsigned char>>> received; // by the host's own client

// Records every message; an accepted hello is answered by watching, as the
// game's own callback does.
int record(SORVIK_MESSAGE *m)
{
    received.push_back({m->type, std::vector<unsigned char>(m->data, m->data + m->data_size)});
    if (m->type == SORVIK_GAME_MESSAGE_CHECK_ID)
        sorvik_watch_game(glz_client_game);
    return 0;
}

class Hosting : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(sorvik_init());
        glz_messages = glz_create_message_list();
        glz_network_port = glz_test_port(0);
        snprintf(glz_network_id, sizeof(glz_network_id), "tester");
        glz_master_server[0] = 0;
        glz_server_name[0] = 0;
        glz_client_game = sorvik_create_game(GLZ_NETWORK_GAME_NAME, 0, 16, 4, record);
        sorvik_setup_game_controllers(glz_client_game, GLZ_NETWORK_BUTTONS, 0, 256);
        sorvik_select_game(glz_client_game);
        received.clear();
        glz_current_menu = GLZ_MENU_MAIN;
        glz_menu_stack_size = 0;
    }
    void TearDown() override
    {
        glz_session_drop();
        glz_stop_server_thread();
        sorvik_destroy_game(glz_client_game);
        glz_client_game = NULL;
        glz_destroy_message_list(glz_messages);
        glz_messages = NULL;
        sorvik_exit();
        al_uninstall_system();
    }
    std::vector<std::string> messages()
    {
        std::vector<std::string> texts;
        al_lock_mutex(glz_messages->mutex);
        for (int i = 0; i < glz_messages->count; i++)
            texts.push_back(glz_messages->message[i].text);
        al_unlock_mutex(glz_messages->mutex);
        return texts;
    }
    bool has_message(const std::string &text)
    {
        for (const std::string &m : messages())
            if (m == text)
                return true;
        return false;
    }
    bool wait_for(const std::function<bool()> &done, double seconds = 30) // generous: a loaded machine
    {
        double until = al_get_time() + seconds;
        while (al_get_time() < until) {
            if (glz_client)
                sorvik_poll_client(glz_client);
            glz_network_menu_logic(); // the host menu opens once the hello is answered
            if (done())
                return true;
            al_rest(0.002);
        }
        return false;
    }
};

TEST_F(Hosting, LanServerOpensForItsOwnClientAndCloses)
{
    snprintf(glz_server_name, sizeof(glz_server_name), "Saved Name");
    snprintf(glz_entered_text, sizeof(glz_entered_text), "typed");
    glz_menu_proc_play_lan_host(NULL, 0, NULL);
    ASSERT_NE(glz_server_thread, nullptr);
    ASSERT_NE(glz_client, nullptr);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
    EXPECT_TRUE(wait_for([] { return glz_current_menu == GLZ_MENU_HOST; }));
    EXPECT_EQ(glz_client_game->client, glz_client);
    EXPECT_EQ(glz_menu_stack_size, 0);
    EXPECT_TRUE(has_message("Server is now open."));
    EXPECT_FALSE(has_message("Server is not public!")); // a LAN server never asks the master
    EXPECT_STREQ(glz_server_name, "Saved Name");        // and keeps the saved name
    EXPECT_TRUE(wait_for([] { return glz_client->watching == 1; }));
    // Hosting again never leaves the first server running beside a new one.
    glz_menu_proc_play_lan_host(NULL, 0, NULL);
    EXPECT_NE(glz_server_thread, nullptr);
    glz_menu_stack_size = 3;
    glz_menu_proc_main_close_server(NULL, 0, NULL);
    EXPECT_EQ(glz_server_thread, nullptr);
    EXPECT_EQ(glz_client, nullptr);
    EXPECT_EQ(glz_server, nullptr);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_menu_stack_size, 0);
    EXPECT_TRUE(has_message("Server closed."));
}

TEST_F(Hosting, JoiningNobodyRefusesOnce)
{
    snprintf(glz_entered_text, sizeof(glz_entered_text), "127.0.0.1");
    glz_current_menu = GLZ_MENU_HOST_IP;
    glz_menu_proc_host_ip_ok(NULL, 0, NULL);
    // The connection is tried beside the game; the address entry comes back.
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
    EXPECT_TRUE(wait_for([] { return glz_current_menu != GLZ_MENU_NETWORK_WAIT; }));
    EXPECT_EQ(glz_current_menu, GLZ_MENU_HOST_IP);
    EXPECT_EQ(glz_client, nullptr);
    int refusals = 0;
    for (const std::string &m : messages())
        refusals += m == "Failed to connect to server.";
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(glz_entering_text, GLZ_TEXT_ENTRY_OFF);
}

TEST_F(Hosting, PublicServerRegistersUpdatesAndUnregisters)
{
    FAKE_MASTER fake;
    ASSERT_TRUE(fake_master_start(&fake, FAKE_MASTER_NORMAL));
    snprintf(glz_master_server, sizeof(glz_master_server), "http://127.0.0.1:%d", fake.port);
    snprintf(glz_entered_text, sizeof(glz_entered_text), "My Game");
    glz_menu_proc_host_name_ok(NULL, 0, NULL);
    ASSERT_NE(glz_client, nullptr);
    EXPECT_STREQ(glz_server_name, "My Game");
    auto logged = [&](const std::string &part) {
        std::lock_guard<std::mutex> hold(fake.lock);
        for (const std::string &t : fake.log)
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(wait_for([&] { return logged("name=My%20Game") || logged("name=My+Game"); }));
    // The first tick's update: nobody plays yet.
    EXPECT_TRUE(wait_for([&] { return logged("capacity=0%2F16") || logged("capacity=0/16"); }));
    {
        std::lock_guard<std::mutex> hold(fake.lock);
        EXPECT_EQ(fake.servers.size(), 1u);
    }
    glz_menu_proc_main_close_server(NULL, 0, NULL);
    std::lock_guard<std::mutex> hold(fake.lock);
    EXPECT_TRUE(fake.servers.empty()) << "not removed from the list";
}

TEST_F(Hosting, UnreachableMasterLeavesTheServerUnlisted)
{
    snprintf(glz_master_server, sizeof(glz_master_server), "http://127.0.0.1:%d", glz_test_port(1));
    snprintf(glz_entered_text, sizeof(glz_entered_text), "Quiet");
    glz_menu_proc_host_name_ok(NULL, 0, NULL);
    ASSERT_NE(glz_server_thread, nullptr);
    ASSERT_NE(glz_client, nullptr); // the server ticks while the registration fails
    EXPECT_TRUE(wait_for([&] { return has_message("Server is not public!"); }));
    glz_menu_proc_main_close_server(NULL, 0, NULL);
    EXPECT_EQ(glz_server_thread, nullptr);
}

TEST_F(Hosting, TypingIsRelayedWithTheSendersSlots)
{
    glz_menu_proc_play_lan_host(NULL, 0, NULL);
    ASSERT_NE(glz_client, nullptr);
    ASSERT_TRUE(wait_for([] { return glz_client->watching == 1; }));
    // Two local players in slots 4 and 1.
    sorvik_connect_to_game(glz_client_game, 0, 4);
    sorvik_connect_to_game(glz_client_game, 1, 1);
    ASSERT_TRUE(wait_for([] { return glz_client_game->player_count == 2; }));
    received.clear();
    ASSERT_TRUE(glz_send_game_message(GLZ_GAME_MESSAGE_TYPING));
    ASSERT_TRUE(wait_for([] {
        for (auto &m : received)
            if (m.first == GLZ_GAME_MESSAGE_TYPING)
                return true;
        return false;
    }));
    for (auto &m : received) {
        if (m.first == GLZ_GAME_MESSAGE_TYPING) {
            EXPECT_EQ(m.second, (std::vector<unsigned char>{2, 1, 4}));
        }
    }
}

TEST_F(Hosting, LostConnectionBringsBackTheMainMenu)
{
    glz_menu_proc_play_lan_host(NULL, 0, NULL);
    ASSERT_NE(glz_client, nullptr);
    EXPECT_EQ(glz_session_state(), GLZ_SESSION_GREETING);
    // The host's own client is told of its lost link as a joined client is.
    // The server has taken the connection (the game knows its client).
    ASSERT_TRUE(wait_for([] { return glz_current_menu == GLZ_MENU_HOST; }));
    ASSERT_NE(glz_client_game->client, nullptr);
    EXPECT_EQ(glz_session_state(), GLZ_SESSION_LOBBY);
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
        glz_player[i].setup_step = 3;
    glz_state = GLZ_STATE_PLAYER_SETUP;
    glz_menu_stack_size = 2;
    glz_stop_server_thread(); // the server goes away under the client
    ASSERT_TRUE(wait_for([] { return glz_client_disconnected(); }));
    EXPECT_EQ(glz_session_state(), GLZ_SESSION_ENDED);
    EXPECT_EQ(glz_state, GLZ_STATE_MENU);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_EQ(glz_menu_stack_size, 0);
    EXPECT_EQ(glz_client_game->client, nullptr);
    EXPECT_TRUE(has_message("Connection lost."));
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++)
        EXPECT_EQ(glz_player[i].setup_step, 0);
    // The next tick destroys the client the session ended.
    ASSERT_NE(glz_client, nullptr);
    glz_client_logic();
    EXPECT_EQ(glz_client, nullptr);
    EXPECT_EQ(glz_session_state(), GLZ_SESSION_NONE);
}

// The host's own client is its server's own connection; another client from
// loopback (another game on this machine) is not.
TEST_F(Hosting, TheServerTellsItsOwnClientFromAnotherOnLoopback)
{
    glz_menu_proc_play_lan_host(NULL, 0, NULL);
    ASSERT_TRUE(wait_for([] { return glz_current_menu == GLZ_MENU_HOST; }));
    EXPECT_EQ(glz_client->own, 1);
    SORVIK_CLIENT *other = sorvik_create_client();
    ASSERT_TRUE(sorvik_connect_client_to_server(other, "127.0.0.1", glz_network_port));
    EXPECT_EQ(other->own, 0);
    // Read from the hosting thread's records once both are connected there.
    auto slot_own = [](int slot) {
        SORVIK_CLIENT *c = glz_server->client[slot];
        return __atomic_load_n(&c->peer, __ATOMIC_ACQUIRE) ? __atomic_load_n(&c->own, __ATOMIC_RELAXED) : -1;
    };
    EXPECT_TRUE(wait_for([&] {
        sorvik_poll_client(other); // its side of the handshake
        return slot_own(0) >= 0 && slot_own(1) >= 0;
    }));
    EXPECT_EQ(slot_own(0), 1);
    EXPECT_EQ(slot_own(1), 0);
    sorvik_destroy_client(other);
}

// The hosting thread held up (here inside the notice of a second client's
// connect, on the message list this test holds locked, as a stopped process
// holds it) runs, once free, a short catch-up of the ticks it missed and then
// one a tick: never every missed tick's frame at once.
TEST_F(Hosting, AHeldServerThreadSkipsTheTicksItMissed)
{
    glz_menu_proc_play_lan_host(NULL, 0, NULL);
    ASSERT_TRUE(wait_for([] { return glz_current_menu == GLZ_MENU_HOST; }));
    auto ticker = [] { return __atomic_load_n(&glz_server_ticker, __ATOMIC_RELAXED); };
    SORVIK_CLIENT *other = sorvik_create_client();
    ASSERT_NE(other, nullptr);
    al_lock_mutex(glz_messages->mutex);
    ASSERT_TRUE(sorvik_begin_client_connection(other, "127.0.0.1", glz_network_port));
    // Nothing that adds a message runs here (the own client is not polled):
    // only the second client is serviced, until the thread's ticks stand.
    int last = ticker();
    double still_since = al_get_time(), until = al_get_time() + 30;
    while (al_get_time() - still_since < 0.5 && al_get_time() < until) {
        sorvik_wait_client_connection(other, 10);
        if (ticker() != last) {
            last = ticker();
            still_since = al_get_time();
        }
    }
    bool held = al_get_time() < until;
    al_rest(2.0); // the thread held two seconds more: 150 ticks missed in all
    int before = ticker();
    double freed = al_get_time();
    al_unlock_mutex(glz_messages->mutex);
    al_rest(0.1);
    int ran = ticker() - before;
    double after = al_get_time() - freed;
    // The tick it was held in, the catch-up, and one a tick since.
    EXPECT_TRUE(held) << "the hosting thread never stood";
    EXPECT_LE(ran, 1 + GLZ_SERVER_CATCH_UP_TICKS + 2 + (int)(after * 60.0)) << after << " s after it was freed";
    // And it goes on ticking.
    EXPECT_TRUE(wait_for([&] { return ticker() > before + ran + 30; }));
    sorvik_destroy_client(other);
}

TEST_F(Hosting, OnlinePlayWithoutAMasterServerSaysWhereToSetIt)
{
    glz_menu_proc_main_play_online(NULL, 0, NULL);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
    EXPECT_TRUE(has_message(GLZ_NO_MASTER_SERVER_TEXT));
    snprintf(glz_master_server, sizeof(glz_master_server), "http://127.0.0.1:1");
    glz_menu_proc_main_play_online(NULL, 0, NULL);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_ONLINE); // the id is set: the online menu
}

} // namespace
