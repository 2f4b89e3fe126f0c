// Token buckets of what one connection, and one address through all its
// connections, makes the server pass on (see budget.h); times are ENet's
// milliseconds, which wrap.
//
// How an address is bounded without starving its honest connections (games
// on one machine, a LAN party behind one router, all from one address):
// - A connection's own bucket is its honest share. What a sender over its
//   rate is refused is paid for as well, down to a debt of one burst, so a
//   flooding connection gets its first tokens and then nothing, however long
//   it stays, while one at its rate never notices.
// - A new connection's own bucket starts with what its address's pool holds
//   (a burst at most), taken from the pool; a closed connection hands back
//   what it left, its debt included. Reconnecting, at once or by many
//   connections, starts from what the address has left, and the pool refills
//   at its own rate only, so a connection dropped as abusive comes back in
//   debt (what the pool saved meanwhile does not pay it) and its address's
//   fresh connections together get the pool's rate.
// - The first SORVIK_ADDRESS_SHARES open connections of an address keep
//   their own buckets whatever the others do; each further one must be able
//   to pay the pool too. So the honest connections already there keep their
//   chat and requests, and the sum beyond them is the pool's.
// Starving by seniority alone would let early flooders keep the shares, and
// bounding the sum alone would let a flood take an honest player's room;
// the debt rule covers the first, the shares the second.
#include "sorvik/budget.h"

#include <stdlib.h>
#include <string.h>

#include "sorvik/chat.h"
#include "sorvik/constants.h"
#include "sorvik/game_message.h"

SORVIK_BUDGET_LIMIT sorvik_budget_limit[SORVIK_BUDGET_KINDS] = {
    {SORVIK_BUDGET_CHAT_RATE, SORVIK_BUDGET_CHAT_BURST},
    {SORVIK_BUDGET_VOICE_RATE, SORVIK_BUDGET_VOICE_BURST},
    {SORVIK_BUDGET_REQUEST_RATE, SORVIK_BUDGET_REQUEST_BURST},
    {SORVIK_BUDGET_INPUT_RATE, SORVIK_BUDGET_INPUT_BURST},
};

SORVIK_BUDGET_LIMIT sorvik_address_limit[SORVIK_BUDGET_KINDS] = {
    {SORVIK_ADDRESS_CHAT_RATE, SORVIK_ADDRESS_CHAT_BURST},
    {SORVIK_ADDRESS_VOICE_RATE, SORVIK_ADDRESS_VOICE_BURST},
    {SORVIK_ADDRESS_REQUEST_RATE, SORVIK_ADDRESS_REQUEST_BURST},
    {0, 0}, // input reaches nobody's screen but as frames, one a tick
};

int sorvik_budget_kind(int channel, int type)
{
    if (channel == SORVIK_CHANNEL_CHAT) {
        switch (type) {
        case SORVIK_CHAT_MESSAGE_CHAT:
        case SORVIK_CHAT_MESSAGE_GROUP_CHAT:
            return SORVIK_BUDGET_CHAT;
        case SORVIK_CHAT_MESSAGE_VOIP:
        case SORVIK_CHAT_MESSAGE_GROUP_VOIP:
            return SORVIK_BUDGET_VOICE;
        default:
            return -1;
        }
    }
    if (channel != SORVIK_CHANNEL_GAME) {
        return -1;
    }
    switch (type) {
    case SORVIK_GAME_MESSAGE_INPUT:
        return SORVIK_BUDGET_INPUT;
    case SORVIK_GAME_MESSAGE_CHECK_ID: // answered once per connection
    case SORVIK_GAME_MESSAGE_LEAVE:    // answered with nothing
        return -1;
    default:
        // Every other request, known or the program's own, can make the
        // server tell every participant (or, watching, send the sender the
        // whole game).
        return SORVIK_BUDGET_REQUEST;
    }
}

int sorvik_budget_cost(int kind, int size)
{
    if (kind == SORVIK_BUDGET_VOICE) {
        return size > SORVIK_BUDGET_VOICE_PACKET ? size : SORVIK_BUDGET_VOICE_PACKET;
    }
    return 1;
}

