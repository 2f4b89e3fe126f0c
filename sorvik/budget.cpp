// Token buckets of what one connection makes the server pass on (see
// budget.h); times are ENet's milliseconds, which wrap.
#include "sorvik/budget.h"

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

// Ends the seconds of the refused count that lie before `now`: each that
// refused far more than the rate lengthens the run, any other ends it.
static void budget_count_seconds(SORVIK_BUDGET *b, int rate, uint32_t now)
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

int sorvik_spend_budget(SORVIK_BUDGET *b, int kind, int cost, uint32_t now)
{
    if (kind < 0 || kind >= SORVIK_BUDGET_KINDS) {
        return SORVIK_BUDGET_SPENT;
    }
    int rate = sorvik_budget_limit[kind].rate;
    int64_t full = (int64_t)sorvik_budget_limit[kind].burst * 1000;
    if (!b->started) {
        memset(b, 0, sizeof(*b));
        b->started = 1;
        b->tokens = full;
        b->last = b->second = now;
    }
    // rate units a second is rate thousandths a millisecond.
    uint32_t elapsed = now - b->last;
    b->last = now;
    b->tokens += (int64_t)elapsed * rate;
    if (b->tokens > full) {
        b->tokens = full;
    }
    budget_count_seconds(b, rate, now);
    int64_t price = (int64_t)(cost > 0 ? cost : 0) * 1000;
    if (price <= b->tokens) {
        b->tokens -= price;
        return SORVIK_BUDGET_SPENT;
    }
    b->refused += cost;
    // The second in progress counts once it is far over, so a flood goes
    // after its third such second, not at the start of a fourth.
    if (b->refused > (int64_t)SORVIK_ABUSE_FACTOR * rate && b->over_seconds + 1 >= SORVIK_ABUSE_SECONDS) {
        return SORVIK_BUDGET_ABUSED;
    }
    return SORVIK_BUDGET_REFUSED;
}
