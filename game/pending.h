// Declarations of what a module needs from another that has not settled it
// yet, each section named after the module that needs it. The weak
// definitions are at the end of game/pending.cpp.
#pragma once

// ---- needed by objects ----
// True while a replay is played back (the replay module sets it); the rules
// then decide the winner as live play does, without the change to the
// game-over state and without counting wins and losses in the profiles.
extern bool glz_replay_playback;