int sorvik_budget_scale(int kind, int players)
{
    if (kind != SORVIK_BUDGET_REQUEST && kind != SORVIK_BUDGET_INPUT) {
        return 1;
    }
    return players < 1 ? 1 : players > SORVIK_BUDGET_MAX_PLAYERS ? SORVIK_BUDGET_MAX_PLAYERS : players;
}

// Adds what `rate` units a second gave since the last refill (rate units a
// second is rate thousandths a millisecond), up to `full`; a bucket not yet
// started starts full.
static void budget_refill(SORVIK_BUDGET *b, int64_t rate, int64_t full, uint32_t now)
{
    if (!b->started) {
        memset(b, 0, sizeof(*b));
        b->started = 1;
        b->tokens = full;
        b->last = b->second = now;
        return;
    }
    uint32_t elapsed = now - b->last;
    b->last = now;
    b->tokens += (int64_t)elapsed * rate;
    if (b->tokens > full) {
        b->tokens = full;
    }
}

// Ends the seconds of the refused count that lie before `now`: each that
// refused far more than the rate lengthens the run, any other ends it.
static void budget_count_seconds(SORVIK_BUDGET *b, int64_t rate, uint32_t now)
{
    uint32_t since = now - b->second;
    if (since < 1000) {
        return;
    }
    int far_over = b->refused > (int64_t)SORVIK_ABUSE_FACTOR * rate;
    // A second with nothing refused after it, or time skipped, ends a run.
    b->over_seconds = far_over && since < 2000 ? b->over_seconds + 1 : 0;
    b->second = since < 2000 ? b->second + 1000 : now;
    b->refused = 0;
}

static SORVIK_ADDRESS_BUDGET *address_entry(SORVIK_ADDRESS_BOOK *book, int entry)
{
    if (!book || !book->entry || entry < 0 || entry >= book->size || !book->entry[entry].used) {
        return NULL;
    }
    return &book->entry[entry];
}

// `tokens` held to at most `full`, and a debt of at most as much.
static int64_t clamp_tokens(int64_t tokens, int64_t full)
{
    return tokens > full ? full : tokens < -full ? -full : tokens;
}

// The address's pool of kind `kind`, refilled to `now`, and its burst in
// thousandths in `full`; NULL for no address or a kind without a pool.
static SORVIK_BUDGET *address_pool(SORVIK_ADDRESS_BUDGET *a, int kind, uint32_t now, int64_t *full)
{
    if (!a || sorvik_address_limit[kind].rate <= 0) {
        return NULL;
    }
    *full = (int64_t)sorvik_address_limit[kind].burst * 1000;
    budget_refill(&a->pool[kind], sorvik_address_limit[kind].rate, *full, now);
    return &a->pool[kind];
}

int sorvik_spend_address_budget(SORVIK_ADDRESS_BOOK *book, int entry, SORVIK_BUDGET *b, int senior, int players,
                                int kind, int cost, uint32_t now)
{
    if (kind < 0 || kind >= SORVIK_BUDGET_KINDS) {
        return SORVIK_BUDGET_SPENT;
    }
    int scale = sorvik_budget_scale(kind, players);
    int64_t rate = (int64_t)sorvik_budget_limit[kind].rate * scale;
    int64_t full = (int64_t)sorvik_budget_limit[kind].burst * scale * 1000;
    int64_t pool_full = 0;
    SORVIK_BUDGET *pool = address_pool(address_entry(book, entry), kind, now, &pool_full);
    budget_refill(b, rate, full, now);
    budget_count_seconds(b, rate, now);
    int64_t price = (int64_t)(cost > 0 ? cost : 0) * 1000;
    int from_pool = pool && !senior;
    if (price <= b->tokens && (!from_pool || price <= pool->tokens)) {
        b->tokens -= price;
        if (from_pool) {
            pool->tokens -= price;
        }
        return SORVIK_BUDGET_SPENT;
    }
    // Refused, and paid for all the same, down to a debt of one burst: a
    // sender over its rate earns nothing until it slows down to it.
    b->tokens = b->tokens - price < -full ? -full : b->tokens - price;
    b->refused += cost;
    // The second in progress counts once it is far over, so a flood goes
    // after its third such second, not at the start of a fourth.
    if (b->refused > (int64_t)SORVIK_ABUSE_FACTOR * rate && b->over_seconds + 1 >= SORVIK_ABUSE_SECONDS) {
        return SORVIK_BUDGET_ABUSED;
    }
    return SORVIK_BUDGET_REFUSED;
}

