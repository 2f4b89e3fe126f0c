// The client against a fake master server on 127.0.0.1: the exact requests,
// the server list, registration, update and removal, and every way the
// master server can fail or misbehave.
#include "kvnet/kvnet.h"

#include "fake_master.h"
#include "glz_test.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#define GAME_PORT 5566
// A std::string of a literal's bytes, zero bytes included.
#define BYTES(literal) std::string(literal, sizeof(literal) - 1)

class KvnetMaster : public ::testing::Test {
  protected:
    FAKE_MASTER fake;
    std::string query_url, poll_url;

    void SetUp() override
    {
        ASSERT_TRUE(fake_master_start(&fake, FAKE_MASTER_NORMAL));
        query_url = fake_master_url(&fake, KVNET_QUERY_PATH);
        poll_url = fake_master_url(&fake, KVNET_POLL_PATH);
        kvnet_set_timeout(KVNET_DEFAULT_TIMEOUT_MS);
    }

    std::string last_request()
    {
        std::vector<std::string> log = fake_master_log(&fake);
        return log.empty() ? "" : log.back();
    }

    void add(const char *name, const char *ip, const char *port, const char *capacity, const char *is_private)
    {
        fake_master_add(&fake, FAKE_MASTER_SERVER{"", name, ip, port, capacity, is_private, "GLZ", "0.86"});
    }
};

static double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(KvnetMaster, RequestAddressCarriesArgumentsInOrder)
{
    char *raw = kvnet_get_raw_data(query_url.c_str(), NULL);
    ASSERT_NE(raw, nullptr);
    free(raw);
    EXPECT_EQ(last_request(), "/kvnet2/master/query.php");

    KVNET_ARGUMENTS *args = kvnet_create_arguments();
    kvnet_add_argument(args, "game", "GLZ");
    kvnet_add_argument(args, "version", "0.86");
    raw = kvnet_get_raw_data(query_url.c_str(), args);
    ASSERT_NE(raw, nullptr);
    EXPECT_STREQ(raw, "Server list\r\n\r\n");
    free(raw);
    EXPECT_EQ(last_request(), "/kvnet2/master/query.php?game=GLZ&version=0.86");

    kvnet_add_argument(args, "name", "a b/c");
    raw = kvnet_get_raw_data(query_url.c_str(), args);
    free(raw);
    EXPECT_EQ(last_request(), "/kvnet2/master/query.php?game=GLZ&version=0.86&name=a%20b%2Fc");
    kvnet_destroy_arguments(args);
}

TEST_F(KvnetMaster, ListOfTwoServers)
{
    add("Alpha", "10.0.0.1", "5566", "2/16", "false");
    add("Beta game", "beta.example", "6000", "0/8", "true");
    fake_master_add(&fake, FAKE_MASTER_SERVER{"", "Other game", "10.0.0.9", "1", "1/1", "false", "XYZ", "0.86"});
    fake_master_add(&fake, FAKE_MASTER_SERVER{"", "Old version", "10.0.0.8", "1", "1/1", "false", "GLZ", "0.85"});

    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(last_request(), "/kvnet2/master/query.php?game=GLZ&version=0.86");
    EXPECT_EQ(list->url, query_url);
    EXPECT_STREQ(list->game, "GLZ");
    EXPECT_STREQ(list->version, "0.86");
    ASSERT_EQ(list->entries, 2);
    EXPECT_STREQ(list->entry[0]->name, "Alpha");
    EXPECT_STREQ(list->entry[0]->address, "10.0.0.1");
    EXPECT_EQ(list->entry[0]->port, 5566);
    EXPECT_STREQ(list->entry[0]->capacity, "2/16");
    EXPECT_EQ(list->entry[0]->is_private, 0);
    EXPECT_STREQ(list->entry[1]->name, "Beta game");
    EXPECT_STREQ(list->entry[1]->address, "beta.example");
    EXPECT_EQ(list->entry[1]->port, 6000);
    EXPECT_STREQ(list->entry[1]->capacity, "0/8");
    EXPECT_EQ(list->entry[1]->is_private, 1);
    EXPECT_EQ(list->entry[2], nullptr);
    kvnet_destroy_server_list(list);
}

