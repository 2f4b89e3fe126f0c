// Display mode, window and display-loss handling: creates the display from
// the program's flags and the "KVF" keys of "settings.ini", changes the live
// display (window/full screen, size), keeps the default view fitted to it and
// answers the platform's display events.
#include "kvf/kvf.h"

#include <charconv>
#include <limits.h>
#include <stdio.h>
#include <string.h>

static const char *const DISPLAY_SECTION = "KVF";

// Value of a "KVF" key, or NULL when absent (or no configuration is loaded).
static const char *display_key(const char *key)
{
    if (!kvf_config)
        return NULL;
    return al_get_config_value(kvf_config, DISPLAY_SECTION, key);
}

// A key is true only when its value is exactly "true".
static bool display_key_true(const char *key)
{
    const char *value = display_key(key);
    return value && strcmp(value, "true") == 0;
}

// Reads a key holding a whole decimal number within [low, high]; anything
// else (absent, empty, trailing text, out of range) reads as absent.
static bool display_key_int(const char *key, int low, int high, int *out)
{
    const char *value = display_key(key);
    if (!value)
        return false;
    const char *end = value + strlen(value);
    int number = 0;
    std::from_chars_result r = std::from_chars(value, end, number);
    if (r.ec != std::errc() || r.ptr != end || r.ptr == value)
        return false;
    if (number < low || number > high)
        return false;
    *out = number;
    return true;
}

static void display_set_key(const char *key, const char *value)
{
    if (kvf_config)
        al_set_config_value(kvf_config, DISPLAY_SECTION, key, value);
}

static void display_set_key_int(const char *key, int value)
{
    char text[32];
    snprintf(text, sizeof(text), "%d", value);
    display_set_key(key, text);
}

// Remembers the display's current size in "display_width"/"display_height".
static void display_store_size(void)
{
    if (!kvf_display)
        return;
    display_set_key_int("display_width", al_get_display_width(kvf_display));
    display_set_key_int("display_height", al_get_display_height(kvf_display));
}

void kvf_set_windows_icon(const char *resource_name)
{
    // The window class icon is a Windows resource; other platforms keep the
    // window manager's icon.
    (void)resource_name;
}

// Common end of every kvf_set_gfx_mode return except a failed creation.
static void display_finish(void)
{
    kvf_set_windows_icon(KVF_WINDOWS_ICON_NAME);
    al_set_new_window_position(INT_MAX, INT_MAX);
}

