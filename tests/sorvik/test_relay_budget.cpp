// The per-connection budgets of what the server passes on: what each kind of
// message counts as, a burst then the rate, the full bucket after a pause,
// and the run of far-over seconds that marks a flood (and only a flood). The
// address book: a connection's room grows with its players, reconnecting
// keeps the debt, many connections of one address get its pool's rate
// together while its first connections keep their own, and the table's
// eviction.
#include <gtest/gtest.h>

#include "sorvik/sorvik.h"

namespace {

struct Sent {
    int spent = 0;
    int refused = 0;
    int abused_at = -1; // ms of the first SORVIK_BUDGET_ABUSED, -1 never
};

// `count` messages of `cost` units, one every `every` ms from `from`.
Sent send(SORVIK_BUDGET *b, int kind, int cost, int count, int every, uint32_t from = 1000)
{
    Sent s;
    for (int i = 0; i < count; i++) {
        uint32_t now = from + (uint32_t)(i * every);
        int r = sorvik_spend_budget(b, kind, cost, now);
        s.spent += r == SORVIK_BUDGET_SPENT;
        s.refused += r != SORVIK_BUDGET_SPENT;
        if (r == SORVIK_BUDGET_ABUSED && s.abused_at < 0) {
            s.abused_at = (int)(now - from);
        }
    }
    return s;
}

TEST(RelayBudget, KindsAndCosts)
{
    struct {
        int channel, type, kind;
    } cases[] = {
        {SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_NAME, -1},
        {SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_SET_GROUP, -1},
        {SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_CHAT, SORVIK_BUDGET_CHAT},
        {SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_GROUP_CHAT, SORVIK_BUDGET_CHAT},
        {SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_VOIP, SORVIK_BUDGET_VOICE},
        {SORVIK_CHANNEL_CHAT, SORVIK_CHAT_MESSAGE_GROUP_VOIP, SORVIK_BUDGET_VOICE},
        {SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CHECK_ID, -1},
        {SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_LEAVE, -1},
        {SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_INPUT, SORVIK_BUDGET_INPUT},
        {SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_PLAYER_OPTIONS, SORVIK_BUDGET_REQUEST},
        {SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_SELECT_CONTENT, SORVIK_BUDGET_REQUEST},
        {SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_CONNECT, SORVIK_BUDGET_REQUEST},
        {SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_SPECTATE, SORVIK_BUDGET_REQUEST},
        {SORVIK_CHANNEL_GAME, SORVIK_GAME_MESSAGE_OWN, SORVIK_BUDGET_REQUEST}, // the program's relays
        {0, SORVIK_CHAT_MESSAGE_CHAT, -1},
        {3, SORVIK_GAME_MESSAGE_INPUT, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sorvik_budget_kind(c.channel, c.type), c.kind) << "channel " << c.channel << " type " << c.type;
    }
    EXPECT_EQ(sorvik_budget_cost(SORVIK_BUDGET_CHAT, 500), 1);
    EXPECT_EQ(sorvik_budget_cost(SORVIK_BUDGET_VOICE, 10), SORVIK_BUDGET_VOICE_PACKET);
    EXPECT_EQ(sorvik_budget_cost(SORVIK_BUDGET_VOICE, 4000), 4000);
}

// A burst at once; a sender that goes on far faster than the rate pays for
// what it is refused and gets nothing more, one at the rate gets all; a
// pause fills the bucket to the burst only.
TEST(RelayBudget, BurstThenRate)
{
    struct {
        const char *name;
        int kind, cost, rate, burst;
    } cases[] = {
        {"chat lines", SORVIK_BUDGET_CHAT, 1, SORVIK_BUDGET_CHAT_RATE, SORVIK_BUDGET_CHAT_BURST},
        {"requests", SORVIK_BUDGET_REQUEST, 1, SORVIK_BUDGET_REQUEST_RATE, SORVIK_BUDGET_REQUEST_BURST},
        {"input", SORVIK_BUDGET_INPUT, 1, SORVIK_BUDGET_INPUT_RATE, SORVIK_BUDGET_INPUT_BURST},
        {"voice packets of 4 KB", SORVIK_BUDGET_VOICE, 4096, SORVIK_BUDGET_VOICE_RATE / 4096,
         SORVIK_BUDGET_VOICE_BURST / 4096},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SORVIK_BUDGET b = {};
        Sent at_once = send(&b, c.kind, c.cost, c.burst + 10, 0);
        EXPECT_EQ(at_once.spent, c.burst);
        // Ten seconds of one a millisecond: what it earns it owes already.
        Sent flood = send(&b, c.kind, c.cost, 10000, 1, 1001);
        EXPECT_EQ(flood.spent, 0);
        // A minute idle gives one burst, not a minute of the rate.
        Sent after = send(&b, c.kind, c.cost, 10 * c.burst, 0, 100000);
        EXPECT_EQ(after.spent, c.burst);
        // Ten seconds at the rate, from a full bucket: every one passes.
        SORVIK_BUDGET fresh = {};
        Sent steady = send(&fresh, c.kind, c.cost, 10 * c.rate, 1000 / c.rate);
        EXPECT_EQ(steady.spent, 10 * c.rate);
    }
}

// Far over the budget for seconds running ends the connection; a rate a
// little over it, or floods cut by quiet seconds, never do.
TEST(RelayBudget, OnlyAFloodThatLastsIsAbuse)
{
    const int rate = SORVIK_BUDGET_CHAT_RATE;
    // Lines a second past SORVIK_ABUSE_FACTOR times the rate.
    const int far = rate * (SORVIK_ABUSE_FACTOR + 1) + 2;
    {
        SORVIK_BUDGET b = {};
        Sent s = send(&b, SORVIK_BUDGET_CHAT, 1, far * 10, 1000 / far);
        // The burst takes part of the first second.
        EXPECT_GE(s.abused_at, (SORVIK_ABUSE_SECONDS - 1) * 1000);
        EXPECT_LT(s.abused_at, (SORVIK_ABUSE_SECONDS + 1) * 1000);
    }
    {
        SORVIK_BUDGET b = {};
        Sent s = send(&b, SORVIK_BUDGET_CHAT, 1, 4000, 1); // a thousand lines a second
        EXPECT_GE(s.abused_at, (SORVIK_ABUSE_SECONDS - 1) * 1000);
        EXPECT_LT(s.abused_at, SORVIK_ABUSE_SECONDS * 1000);
    }
    {
        // Refused, but at most the factor times the rate in any second
        // (what is refused is all it sends once past the burst).
        SORVIK_BUDGET b = {};
        const int over = rate * SORVIK_ABUSE_FACTOR;
        Sent s = send(&b, SORVIK_BUDGET_CHAT, 1, over * 30, 1000 / over);
        EXPECT_GT(s.refused, 0);
        EXPECT_EQ(s.abused_at, -1);
    }
    {
        // Floods shorter than the run, each after a quiet second.
        SORVIK_BUDGET b = {};
        int abused = -1;
        for (int k = 0; k < 5 && abused < 0; k++) {
            uint32_t from = 1000 + (uint32_t)k * (SORVIK_ABUSE_SECONDS + 1) * 1000;
            abused = send(&b, SORVIK_BUDGET_CHAT, 1, far * (SORVIK_ABUSE_SECONDS - 1), 1000 / far, from).abused_at;
        }
        EXPECT_EQ(abused, -1);
    }
    {
        // ENet's clock wraps: the bucket goes on across it, a burst and
        // then ten seconds of the rate.
        SORVIK_BUDGET b = {};
        Sent burst = send(&b, SORVIK_BUDGET_CHAT, 1, SORVIK_BUDGET_CHAT_BURST, 0, 0xFFFFFFFFu - 3000);
        Sent s = send(&b, SORVIK_BUDGET_CHAT, 1, 10 * rate, 1000 / rate, 0xFFFFFFFFu - 3000 + 1000 / rate);
        EXPECT_EQ(burst.spent + s.spent, SORVIK_BUDGET_CHAT_BURST + 10 * rate);
        EXPECT_EQ(s.abused_at, -1);
    }
}

// Requests and input grow with the players a connection has, up to four;
// four players stepping characters by hand, then all at once, are never
// refused, where one player's room refuses that much.
TEST(AddressBudget, RoomGrowsWithThePlayers)
{
    struct {
        int kind, players, scale;
    } scales[] = {
        {SORVIK_BUDGET_REQUEST, 0, 1}, {SORVIK_BUDGET_REQUEST, 1, 1},
        {SORVIK_BUDGET_REQUEST, 4, 4}, {SORVIK_BUDGET_REQUEST, 9, SORVIK_BUDGET_MAX_PLAYERS},
        {SORVIK_BUDGET_INPUT, 3, 3},   {SORVIK_BUDGET_CHAT, 4, 1},
        {SORVIK_BUDGET_VOICE, 4, 1},
    };
    for (const auto &c : scales) {
        EXPECT_EQ(sorvik_budget_scale(c.kind, c.players), c.scale) << "kind " << c.kind << " players " << c.players;
    }
    // Each player: a step every 200 ms for 10 s, three requests a step (two
    // asked, one when the choice is confirmed), then one press of all four
    // together.
    auto stepping = [](int players) {
        SORVIK_BUDGET b[SORVIK_BUDGET_KINDS];
        sorvik_start_budgets(NULL, -1, b, 1000);
        int refused = 0, last_refused = 0;
        for (int ms = 0; ms < 10000; ms += 50) {
            // The players' presses fall in turn, one every 50 ms.
            for (int r = 0; r < 3; r++) {
                refused +=
                    sorvik_spend_address_budget(NULL, -1, &b[SORVIK_BUDGET_REQUEST], 1, players, SORVIK_BUDGET_REQUEST,
                                                1, 1000 + (uint32_t)ms) != SORVIK_BUDGET_SPENT;
            }
        }
        for (int r = 0; r < 12; r++) {
            last_refused += sorvik_spend_address_budget(NULL, -1, &b[SORVIK_BUDGET_REQUEST], 1, players,
                                                        SORVIK_BUDGET_REQUEST, 1, 11200) != SORVIK_BUDGET_SPENT;
        }
        return refused + last_refused;
    };
    EXPECT_EQ(stepping(4), 0);
    EXPECT_GT(stepping(1), 0) << "one player's room holds four players' setup";
}

// A connection of an address: its entry and its own buckets, started from
// the address's pool.
struct Conn {
    int entry = -1;
    SORVIK_BUDGET own[SORVIK_BUDGET_KINDS] = {};
    bool open = false;
    int lines = 0; // chat lines passed
};

void connect(SORVIK_ADDRESS_BOOK *book, Conn *c, uint32_t host, uint32_t now)
{
    c->entry = sorvik_open_address(book, host, now);
    sorvik_start_budgets(book, c->entry, c->own, now);
    c->open = true;
}

void disconnect(SORVIK_ADDRESS_BOOK *book, Conn *c, uint32_t now)
{
    sorvik_close_address(book, c->entry, c->own, now);
    c->open = false;
}

// One chat line; a connection found abusive is dropped.
int chat(SORVIK_ADDRESS_BOOK *book, Conn *c, bool senior, uint32_t now)
{
    int r =
        sorvik_spend_address_budget(book, c->entry, &c->own[SORVIK_BUDGET_CHAT], senior, 0, SORVIK_BUDGET_CHAT, 1, now);
    c->lines += r == SORVIK_BUDGET_SPENT;
    if (r == SORVIK_BUDGET_ABUSED) {
        disconnect(book, c, now);
    }
    return r;
}

const uint32_t HOST_A = 0x0100007F, HOST_B = 0x0200007F, HOST_C = 0x0300007F, HOST_D = 0x0400007F, HOST_E = 0x0500007F;

// A connection dropped as abusive hands its debt to its address: the next
// connection from there starts owing, where another address starts with a
// burst; once the address has been quiet a while it starts full again.
TEST(AddressBudget, ReconnectingKeepsTheDebt)
{
    SORVIK_ADDRESS_BOOK book;
    ASSERT_TRUE(sorvik_create_address_book(&book, 8));
    Conn flooder;
    connect(&book, &flooder, HOST_A, 1000);
    uint32_t now = 1000;
    while (flooder.open && now < 20000) {
        chat(&book, &flooder, true, now++);
    }
    ASSERT_FALSE(flooder.open) << "never found abusive";
    EXPECT_EQ(flooder.lines, SORVIK_BUDGET_CHAT_BURST);
    Conn again, other;
    connect(&book, &again, HOST_A, now);
    connect(&book, &other, HOST_B, now);
    EXPECT_LT(again.own[SORVIK_BUDGET_CHAT].tokens, 0);
    int again_lines = 0, other_lines = 0;
    for (int i = 0; i < SORVIK_BUDGET_CHAT_BURST; i++) {
        again_lines += chat(&book, &again, true, now) == SORVIK_BUDGET_SPENT;
        other_lines += chat(&book, &other, true, now) == SORVIK_BUDGET_SPENT;
    }
    EXPECT_EQ(again_lines, 0);
    EXPECT_EQ(other_lines, SORVIK_BUDGET_CHAT_BURST);
    disconnect(&book, &again, now);
    // Quiet long enough for the pool to pay the debt and refill.
    now += 1000 * 2 * SORVIK_ADDRESS_CHAT_BURST / SORVIK_ADDRESS_CHAT_RATE + 1000;
    Conn later;
    connect(&book, &later, HOST_A, now);
    EXPECT_EQ(later.own[SORVIK_BUDGET_CHAT].tokens, 1000 * SORVIK_BUDGET_CHAT_BURST);
    sorvik_destroy_address_book(&book);
}

// Thirty connections of one address flood chat lines, reconnecting as soon
// as they are dropped, for 25 s, beside honest connections of the same
// address that were there first and send a line a second. Every honest line
// passes; the flood together gets about the address's pool, the first
// connections among the flooders (four connections of an address have
// their own budgets) no more than the others.
TEST(AddressBudget, AnAddressFloodGetsItsPoolAndItsHonestConnectionsTheirShare)
{
    struct {
        const char *name;
        int honest; // honest connections, connected first
    } cases[] = {{"one honest connection", 1}, {"two", 2}, {"four: no flooder keeps its own budget", 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SORVIK_ADDRESS_BOOK book;
        ASSERT_TRUE(sorvik_create_address_book(&book, 32 + SORVIK_ADDRESS_MEMORY));
        const int flooders = 30;
        Conn honest[4], flood[flooders];
        uint32_t order[4 + flooders]; // connection order, for seniority
        uint32_t made = 0;
        for (int i = 0; i < c.honest; i++) {
            connect(&book, &honest[i], HOST_A, 1000);
            order[i] = made++;
        }
        for (int i = 0; i < flooders; i++) {
            connect(&book, &flood[i], HOST_A, 2000);
            order[4 + i] = made++;
        }
        // Senior: fewer than SORVIK_ADDRESS_SHARES open connections came before.
        auto senior = [&](int k) {
            int before = 0;
            for (int i = 0; i < c.honest; i++) {
                before += order[i] < order[k] && honest[i].open;
            }
            for (int i = 0; i < flooders; i++) {
                before += order[4 + i] < order[k] && flood[i].open;
            }
            return before < SORVIK_ADDRESS_SHARES;
        };
        int honest_sent = 0, reconnects = 0;
        for (uint32_t now = 2000; now < 27000; now += 2) {
            for (int i = 0; i < flooders; i++) {
                if (!flood[i].open) {
                    connect(&book, &flood[i], HOST_A, now);
                    order[4 + i] = made++;
                    reconnects++;
                }
                chat(&book, &flood[i], senior(4 + i), now);
            }
            if (now % 1000 == 0) {
                for (int i = 0; i < c.honest; i++) {
                    EXPECT_EQ(chat(&book, &honest[i], senior(i), now), SORVIK_BUDGET_SPENT) << "at " << now;
                }
                honest_sent++;
            }
        }
        int flood_lines = 0;
        for (int i = 0; i < flooders; i++) {
            flood_lines += flood[i].lines;
        }
        for (int i = 0; i < c.honest; i++) {
            EXPECT_EQ(honest[i].lines, honest_sent);
        }
        EXPECT_GT(reconnects, flooders) << "the flooders were not dropped";
        EXPECT_LE(flood_lines, SORVIK_ADDRESS_CHAT_BURST + SORVIK_ADDRESS_CHAT_RATE * 25 + 1);
        sorvik_destroy_address_book(&book);
    }
}

// The table keeps its size: an address gone for SORVIK_ADDRESS_FORGET_MS is
// forgotten, a new one takes the entry gone longest when none is free, and
// nothing is taken from an address with open connections.
TEST(AddressBudget, TheTableEvictsTheAddressGoneLongest)
{
    SORVIK_ADDRESS_BOOK book;
    ASSERT_TRUE(sorvik_create_address_book(&book, 3));
    SORVIK_BUDGET own[SORVIK_BUDGET_KINDS];
    int a = sorvik_open_address(&book, HOST_A, 1000);
    int b = sorvik_open_address(&book, HOST_B, 1000);
    int c = sorvik_open_address(&book, HOST_C, 1000);
    EXPECT_EQ(sorvik_open_address(&book, HOST_A, 1000), a) << "a second connection of A";
    EXPECT_EQ(sorvik_open_address(&book, HOST_D, 1000), -1) << "every entry is open";
    // B goes first, then C; A keeps one connection of two.
    for (int e : {b, c, a}) {
        sorvik_start_budgets(&book, e, own, 2000);
        for (int i = 0; i < 100; i++) {
            sorvik_spend_address_budget(&book, e, &own[SORVIK_BUDGET_CHAT], 1, 0, SORVIK_BUDGET_CHAT, 1, 2000);
        }
        sorvik_close_address(&book, e, own, e == b ? 3000 : 4000);
    }
    EXPECT_EQ(sorvik_open_address(&book, HOST_D, 5000), b);
    EXPECT_EQ(sorvik_open_address(&book, HOST_B, 5000), c) << "B is new again, in the entry gone longest now";
    EXPECT_EQ(sorvik_open_address(&book, HOST_C, 5000), -1) << "A still has a connection";
    sorvik_start_budgets(&book, b, own, 5000);
    EXPECT_EQ(own[SORVIK_BUDGET_CHAT].tokens, 1000 * SORVIK_BUDGET_CHAT_BURST) << "D starts from a fresh pool";
    // Forgotten after its time: once every entry's address has been gone
    // that long, the first entry is free again, whichever went first.
    SORVIK_BUDGET none[SORVIK_BUDGET_KINDS] = {};
    sorvik_close_address(&book, c, none, 7000);
    sorvik_close_address(&book, b, none, 8000);
    sorvik_close_address(&book, a, none, 9000);
    EXPECT_EQ(sorvik_open_address(&book, HOST_C, 9000), c) << "the entry gone longest";
    sorvik_close_address(&book, c, none, 9000);
    EXPECT_EQ(sorvik_open_address(&book, HOST_E, 9000 + SORVIK_ADDRESS_FORGET_MS), a) << "the first forgotten";
    sorvik_destroy_address_book(&book);
}

} // namespace