// A master server's rows are shown: their texts are stored valid UTF-8.
TEST_F(KvnetMaster, RowsWithMalformedTextAreStoredMended)
{
    add("Al\xf4\x90\x80\x80pha \xc3\xa9", "10.0.0.1\xff", "5566", "2/16\xed\xa0\x80", "false");
    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries, 1);
    EXPECT_STREQ(list->entry[0]->name, "Al?pha \xc3\xa9");
    EXPECT_STREQ(list->entry[0]->address, "10.0.0.1?");
    EXPECT_STREQ(list->entry[0]->capacity, "2/16?");
    kvnet_destroy_server_list(list);
}

TEST_F(KvnetMaster, PrivateOnlyForExactlyTrueAndPortOnlyForANumber)
{
    struct Case {
        const char *is_private;
        int expected_private;
        const char *port;
        int expected_port;
    } cases[] = {
        {"true", 1, "5566", 5566},
        {"True", 0, "0", 0},
        {"TRUE", 0, "65535", 65535},
        {"true ", 0, "65536", 0},
        {"1", 0, "-1", 0},
        {"yes", 0, "12ab", 0},
        {"", 0, "", 0},
        {"truex", 0, "99999999999999999999", 0},
        {"false", 0, " 80", 80},
    };
    for (const Case &c : cases)
        add("s", "h", c.port, "1/2", c.is_private);
    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries, (int)(sizeof(cases) / sizeof(cases[0])));
    for (int i = 0; i < list->entries; i++) {
        EXPECT_EQ(list->entry[i]->is_private, cases[i].expected_private) << "'" << cases[i].is_private << "'";
        EXPECT_EQ(list->entry[i]->port, cases[i].expected_port) << "'" << cases[i].port << "'";
    }
    kvnet_destroy_server_list(list);
}

TEST_F(KvnetMaster, EmptyListIsNotNoReply)
{
    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->entries, 0);

    // No reply at all keeps the old entries and reports failure.
    add("Alpha", "10.0.0.1", "5566", "2/16", "false");
    ASSERT_EQ(kvnet_update_server_list_2(list), 1);
    ASSERT_EQ(list->entries, 1);
    fake.mode = FAKE_MASTER_REFUSE;
    EXPECT_EQ(kvnet_update_server_list_2(list), 0);
    ASSERT_EQ(list->entries, 1);
    EXPECT_STREQ(list->entry[0]->name, "Alpha");
    kvnet_destroy_server_list(list);

    EXPECT_EQ(kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86"), nullptr);
    EXPECT_EQ(kvnet_update_server_list_2(NULL), 0);
}

TEST_F(KvnetMaster, RefillReplacesEntries)
{
    add("A", "1.1.1.1", "1", "1/16", "false");
    add("B", "2.2.2.2", "2", "2/16", "false");
    add("C", "3.3.3.3", "3", "3/16", "false");
    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries, 3);
    {
        std::lock_guard<std::mutex> hold(fake.lock);
        fake.servers.erase(fake.servers.begin(), fake.servers.begin() + 2);
        fake.servers[0].capacity = "9/16";
    }
    add("D", "4.4.4.4", "4", "4/16", "true");
    ASSERT_EQ(kvnet_update_server_list_2(list), 1);
    ASSERT_EQ(list->entries, 2);
    EXPECT_STREQ(list->entry[0]->name, "C");
    EXPECT_STREQ(list->entry[0]->capacity, "9/16");
    EXPECT_STREQ(list->entry[1]->name, "D");
    EXPECT_EQ(list->entry[1]->is_private, 1);
    EXPECT_EQ(list->entry[2], nullptr);
    // The records of the first fill are gone (the leak checker watches).
    kvnet_clear_server_list(list);
    EXPECT_EQ(list->entries, 0);
    EXPECT_EQ(list->entry[0], nullptr);
    kvnet_destroy_server_list(list);
}

TEST_F(KvnetMaster, ListKeepsAtMost256Entries)
{
    fake.mode = FAKE_MASTER_MANY;
    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries, KVNET_MAX_SERVERS);
    EXPECT_STREQ(list->entry[0]->name, "server0");
    EXPECT_STREQ(list->entry[255]->name, "server255");
    EXPECT_STREQ(list->entry[255]->address, "10.0.0.5");
    // A second fill of the same size frees the first one's records.
    ASSERT_EQ(kvnet_update_server_list_2(list), 1);
    EXPECT_EQ(list->entries, KVNET_MAX_SERVERS);
    kvnet_destroy_server_list(list);
}

