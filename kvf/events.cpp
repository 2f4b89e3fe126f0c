// The main loop, the built-in event handler and the raw input state: keys and
// typed characters, mouse, touch slots and joysticks; the queued call, the
// platform state stack and native menus.
#include "kvf/kvf.h"

#include <string.h>

bool kvf_key[ALLEGRO_KEY_MAX];
int kvf_key_buffer[KVF_KEY_BUFFER_SIZE];
int kvf_key_buffer_keys = 0;
int kvf_real_mouse_x = 0, kvf_real_mouse_y = 0, kvf_mouse_z = 0;
float kvf_mouse_x = 0.0f, kvf_mouse_y = 0.0f;
bool kvf_mouse_button[KVF_MAX_MOUSE_BUTTONS];
bool kvf_mouse_hidden = false;
bool kvf_mouse_moved = false;
int kvf_mouse_dx = 0, kvf_mouse_dy = 0, kvf_mouse_dz = 0;
KVF_TOUCH kvf_touch[KVF_MAX_TOUCHES];
ALLEGRO_JOYSTICK_STATE kvf_joystick_state[KVF_MAX_JOYSTICKS];
bool kvf_need_redraw = false;
int kvf_halted = 0;
void (*kvf_queued_call_proc)(int data) = NULL;
int kvf_queued_call_data = 0;

static ALLEGRO_STATE kvf_state_stack[KVF_STATE_STACK_SIZE];
static int kvf_state_stack_depth = 0;

// Native menus, indexed by item id.
static int (*kvf_menu_click_proc[KVF_MAX_MENU_ITEMS])(int id, void *data);
static int (*kvf_menu_update_proc[KVF_MAX_MENU_ITEMS])(ALLEGRO_MENU *menu, int id, void *data);
static ALLEGRO_MENU *kvf_menu_parent[KVF_MAX_MENU_ITEMS];
static int kvf_menu_next_id = 1;
static bool kvf_menus_allowed = true;
static bool kvf_menus_need_refresh = false;

#define KVF_MENU_SEPARATOR_ID 0xFFFF

static void kvf_dispatch(ALLEGRO_EVENT *event)
{
    if (kvf_event_handler_proc)
        kvf_event_handler_proc(event, kvf_user_data);
    else
        kvf_event_handler(event);
}

#define KVF_MAX_TICKS_UNDRAWN 10

void kvf_run(void)
{
    ALLEGRO_EVENT event;
    int ticks_undrawn = 0;
    if (kvf_timer)
        al_start_timer(kvf_timer);
    while (!kvf_quit) {
        if (kvf_queued_call_proc) {
            void (*proc)(int) = kvf_queued_call_proc;
            int data = kvf_queued_call_data;
            proc(data);
            kvf_queued_call_proc = NULL;
            kvf_queued_call_data = 0;
        }
        al_wait_for_event(kvf_queue, &event);
        kvf_dispatch(&event);
        if (event.type == ALLEGRO_EVENT_TIMER)
            ticks_undrawn++;
        // Drawn once the ticks have caught up; a program that cannot catch
        // up (an overloaded machine) still shows a frame every few ticks
        // instead of none at all.
        if (kvf_need_redraw && (al_is_event_queue_empty(kvf_queue) || ticks_undrawn >= KVF_MAX_TICKS_UNDRAWN)) {
            kvf_render(true);
            ticks_undrawn = 0;
        }
        if (kvf_halted == 1) {
            if (kvf_display)
                al_acknowledge_drawing_halt(kvf_display);
            kvf_halted = 2;
        }
    }
    if (kvf_timer)
        al_stop_timer(kvf_timer);
    while (!al_is_event_queue_empty(kvf_queue))
        al_wait_for_event(kvf_queue, &event);
}

void kvf_render(bool flip)
{
    if (!kvf_display || !kvf_render_proc || kvf_halted != 0)
        return;
    KVF_VIEW *view = kvf_get_current_view();
    if (kvf_option[0] == 1) {
        al_set_clipping_rectangle(0, 0, al_get_display_width(kvf_display), al_get_display_height(kvf_display));
        al_clear_to_color(kvf_color_black);
        kvf_select_view(view);
    }
    if (view)
        al_use_transform(&view->transform);
    kvf_render_proc(kvf_user_data);
    if (flip) {
        al_flip_display();
        kvf_need_redraw = false;
    }
}

void kvf_process_events(bool discard)
{
    ALLEGRO_EVENT event;
    while (al_get_next_event(kvf_queue, &event)) {
        if (!discard)
            kvf_dispatch(&event);
    }
}

