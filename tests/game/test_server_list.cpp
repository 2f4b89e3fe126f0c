// The online menus against a slow or hostile fake master on 127.0.0.1, in
// a real window: the list query and a join of a listed row run beside the
// game (the wait menu keeps drawing, Back abandons them), Close Server
// returns at once whatever the master does, redirects are no answer, and a
// hostile list is shown within the screen with every row reachable (set
// GLZ_MENU_SCREENSHOT to a directory to keep the pictures).
#include "test_menu_fixture.h"
#include "tests/kvnet/fake_master.h"
#include "game/config.h"
#include "game/network/server.h"
#include "game/probe.h"
#include "game/tables.h"
#include "game/world/message.h"
#include "kvnet/kvnet.h"

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace menu_test;

namespace {

class ServerList : public MenuTest {
  protected:
    FAKE_MASTER fake;

    int framework_flags() override { return KVF_USE_KEYBOARD | KVF_USE_MOUSE | KVF_FORCE_ASPECT | KVF_FILL_SCREEN; }
    void SetUp() override
    {
        if (!glz_test_have_display())
            GTEST_SKIP() << "no X display";
        MenuTest::SetUp();
        ASSERT_TRUE(sorvik_init());
        ASSERT_NE(kvf_display, nullptr);
        ASSERT_TRUE(glz_load_images());
        glz_messages = glz_create_message_list();
        glz_network_port = glz_test_port(0);
        glz_join_timeout_ms = SORVIK_CONNECT_TIMEOUT;
        snprintf(glz_network_id, sizeof(glz_network_id), "tester");
        // The game's own name, so that the server of the hosting thread accepts the hello.
        snprintf(glz_client_game->name, sizeof(glz_client_game->name), "%s", GLZ_NETWORK_GAME_NAME);
        ASSERT_TRUE(fake_master_start(&fake, FAKE_MASTER_NORMAL));
        snprintf(glz_master_server, sizeof(glz_master_server), "http://127.0.0.1:%d", fake.port);
        // Where "Join Game" is chosen: the online menu, reached from Netplay.
        glz_current_menu = GLZ_MENU_ONLINE;
        glz_previous_menu[0] = GLZ_MENU_MAIN;
        glz_previous_menu[1] = GLZ_MENU_NETPLAY;
        glz_menu_stack_size = 2;
    }
    void TearDown() override
    {
        if (!glz_test_have_display())
            return;
        glz_abandon_network_requests();
        glz_session_drop();
        glz_stop_server_thread();
        kvnet_destroy_server_list(glz_server_list);
        glz_server_list = NULL;
        glz_destroy_message_list(glz_messages);
        glz_messages = NULL;
        fake.stop = true;
        MenuTest::TearDown();
        sorvik_exit();
    }