TEST_F(KvnetMaster, ListTextsThatDoNotFitAreRefused)
{
    std::string long_url = query_url + "?" + std::string(1100, 'x');
    EXPECT_EQ(kvnet_get_server_list(long_url.c_str(), "GLZ", "0.86"), nullptr);
    EXPECT_EQ(kvnet_get_server_list(query_url.c_str(), std::string(64, 'g').c_str(), "0.86"), nullptr);
    EXPECT_EQ(kvnet_get_server_list(query_url.c_str(), "GLZ", NULL), nullptr);
    EXPECT_EQ(kvnet_get_server_list(NULL, "GLZ", "0.86"), nullptr);
    EXPECT_TRUE(fake_master_log(&fake).empty());
}

TEST_F(KvnetMaster, RegisterUpdateAndRemove)
{
    char *key = kvnet_register_server(poll_url.c_str(), GAME_PORT, "GLZ", "0.86", "My Game", NULL, 0);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key, kvnet_server_key);
    EXPECT_STREQ(key, "key1");
    EXPECT_EQ(last_request(),
              "/kvnet2/master/poll.php?addServer=1&port=5566&game=GLZ&version=0.86&name=My%20Game&password=");
    std::string registered = key;

    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries, 1);
    EXPECT_STREQ(list->entry[0]->name, "My Game");
    EXPECT_EQ(list->entry[0]->port, GAME_PORT);
    EXPECT_EQ(list->entry[0]->is_private, 0);

    EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, registered.c_str(), "2/16"), 1);
    EXPECT_EQ(last_request(), "/kvnet2/master/poll.php?pollServer=1&port=5566&key=key1&capacity=2%2F16");
    ASSERT_EQ(kvnet_update_server_list_2(list), 1);
    ASSERT_EQ(list->entries, 1);
    EXPECT_STREQ(list->entry[0]->capacity, "2/16");

    EXPECT_EQ(kvnet_unregister_server(poll_url.c_str(), GAME_PORT, registered.c_str()), 1);
    EXPECT_EQ(last_request(), "/kvnet2/master/poll.php?removeServer=1&port=5566&key=key1");
    ASSERT_EQ(kvnet_update_server_list_2(list), 1);
    EXPECT_EQ(list->entries, 0);
    kvnet_destroy_server_list(list);

    // Updating or removing an entry the master server no longer has gets an
    // error reply, which still counts as an answer.
    EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, registered.c_str(), "1/16"), 1);
    EXPECT_EQ(kvnet_unregister_server(poll_url.c_str(), GAME_PORT, registered.c_str()), 1);
}

TEST_F(KvnetMaster, RegisterWithPasswordAndNoPoll)
{
    char *key = kvnet_register_server(poll_url.c_str(), 7000, "GLZ", "0.86", "n&m=x", "pass word", 1);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key, "key1");
    EXPECT_EQ(
        last_request(),
        "/kvnet2/master/poll.php?addServer=1&port=7000&game=GLZ&version=0.86&name=n%26m%3Dx&password=pass%20word&no_poll=1");
    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries, 1);
    EXPECT_STREQ(list->entry[0]->name, "n&m=x");
    EXPECT_EQ(list->entry[0]->is_private, 1);
    kvnet_destroy_server_list(list);
}

TEST_F(KvnetMaster, ErrorReplies)
{
    // A key from an earlier registration must not survive an error reply.
    ASSERT_NE(kvnet_register_server(poll_url.c_str(), GAME_PORT, "GLZ", "0.86", "x", NULL, 0), nullptr);
    EXPECT_STREQ(kvnet_server_key, "key1");
    fake.mode = FAKE_MASTER_ERROR;
    char *key = kvnet_register_server(poll_url.c_str(), GAME_PORT, "GLZ", "0.86", "x", NULL, 0);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key, "");
    EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, "key1", "1/16"), 1);
    EXPECT_EQ(kvnet_unregister_server(poll_url.c_str(), GAME_PORT, "key1"), 1);
    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->entries, 0);
    kvnet_destroy_server_list(list);
    // A missing key is refused before anything is sent.
    size_t sent = fake_master_log(&fake).size();
    EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, NULL, "1/16"), -1);
    EXPECT_EQ(kvnet_unregister_server(poll_url.c_str(), GAME_PORT, NULL), -1);
    EXPECT_EQ(fake_master_log(&fake).size(), sent);
}