bool kvf_queue_call(void (*proc)(int data), int data)
{
    if (kvf_queued_call_proc)
        return false;
    kvf_queued_call_proc = proc;
    kvf_queued_call_data = data;
    return true;
}

// ---- keys ----

void kvf_clear_keys(void) { kvf_key_buffer_keys = 0; }

// Keys whose events are dropped until their release. A binding takes a
// press the main loop's queue still holds, maybe behind ticks a busy program
// owes, so that press is dropped as well; a text entry takes only the
// characters of a key already down, whose press and its characters arrive as
// separate events with a tick maybe between them.
#define KVF_SWALLOW_NONE  0
#define KVF_SWALLOW_CHARS 1 // typed characters, auto-repeats too
#define KVF_SWALLOW_PRESS 2 // the next press and its characters
static unsigned char kvf_key_swallow[ALLEGRO_KEY_MAX];
// A down event seen and its up event not yet, whatever the program did to
// kvf_key.
static bool kvf_key_down[ALLEGRO_KEY_MAX];

static bool kvf_valid_key(int keycode) { return keycode > 0 && keycode < ALLEGRO_KEY_MAX; }

void kvf_swallow_key(int keycode)
{
    if (kvf_valid_key(keycode))
        kvf_key_swallow[keycode] = KVF_SWALLOW_PRESS;
}

void kvf_swallow_held_keys(void)
{
    for (int i = 1; i < ALLEGRO_KEY_MAX; i++) {
        if (kvf_key_down[i] && kvf_key_swallow[i] == KVF_SWALLOW_NONE)
            kvf_key_swallow[i] = KVF_SWALLOW_CHARS;
    }
}

bool kvf_add_key(int ch)
{
    if (kvf_key_buffer_keys >= KVF_KEY_BUFFER_SIZE)
        return false;
    kvf_key_buffer[kvf_key_buffer_keys++] = ch;
    return true;
}

int kvf_read_key(int flags)
{
    if (kvf_key_buffer_keys <= 0)
        return 0;
    int ch = kvf_key_buffer[--kvf_key_buffer_keys];
    if (flags & 1) {
        if (ch >= 'A' && ch <= 'Z')
            ch += 'a' - 'A';
    } else if (flags & 2) {
        if (ch >= 'a' && ch <= 'z')
            ch -= 'a' - 'A';
    }
    return ch;
}

bool kvf_key_pressed(void) { return kvf_key_buffer_keys > 0; }

static void kvf_set_key(int keycode, bool down)
{
    if (keycode > 0 && keycode < ALLEGRO_KEY_MAX)
        kvf_key[keycode] = down;
}

// ---- mouse, touch, joysticks ----

bool kvf_get_mouse_mickeys(int *dx, int *dy, int *dz)
{
    if (!kvf_mouse_moved)
        return false;
    int x = (int)kvf_mouse_x;
    int y = (int)kvf_mouse_y;
    if (dx)
        *dx = kvf_mouse_dx - x;
    if (dy)
        *dy = kvf_mouse_dy - y;
    if (dz)
        *dz = kvf_mouse_dz - kvf_mouse_z;
    kvf_mouse_dx = x;
    kvf_mouse_dy = y;
    kvf_mouse_dz = kvf_mouse_z;
    kvf_mouse_moved = false;
    return true;
}

void kvf_set_mouse_xy(float x, float y)
{
    KVF_VIEW *view = kvf_get_current_view();
    if (!kvf_display || !view)
        return;
    float tx = x, ty = y;
    al_transform_coordinates(&view->transform, &tx, &ty);
    al_set_mouse_xy(kvf_display, (int)tx, (int)ty);
}

void kvf_clear_touch_data(void)
{
    for (int i = 0; i < KVF_MAX_TOUCHES; i++) {
        kvf_touch[i].active = false;
        kvf_touch[i].released = false;
    }
}

int kvf_get_joystick_number(ALLEGRO_JOYSTICK *joystick)
{
    if (!joystick)
        return -1;
    return kvf_input_joystick_number(joystick);
}

// Touch id n lives in slot n + 1; ids without a slot are ignored.
static KVF_TOUCH *kvf_touch_slot(int id)
{
    if (id < 0 || id + 1 >= KVF_MAX_TOUCHES)
        return NULL;
    return &kvf_touch[id + 1];
}

static void kvf_mouse_position(const ALLEGRO_MOUSE_EVENT *mouse)
{
    kvf_real_mouse_x = mouse->x;
    kvf_real_mouse_y = mouse->y;
    kvf_mouse_z = mouse->z;
}