static int display_create(int width, int height, int flags)
{
    bool resizable = (flags & KVF_RESIZABLE) || display_key_true("force_resizable");
    al_set_new_display_option(
        ALLEGRO_SUPPORTED_ORIENTATIONS,
        width > height ? ALLEGRO_DISPLAY_ORIENTATION_LANDSCAPE : ALLEGRO_DISPLAY_ORIENTATION_PORTRAIT, ALLEGRO_REQUIRE);

    int display_flags = 0;
    bool fullscreen =
        ((flags & KVF_USE_FULLSCREEN) || display_key_true("force_fullscreen")) && !display_key_true("force_window");
    if (fullscreen) {
        display_flags |= display_key_true("real_fullscreen") ? ALLEGRO_FULLSCREEN : ALLEGRO_FULLSCREEN_WINDOW;
        kvf_flags |= KVF_USE_FULLSCREEN;
    } else {
        display_flags |= ALLEGRO_WINDOWED;
        kvf_flags &= ~KVF_USE_FULLSCREEN;
    }
    if (resizable) {
        display_flags |= ALLEGRO_RESIZABLE;
        kvf_flags |= KVF_RESIZABLE;
    } else {
        kvf_flags &= ~KVF_RESIZABLE;
    }
    if (display_key_true("force_opengl") || (flags & KVF_USE_OPENGL)) {
        display_flags |= ALLEGRO_OPENGL;
        kvf_flags |= KVF_USE_OPENGL;
    }
    const char *aspect = display_key("force_aspect_ratio");
    bool keep_aspect = aspect ? strcmp(aspect, "true") == 0 : (flags & KVF_FORCE_ASPECT) != 0;
    if (keep_aspect)
        kvf_flags |= KVF_FORCE_ASPECT;
    else
        kvf_flags &= ~KVF_FORCE_ASPECT;
    if ((flags & KVF_FILL_SCREEN) && !display_key_true("force_letterbox"))
        kvf_flags |= KVF_FILL_SCREEN;
    else
        kvf_flags &= ~KVF_FILL_SCREEN;
    al_set_new_display_option(ALLEGRO_VSYNC, 1, ALLEGRO_SUGGEST);

    // The stored size applies only when both keys hold a sane size.
    int display_width = width, display_height = height;
    int w = 0, h = 0;
    if (display_key_int("display_width", 1, KVF_DISPLAY_MAX_SIZE, &w) &&
        display_key_int("display_height", 1, KVF_DISPLAY_MAX_SIZE, &h)) {
        display_width = w;
        display_height = h;
    }

    bool use_position = false;
    int pos_x = 0, pos_y = 0;
    if (display_key_true("save_window_pos") &&
        display_key_int("window_pos_x", -KVF_WINDOW_POS_LIMIT, KVF_WINDOW_POS_LIMIT, &pos_x) &&
        display_key_int("window_pos_y", -KVF_WINDOW_POS_LIMIT, KVF_WINDOW_POS_LIMIT, &pos_y)) {
        use_position = true;
        al_set_new_window_position(pos_x, pos_y);
    }

    int result = KVF_GFX_MODE_OK;
    al_set_new_display_flags(display_flags);
    kvf_display = al_create_display(display_width, display_height);
    if (!kvf_display) {
        // Plain window: no full screen, no OpenGL request.
        al_set_new_display_flags(ALLEGRO_WINDOWED | (resizable ? ALLEGRO_RESIZABLE : 0));
        kvf_display = al_create_display(display_width, display_height);
        if (!kvf_display)
            return KVF_GFX_MODE_FAILED;
        kvf_flags &= ~KVF_USE_FULLSCREEN;
        result = KVF_GFX_MODE_FALLBACK;
    }

    if (kvf_queue)
        al_register_event_source(kvf_queue, al_get_display_event_source(kvf_display));
    kvf_virtual_display_width = width;
    kvf_virtual_display_height = height;
    al_set_window_title(kvf_display, kvf_window_title);
    if (use_position)
        al_set_window_position(kvf_display, pos_x, pos_y);
    if (kvf_default_view)
        handle_view_resize();
    display_finish();
    return result;
}

static int display_change(int width, int height, int flags)
{
    bool resizable = (flags & KVF_RESIZABLE) || display_key_true("force_resizable");
    if (resizable != ((kvf_flags & KVF_RESIZABLE) != 0)) {
        display_finish();
        return KVF_GFX_MODE_REFUSED;
    }
    bool want_fullscreen = (flags & KVF_USE_FULLSCREEN) != 0;
    bool fullscreen = (kvf_flags & KVF_USE_FULLSCREEN) != 0;
    if (want_fullscreen && !fullscreen) {
        // The size stays as it is; the window covers the screen.
        if (!al_set_display_flag(kvf_display, ALLEGRO_FULLSCREEN_WINDOW, true)) {
            display_finish();
            return KVF_GFX_MODE_REFUSED;
        }
        kvf_flags |= KVF_USE_FULLSCREEN;
    } else if (!want_fullscreen) {
        if (fullscreen) {
            if (!al_set_display_flag(kvf_display, ALLEGRO_FULLSCREEN_WINDOW, false)) {
                display_finish();
                return KVF_GFX_MODE_REFUSED;
            }
            kvf_flags &= ~KVF_USE_FULLSCREEN;
        }
        if (!al_resize_display(kvf_display, width, height)) {
            display_finish();
            return KVF_GFX_MODE_FAILED;
        }
    }
    handle_view_resize();
    display_set_key("force_fullscreen", (kvf_flags & KVF_USE_FULLSCREEN) ? "true" : "false");
    display_store_size();
    if (kvf_default_view) {
        kvf_default_view->need_update = true;
        kvf_select_view(kvf_default_view);
    }
    display_finish();
    return KVF_GFX_MODE_OK;
}