    bool has_message(const std::string &text)
    {
        bool found = false;
        al_lock_mutex(glz_messages->mutex);
        for (int i = 0; i < glz_messages->count; i++)
            found = found || text == glz_messages->message[i].text;
        al_unlock_mutex(glz_messages->mutex);
        return found;
    }
    void clear_messages()
    {
        al_lock_mutex(glz_messages->mutex);
        glz_messages->count = 0;
        al_unlock_mutex(glz_messages->mutex);
    }
    // Menu ticks (each drawn) until `done`, at most `ticks` of them; the
    // number taken, or -1.
    int tick_until(const std::function<bool()> &done, int ticks = 3000)
    {
        for (int i = 0; i < ticks; i++) {
            if (done())
                return i;
            glz_menu_logic();
            if (glz_client)
                sorvik_poll_client(glz_client);
            al_set_target_backbuffer(kvf_display);
            glz_menu_render();
            al_rest(0.005);
        }
        return done() ? ticks : -1;
    }
    bool wait_for_request(size_t count)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fake_master_requests(&fake) < count && std::chrono::steady_clock::now() < until)
            al_rest(0.002);
        return fake_master_requests(&fake) >= count;
    }
    std::vector<unsigned char> frame()
    {
        al_set_target_backbuffer(kvf_display);
        glz_menu_render();
        ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
        int w = al_get_bitmap_width(back), h = al_get_bitmap_height(back);
        std::vector<unsigned char> px((size_t)w * h * 3);
        ALLEGRO_LOCKED_REGION *r = al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
        EXPECT_NE(r, nullptr);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                al_unmap_rgb(al_get_pixel(back, x, y), &px[((size_t)y * w + x) * 3], &px[((size_t)y * w + x) * 3 + 1],
                             &px[((size_t)y * w + x) * 3 + 2]);
        al_unlock_bitmap(back);
        return px;
    }
    void save(const std::string &name)
    {
        const char *dir = getenv("GLZ_MENU_SCREENSHOT");
        if (dir && *dir)
            al_save_bitmap((std::string(dir) + "/" + name).c_str(), al_get_backbuffer(kvf_display));
    }
    // Escape, as the player presses it, then one tick.
    void press_back()
    {
        kvf_key[ALLEGRO_KEY_ESCAPE] = true;
        glz_escape_logic();
    }
    const char *wait_line()
    {
        KVF_GUI *m = glz_menu[GLZ_MENU_NETWORK_WAIT];
        return m && m->elements > 0 ? m->element[0].text : "";
    }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(ServerList, StalledQueryKeepsDrawingAndBackAbandonsIt)
{
    fake.mode = FAKE_MASTER_SILENT;
    auto start = std::chrono::steady_clock::now();
    glz_menu_proc_play_online_join(NULL, 0, NULL);
    // The handler does not wait for the silent master (the query's own limit).
    EXPECT_LT(seconds_since(start), KVNET_DEFAULT_TIMEOUT_MS / 2000.0);
    ASSERT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
    EXPECT_STREQ(wait_line(), "Fetching the server list...");
    ASSERT_TRUE(wait_for_request(1));
    // The master holds the request; the screen goes on moving.
    std::vector<unsigned char> first = frame();
    save("fetching.png");
    EXPECT_EQ(tick_until([] { return false; }, 20), -1);
    EXPECT_NE(frame(), first);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
    // Back leaves at once and abandons the query.
    press_back();
    EXPECT_LE(tick_until([] { return glz_current_menu == GLZ_MENU_ONLINE; }, 3), 1);
    EXPECT_EQ(glz_menu_stack_size, 2);
    // A master that answers now is not listened to: the abandoned query
    // ends, its reply never shown.
    fake_master_add(&fake, FAKE_MASTER_SERVER{"", "Late", "127.0.0.1", "5566", "1/16", "false", "GLZ", "0.86"});
    fake.mode = FAKE_MASTER_NORMAL;
    EXPECT_EQ(tick_until([] { return false; }, 30), -1);
    EXPECT_EQ(glz_current_menu, GLZ_MENU_ONLINE);
    EXPECT_EQ(glz_server_list, nullptr);
    // Asked again, the list comes.
    glz_menu_proc_play_online_join(NULL, 0, NULL);
    ASSERT_GE(tick_until([] { return glz_current_menu == GLZ_MENU_SERVER_LIST; }), 0);
    ASSERT_NE(glz_server_list, nullptr);
    EXPECT_EQ(glz_server_list->entries, 1);
    EXPECT_STREQ(glz_menu[GLZ_MENU_SERVER_LIST]->element[0].text, "Late (1/16)");
    // Back from the list leads where Back from the wait would have.
    press_back();
    EXPECT_EQ(glz_current_menu, GLZ_MENU_ONLINE);
}