// Every request kind fails cleanly, and fast, against each broken master.
TEST_F(KvnetMaster, BrokenMastersFailEveryRequest)
{
    struct Case {
        const char *what;
        int mode;
    } cases[] = {
        {"connection closed without a reply", FAKE_MASTER_REFUSE},
        {"HTTP 500 with a reply-like body", FAKE_MASTER_STATUS_500},
        {"body above the size cap", FAKE_MASTER_HUGE},
    };
    for (const Case &c : cases) {
        fake.mode = c.mode;
        // Each failure comes from the reply, long before the time limit.
        auto start = std::chrono::steady_clock::now();
        auto quick = [&start, &c](const char *request) {
            EXPECT_LT(seconds_since(start), 0.8 * KVNET_DEFAULT_TIMEOUT_MS / 1000.0) << c.what << ": " << request;
            start = std::chrono::steady_clock::now();
        };
        EXPECT_EQ(kvnet_get_raw_data(query_url.c_str(), NULL), nullptr) << c.what;
        quick("raw");
        EXPECT_EQ(kvnet_get_data(query_url.c_str(), NULL), nullptr) << c.what;
        quick("data");
        EXPECT_EQ(kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86"), nullptr) << c.what;
        quick("list");
        EXPECT_EQ(kvnet_register_server(poll_url.c_str(), GAME_PORT, "GLZ", "0.86", "x", NULL, 0), nullptr) << c.what;
        quick("register");
        EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, "k", "1/16"), -1) << c.what;
        quick("update");
        EXPECT_EQ(kvnet_unregister_server(poll_url.c_str(), GAME_PORT, "k"), -1) << c.what;
        quick("remove");
    }
    EXPECT_EQ(fake_master_log(&fake).size(), 12u); // refused connections log nothing
}

TEST(KvnetUnreachable, ClosedPortFailsAtOnce)
{
    int port = fake_master_closed_port();
    ASSERT_GT(port, 0);
    std::string query_url = "127.0.0.1:" + std::to_string(port) + KVNET_QUERY_PATH;
    std::string poll_url = "127.0.0.1:" + std::to_string(port) + KVNET_POLL_PATH;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86"), nullptr);
    EXPECT_EQ(kvnet_register_server(poll_url.c_str(), GAME_PORT, "GLZ", "0.86", "x", NULL, 0), nullptr);
    EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, "k", "1/16"), -1);
    EXPECT_EQ(kvnet_unregister_server(poll_url.c_str(), GAME_PORT, "k"), -1);
    EXPECT_LT(seconds_since(start), KVNET_DEFAULT_TIMEOUT_MS / 2000.0); // all four within half of one time-out
}

// Addresses come from a setting: one naming another scheme must not read
// local files or talk anything but HTTP.
TEST(KvnetUnreachable, OnlyPlainHttpIsSpoken)
{
    std::string path = glz_test_temp_dir() + "/reply.txt";
    ASSERT_TRUE(glz_test_write_text(path, "ack"));
    std::string file_url = "file://" + path;
    EXPECT_EQ(kvnet_get_raw_data(file_url.c_str(), NULL), nullptr);
    EXPECT_EQ(kvnet_get_data(file_url.c_str(), NULL), nullptr);
}

TEST_F(KvnetMaster, SilentMasterFailsWithinTheTimeLimit)
{
    EXPECT_EQ(kvnet_get_timeout(), KVNET_DEFAULT_TIMEOUT_MS);
    EXPECT_EQ(KVNET_DEFAULT_TIMEOUT_MS, 10000L);
    fake.mode = FAKE_MASTER_SILENT;
    kvnet_set_timeout(400);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86"), nullptr);
    double list_time = seconds_since(start);
    EXPECT_GE(list_time, 0.35);
    EXPECT_LT(list_time, 5.0); // not the default's 10 s
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(kvnet_register_server(poll_url.c_str(), GAME_PORT, "GLZ", "0.86", "x", NULL, 0), nullptr);
    EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, "k", "1/16"), -1);
    EXPECT_LT(seconds_since(start), 8.0);
    // The master server did get the requests: they timed out waiting for it.
    EXPECT_EQ(fake_master_log(&fake).size(), 3u);
    kvnet_set_timeout(KVNET_DEFAULT_TIMEOUT_MS);
}

