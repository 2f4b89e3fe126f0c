// The per-connection budgets of what the server passes on: what each kind of
// message counts as, a burst then the rate, the full bucket after a pause,
// and the run of far-over seconds that marks a flood (and only a flood).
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

// A burst at once, then the rate; a pause fills the bucket to the burst only.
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
        // Ten seconds of one a millisecond: the rate gets through.
        Sent flood = send(&b, c.kind, c.cost, 10000, 1, 1001);
        EXPECT_LE(flood.spent, 10 * c.rate + 1);
        EXPECT_GE(flood.spent, 10 * c.rate - 1);
        // A minute idle gives one burst, not a minute of the rate.
        Sent after = send(&b, c.kind, c.cost, 10 * c.burst, 0, 100000);
        EXPECT_EQ(after.spent, c.burst);
    }
}

// Far over the budget for seconds running ends the connection; a rate a
// little over it, or floods cut by quiet seconds, never do.
TEST(RelayBudget, OnlyAFloodThatLastsIsAbuse)
{
    const int rate = SORVIK_BUDGET_CHAT_RATE;
    // Lines a second refused past SORVIK_ABUSE_FACTOR times the rate.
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
        // Refused, but at most the factor times the rate in any second.
        SORVIK_BUDGET b = {};
        const int over = rate * (SORVIK_ABUSE_FACTOR + 1) - 1;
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
        // ENet's clock wraps: the bucket goes on across it.
        SORVIK_BUDGET b = {};
        Sent s = send(&b, SORVIK_BUDGET_CHAT, 1, 40, 250, 0xFFFFFFFFu - 3000);
        EXPECT_GE(s.spent, SORVIK_BUDGET_CHAT_BURST + 10 * rate - 1);
        EXPECT_LE(s.spent, SORVIK_BUDGET_CHAT_BURST + 10 * rate + 1);
        EXPECT_EQ(s.abused_at, -1);
    }
}

} // namespace
