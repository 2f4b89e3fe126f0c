// The menu GUI: elements, hover and click handling for mouse and touch,
// next/previous selection, centring, and the built-in Allegro driver.
#include "kvf/kvf.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

KVF_GUI_DRIVER kvf_gui_allegro_driver = {allegro_get_element_width, allegro_get_element_height, allegro_render_element};
KVF_GUI_DRIVER *kvf_gui_current_driver = &kvf_gui_allegro_driver;

float kvf_gui_mouse_x = 0.0f;
float kvf_gui_mouse_y = 0.0f;
float kvf_gui_hover_y = 0.0f;
bool kvf_gui_left_clicked = false;

static char *copy_text(const char *text)
{
    if (!text)
        return NULL;
    size_t n = strlen(text) + 1;
    char *copy = (char *)malloc(n);
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

static bool valid_index(const KVF_GUI *gui, int index)
{
    return gui && index >= 0 && index < gui->elements && index < KVF_GUI_MAX_ELEMENTS;
}

// ---- the built-in driver ----

static ALLEGRO_FONT *element_font(const KVF_GUI_ELEMENT *element)
{
    ALLEGRO_FONT **pointer = (ALLEGRO_FONT **)element->resource;
    return pointer ? *pointer : NULL;
}

static ALLEGRO_BITMAP *element_bitmap(const KVF_GUI_ELEMENT *element)
{
    ALLEGRO_BITMAP **pointer = (ALLEGRO_BITMAP **)element->resource;
    return pointer ? *pointer : NULL;
}

float allegro_get_element_width(KVF_GUI_ELEMENT *element)
{
    if (element->type == KVF_GUI_ELEMENT_TEXT) {
        ALLEGRO_FONT *font = element_font(element);
        return font && element->text ? (float)kvf_get_allegro_text_width(font, element->text) : 0.0f;
    }
    if (element->type == KVF_GUI_ELEMENT_IMAGE) {
        ALLEGRO_BITMAP *bitmap = element_bitmap(element);
        return bitmap ? (float)al_get_bitmap_width(bitmap) : 0.0f;
    }
    return 0.0f;
}

float allegro_get_element_height(KVF_GUI_ELEMENT *element)
{
    if (element->type == KVF_GUI_ELEMENT_TEXT) {
        ALLEGRO_FONT *font = element_font(element);
        return font ? (float)al_get_font_line_height(font) : 0.0f;
    }
    if (element->type == KVF_GUI_ELEMENT_IMAGE) {
        ALLEGRO_BITMAP *bitmap = element_bitmap(element);
        return bitmap ? (float)al_get_bitmap_height(bitmap) : 0.0f;
    }
    return 0.0f;
}

// Draws the shadow at the element's position, then the element lifted by its
// shadow distance (twice that while selected).
void allegro_render_element(KVF_GUI *gui, int index, bool selected)
{
    if (!valid_index(gui, index))
        return;
    KVF_GUI_ELEMENT *element = &gui->element[index];
    float ex = (float)(gui->ox + element->ox);
    float ey = (float)(gui->oy + element->oy);
    float dx = (float)-element->shadow_x;
    float dy = (float)-element->shadow_y;
    if (selected) {
        dx *= 2.0f;
        dy *= 2.0f;
    }
    ALLEGRO_COLOR shadow = al_map_rgba_f(0.0f, 0.0f, 0.0f, KVF_GUI_SHADOW_ALPHA);
    bool centre = (element->flags & KVF_GUI_ELEMENT_CENTRE) != 0;
    bool has_shadow = (element->flags & KVF_GUI_ELEMENT_SHADOW) != 0;
    if (element->type == KVF_GUI_ELEMENT_TEXT) {
        ALLEGRO_FONT *font = element_font(element);
        if (!font || !element->text)
            return;
        int align = centre ? ALLEGRO_ALIGN_CENTRE : ALLEGRO_ALIGN_LEFT;
        if (has_shadow)
            kvf_draw_allegro_text(font, shadow, ex, ey, align, element->text);
        kvf_draw_allegro_text(font, element->color, ex + dx, ey + dy, align, element->text);
    } else if (element->type == KVF_GUI_ELEMENT_IMAGE) {
        ALLEGRO_BITMAP *bitmap = element_bitmap(element);
        if (!bitmap)
            return;
        if (centre) {
            ex -= (float)al_get_bitmap_width(bitmap) * 0.5f;
            ey -= (float)al_get_bitmap_height(bitmap) * 0.5f;
        }
        if (has_shadow)
            al_draw_tinted_bitmap(bitmap, shadow, ex, ey, 0);
        al_draw_bitmap(bitmap, ex + dx, ey + dy, 0);
    }
}

void kvf_set_gui_driver(KVF_GUI_DRIVER *driver)
{
    if (driver) {
        kvf_gui_current_driver = driver;
        return;
    }
    kvf_gui_allegro_driver.get_element_width = allegro_get_element_width;
    kvf_gui_allegro_driver.get_element_height = allegro_get_element_height;
    kvf_gui_allegro_driver.render_element = allegro_render_element;
    kvf_gui_current_driver = &kvf_gui_allegro_driver;
}

// ---- GUIs and elements ----

KVF_GUI *kvf_create_gui(int ox, int oy)
{
    KVF_GUI *gui = (KVF_GUI *)calloc(1, sizeof(KVF_GUI));
    if (!gui)
        return NULL;
    gui->ox = ox;
    gui->oy = oy;
    gui->selected = -1;
    return gui;
}

void kvf_destroy_gui(KVF_GUI *gui)
{
    if (!gui)
        return;
    for (int i = 0; i < gui->elements && i < KVF_GUI_MAX_ELEMENTS; i++) {
        KVF_GUI_ELEMENT *element = &gui->element[i];
        if (!(element->flags & KVF_GUI_ELEMENT_OWN_DATA))
            continue;
        if (element->type == KVF_GUI_ELEMENT_TEXT)
            free(element->text);
        else if (element->type == KVF_GUI_ELEMENT_IMAGE && element->own_bitmap)
            kvf_destroy_resource(element->own_bitmap);
        free(element->description);
    }
    free(gui);
}

// The next free element with the fields every element starts with, or NULL
// when the GUI is full.
static KVF_GUI_ELEMENT *new_element(KVF_GUI *gui, int type, int (*proc)(void *, int, KVF_GUI *), int ox, int oy,
                                    int flags)
{
    if (!gui || gui->elements < 0 || gui->elements >= KVF_GUI_MAX_ELEMENTS)
        return NULL;
    KVF_GUI_ELEMENT *element = &gui->element[gui->elements];
    memset(element, 0, sizeof(*element));
    element->type = type;
    element->proc = proc;
    element->ox = ox;
    element->oy = oy;
    element->flags = flags;
    element->color = al_map_rgba_f(1.0f, 1.0f, 1.0f, 1.0f);
    element->description = NULL;
    element->shadow_x = KVF_GUI_SHADOW_DEFAULT;
    element->shadow_y = KVF_GUI_SHADOW_DEFAULT;
    return element;
}

int kvf_add_gui_text_element(KVF_GUI *gui, int (*proc)(void *data, int index, KVF_GUI *gui), const char *text,
                             ALLEGRO_FONT **font_pointer, int ox, int oy, ALLEGRO_COLOR color, int flags)
{
    KVF_GUI_ELEMENT *element = new_element(gui, KVF_GUI_ELEMENT_TEXT, proc, ox, oy, flags);
    if (!element)
        return 0;
    if (flags & KVF_GUI_ELEMENT_OWN_DATA) {
        element->text = copy_text(text);
        if (text && !element->text)
            return 0;
    } else {
        element->text = (char *)text;
    }
    element->resource = font_pointer;
    element->color = color;
    gui->elements++;
    return 1;
}

int kvf_add_gui_image_element(KVF_GUI *gui, int (*proc)(void *data, int index, KVF_GUI *gui),
                              ALLEGRO_BITMAP **bitmap_pointer, int ox, int oy, int flags)
{
    KVF_GUI_ELEMENT *element = new_element(gui, KVF_GUI_ELEMENT_IMAGE, proc, ox, oy, flags);
    if (!element)
        return 0;
    if (flags & KVF_GUI_ELEMENT_OWN_DATA) {
        // The element keeps its clone in its own record and refers to that.
        ALLEGRO_BITMAP *source = bitmap_pointer ? *bitmap_pointer : NULL;
        if (!source)
            return 0;
        element->own_bitmap = NULL;
        kvf_clone_resource((void **)&element->own_bitmap, source);
        if (!element->own_bitmap)
            return 0;
        element->resource = &element->own_bitmap;
    } else {
        element->resource = bitmap_pointer;
    }
    gui->elements++;
    return 1;
}

int kvf_describe_last_gui_element(KVF_GUI *gui, const char *text)
{
    if (!gui || gui->elements <= 0)
        return 0;
    KVF_GUI_ELEMENT *element = &gui->element[gui->elements - 1];
    if (element->flags & KVF_GUI_ELEMENT_OWN_DATA) {
        char *copy = copy_text(text);
        if (text && !copy)
            return 0;
        free(element->description);
        element->description = copy;
    } else {
        element->description = (char *)text;
    }
    return 1;
}

void kvf_center_gui(KVF_GUI *gui, float top, float bottom)
{
    if (!gui)
        return;
    float lowest = 1000.0f;
    float highest = 0.0f;
    for (int i = 0; i < gui->elements; i++) {
        KVF_GUI_ELEMENT *element = &gui->element[i];
        float y = (float)element->oy;
        float end = y + kvf_gui_current_driver->get_element_height(element);
        if (y < lowest)
            lowest = y;
        if (end > highest)
            highest = end;
    }
    gui->oy = (int)(top + (bottom - top) * 0.5f - (highest - lowest) * 0.5f) - (int)lowest;
}

void kvf_set_gui_shadow(KVF_GUI *gui, float x, float y)
{
    if (!gui)
        return;
    for (int i = 0; i < gui->elements; i++) {
        gui->element[i].shadow_x = (int)x;
        gui->element[i].shadow_y = (int)y;
    }
}

static bool selectable(const KVF_GUI *gui, int index) { return !(gui->element[index].flags & KVF_GUI_ELEMENT_STATIC); }

// Moves the selection by `step` (1 or -1) to the next selectable element,
// wrapping around; with none selectable the selection stays as it is.
static void select_step(KVF_GUI *gui, int step)
{
    if (!gui || gui->elements <= 0)
        return;
    int n = gui->elements;
    int i = gui->selected;
    if (i < 0 || i >= n)
        i = step > 0 ? -1 : n;
    for (int tries = 0; tries < n; tries++) {
        i += step;
        if (i >= n)
            i = 0;
        else if (i < 0)
            i = n - 1;
        if (selectable(gui, i)) {
            gui->selected = i;
            return;
        }
    }
}

void kvf_select_previous_gui_element(KVF_GUI *gui) { select_step(gui, -1); }

void kvf_select_next_gui_element(KVF_GUI *gui) { select_step(gui, 1); }

void kvf_activate_selected_gui_element(KVF_GUI *gui, void *data)
{
    if (!valid_index(gui, gui ? gui->selected : -1))
        return;
    KVF_GUI_ELEMENT *element = &gui->element[gui->selected];
    if (element->proc)
        element->proc(data, gui->selected, gui);
}

// ---- hover and processing ----

static float element_ey(const KVF_GUI *gui, int index) { return (float)(gui->oy + gui->element[index].oy); }

bool kvf_gui_check_hover_y(KVF_GUI *gui, int index, float py)
{
    if (!valid_index(gui, index))
        return false;
    float ey = element_ey(gui, index);
    float h = kvf_gui_current_driver->get_element_height(&gui->element[index]);
    return py >= ey + (float)gui->hover_top && py < ey + h - (float)gui->hover_bottom;
}

bool kvf_gui_check_hover(KVF_GUI *gui, int index, float px, float py)
{
    if (!valid_index(gui, index))
        return false;
    KVF_GUI_ELEMENT *element = &gui->element[index];
    float ex = (float)(gui->ox + element->ox);
    float w = kvf_gui_current_driver->get_element_width(element);
    bool in_x;
    if (element->flags & KVF_GUI_ELEMENT_CENTRE)
        in_x = px >= ex - w * 0.5f && px < ex + w * 0.5f;
    else
        in_x = px >= ex + (float)gui->hover_left && px < ex + w - (float)gui->hover_right;
    return in_x && kvf_gui_check_hover_y(gui, index, py);
}

static void activate(KVF_GUI *gui, void *data)
{
    KVF_GUI_ELEMENT *element = &gui->element[gui->selected];
    if (element->proc)
        element->proc(data, gui->selected, gui);
}

void kvf_process_gui(KVF_GUI *gui, void *data)
{
    // 1. The mouse is the pointer when it moved or its first button is held.
    bool mouse_held = kvf_mouse_button[0];
    bool moved = fabsf(kvf_mouse_x - kvf_gui_mouse_x) >= KVF_GUI_MOUSE_MOTION ||
                 fabsf(kvf_mouse_y - kvf_gui_mouse_y) >= KVF_GUI_MOUSE_MOTION;
    kvf_gui_mouse_x = kvf_mouse_x;
    kvf_gui_mouse_y = kvf_mouse_y;
    if (!gui)
        return;
    bool have_pointer = moved || mouse_held;
    float px = kvf_mouse_x;
    float py = kvf_mouse_y;
    int touch = 0; // touch slot used; 0 is the mouse

    // 2. A held or just-ended touch takes over (slot 0 mirrors the mouse).
    for (int i = 1; i < KVF_MAX_TOUCHES; i++) {
        if (kvf_touch[i].active || kvf_touch[i].released) {
            have_pointer = true;
            touch = i;
            px = kvf_touch[i].x;
            py = kvf_touch[i].y;
            break;
        }
    }

    // 3. No pointer: the keyboard or joystick selection stands.
    if (!have_pointer) {
        if (valid_index(gui, gui->selected))
            kvf_gui_hover_y = element_ey(gui, gui->selected);
        kvf_gui_left_clicked = false;
        return;
    }

    // 4. The first selectable element under the pointer is selected.
    kvf_gui_hover_y = py;
    gui->selected = -1;
    for (int i = 0; i < gui->elements && i < KVF_GUI_MAX_ELEMENTS; i++) {
        if (selectable(gui, i) && kvf_gui_check_hover(gui, i, px, py)) {
            gui->selected = i;
            break;
        }
    }

    // 5. Activation, once per press.
    bool released_touch = touch > 0 && !kvf_touch[touch].active && kvf_touch[touch].released;
    bool held_touch = touch > 0 && kvf_touch[touch].active;
    if (mouse_held || released_touch) {
        if (kvf_gui_left_clicked || gui->selected < 0)
            return;
        activate(gui, data);
        kvf_gui_left_clicked = true;
        kvf_touch[touch].released = false;
    } else if (held_touch) {
        if (gui->selected >= 0 && (gui->element[gui->selected].flags & KVF_GUI_ELEMENT_TOUCH_HOLD) &&
            !kvf_gui_left_clicked)
            activate(gui, data);
        kvf_gui_left_clicked = false;
    } else {
        kvf_gui_left_clicked = false;
    }
}

// ---- rendering ----

void kvf_render_gui_element(KVF_GUI *gui, int index, bool selected)
{
    if (!valid_index(gui, index))
        return;
    const KVF_GUI_ELEMENT *element = &gui->element[index];
    if (element->flags & KVF_GUI_ELEMENT_HOVER_ONLY) {
        if ((element->flags & KVF_GUI_ELEMENT_STATIC) || !kvf_gui_check_hover_y(gui, index, kvf_gui_hover_y))
            return;
    }
    kvf_gui_current_driver->render_element(gui, index, selected);
}

void kvf_render_gui(KVF_GUI *gui)
{
    if (!gui)
        return;
    for (int i = 0; i < gui->elements && i < KVF_GUI_MAX_ELEMENTS; i++)
        kvf_render_gui_element(gui, i, i == gui->selected);
}