// Malformed replies over the wire: nothing crashes, nothing overflows, and
// the list and the key take only what fits.
TEST_F(KvnetMaster, MalformedRepliesAreBounded)
{
    std::string long_name(300, 'N');
    std::string long_key(2000, 'K');
    struct Case {
        const char *what;
        std::string body;
        int entries;       // list entries, -1 for no list
        const char *name0; // first entry's name, when listed
        std::string key;   // registration key
        bool key_null;     // registration fails
    } cases[] = {
        {"zero byte cuts the reply", BYTES("H\r\n\r\n\tname: A\0B\r\n\r\n\tkey: z\r\n\r\n"), 0, nullptr, "", false},
        {"zero byte after a whole entry", BYTES("H\r\n\r\n\tname: A\r\n\r\n\0\tname: B\r\n\r\n"), 1, "A", "", false},
        {"two-line header", "H\r\n\tname: header\r\n\r\n\tname: A\r\n\tkey: k\r\n\r\n", 1, "A", "k", false},
        {"lines after the last block", "H\r\n\r\n\tname: A\r\n\r\n\tname: B\r\n\tkey: late\r\n", 1, "A", "", false},
        {"lines without a colon", "H\r\n\r\nno colon\r\n\r\n\tname: B\r\n\r\n", 2, "", "", false},
        {"over-long fields",
         "H\r\n\r\n\tname: " + long_name + "\r\n\tcapacity: " + std::string(100, '9') + "\r\n\tkey: " + long_key +
             "\r\n\r\n",
         1, nullptr, long_key.substr(0, 1023), false},
        {"no blank line at all", "H\r\n\tname: A\r\n\tkey: k\r\n", -1, nullptr, "", true},
        {"LF only", "H\n\n\tname: A\n\tkey: k\n\n", -1, nullptr, "", true},
        {"empty body", "", -1, nullptr, "", true},
    };
    for (const Case &c : cases) {
        fake_master_set_body(&fake, c.body);
        KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
        if (c.entries < 0) {
            EXPECT_EQ(list, nullptr) << c.what;
        } else {
            ASSERT_NE(list, nullptr) << c.what;
            EXPECT_EQ(list->entries, c.entries) << c.what;
            if (c.name0 && list->entries > 0) {
                EXPECT_STREQ(list->entry[0]->name, c.name0) << c.what;
            }
            for (int i = 0; i < list->entries; i++) {
                EXPECT_LT(strlen(list->entry[i]->name), sizeof(list->entry[i]->name));
                EXPECT_LT(strlen(list->entry[i]->capacity), sizeof(list->entry[i]->capacity));
            }
        }
        kvnet_destroy_server_list(list);
        char *key = kvnet_register_server(poll_url.c_str(), GAME_PORT, "GLZ", "0.86", "x", NULL, 0);
        if (c.key_null) {
            EXPECT_EQ(key, nullptr) << c.what;
        } else {
            ASSERT_NE(key, nullptr) << c.what;
            EXPECT_EQ(std::string(key), c.key) << c.what;
        }
    }
    // The over-long fields are cut to their buffers.
    fake_master_set_body(&fake, cases[5].body);
    KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->entries, 1);
    EXPECT_EQ(std::string(list->entry[0]->name), long_name.substr(0, 255));
    EXPECT_EQ(std::string(list->entry[0]->capacity), std::string(31, '9'));
    kvnet_destroy_server_list(list);
}

