// game/world/rules.h: the rules of the game modes and the end of a match.
#pragma once

void glz_process_rules(void);

#define GLZ_RESULTS_MUSIC "data/music/results.ogg" // started when a match is decided

// Set when the rules have decided the match, with a winner or, when the last
// players leave play together, without one (glz_winner stays -1); the rules
// then do nothing more. Cleared by the first step of a match (glz_tick 0).
extern bool glz_match_decided;
