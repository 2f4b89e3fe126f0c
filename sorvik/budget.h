// What the server passes on from one connection: a token bucket per kind of
// message (chat lines, voice bytes, game requests told to every participant,
// input), and the count of what it refused, which tells a flood from an
// honest burst. What one address passes on through all its connections, and
// its past ones for a while, is bounded too (the address book below).
#pragma once

#include <stdint.h>

#define SORVIK_BUDGET_CHAT    0 // chat lines, to everybody or a group
#define SORVIK_BUDGET_VOICE   1 // voice bytes
#define SORVIK_BUDGET_REQUEST 2 // game requests answered to every participant, the program's own relays
#define SORVIK_BUDGET_INPUT   3 // input messages
#define SORVIK_BUDGET_KINDS   4

struct SORVIK_BUDGET {
    int started;      // 0 until started: at the first message, full (or by sorvik_start_budgets)
    int64_t tokens;   // thousandths of a unit left to spend; below 0 a debt
    uint32_t last;    // ms of the last refill
    uint32_t second;  // ms the current second of the refused count began
    int64_t refused;  // units refused in the current second
    int over_seconds; // seconds running in which far more than the rate was refused
};

// The rates (units a second) and bursts (units at once) in use, by kind:
// the SORVIK_BUDGET_* tunables for a connection, the SORVIK_ADDRESS_*
// tunables for an address's pool (rate 0: the kind has no pool). Only a test
// whose machines act far faster than players (hundreds of setup changes a
// second) raises them.
struct SORVIK_BUDGET_LIMIT {
    int rate;
    int burst;
};
extern SORVIK_BUDGET_LIMIT sorvik_budget_limit[SORVIK_BUDGET_KINDS];
extern SORVIK_BUDGET_LIMIT sorvik_address_limit[SORVIK_BUDGET_KINDS];

// What spending found.
#define SORVIK_BUDGET_SPENT   1  // within the budget: handle it
#define SORVIK_BUDGET_REFUSED 0  // over it: drop it
#define SORVIK_BUDGET_ABUSED  -1 // over it, and far over for SORVIK_ABUSE_SECONDS: drop the connection

// The kind a message counts as, by channel and type; -1 when it costs
// nothing (identity, the hello, answers only the sender hears of).
int sorvik_budget_kind(int channel, int type);
// What one message of `size` payload bytes costs in its kind's units.
int sorvik_budget_cost(int kind, int size);
// How many players' room a connection with `players` joined has in a kind:
// requests and input grow with its players (up to SORVIK_BUDGET_MAX_PLAYERS),
// chat and voice are one person's.
int sorvik_budget_scale(int kind, int players);
// Spends `cost` units of kind `kind` at `now` (ms, enet_time_get()) from one
// connection's own bucket alone, as a connection of one player whose bucket
// starts full: sorvik_spend_address_budget without an address.
int sorvik_spend_budget(SORVIK_BUDGET *budget, int kind, int cost, uint32_t now);

// One address's record: the pool its connections beyond their own shares
// spend from, which also gives a new connection its first tokens and takes
// back what a closed one left, its debt included. So reconnecting starts
// from what the address has left, not from a fresh burst.
struct SORVIK_ADDRESS_BUDGET {
    int used;        // the entry holds an address
    uint32_t host;   // the IPv4 address, as ENet holds it
    int connections; // connections of it now open
    uint32_t last;   // ms its last connection closed
    SORVIK_BUDGET pool[SORVIK_BUDGET_KINDS];
};

// A fixed table of addresses: one entry for every open connection's address
// and SORVIK_ADDRESS_MEMORY more for addresses whose connections are gone.
struct SORVIK_ADDRESS_BOOK {
    SORVIK_ADDRESS_BUDGET *entry;
    int size;
};

// A book of `size` entries (0 on failure: no memory, size below 1);
// sorvik_destroy_address_book frees it (an empty book too).
int sorvik_create_address_book(SORVIK_ADDRESS_BOOK *book, int size);
void sorvik_destroy_address_book(SORVIK_ADDRESS_BOOK *book);
// A connection from `host` opens: its entry (the address's own, or a free
// one), -1 when every entry has open connections. An address gone for
// SORVIK_ADDRESS_FORGET_MS is forgotten; when no entry is free, the entry of
// the address gone longest is taken (the lowest of equals), so the table
// stays the same size whatever connects.
int sorvik_open_address(SORVIK_ADDRESS_BOOK *book, uint32_t host, uint32_t now);
// Starts a new connection's own buckets, of the address `entry` (-1: none):
// each with what the address's pool holds for it (a burst at most, or the
// pool's debt), taken from the pool; full for a kind without a pool.
void sorvik_start_budgets(SORVIK_ADDRESS_BOOK *book, int entry, SORVIK_BUDGET own[SORVIK_BUDGET_KINDS], uint32_t now);
// The connection of `entry` closed: what its own buckets hold, a debt or
// tokens left, goes back to the address's pools.
void sorvik_close_address(SORVIK_ADDRESS_BOOK *book, int entry, SORVIK_BUDGET own[SORVIK_BUDGET_KINDS], uint32_t now);
// Spends `cost` units of kind `kind` for a connection of the address
// `entry` (-1: none) with `players` joined, from its own buckets `own`. A
// connection that is one of its address's first SORVIK_ADDRESS_SHARES open
// connections (`senior`) spends from its own bucket alone; any other must be
// able to pay its address's pool too.
int sorvik_spend_address_budget(SORVIK_ADDRESS_BOOK *book, int entry, SORVIK_BUDGET *own, int senior, int players,
                                int kind, int cost, uint32_t now);
