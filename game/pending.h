// game/pending.h: the few globals that several modules share and that no
// module's own header declares: the paused state's return state, the
// network client and hosting thread, Show Scores, the theater selection;
// with the headers of the menus, the configuration and the title.
#pragma once

#include "kvf/kvf.h"
#include "sorvik/sorvik.h"
#include "game/world/player.h"
#include "game/interface/menu.h"
#include "game/config.h"
#include "game/interface/title.h"
#include "game/network/session.h"

// The state a paused match returns to.
extern int glz_old_state;

// The hosting thread, NULL when not hosting (the network client is the
// session's: game/network/session.h).
extern ALLEGRO_THREAD *glz_server_thread;

// A local controller holds Show Scores during this tick.
extern bool show_scores;

// The theater selection of View Replay and the index of its next file.
extern ALLEGRO_FILECHOOSER *glz_replay_filechooser;
extern int glz_replay_file_number;