// The game calls the client from its main, hosting and poll threads at once.
TEST_F(KvnetMaster, ConcurrentRequests)
{
    add("Alpha", "10.0.0.1", "5566", "2/16", "false");
    int ok[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([this, &ok, t] {
            for (int i = 0; i < 5; i++) {
                KVNET_SERVER_LIST *list = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
                if (list && list->entries == 1 && strcmp(list->entry[0]->name, "Alpha") == 0)
                    ok[t]++;
                kvnet_destroy_server_list(list);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(ok[t], 5);
}

// Only a 2xx status is an answer: a redirect's body (a list, a key) is a
// failed request, and the redirect is never followed.
TEST_F(KvnetMaster, OnlyA2xxStatusIsAnAnswer)
{
    const std::string list =
        "Server list\r\n\r\n\tname: Moved\r\n\tip: 127.0.0.1\r\n\tport: 5566\r\n\tcapacity: 1/16\r\n"
        "\tprivate: false\r\n\r\n\tkey: stolen\r\n\r\n";
    struct Case {
        int status;
        bool answer;
    } cases[] = {{200, true},  {201, true},  {299, true},  {300, false}, {301, false}, {302, false},
                 {303, false}, {304, false}, {307, false}, {308, false}, {404, false}, {500, false}};
    for (const Case &c : cases) {
        fake_master_set_body(&fake, list, c.status);
        size_t before = fake_master_requests(&fake);
        KVNET_SERVER_LIST *got = kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86");
        EXPECT_EQ(got != nullptr, c.answer) << c.status;
        if (got) {
            EXPECT_EQ(got->entries, 2) << c.status;
        }
        kvnet_destroy_server_list(got);
        char *key = kvnet_register_server(poll_url.c_str(), GAME_PORT, "GLZ", "0.86", "x", NULL, 0);
        EXPECT_EQ(key != nullptr, c.answer) << c.status;
        EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, "k", "1/16"), c.answer ? 1 : -1) << c.status;
        EXPECT_EQ(kvnet_unregister_server(poll_url.c_str(), GAME_PORT, "k"), c.answer ? 1 : -1) << c.status;
        EXPECT_EQ(fake_master_requests(&fake) - before, 4u) << c.status << ": a redirect was followed";
    }
}

// A request in flight ends soon after its thread's abort flag rises,
// whatever the master does; a raised flag sends nothing at all; another
// thread's requests do not see the flag.
TEST_F(KvnetMaster, AbortFlagEndsTheThreadsRequestInFlight)
{
    fake.mode = FAKE_MASTER_SILENT;
    std::atomic<int> abort_flag{0};
    std::atomic<int> finished{0};
    double after_abort = -1;
    std::thread worker([&] {
        kvnet_set_thread_abort(&abort_flag);
        EXPECT_EQ(kvnet_unregister_server(poll_url.c_str(), GAME_PORT, "k"), -1);
        finished = 1;
        size_t sent = fake_master_requests(&fake);
        EXPECT_EQ(kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86"), nullptr);
        EXPECT_EQ(fake_master_requests(&fake), sent) << "a request went out under a raised flag";
        kvnet_set_thread_abort(NULL);
    });
    // Raised once the master holds the request.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fake_master_requests(&fake) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(fake_master_requests(&fake), 1u);
    EXPECT_EQ(finished, 0);
    auto start = std::chrono::steady_clock::now();
    abort_flag = 1;
    while (!finished && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    after_abort = seconds_since(start);
    worker.join();
    EXPECT_LT(after_abort, kvnet_get_timeout() / 2000.0) << "the limit is " << kvnet_get_timeout() << " ms";
    // This thread never had a flag: its request runs to its own limit.
    kvnet_set_thread_timeout(300);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(kvnet_get_server_list(query_url.c_str(), "GLZ", "0.86"), nullptr);
    EXPECT_GE(seconds_since(start), 0.25);
    kvnet_set_thread_timeout(0);
}

// A thread's own time limit replaces the shared one for that thread alone.
TEST_F(KvnetMaster, ThreadTimeoutIsTheThreadsOwn)
{
    fake.mode = FAKE_MASTER_SILENT;
    kvnet_set_timeout(60000);
    double quick = -1;
    std::thread worker([&] {
        kvnet_set_thread_timeout(300);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(kvnet_update_server(poll_url.c_str(), GAME_PORT, "k", "1/16"), -1);
        quick = seconds_since(start);
    });
    worker.join();
    EXPECT_GE(quick, 0.25);
    EXPECT_LT(quick, 5.0);
    EXPECT_EQ(kvnet_get_timeout(), 60000);
    kvnet_set_timeout(KVNET_DEFAULT_TIMEOUT_MS);
}
