// What the server passes on from one connection: a token bucket per kind of
// message (chat lines, voice bytes, game requests told to every participant,
// input), and the count of what it refused, which tells a flood from an
// honest burst.
#pragma once

#include <stdint.h>

#define SORVIK_BUDGET_CHAT    0 // chat lines, to everybody or a group
#define SORVIK_BUDGET_VOICE   1 // voice bytes
#define SORVIK_BUDGET_REQUEST 2 // game requests answered to every participant, the program's own relays
#define SORVIK_BUDGET_INPUT   3 // input messages
#define SORVIK_BUDGET_KINDS   4

struct SORVIK_BUDGET {
    int started;      // 0 until the first message: the bucket then starts full
    int64_t tokens;   // thousandths of a unit left to spend
    uint32_t last;    // ms of the last refill
    uint32_t second;  // ms the current second of the refused count began
    int64_t refused;  // units refused in the current second
    int over_seconds; // seconds running in which far more than the rate was refused
};

// The rates (units a second) and bursts (units at once) in use, by kind:
// the SORVIK_BUDGET_* tunables. Only a test whose machines act far faster
// than players (hundreds of setup changes a second) raises them.
struct SORVIK_BUDGET_LIMIT {
    int rate;
    int burst;
};
extern SORVIK_BUDGET_LIMIT sorvik_budget_limit[SORVIK_BUDGET_KINDS];

// What spending found.
#define SORVIK_BUDGET_SPENT   1  // within the budget: handle it
#define SORVIK_BUDGET_REFUSED 0  // over it: drop it
#define SORVIK_BUDGET_ABUSED  -1 // over it, and far over for SORVIK_ABUSE_SECONDS: drop the connection

// The kind a message counts as, by channel and type; -1 when it costs
// nothing (identity, the hello, answers only the sender hears of).
int sorvik_budget_kind(int channel, int type);
// What one message of `size` payload bytes costs in its kind's units.
int sorvik_budget_cost(int kind, int size);
// Spends `cost` units of kind `kind` at `now` (ms, enet_time_get()).
int sorvik_spend_budget(SORVIK_BUDGET *budget, int kind, int cost, uint32_t now);