int kvf_set_gfx_mode(int width, int height, int flags)
{
    if (!kvf_display)
        return display_create(width, height, flags);
    return display_change(width, height, flags);
}

void handle_view_resize(void)
{
    if (!kvf_display)
        return;
    KVF_VIEW *previous = kvf_get_current_view();
    int w = al_get_display_width(kvf_display);
    int h = al_get_display_height(kvf_display);
    if (kvf_default_view) {
        kvf_adjust_view(kvf_default_view, 0.0f, 0.0f, (float)w, (float)h, (float)(kvf_virtual_display_width / 2),
                        (float)(kvf_virtual_display_height / 2), kvf_flags);
        kvf_select_view(kvf_default_view);
    }
    // Clear both buffers so no stale bars remain around the new picture.
    ALLEGRO_BITMAP *target = al_get_target_bitmap();
    al_set_target_backbuffer(kvf_display);
    al_set_clipping_rectangle(0, 0, w, h);
    al_clear_to_color(kvf_color_black);
    al_flip_display();
    al_clear_to_color(kvf_color_black);
    if (target)
        al_set_target_bitmap(target);
    // Panes notice the refitted default view themselves (see view.cpp).
    if (kvf_default_view)
        kvf_select_view(previous);
}

void kvf_handle_display_event(ALLEGRO_EVENT *event)
{
    if (!event)
        return;
    ALLEGRO_DISPLAY *source = event->display.source;
    switch (event->type) {
    case ALLEGRO_EVENT_DISPLAY_RESIZE:
        if (!kvf_display || source != kvf_display)
            break;
        al_acknowledge_resize(kvf_display);
        handle_view_resize();
        display_store_size();
        break;
    case ALLEGRO_EVENT_DISPLAY_LOST:
        // Nothing to do until the device is found again.
        break;
    case ALLEGRO_EVENT_DISPLAY_FOUND:
        kvf_unload_atlases();
        kvf_unload_resources();
        kvf_reload_resources();
        kvf_rebuild_atlases();
        break;
    case ALLEGRO_EVENT_DISPLAY_HALT_DRAWING:
        if (kvf_timer)
            al_stop_timer(kvf_timer);
        kvf_unload_atlases();
        kvf_unload_resources();
        kvf_halted = 1;
        if (kvf_stream)
            kvf_pause_music();
        kvf_save_config();
        break;
    case ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING:
        if (source)
            al_acknowledge_drawing_resume(source);
        kvf_halted = 0;
        kvf_reload_resources();
        kvf_rebuild_atlases();
        if (kvf_stream)
            kvf_resume_music();
        kvf_set_clipping_rectangle(0, 0, 0, 0);
        if (kvf_timer)
            al_start_timer(kvf_timer);
        break;
    case ALLEGRO_EVENT_DISPLAY_CLOSE:
        if (kvf_display && source == kvf_display)
            kvf_exit();
        break;
    default:
        break;
    }
}

char *kvf_windows_text_to_utf8(const char *source, char *destination, int size)
{
    if (!destination || size <= 0)
        return destination;
    if (!source) {
        destination[0] = 0;
        return destination;
    }
    // Every Latin-1 byte is one code point: below 0x80 one byte, else two.
    int n = 0;
    for (const unsigned char *p = (const unsigned char *)source; *p; p++) {
        if (*p < 0x80) {
            if (n + 1 > size - 1)
                break;
            destination[n++] = (char)*p;
        } else {
            if (n + 2 > size - 1)
                break;
            destination[n++] = (char)(0xC0 | (*p >> 6));
            destination[n++] = (char)(0x80 | (*p & 0x3F));
        }
    }
    destination[n] = 0;
    destination[size - 1] = 0;
    return destination;
}