int sorvik_spend_budget(SORVIK_BUDGET *b, int kind, int cost, uint32_t now)
{
    return sorvik_spend_address_budget(NULL, -1, b, 1, 1, kind, cost, now);
}

int sorvik_create_address_book(SORVIK_ADDRESS_BOOK *book, int size)
{
    book->entry = NULL;
    book->size = 0;
    if (size < 1) {
        return 0;
    }
    book->entry = (SORVIK_ADDRESS_BUDGET *)calloc((size_t)size, sizeof(SORVIK_ADDRESS_BUDGET));
    if (!book->entry) {
        return 0;
    }
    book->size = size;
    return 1;
}

void sorvik_destroy_address_book(SORVIK_ADDRESS_BOOK *book)
{
    free(book->entry);
    book->entry = NULL;
    book->size = 0;
}

int sorvik_open_address(SORVIK_ADDRESS_BOOK *book, uint32_t host, uint32_t now)
{
    if (!book || !book->entry) {
        return -1;
    }
    int free_entry = -1, oldest = -1;
    uint32_t oldest_age = 0;
    for (int i = 0; i < book->size; i++) {
        SORVIK_ADDRESS_BUDGET *e = &book->entry[i];
        int gone = e->used && e->connections == 0;
        uint32_t age = now - e->last;
        if (e->used && e->host == host) {
            if (gone && age >= SORVIK_ADDRESS_FORGET_MS) {
                memset(e->pool, 0, sizeof(e->pool));
            }
            e->connections++;
            return i;
        }
        if (free_entry < 0 && (!e->used || (gone && age >= SORVIK_ADDRESS_FORGET_MS))) {
            free_entry = i;
        }
        if (gone && (oldest < 0 || age > oldest_age)) {
            oldest = i;
            oldest_age = age;
        }
    }
    int i = free_entry >= 0 ? free_entry : oldest;
    if (i < 0) {
        return -1;
    }
    SORVIK_ADDRESS_BUDGET *e = &book->entry[i];
    memset(e, 0, sizeof(*e));
    e->used = 1;
    e->host = host;
    e->connections = 1;
    e->last = now;
    return i;
}

void sorvik_start_budgets(SORVIK_ADDRESS_BOOK *book, int entry, SORVIK_BUDGET own[SORVIK_BUDGET_KINDS], uint32_t now)
{
    SORVIK_ADDRESS_BUDGET *a = address_entry(book, entry);
    for (int k = 0; k < SORVIK_BUDGET_KINDS; k++) {
        int64_t full = (int64_t)sorvik_budget_limit[k].burst * 1000;
        memset(&own[k], 0, sizeof(own[k]));
        budget_refill(&own[k], sorvik_budget_limit[k].rate, full, now);
        int64_t pool_full;
        SORVIK_BUDGET *pool = address_pool(a, k, now, &pool_full);
        if (!pool) {
            continue;
        }
        // The first tokens are the address's: what its pool holds, a burst
        // at most, or its debt.
        int64_t take = clamp_tokens(pool->tokens, full);
        pool->tokens -= take;
        own[k].tokens = take;
    }
}

void sorvik_close_address(SORVIK_ADDRESS_BOOK *book, int entry, SORVIK_BUDGET own[SORVIK_BUDGET_KINDS], uint32_t now)
{
    SORVIK_ADDRESS_BUDGET *a = address_entry(book, entry);
    if (!a) {
        return;
    }
    if (a->connections > 0) {
        a->connections--;
    }
    a->last = now;
    for (int k = 0; k < SORVIK_BUDGET_KINDS; k++) {
        int64_t pool_full;
        SORVIK_BUDGET *pool = own[k].started ? address_pool(a, k, now, &pool_full) : NULL;
        if (!pool) {
            continue;
        }
        // A debt is owed in full: what the pool saved meanwhile does not pay
        // it, so the next connection of an address whose connection was
        // dropped as abusive starts owing.
        if (own[k].tokens < 0 && pool->tokens > 0) {
            pool->tokens = 0;
        }
        pool->tokens = clamp_tokens(pool->tokens + own[k].tokens, pool_full);
    }
}
