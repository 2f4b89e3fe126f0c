// kvf/display.h: display mode, window and display-loss handling.
#pragma once
#include "kvf/base.h"

// Creates the display (first call) or changes the live one; 0 failure,
// 1 done, 2 the change was refused, 3 created through the plain-window fallback.
int kvf_set_gfx_mode(int width, int height, int flags);
// Refits the default view to the display.
void handle_view_resize(void);
// Display events of the built-in handler: resize, found, halt, resume.
void kvf_handle_display_event(ALLEGRO_EVENT *event);