void kvf_event_handler(ALLEGRO_EVENT *event)
{
    switch (event->type) {
    case ALLEGRO_EVENT_JOYSTICK_AXIS:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_UP: {
        int i = kvf_get_joystick_number(event->joystick.id);
        if (i >= 0)
            kvf_input_platform->get_joystick_state(kvf_joystick[i], &kvf_joystick_state[i]);
        break;
    }
    case ALLEGRO_EVENT_KEY_DOWN: {
        int key = event->keyboard.keycode;
        if (!kvf_valid_key(key))
            break;
        // A new press: a key whose release went unseen types again.
        if (kvf_key_swallow[key] == KVF_SWALLOW_CHARS)
            kvf_key_swallow[key] = KVF_SWALLOW_NONE;
        kvf_key_down[key] = true;
        if (kvf_key_swallow[key] != KVF_SWALLOW_PRESS)
            kvf_key[key] = true;
        break;
    }
    case ALLEGRO_EVENT_KEY_UP:
        if (kvf_valid_key(event->keyboard.keycode)) {
            kvf_key_swallow[event->keyboard.keycode] = KVF_SWALLOW_NONE;
            kvf_key_down[event->keyboard.keycode] = false;
        }
        kvf_set_key(event->keyboard.keycode, false);
        break;
    case ALLEGRO_EVENT_KEY_CHAR: {
        int swallow =
            kvf_valid_key(event->keyboard.keycode) ? kvf_key_swallow[event->keyboard.keycode] : KVF_SWALLOW_NONE;
        if (swallow == KVF_SWALLOW_PRESS)
            break;
        if (swallow == KVF_SWALLOW_NONE && event->keyboard.unichar != -1 && kvf_key_buffer_keys < KVF_KEY_BUFFER_SIZE)
            kvf_add_key(event->keyboard.unichar);
        if (event->keyboard.repeat)
            kvf_set_key(event->keyboard.keycode, true);
        break;
    }
    case ALLEGRO_EVENT_MOUSE_AXES:
        kvf_mouse_position(&event->mouse);
        if (kvf_touch[0].active) {
            kvf_touch[0].real_x = (float)event->mouse.x;
            kvf_touch[0].real_y = (float)event->mouse.y;
        }
        kvf_mouse_moved = true;
        break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
        if (event->mouse.button >= 1 && event->mouse.button <= KVF_MAX_MOUSE_BUTTONS)
            kvf_mouse_button[event->mouse.button - 1] = true;
        kvf_mouse_position(&event->mouse);
        kvf_touch[0].active = true;
        kvf_touch[0].primary = true;
        kvf_touch[0].real_x = (float)event->mouse.x;
        kvf_touch[0].real_y = (float)event->mouse.y;
        break;
    case ALLEGRO_EVENT_MOUSE_BUTTON_UP:
        if (event->mouse.button >= 1 && event->mouse.button <= KVF_MAX_MOUSE_BUTTONS)
            kvf_mouse_button[event->mouse.button - 1] = false;
        kvf_mouse_position(&event->mouse);
        kvf_touch[0].real_x = (float)event->mouse.x;
        kvf_touch[0].real_y = (float)event->mouse.y;
        kvf_touch[0].active = false;
        kvf_touch[0].released = true;
        break;
    case ALLEGRO_EVENT_MOUSE_ENTER_DISPLAY:
        kvf_mouse_hidden = false;
        break;
    case ALLEGRO_EVENT_MOUSE_LEAVE_DISPLAY:
        kvf_mouse_hidden = true;
        break;
    case ALLEGRO_EVENT_MOUSE_WARPED:
        kvf_real_mouse_x = event->mouse.x;
        kvf_real_mouse_y = event->mouse.y;
        if (kvf_touch[0].active) {
            kvf_touch[0].real_x = (float)event->mouse.x;
            kvf_touch[0].real_y = (float)event->mouse.y;
        }
        break;
    case ALLEGRO_EVENT_TIMER:
        kvf_android_support_helper();
        kvf_update_menus(kvf_user_data);
        if (!(kvf_flags & KVF_NO_DISPLAY))
            kvf_select_input_view(kvf_default_view);
        if (kvf_logic_proc)
            kvf_logic_proc(kvf_user_data);
        kvf_need_redraw = true;
        break;
    case ALLEGRO_EVENT_DISPLAY_RESIZE:
    case ALLEGRO_EVENT_DISPLAY_FOUND:
    case ALLEGRO_EVENT_DISPLAY_LOST:
    case ALLEGRO_EVENT_DISPLAY_HALT_DRAWING:
    case ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING:
        kvf_handle_display_event(event);
        break;
    case ALLEGRO_EVENT_DISPLAY_CLOSE:
        if (event->display.source == kvf_display)
            kvf_exit();
        break;
    case ALLEGRO_EVENT_TOUCH_BEGIN: {
        KVF_TOUCH *t = kvf_touch_slot(event->touch.id);
        if (t) {
            t->real_x = event->touch.x;
            t->real_y = event->touch.y;
            t->active = true;
            t->primary = event->touch.primary;
        }
        break;
    }
    case ALLEGRO_EVENT_TOUCH_MOVE: {
        KVF_TOUCH *t = kvf_touch_slot(event->touch.id);
        if (t) {
            t->real_x = event->touch.x;
            t->real_y = event->touch.y;
        }
        break;
    }
    case ALLEGRO_EVENT_TOUCH_END:
    case ALLEGRO_EVENT_TOUCH_CANCEL: {
        KVF_TOUCH *t = kvf_touch_slot(event->touch.id);
        if (t) {
            t->real_x = event->touch.x;
            t->real_y = event->touch.y;
            t->active = false;
            t->released = true;
        }
        break;
    }
    case ALLEGRO_EVENT_MENU_CLICK:
        kvf_process_menu_click((int)event->user.data1, kvf_user_data);
        break;
    default:
        break;
    }
}