TEST_F(ServerList, FailedQueriesSayWhyAndStayOnTheOnlineMenu)
{
    const std::string list = "Server list\r\n\r\n\tname: Moved\r\n\tip: 127.0.0.1\r\n\tport: 5566\r\n"
                             "\tcapacity: 1/16\r\n\tprivate: false\r\n\r\n";
    struct Case {
        const char *what;
        int mode;
        int status;
        const char *message;
    } cases[] = {
        {"a redirect with a list body", FAKE_MASTER_BODY, 302, "Unable to retrieve server list."},
        {"a moved-for-good redirect", FAKE_MASTER_BODY, 301, "Unable to retrieve server list."},
        {"no reply at all", FAKE_MASTER_REFUSE, 0, "Unable to retrieve server list."},
        {"an empty list", FAKE_MASTER_NORMAL, 0, "No public servers available."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_messages();
        if (c.mode == FAKE_MASTER_BODY)
            fake_master_set_body(&fake, list, c.status);
        else
            fake.mode = c.mode;
        glz_menu_proc_play_online_join(NULL, 0, NULL);
        ASSERT_GE(tick_until([] { return glz_current_menu != GLZ_MENU_NETWORK_WAIT; }), 0);
        EXPECT_EQ(glz_current_menu, GLZ_MENU_ONLINE);
        EXPECT_EQ(glz_menu_stack_size, 2);
        EXPECT_TRUE(has_message(c.message));
    }
}

// A hostile list: a 5000-character name, bytes that are not UTF-8, rows
// with blank fields, and 300 rows in all.
TEST_F(ServerList, HostileListStaysOnScreenAndEveryRowIsReachable)
{
    std::string body = "Server list\r\n\r\n";
    auto row = [&body](const std::string &name, const std::string &ip, const std::string &capacity) {
        body += "\tname: " + name + "\r\n";
        if (!ip.empty())
            body += "\tip: " + ip + "\r\n";
        body += "\tport: 5566\r\n\tcapacity: " + capacity + "\r\n\tprivate: false\r\n\r\n";
    };
    int rows = 7;
    row(std::string(5000, 'W'), "127.0.0.1", "2/16");
    row("Bad \xff\xfe bytes \xc3", "127.0.0.1", "3/16");
    row("Cut \xe2\x82", "127.0.0.1", "4/16");
    row("No address", "", "5/16");
    row("", "127.0.0.1", "");
    body += "\t: \r\n\r\n"; // nothing at all
    row("W\xc3\xa9ll \xe6\x97\xa5\xe6\x9c\xac " + std::string(400, 'M'), "127.0.0.1", std::string(31, '8'));
    for (; rows < 300; rows++)
        row("Server " + std::to_string(rows), "127.0.0.1", "1/16");
    fake_master_set_body(&fake, body);
    glz_menu_proc_play_online_join(NULL, 0, NULL);
    ASSERT_GE(tick_until([] { return glz_current_menu != GLZ_MENU_NETWORK_WAIT; }), 0);
    ASSERT_EQ(glz_current_menu, GLZ_MENU_SERVER_LIST);
    ASSERT_NE(glz_server_list, nullptr);
    ASSERT_EQ(glz_server_list->entries, KVNET_MAX_SERVERS);

    std::set<int> offered;
    for (int j = 0; j < glz_server_list->entries; j++)
        if (glz_server_list->entry[j]->address[0])
            offered.insert(j);
    EXPECT_EQ(offered.count(3), 0u); // the row without an address
    EXPECT_EQ(offered.count(5), 0u);

    ALLEGRO_FONT *font = glz_font[GLZ_FONT_COMIC_16];
    KVF_VIEW *v = kvf_default_view;
    float logo_bottom = (float)al_get_bitmap_height(glz_bitmap[GLZ_BITMAP_MENU_LOGO]);
    int line = al_get_font_line_height(font);
    std::set<int> reached;
    int pages = 0;
    std::vector<std::string> first_page;
    for (int turn = 0; turn < 40; turn++) {
        KVF_GUI *m = glz_menu[GLZ_MENU_SERVER_LIST];
        ASSERT_NE(m, nullptr);
        int more = -1;
        bool wrapped = false;
        for (int i = 0; i < m->elements; i++) {
            const KVF_GUI_ELEMENT &e = m->element[i];
            std::string text = e.text;
            if (glz_server_list_row[i] < 0) {
                more = i;
                continue;
            }
            if (turn > 0 && reached.count(glz_server_list_row[i]))
                wrapped = true;
            reached.insert(glz_server_list_row[i]);
            if (turn == 0)
                first_page.push_back(text);
            // Every row within the visible width and below the logo, its
            // text never cut inside a character.
            float w = (float)al_get_text_width(font, e.text);
            float x = (float)(m->ox + e.ox);
            float y = (float)(m->oy + e.oy);
            EXPECT_GE(x - w / 2 - 4, v->left) << text;
            EXPECT_LE(x + w / 2, v->right) << text;
            EXPECT_GE(y - 4, logo_bottom) << text;
            EXPECT_LE(y + line, v->bottom) << text;
            for (size_t k = 0; k < text.size();) {
                unsigned char c = (unsigned char)text[k];
                size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                ASSERT_GE(c, 0x20) << text;
                ASSERT_NE(c >> 6, 2) << "a character cut: " << text;
                ASSERT_LE(k + n, text.size()) << "a character cut at the end: " << text;
                k += n;
            }
        }
        if (wrapped)
            break;
        pages++;
        // Drawn: nothing in the outermost columns, nothing over the logo.
        for (int sel = -1; sel < m->elements; sel += m->elements / 2 + 1) {
            m->selected = sel;
            al_set_target_backbuffer(kvf_display);
            al_clear_to_color(al_map_rgb(0, 0, 0));
            kvf_select_view(v);
            kvf_render_gui(m);
            ALLEGRO_BITMAP *back = al_get_backbuffer(kvf_display);
            int bw = al_get_bitmap_width(back), bh = al_get_bitmap_height(back);
            int logo_px = (int)(logo_bottom * v->scale_y);
            int lit_edges = 0, lit_logo = 0, lit = 0;
            al_lock_bitmap(back, ALLEGRO_PIXEL_FORMAT_ANY, ALLEGRO_LOCK_READONLY);
            for (int y = 0; y < bh; y++)
                for (int x = 0; x < bw; x++) {
                    unsigned char r, g, b;
                    al_unmap_rgb(al_get_pixel(back, x, y), &r, &g, &b);
                    if (r + g + b < 60)
                        continue;
                    lit++;
                    if (x < 2 || x >= bw - 2)
                        lit_edges++;
                    if (y < logo_px)
                        lit_logo++;
                }
            al_unlock_bitmap(back);
            EXPECT_GT(lit, 200);
            EXPECT_EQ(lit_edges, 0) << "page " << pages;
            EXPECT_EQ(lit_logo, 0) << "page " << pages;
        }
        if (turn == 0 || turn == 1) {
            m->selected = 1;
            al_set_target_backbuffer(kvf_display);
            glz_menu_render();
            save("server_list_page" + std::to_string(turn + 1) + ".png");
        }
        if (more < 0)
            break;
        ASSERT_NE(strstr(m->element[more].text, "More Servers"), nullptr);
        m->element[more].proc(NULL, more, m);
    }
    EXPECT_EQ(reached, offered);
    EXPECT_GT(pages, 1);
    EXPECT_EQ(pages, ((int)offered.size() + glz_server_list_rows_per_page() - 1) / glz_server_list_rows_per_page());
    // The long name is cut with an ellipsis and keeps its capacity; the bad
    // sequences are shown as "?" each and the text after them stays; a blank name
    // still names the row.
    ASSERT_GE(first_page.size(), 5u);
    EXPECT_EQ(first_page[0].substr(0, 4), "WWWW");
    EXPECT_NE(first_page[0].find("... (2/16)"), std::string::npos) << first_page[0];
    EXPECT_EQ(first_page[1], "Bad ?? bytes ? (3/16)");
    EXPECT_EQ(first_page[2], "Cut ? (4/16)"); // one cut character, one replacement
    EXPECT_EQ(first_page[3], "Unnamed Host");
    EXPECT_EQ(first_page[4].substr(0, 15), "W\xc3\xa9ll \xe6\x97\xa5\xe6\x9c\xac MM");
}

TEST_F(ServerList, JoiningARowSaysSoAndBackAbandonsIt)
{
    // A listed server whose port nobody answers on.
    fake_master_add(&fake, FAKE_MASTER_SERVER{"", "Far Away", "127.0.0.1", "5566", "1/16", "false", "GLZ", "0.86"});
    glz_menu_proc_play_online_join(NULL, 0, NULL);
    ASSERT_GE(tick_until([] { return glz_current_menu == GLZ_MENU_SERVER_LIST; }), 0);
    KVF_GUI *m = glz_menu[GLZ_MENU_SERVER_LIST];
    auto start = std::chrono::steady_clock::now();
    m->element[0].proc(NULL, 0, m);
    EXPECT_LT(seconds_since(start), SORVIK_CONNECT_TIMEOUT / 2000.0); // nor for the connection
    ASSERT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
    EXPECT_STREQ(wait_line(), "Connecting to Far Away...");
    EXPECT_EQ(tick_until([] { return false; }, 20), -1);
    press_back();
    EXPECT_LE(tick_until([] { return glz_current_menu == GLZ_MENU_SERVER_LIST; }, 3), 1);
    EXPECT_EQ(glz_client, nullptr);

    // With a server there, the same row joins it.
    ASSERT_TRUE(glz_start_server_thread(GLZ_SERVER_THREAD_LAN));
    m = glz_menu[GLZ_MENU_SERVER_LIST];
    m->element[0].proc(NULL, 0, m);
    ASSERT_GE(tick_until([] { return glz_current_menu == GLZ_MENU_CLIENT; }), 0);
    ASSERT_NE(glz_client, nullptr);
    EXPECT_EQ(glz_menu_stack_size, 0);
    EXPECT_NE(glz_client->peer, nullptr);
}

// A server that holds the hello until the test says how to answer it: with
// the hello's echo (alone, or with a start and an end in the same burst),
// with a refusal, by closing the connection, or never.
struct HeldHello {
    enum { HOLD, ACCEPT, ACCEPT_START_END, REFUSE, DROP };
    std::atomic<int> answer{HOLD};
    std::atomic<bool> greeted{false}, stop{false}, ready{false};
    std::thread thread;

    void start(int port)
    {
        thread = std::thread([this, port] {
            ENetAddress address;
            enet_address_set_host(&address, "127.0.0.1");
            address.port = (enet_uint16)port;
            ENetHost *host = enet_host_create(&address, 4, 0, 0, 0);
            ready = true;
            if (!host)
                return;
            ENetPeer *peer = NULL;
            std::vector<unsigned char> hello;
            bool answered = false;
            while (!stop) {
                ENetEvent event;
                while (enet_host_service(host, &event, 5) > 0) {
                    if (event.type == ENET_EVENT_TYPE_CONNECT)
                        peer = event.peer;
                    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                        if (event.packet->dataLength > 0 && event.packet->data[0] == SORVIK_GAME_MESSAGE_CHECK_ID) {
                            hello.assign(event.packet->data, event.packet->data + event.packet->dataLength);
                            greeted = true;
                        }
                        enet_packet_destroy(event.packet);
                    }
                }
                if (!peer || !greeted || answered || answer == HOLD)
                    continue;
                answered = true;
                if (answer == ACCEPT || answer == ACCEPT_START_END) {
                    enet_peer_send(peer, 2, enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
                    for (unsigned char type : {SORVIK_GAME_MESSAGE_START, SORVIK_GAME_MESSAGE_END}) {
                        if (answer == ACCEPT_START_END)
                            enet_peer_send(peer, 2, enet_packet_create(&type, 1, ENET_PACKET_FLAG_RELIABLE));
                    }
                } else if (answer == REFUSE) {
                    static const char name[] = "Other v9";
                    std::vector<unsigned char> refusal = {SORVIK_GAME_MESSAGE_CHECK_ID_FAIL, sizeof(name), 0};
                    refusal.insert(refusal.end(), name, name + sizeof(name));
                    enet_peer_send(peer, 2,
                                   enet_packet_create(refusal.data(), refusal.size(), ENET_PACKET_FLAG_RELIABLE));
                } else {
                    enet_peer_disconnect(peer, 0);
                }
                enet_host_flush(host);
            }
            enet_host_destroy(host);
        });
        while (!ready)
            std::this_thread::yield();
    }
    ~HeldHello()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

// A join by address opens the client menu only once the server has answered
// the hello, so that Play there always leads to the networked player setup
// (before, the menu opened with the connection and Play took the local
// path): in the very pass that took the answer, so that a start and an end
// behind it find the client menu and keep its connection. Meanwhile the
// wait menu says so; a refusal, a closed connection, a server that never
// answers and Back each end the session on the main menu with their notice.
TEST_F(ServerList, AJoinWaitsForTheServersAnswerToItsHello)
{
    glz_client_game->callback = glz_game_channel_callback;
    struct Case {
        const char *what;
        int answer;
        double timeout;
        bool back;
        int menu;           // where the join ends
        const char *notice; // the message it leaves, or NULL
    } cases[] = {
        {"accepted", HeldHello::ACCEPT, 30, false, GLZ_MENU_CLIENT, NULL},
        {"accepted with a start and an end behind", HeldHello::ACCEPT_START_END, 30, false, GLZ_MENU_CLIENT, NULL},
        {"refused", HeldHello::REFUSE, 30, false, GLZ_MENU_MAIN, "Server and client are not compatible."},
        {"connection closed", HeldHello::DROP, 30, false, GLZ_MENU_MAIN, "Connection lost."},
        {"never answered", HeldHello::HOLD, 1, false, GLZ_MENU_MAIN, "Failed to connect to server."},
        {"Back", HeldHello::HOLD, 30, true, GLZ_MENU_MAIN, "Failed to connect to server."},
    };
    // One game tick of the loop's network part and the menus.
    auto tick = [this] {
        glz_client_logic();
        glz_menu_logic();
        al_rest(0.005);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_messages();
        glz_state = GLZ_STATE_MENU;
        glz_current_menu = GLZ_MENU_HOST_IP;
        glz_menu_stack_size = 0;
        glz_greeting_timeout = c.timeout;
        HeldHello server;
        server.start(glz_network_port);
        snprintf(glz_entered_text, sizeof(glz_entered_text), "127.0.0.1");
        glz_menu_proc_host_ip_ok(NULL, 0, NULL);
        ASSERT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
        EXPECT_STREQ(wait_line(), "Connecting to 127.0.0.1...");
        auto start = std::chrono::steady_clock::now();
        while (!server.greeted && seconds_since(start) < 30)
            tick();
        ASSERT_TRUE(server.greeted);
        // Held: the client menu stays shut and the game has no client.
        for (int i = 0; i < 10; i++) {
            tick();
            if (c.answer == HeldHello::HOLD && c.timeout < 30)
                break;
            ASSERT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
            ASSERT_EQ(glz_client_game->client, nullptr);
        }
        if (c.back)
            press_back();
        server.answer = c.answer;
        start = std::chrono::steady_clock::now();
        while (glz_current_menu == GLZ_MENU_NETWORK_WAIT && seconds_since(start) < 60) {
            glz_client_logic();
            // The poll pass that took the answer opened the role's menu.
            if (glz_client && glz_client_game->client == glz_client) {
                EXPECT_EQ(glz_current_menu, GLZ_MENU_CLIENT);
            }
            glz_menu_logic();
            al_rest(0.005);
        }
        for (int i = 0; i < 10; i++)
            tick();
        EXPECT_EQ(glz_current_menu, c.menu);
        EXPECT_EQ(glz_menu_stack_size, 0);
        if (c.menu == GLZ_MENU_CLIENT) {
            ASSERT_NE(glz_client, nullptr);
            EXPECT_NE(glz_client->peer, nullptr);           // the role's menu with its connection
            EXPECT_EQ(glz_client_game->client, glz_client); // Play now leads to the networked setup
        } else {
            EXPECT_EQ(glz_client, nullptr);
            EXPECT_EQ(glz_client_game->client, nullptr);
        }
        if (c.notice) {
            EXPECT_TRUE(has_message(c.notice));
        }
        EXPECT_FALSE(c.menu == GLZ_MENU_CLIENT && has_message("Failed to connect to server."));
        glz_session_drop();
    }
    glz_greeting_timeout = 30;
}

// A typed address is joined beside the game as a listed row is: with nothing
// listening there, the handler returns at once, the wait menu keeps drawing
// and the loop ticking, Back abandons the join without a word, and a join
// left to fail says "Failed to connect to server." once, back at the
// address entry. A host name goes the same way (resolved by the worker).
TEST_F(ServerList, ATypedAddressJoinsBesideTheGame)
{
    struct Case {
        const char *address;
        bool back; // Back while connecting; else left to fail
    } cases[] = {
        {"127.0.0.1", true},
        {"localhost", true},
        {"127.0.0.1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.back ? ", Back" : ", left to fail"));
        clear_messages();
        glz_current_menu = GLZ_MENU_HOST_IP;
        glz_menu_stack_size = 0;
        // A join left alone would wait a minute: however slowly this runs,
        // Back comes while it still connects.
        glz_join_timeout_ms = c.back ? 60000 : SORVIK_CONNECT_TIMEOUT;
        snprintf(glz_entered_text, sizeof(glz_entered_text), "%s", c.address);
        auto start = std::chrono::steady_clock::now();
        glz_menu_proc_host_ip_ok(NULL, 0, NULL);
        EXPECT_LT(seconds_since(start), SORVIK_CONNECT_TIMEOUT / 2000.0); // the connection is not waited for
        ASSERT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
        EXPECT_STREQ(wait_line(), ("Connecting to " + std::string(c.address) + "...").c_str());
        EXPECT_EQ(glz_client, nullptr); // nothing connected yet
        if (c.back) {
            // The loop goes on: ticks drawn one after another, the screen moving.
            std::vector<unsigned char> first = frame();
            save(std::string("connecting_") + c.address + ".png");
            EXPECT_EQ(tick_until([] { return false; }, 20), -1);
            EXPECT_NE(frame(), first);
            ASSERT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
            press_back();
            EXPECT_LE(tick_until([] { return glz_current_menu == GLZ_MENU_HOST_IP; }, 3), 1);
            glz_abandon_network_requests(); // the abandoned worker has ended
            EXPECT_EQ(tick_until([] { return false; }, 5), -1);
            EXPECT_EQ(glz_current_menu, GLZ_MENU_HOST_IP);
            EXPECT_EQ(glz_client, nullptr);
            EXPECT_FALSE(has_message("Failed to connect to server."));
            continue;
        }
        ASSERT_GE(tick_until([] { return glz_current_menu != GLZ_MENU_NETWORK_WAIT; }), 0);
        EXPECT_EQ(tick_until([] { return false; }, 5), -1);
        EXPECT_EQ(glz_current_menu, GLZ_MENU_HOST_IP);
        EXPECT_EQ(glz_client, nullptr);
        int refusals = 0;
        al_lock_mutex(glz_messages->mutex);
        for (int i = 0; i < glz_messages->count; i++)
            refusals += std::string(glz_messages->message[i].text) == "Failed to connect to server.";
        al_unlock_mutex(glz_messages->mutex);
        EXPECT_EQ(refusals, 1);
    }
    glz_join_timeout_ms = SORVIK_CONNECT_TIMEOUT;
}

// Every join ends with a probe line that names the address it tried and
// why it ended: one that cannot be read fails at once without a wait, one
// where nobody answers when its time is up, Back as abandoned, and a server
// there as connected.
TEST_F(ServerList, AJoinsProbeLineSaysWhyItEnded)
{
    std::string log = glz_test_temp_dir() + "/join_probe.log";
    remove(log.c_str());
    setenv("GLZ_PROBE_LOG", log.c_str(), 1);
    glz_probe_init();
    struct Case {
        const char *address;
        bool server;      // a LAN server on the port
        bool back;        // Back while connecting
        int timeout_ms;   // the join's time
        const char *line; // the join line but its milliseconds
    } cases[] = {
        // As the field read when the Fire key's "/" landed in it; no name
        // lookup goes out for it (the resolver refuses it itself).
        {"/127.0.0.1", false, false, 300, "join 0 no-address \"/127.0.0.1\""},
        {"127.0.0.1", false, false, 300, "join 0 no-answer \"127.0.0.1\""},
        // However slowly a loaded machine runs these, Back comes before
        // the join's time is up and the server answers within it.
        {"127.0.0.1", false, true, 60000, "join 0 abandoned \"127.0.0.1\""},
        {"127.0.0.1", true, false, 60000, "join 1 connected \"127.0.0.1\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        glz_join_timeout_ms = c.timeout_ms;
        glz_current_menu = GLZ_MENU_HOST_IP;
        glz_menu_stack_size = 0;
        if (c.server) {
            ASSERT_TRUE(glz_start_server_thread(GLZ_SERVER_THREAD_LAN));
        }
        snprintf(glz_entered_text, sizeof(glz_entered_text), "%s", c.address);
        glz_menu_proc_host_ip_ok(NULL, 0, NULL);
        ASSERT_EQ(glz_current_menu, GLZ_MENU_NETWORK_WAIT);
        if (c.back) {
            press_back();
            kvf_key[ALLEGRO_KEY_ESCAPE] = false;
        }
        ASSERT_GE(tick_until([] { return glz_current_menu != GLZ_MENU_NETWORK_WAIT || glz_client; }), 0);
        glz_abandon_network_requests(); // an abandoned join's line is written by then
        std::vector<unsigned char> bytes = glz_test_read_file(log);
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::string last;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("join ", 0) == 0)
                last = line;
        // "join <connected> <ms> <cause> <address>": the milliseconds apart.
        std::istringstream fields(last);
        std::string kind, connected, cause;
        long ms = -1;
        fields >> kind >> connected >> ms >> cause;
        std::string address;
        std::getline(fields, address);
        EXPECT_EQ(kind + " " + connected + " " + cause + address, c.line);
        if (cause == "no-address") {
            EXPECT_LT(ms, c.timeout_ms); // never waited for
        }
        if (cause == "no-answer") {
            EXPECT_GE(ms, c.timeout_ms);
        }
        glz_session_drop();
        glz_stop_server_thread();
    }
    glz_probe_close();
    unsetenv("GLZ_PROBE_LOG");
    glz_join_timeout_ms = SORVIK_CONNECT_TIMEOUT;
}

// Close Server with a master that holds every request: the registration in
// flight, or an update in flight and a removal that would hang. It returns
// well within a second either way.
TEST_F(ServerList, CloseServerReturnsAtOnceWhateverTheMasterDoes)
{
    struct Case {
        const char *what;
        int mode;
        size_t requests; // held by the master when Close Server is chosen
    } cases[] = {
        {"registration in flight", FAKE_MASTER_SILENT, 1},
        {"update in flight, removal held", FAKE_MASTER_ADD_ONLY, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_messages();
        fake.mode = c.mode;
        size_t before = fake_master_requests(&fake);
        snprintf(glz_entered_text, sizeof(glz_entered_text), "Held");
        glz_menu_proc_host_name_ok(NULL, 0, NULL);
        ASSERT_NE(glz_client, nullptr);
        ASSERT_GE(tick_until([] { return glz_current_menu == GLZ_MENU_HOST; }), 0);
        ASSERT_TRUE(wait_for_request(before + c.requests));
        auto start = std::chrono::steady_clock::now();
        glz_menu_proc_main_close_server(NULL, 0, NULL);
        double took = seconds_since(start);
        EXPECT_LT(took, KVNET_DEFAULT_TIMEOUT_MS / 2000.0); // the held request's limit is not waited out
        EXPECT_EQ(glz_server_thread, nullptr);
        EXPECT_EQ(glz_current_menu, GLZ_MENU_MAIN);
        EXPECT_TRUE(has_message("Server closed."));
        EXPECT_FALSE(has_message("Server is not public!"));
    }
}

TEST_F(ServerList, RedirectedRegistrationIsNotPublic)
{
    fake_master_set_body(&fake, "Server added\r\n\r\n\tkey: k1\r\n\r\n", 302);
    snprintf(glz_entered_text, sizeof(glz_entered_text), "Moved");
    glz_menu_proc_host_name_ok(NULL, 0, NULL);
    ASSERT_NE(glz_client, nullptr);
    EXPECT_GE(tick_until([this] { return has_message("Server is not public!"); }), 0);
    // Unlisted: no update or removal goes out with an empty key.
    glz_menu_proc_main_close_server(NULL, 0, NULL);
    for (const std::string &t : fake_master_log(&fake))
        EXPECT_NE(t.find("addServer=1"), std::string::npos) << t;
}

} // namespace
