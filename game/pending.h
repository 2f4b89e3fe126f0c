// game/pending.h: declarations of symbols that one module needs before their
// owner has built them; game/pending.cpp holds their weak placeholders. Each
// section is named after the module that needs the symbols; a declaration
// moves to its owner's header once the owner defines it.
#pragma once

#include "kvf/kvf.h"
#include "sorvik/sorvik.h"
#include "game/file/preview.h"

// ---- needed by menus ----

#define GLZ_ENTERED_TEXT_SIZE 256 // text entry line, terminator included

// Text entry: mode (0 off, 1 a menu field, 2 the chat line), the line and
// its length.
extern int glz_entering_text;
extern char glz_entered_text[GLZ_ENTERED_TEXT_SIZE];
extern int glz_entering_text_pos;

// The network client (NULL when not connected) and the hosting thread (NULL
// when not hosting).
extern SORVIK_CLIENT *glz_client;
extern ALLEGRO_THREAD *glz_server_thread;

// Level setup: the level on show (index in the network game's level list),
// whether the network game confirmed it, and its preview.
extern int glz_level_choosing;
extern bool glz_level_chosen;
extern GLZ_LEVEL_PREVIEW *glz_level_preview;
// At least one player slot is playing and every playing slot has requested
// or chosen a character, or is ready.
bool glz_level_setup_players_ready(void);

// The theater selection of View Replay and the index of its next file.
extern ALLEGRO_FILECHOOSER *glz_replay_filechooser;
extern int glz_replay_file_number;
