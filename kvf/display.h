// kvf/display.h: display mode, window and display-loss handling.
//
// The display keys of section "KVF" of "settings.ini" let the user override
// what the program asks for; a key is true only when its value is exactly
// "true".
#pragma once
#include "kvf/base.h"
#include "kvf/view.h"

// Results of kvf_set_gfx_mode.
#define KVF_GFX_MODE_FAILED   0 // creating the display or resizing the live one failed
#define KVF_GFX_MODE_OK       1 // done as asked
#define KVF_GFX_MODE_REFUSED  2 // the live display cannot make this change; nothing changed
#define KVF_GFX_MODE_FALLBACK 3 // created only as a plain window without OpenGL

// Bounds on sizes and positions read from "settings.ini"; values outside
// them (or not whole decimal numbers) are ignored and the defaults apply.
#define KVF_DISPLAY_MAX_SIZE  16384          // largest "display_width"/"display_height"
#define KVF_WINDOW_POS_LIMIT  16384          // largest magnitude of "window_pos_x"/"_y"
#define KVF_WINDOWS_ICON_NAME "allegro_icon" // window icon resource (Windows only)

// Creates the display (first call) or changes the live one. `width` and
// `height` are the virtual screen size at creation and the wanted window size
// later; returns one of the KVF_GFX_MODE_* results.
int kvf_set_gfx_mode(int width, int height, int flags);
// Refits the default view to the display, clears the display and selects
// the view that was current before.
void handle_view_resize(void);
// Display events of the built-in handler: resize, lost, found, halt drawing,
// resume drawing and close.
void kvf_handle_display_event(ALLEGRO_EVENT *event);
// Sets the window class icon from a Windows resource; does nothing elsewhere.
void kvf_set_windows_icon(const char *resource_name);
// Converts Latin-1 `source` to UTF-8 in `destination` (at most `size` bytes,
// never ending inside a character; byte size - 1 is always 0) and returns
// `destination`. A size of 0 or less writes nothing.
char *kvf_windows_text_to_utf8(const char *source, char *destination, int size);