// ---- platform state stack and view state ----

bool kvf_push_state(int parts)
{
    if (kvf_state_stack_depth >= KVF_STATE_STACK_SIZE)
        return false;
    al_store_state(&kvf_state_stack[kvf_state_stack_depth++], parts);
    return true;
}

bool kvf_pop_state(void)
{
    if (kvf_state_stack_depth <= 0)
        return false;
    al_restore_state(&kvf_state_stack[--kvf_state_stack_depth]);
    return true;
}

void kvf_store_state(KVF_VIEW *view_copy)
{
    KVF_VIEW *view = kvf_get_current_view();
    if (view && view_copy)
        *view_copy = *view;
}

void kvf_restore_state(const KVF_VIEW *view_copy)
{
    KVF_VIEW *view = kvf_get_current_view();
    if (view && view_copy)
        *view = *view_copy;
}

// ---- native menus ----

void kvf_reset_menus(void) { kvf_menu_next_id = 1; }

int kvf_add_menu_item(ALLEGRO_MENU *parent, const char *title, int flags, ALLEGRO_MENU *submenu,
                      int (*click_proc)(int id, void *data), int (*update_proc)(ALLEGRO_MENU *menu, int id, void *data))
{
    if (!title) {
        if (parent)
            al_append_menu_item(parent, NULL, KVF_MENU_SEPARATOR_ID, 0, NULL, NULL);
        return -1;
    }
    if (kvf_menu_next_id >= KVF_MAX_MENU_ITEMS)
        return -1;
    int id = kvf_menu_next_id++;
    kvf_menu_click_proc[id] = click_proc;
    kvf_menu_update_proc[id] = update_proc;
    kvf_menu_parent[id] = parent;
    if (parent)
        al_append_menu_item(parent, title, (uint16_t)id, flags, NULL, submenu);
    return id;
}

void kvf_set_menu_item_flags(ALLEGRO_MENU *menu, int item, int flags)
{
    if (!menu)
        return;
    int current = al_get_menu_item_flags(menu, item);
    if ((current & ~ALLEGRO_MENU_ITEM_CHECKBOX) != flags)
        al_set_menu_item_flags(menu, item, flags);
}

int kvf_process_menu_click(int id, void *data)
{
    if (!kvf_menus_allowed || id < 1 || id >= kvf_menu_next_id || id >= KVF_MAX_MENU_ITEMS)
        return 0;
    if (!kvf_menu_click_proc[id])
        return 0;
    return kvf_menu_click_proc[id](id, data);
}

void kvf_update_menus(void *data)
{
    if (!kvf_menus_need_refresh)
        return;
    for (int id = 1; id < kvf_menu_next_id && id < KVF_MAX_MENU_ITEMS; id++) {
        if (kvf_menu_update_proc[id])
            kvf_menu_update_proc[id](kvf_menu_parent[id], id, data);
    }
    kvf_menus_need_refresh = false;
}

void kvf_refresh_menus(void) { kvf_menus_need_refresh = true; }

bool kvf_attach_menu(ALLEGRO_MENU *menu)
{
    al_register_event_source(kvf_queue, al_get_default_menu_event_source());
    if (kvf_display && menu)
        al_set_display_menu(kvf_display, menu);
    return true;
}

void kvf_enable_menus(bool flag) { kvf_menus_allowed = flag; }
bool kvf_menus_enabled(void) { return kvf_menus_allowed; }
