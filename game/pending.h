// game/pending.h: declarations a module needs before the module that owns
// them has a header of its own; each section is named after the module that
// needs it. The placeholders are in game/pending.cpp.
#pragma once

// ---- needed by match ----
// Draws one loading frame at once with the status line `text` (NULL keeps
// the previous one).
void glz_show_load_screen(const char *text);
