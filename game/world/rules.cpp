// The rules of the game modes: when a match is over, who won, and the wins
// and losses of the local players' profiles.
#include "game/world/rules.h"
#include "game/world/game.h"
#include "game/world/sound.h"
#include "game/network/network.h"
#include "game/glz.h"
#include "game/profile.h"
#include "game/tables.h"

bool glz_match_decided = false;

static bool in_play(int slot) { return (glz_player[slot].flags & GLZ_PLAYER_FLAG_ACTIVE) != 0; }

static bool slot_is_local(int slot)
{
    const SORVIK_GAME *game = glz_client_game;
    return game && slot < game->players && slot < SORVIK_MAX_PLAYERS && game->player[slot] && game->player[slot]->local;
}

static void count_profiles(int winner)
{
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        if (!glz_player[i].playing || !slot_is_local(i))
            continue;
        int profile = glz_player[i].profile;
        if (profile < 0 || profile >= glz_profiles.items || profile >= GLZ_MAX_PROFILES)
            continue; // "New Profile" or nothing chosen
        if (i == winner)
            glz_profiles.item[profile].wins++;
        else
            glz_profiles.item[profile].losses++;
    }
}

// The end of the match with `winner` (-1: nobody). Playback decides at the
// same step as its live match but stays in its own state and counts nothing.
static void end_match(int winner)
{
    int mode = glz_option[GLZ_OPTION_GAME_MODE];
    glz_winner = winner;
    glz_match_decided = true;
    if (!glz_replay_playback)
        glz_state = GLZ_STATE_GAME_OVER;
    if (mode == GLZ_GAME_MODE_DEATH_MATCH || mode == GLZ_GAME_MODE_COIN_RUSH) {
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            if (i != winner && in_play(i)) {
                glz_player[i].fade_timer = 30;
                glz_player[i].fading_in = 0;
            }
        }
    }
    glz_play_music(GLZ_RESULTS_MUSIC);
    if (!glz_replay_playback)
        count_profiles(winner);
}

static int score(int slot, bool coins) { return coins ? glz_player[slot].coins : glz_player[slot].frags; }

// The first player in play, in slot order, whose score reaches the limit
// ends the match.
static bool limit_rule(int limit, bool coins)
{
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        if (in_play(i) && score(i, coins) >= limit) {
            end_match(i);
            return true;
        }
    }
    return false;
}

// Time up: one player alone with the highest score above 0 wins; a tie goes
// on to sudden death, tested again in every later step.
static void time_rule(bool coins)
{
    if (glz_option[GLZ_OPTION_TIME_LIMIT] < 1 || glz_time_left > 0)
        return;
    int best = 0, candidate = -1, sharing = 0;
    for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
        if (!in_play(i))
            continue;
        int v = score(i, coins);
        if (v > best) {
            best = v;
            candidate = i;
            sharing = 1;
        } else if (v == best && best > 0) {
            sharing++;
        }
    }
    if (candidate >= 0 && sharing == 1)
        end_match(candidate);
}

void glz_process_rules(void)
{
    if (glz_tick == 0)
        glz_match_decided = false; // the first step of a freshly set-up match
    if (glz_winner >= 0 || glz_match_decided)
        return;
    switch (glz_option[GLZ_OPTION_GAME_MODE]) {
    case GLZ_GAME_MODE_ELIMINATION: {
        int count = 0, last = -1;
        for (int i = 0; i < GLZ_MAX_PLAYERS; i++) {
            if (in_play(i)) {
                count++;
                last = i;
            }
        }
        if (count <= 1)
            end_match(last); // nobody left: a draw
        break;
    }
    case GLZ_GAME_MODE_DEATH_MATCH: {
        int limit = glz_option[GLZ_OPTION_DEATH_MATCH_FRAGS];
        if (limit >= 1 && limit_rule(limit, false))
            return;
        time_rule(false);
        break;
    }
    case GLZ_GAME_MODE_COIN_RUSH:
        if (limit_rule(glz_coins_needed, true))
            return;
        time_rule(true);
        break;
    default: // Explore and anything else: ended from the pause menu only
        break;
    }
}
