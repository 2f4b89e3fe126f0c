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

// The state a paused match returns to.
extern int glz_old_state;

// The network client (NULL in a local game), set to be destroyed on the
// next tick when its connection is lost; the hosting thread, NULL when not
// hosting.
extern SORVIK_CLIENT *glz_client;
extern int glz_client_disconnected;
extern ALLEGRO_THREAD *glz_server_thread;

// A local controller holds Show Scores during this tick.
extern bool show_scores;

// The theater selection of View Replay and the index of its next file.
extern ALLEGRO_FILECHOOSER *glz_replay_filechooser;
extern int glz_replay_file_number;
