// Controllers: sampling bindings from the input state, deriving held /
// pressed / released, interactive binding, naming, and the configuration
// keys. Every index a binding holds (key code, joystick, stick, axis,
// button) is checked before it is used, whatever wrote it.
#include "kvf/kvf.h"

#include <charconv>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char kvf_controller_return_name[KVF_CONTROLLER_NAME_SIZE];
char kvf_binding_return_name[KVF_CONTROLLER_NAME_SIZE];

// Joysticks already claimed by a configuration read; never cleared, so two
// controllers configured with the same joystick name get different ones.
static bool matched[KVF_MAX_JOYSTICKS];

// ---- the platform seam ----

static ALLEGRO_EVENT_SOURCE *allegro_joystick_event_source(void)
{
    return al_is_joystick_installed() ? al_get_joystick_event_source() : NULL;
}

static const char *allegro_keycode_to_name(int keycode) { return al_keycode_to_name(keycode); }

static const char *allegro_joystick_name(ALLEGRO_JOYSTICK *joystick) { return al_get_joystick_name(joystick); }

static const char *allegro_joystick_stick_name(ALLEGRO_JOYSTICK *joystick, int stick)
{
    return al_get_joystick_stick_name(joystick, stick);
}

static const char *allegro_joystick_axis_name(ALLEGRO_JOYSTICK *joystick, int stick, int axis)
{
    return al_get_joystick_axis_name(joystick, stick, axis);
}

static const char *allegro_joystick_button_name(ALLEGRO_JOYSTICK *joystick, int button)
{
    return al_get_joystick_button_name(joystick, button);
}

static int allegro_num_joysticks(void) { return al_is_joystick_installed() ? al_get_num_joysticks() : 0; }

const KVF_INPUT_PLATFORM kvf_allegro_input_platform = {
    allegro_num_joysticks,      al_get_joystick,
    allegro_joystick_name,      allegro_joystick_stick_name,
    allegro_joystick_axis_name, allegro_joystick_button_name,
    al_get_joystick_state,      allegro_joystick_event_source,
    allegro_keycode_to_name,    al_wait_for_event,
};

const KVF_INPUT_PLATFORM *kvf_input_platform = &kvf_allegro_input_platform;

void kvf_set_input_platform(const KVF_INPUT_PLATFORM *platform)
{
    kvf_input_platform = platform ? platform : &kvf_allegro_input_platform;
}

int kvf_input_joystick_count(void)
{
    int n = kvf_input_platform->get_num_joysticks();
    if (n < 0)
        return 0;
    return n < KVF_MAX_JOYSTICKS ? n : KVF_MAX_JOYSTICKS;
}

int kvf_input_joystick_number(ALLEGRO_JOYSTICK *joystick)
{
    if (!joystick)
        return -1;
    int n = kvf_input_joystick_count();
    for (int i = 0; i < n; i++) {
        if (kvf_joystick[i] == joystick)
            return i;
    }
    return -1;
}

// ---- bounds of the indices a binding holds ----

static bool valid_key(int code) { return code >= 0 && code < ALLEGRO_KEY_MAX; }
static bool valid_joystick(int j) { return j >= 0 && j < KVF_MAX_JOYSTICKS; }
static bool valid_joystick_button(int b) { return b >= 0 && b < _AL_MAX_JOYSTICK_BUTTONS; }
static bool valid_stick(int s) { return s >= 0 && s < _AL_MAX_JOYSTICK_STICKS; }
static bool valid_axis(int a) { return a >= 0 && a < _AL_MAX_JOYSTICK_AXES; }

// Puts every index a configuration file gave a binding into range; an index
// out of range becomes -1, which samples as never down and names as none.
static void bound_binding(KVF_CONTROLLER_BINDING *b)
{
    switch (b->type) {
    case KVF_CONTROLLER_BINDING_KEY:
        if (!valid_key(b->button))
            b->button = -1;
        break;
    case KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON:
        if (!valid_joystick(b->joystick))
            b->joystick = -1;
        if (!valid_joystick_button(b->button))
            b->button = -1;
        break;
    case KVF_CONTROLLER_BINDING_JOYSTICK_AXIS:
        if (!valid_joystick(b->joystick))
            b->joystick = -1;
        if (!valid_stick(b->stick))
            b->stick = -1;
        if (!valid_axis(b->axis))
            b->axis = -1;
        break;
    default:
        break;
    }
}

static int binding_count(const KVF_CONTROLLER *controller)
{
    int n = controller->bindings;
    if (n < 0)
        return 0;
    return n < KVF_CONTROLLER_MAX_BINDINGS ? n : KVF_CONTROLLER_MAX_BINDINGS;
}

// ---- creation, sampling and update ----

KVF_CONTROLLER *kvf_create_controller(int bindings)
{
    if (bindings < 0 || bindings > KVF_CONTROLLER_MAX_BINDINGS)
        return NULL;
    KVF_CONTROLLER *controller = (KVF_CONTROLLER *)calloc(1, sizeof(KVF_CONTROLLER));
    if (!controller)
        return NULL;
    controller->bindings = bindings;
    return controller;
}

void kvf_destroy_controller(KVF_CONTROLLER *controller) { free(controller); }

// Normalised position of an axis reading: the calibrated range maps onto -1
// to 1. A calibration whose half range is 0 gives position 0 on that side.
static float axis_position(const KVF_CONTROLLER_BINDING *b, float e)
{
    float divisor = e < b->mid ? fabsf(b->min - b->mid) : fabsf(b->mid - b->max);
    if (divisor == 0.0f)
        return 0.0f;
    return (e - b->mid) / divisor;
}

void kvf_read_controller(KVF_CONTROLLER *controller)
{
    if (!controller)
        return;
    int n = binding_count(controller);
    for (int i = 0; i < n; i++) {
        const KVF_CONTROLLER_BINDING *b = &controller->binding[i];
        KVF_CONTROLLER_STATE *s = &controller->state[i];
        switch (b->type) {
        case KVF_CONTROLLER_BINDING_KEY:
            s->down = valid_key(b->button) && kvf_key[b->button];
            break;
        case KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON:
            s->down = valid_joystick(b->joystick) && valid_joystick_button(b->button) &&
                      kvf_joystick_state[b->joystick].button[b->button] != 0;
            break;
        case KVF_CONTROLLER_BINDING_JOYSTICK_AXIS: {
            if (!valid_joystick(b->joystick) || !valid_stick(b->stick) || !valid_axis(b->axis)) {
                s->down = false;
                break;
            }
            float v = kvf_joystick_state[b->joystick].stick[b->stick].axis[b->axis];
            float e = (b->flags & KVF_CONTROLLER_AXIS_INVERT) ? -v : v;
            s->pos = (b->flags & KVF_CONTROLLER_AXIS_RAW) ? e : axis_position(b, e);
            s->down = ((b->flags & KVF_CONTROLLER_AXIS_NEGATIVE) && v < -KVF_CONTROLLER_AXIS_THRESHOLD) ||
                      ((b->flags & KVF_CONTROLLER_AXIS_POSITIVE) && v > KVF_CONTROLLER_AXIS_THRESHOLD);
            break;
        }
        default:
            // Mouse buttons and unknown types are not sampled.
            break;
        }
    }
}

void kvf_update_controller(KVF_CONTROLLER *controller)
{
    if (!controller)
        return;
    int n = binding_count(controller);
    for (int i = 0; i < n; i++) {
        KVF_CONTROLLER_STATE *s = &controller->state[i];
        s->was_held = s->held;
        if (s->down) {
            if (!s->held) {
                s->pressed = true;
                s->released = false;
            } else {
                s->pressed = false;
            }
            s->held = true;
        } else {
            s->released = s->held;
            s->pressed = false;
            s->held = false;
        }
    }
}

void kvf_clear_controller_state(KVF_CONTROLLER *controller)
{
    if (!controller)
        return;
    for (int i = 0; i < KVF_CONTROLLER_MAX_BINDINGS; i++) {
        KVF_CONTROLLER_STATE *s = &controller->state[i];
        s->was_held = false;
        s->down = false;
        s->held = false;
        s->pressed = false;
        s->released = false;
    }
}

// ---- interactive binding ----

static void set_device_name(KVF_CONTROLLER *controller, const char *name)
{
    if (!name) {
        controller->device_name = NULL;
        return;
    }
    snprintf(controller->device_name_buffer, sizeof(controller->device_name_buffer), "%s", name);
    controller->device_name = controller->device_name_buffer;
}

static bool is_joystick_type(int type)
{
    return type == KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON || type == KVF_CONTROLLER_BINDING_JOYSTICK_AXIS;
}

// When every binding is on the joystick of binding 0, that joystick's name
// becomes the controller's device name.
static void update_device_name(KVF_CONTROLLER *controller)
{
    int n = binding_count(controller);
    if (n < 1 || !is_joystick_type(controller->binding[0].type))
        return;
    int j = controller->binding[0].joystick;
    for (int i = 1; i < n; i++) {
        if (!is_joystick_type(controller->binding[i].type) || controller->binding[i].joystick != j)
            return;
    }
    if (!valid_joystick(j) || !kvf_joystick[j])
        return;
    set_device_name(controller, kvf_input_platform->get_joystick_name(kvf_joystick[j]));
}

// Handles one event of the binding wait: 1 bound, 0 cancelled, -1 keep waiting.
static int bind_event(KVF_CONTROLLER_BINDING *b, const ALLEGRO_EVENT *event)
{
    switch (event->type) {
    case ALLEGRO_EVENT_JOYSTICK_AXIS: {
        int j = kvf_input_joystick_number(event->joystick.id);
        int stick = event->joystick.stick;
        int axis = event->joystick.axis;
        if (j < 0 || !valid_stick(stick) || !valid_axis(axis))
            return -1;
        float x = event->joystick.pos;
        float recorded = kvf_joystick_state[j].stick[stick].axis[axis];
        int flags;
        if (x < -KVF_CONTROLLER_AXIS_THRESHOLD && recorded >= -KVF_CONTROLLER_AXIS_THRESHOLD)
            flags = KVF_CONTROLLER_AXIS_NEGATIVE;
        else if (x > KVF_CONTROLLER_AXIS_THRESHOLD && recorded <= KVF_CONTROLLER_AXIS_THRESHOLD)
            flags = KVF_CONTROLLER_AXIS_POSITIVE;
        else
            return -1;
        b->type = KVF_CONTROLLER_BINDING_JOYSTICK_AXIS;
        b->joystick = j;
        b->stick = stick;
        b->axis = axis;
        b->flags = flags;
        return 1;
    }
    case ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN:
        b->type = KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON;
        b->joystick = kvf_input_joystick_number(event->joystick.id);
        b->stick = event->joystick.stick;
        b->button = event->joystick.button;
        return 1;
    case ALLEGRO_EVENT_KEY_DOWN:
        if (event->keyboard.keycode == ALLEGRO_KEY_ESCAPE)
            return 0;
        b->type = KVF_CONTROLLER_BINDING_KEY;
        b->button = event->keyboard.keycode;
        return 1;
    case ALLEGRO_EVENT_MOUSE_BUTTON_DOWN:
        b->type = KVF_CONTROLLER_BINDING_MOUSE_BUTTON;
        b->button = (int)event->mouse.button;
        return 1;
    default:
        return -1;
    }
}

void (*kvf_bind_listening_proc)(int index) = NULL;

int kvf_bind_controller(KVF_CONTROLLER *controller, int index)
{
    if (!controller || index < 0 || index >= binding_count(controller))
        return 0;
    ALLEGRO_EVENT_QUEUE *queue = al_create_event_queue();
    if (!queue)
        return 0;
    if ((kvf_flags & KVF_USE_KEYBOARD) && al_is_keyboard_installed())
        al_register_event_source(queue, al_get_keyboard_event_source());
    if ((kvf_flags & KVF_USE_MOUSE) && al_is_mouse_installed())
        al_register_event_source(queue, al_get_mouse_event_source());
    if (kvf_flags & KVF_USE_JOYSTICK) {
        ALLEGRO_EVENT_SOURCE *source = kvf_input_platform->get_joystick_event_source();
        if (source)
            al_register_event_source(queue, source);
        // The recorded positions decide which axis moves count: an axis
        // already pushed when binding starts does not bind that way.
        int n = kvf_input_joystick_count();
        for (int i = 0; i < n; i++) {
            kvf_joystick[i] = kvf_input_platform->get_joystick(i);
            if (kvf_joystick[i])
                kvf_input_platform->get_joystick_state(kvf_joystick[i], &kvf_joystick_state[i]);
        }
    }
    if (kvf_bind_listening_proc)
        kvf_bind_listening_proc(index);
    int result;
    ALLEGRO_EVENT event;
    do {
        kvf_input_platform->wait_for_event(queue, &event);
        result = bind_event(&controller->binding[index], &event);
    } while (result < 0);
    al_destroy_event_queue(queue);
    // The key that ended the wait (Escape too) was the binding's alone.
    if (event.type == ALLEGRO_EVENT_KEY_DOWN)
        kvf_swallow_key(event.keyboard.keycode);
    if (result == 0)
        return 0;
    update_device_name(controller);
    return 1;
}

// ---- names ----

// The platform name of the joystick of a binding, or NULL when its table
// entry holds none.
static ALLEGRO_JOYSTICK *binding_joystick(const KVF_CONTROLLER_BINDING *b)
{
    return valid_joystick(b->joystick) ? kvf_joystick[b->joystick] : NULL;
}

static const char *or_unknown(const char *text) { return text ? text : "???"; }

const char *kvf_get_controller_name(KVF_CONTROLLER *controller, int index)
{
    kvf_controller_return_name[0] = 0;
    if (!controller || index < 0 || index >= binding_count(controller))
        return kvf_controller_return_name;
    const KVF_CONTROLLER_BINDING *b = &controller->binding[index];
    char *out = kvf_controller_return_name;
    size_t size = sizeof(kvf_controller_return_name);
    switch (b->type) {
    case KVF_CONTROLLER_BINDING_KEY:
        snprintf(out, size, "Keyboard");
        break;
    case KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON:
    case KVF_CONTROLLER_BINDING_JOYSTICK_AXIS: {
        ALLEGRO_JOYSTICK *joystick = binding_joystick(b);
        if (joystick) {
            const char *name = kvf_input_platform->get_joystick_name(joystick);
            snprintf(out, size, "%s (%d)", name ? name : "", b->joystick);
        } else {
            snprintf(out, size, "N/A");
        }
        break;
    }
    case KVF_CONTROLLER_BINDING_MOUSE_BUTTON:
        snprintf(out, size, "Mouse");
        break;
    default:
        break;
    }
    return out;
}

const char *kvf_get_controller_binding_name(KVF_CONTROLLER *controller, int index)
{
    kvf_binding_return_name[0] = 0;
    if (!controller || index < 0 || index >= binding_count(controller))
        return "Unknown";
    const KVF_CONTROLLER_BINDING *b = &controller->binding[index];
    char *out = kvf_binding_return_name;
    size_t size = sizeof(kvf_binding_return_name);
    switch (b->type) {
    case KVF_CONTROLLER_BINDING_KEY: {
        const char *name = valid_key(b->button) ? kvf_input_platform->keycode_to_name(b->button) : NULL;
        snprintf(out, size, "%s", name ? name : "");
        break;
    }
    case KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON: {
        ALLEGRO_JOYSTICK *joystick = binding_joystick(b);
        if (!joystick) {
            snprintf(out, size, "N/A");
            break;
        }
        const char *name =
            valid_joystick_button(b->button) ? kvf_input_platform->get_joystick_button_name(joystick, b->button) : NULL;
        snprintf(out, size, "%s", or_unknown(name));
        break;
    }
    case KVF_CONTROLLER_BINDING_JOYSTICK_AXIS: {
        ALLEGRO_JOYSTICK *joystick = binding_joystick(b);
        if (!joystick) {
            snprintf(out, size, "N/A");
            break;
        }
        const char *stick = NULL;
        const char *axis = NULL;
        if (valid_stick(b->stick)) {
            stick = kvf_input_platform->get_joystick_stick_name(joystick, b->stick);
            if (valid_axis(b->axis))
                axis = kvf_input_platform->get_joystick_axis_name(joystick, b->stick, b->axis);
        }
        snprintf(out, size, "%s %s%s%s", or_unknown(stick), or_unknown(axis),
                 (b->flags & KVF_CONTROLLER_AXIS_NEGATIVE) ? "-" : "+",
                 (b->flags & KVF_CONTROLLER_AXIS_INVERT) ? "(I)" : "");
        break;
    }
    case KVF_CONTROLLER_BINDING_MOUSE_BUTTON:
        snprintf(out, size, "Button %d", b->button);
        break;
    default:
        return "Unknown";
    }
    if (out[strspn(out, " ")] == 0)
        return "Unknown";
    return out;
}

// ---- configuration keys ----

// Decimal text of a float, "%f" in the C locale whatever the process locale.
static void format_float(char *buffer, size_t size, float value)
{
    std::to_chars_result r = std::to_chars(buffer, buffer + size - 1, (double)value, std::chars_format::fixed, 6);
    if (r.ec != std::errc())
        snprintf(buffer, size, "0.000000");
    else
        *r.ptr = 0;
}

// A float from decimal text in the C locale; text that is not a number reads as 0.
static float parse_float(const char *text)
{
    while (*text == ' ' || *text == '\t')
        text++;
    if (*text == '+')
        text++;
    double value = 0.0;
    std::from_chars_result r = std::from_chars(text, text + strlen(text), value);
    if (r.ec != std::errc())
        return 0.0f;
    return (float)value;
}

// An integer from decimal text; a malformed number reads as 0 and one out of
// the int range is clamped.
static int parse_int(const char *text)
{
    long value = strtol(text, NULL, 10);
    if (value > 2147483647L)
        return 2147483647;
    if (value < -2147483647L - 1)
        return -2147483647 - 1;
    return (int)value;
}

static void set_int(ALLEGRO_CONFIG *config, const char *section, const char *format, int k, int value)
{
    char key[64];
    char text[32];
    snprintf(key, sizeof(key), format, k);
    snprintf(text, sizeof(text), "%d", value);
    al_set_config_value(config, section, key, text);
}

static void set_float(ALLEGRO_CONFIG *config, const char *section, const char *format, int k, float value)
{
    char key[64];
    char text[512];
    snprintf(key, sizeof(key), format, k);
    format_float(text, sizeof(text), value);
    al_set_config_value(config, section, key, text);
}

void kvf_write_controller_config(ALLEGRO_CONFIG *config, const char *section, KVF_CONTROLLER *controller)
{
    if (!config || !section || !controller)
        return;
    // The name is copied first: the config object may hold the very text the
    // controller's name came from.
    char device[KVF_CONTROLLER_DEVICE_NAME_SIZE];
    snprintf(device, sizeof(device), "%s", controller->device_name ? controller->device_name : "");
    al_set_config_value(config, section, "Device Name", device);
    int n = binding_count(controller);
    for (int k = 0; k < n; k++) {
        const KVF_CONTROLLER_BINDING *b = &controller->binding[k];
        set_int(config, section, "Binding %d Type", k, b->type);
        set_int(config, section, "Binding %d SubType", k, b->sub_type);
        set_int(config, section, "Binding %d Joystick", k, b->joystick);
        set_int(config, section, "Binding %d Button", k, b->button);
        set_int(config, section, "Binding %d Stick", k, b->stick);
        set_int(config, section, "Binding %d Axis", k, b->axis);
        set_int(config, section, "Binding %d Flags", k, b->flags);
        if (b->type == KVF_CONTROLLER_BINDING_JOYSTICK_AXIS) {
            set_float(config, section, "Binding %d Min", k, b->min);
            set_float(config, section, "Binding %d Mid", k, b->mid);
            set_float(config, section, "Binding %d Max", k, b->max);
        }
    }
}

static const char *get_value(ALLEGRO_CONFIG *config, const char *section, const char *format, int k)
{
    char key[64];
    snprintf(key, sizeof(key), format, k);
    return al_get_config_value(config, section, key);
}

int kvf_read_controller_config(ALLEGRO_CONFIG *config, const char *section, KVF_CONTROLLER *controller)
{
    if (!config || !section || !controller)
        return 0;
    set_device_name(controller, al_get_config_value(config, section, "Device Name"));
    static const char *const int_keys[7] = {
        "Binding %d Type",  "Binding %d SubType", "Binding %d Joystick", "Binding %d Button",
        "Binding %d Stick", "Binding %d Axis",    "Binding %d Flags",
    };
    static const char *const float_keys[3] = {"Binding %d Min", "Binding %d Mid", "Binding %d Max"};
    int n = binding_count(controller);
    for (int k = 0; k < n; k++) {
        KVF_CONTROLLER_BINDING *b = &controller->binding[k];
        int *int_fields[7] = {&b->type, &b->sub_type, &b->joystick, &b->button, &b->stick, &b->axis, &b->flags};
        for (int f = 0; f < 7; f++) {
            const char *value = get_value(config, section, int_keys[f], k);
            if (!value) {
                bound_binding(b);
                return 0;
            }
            *int_fields[f] = parse_int(value);
        }
        if (b->type == KVF_CONTROLLER_BINDING_JOYSTICK_AXIS) {
            float *float_fields[3] = {&b->min, &b->mid, &b->max};
            for (int f = 0; f < 3; f++) {
                const char *value = get_value(config, section, float_keys[f], k);
                if (!value) {
                    bound_binding(b);
                    return 0;
                }
                *float_fields[f] = parse_float(value);
            }
        }
        bound_binding(b);
    }
    if (controller->device_name) {
        int count = kvf_input_joystick_count();
        for (int j = 0; j < count; j++) {
            ALLEGRO_JOYSTICK *joystick = kvf_input_platform->get_joystick(j);
            const char *name = joystick ? kvf_input_platform->get_joystick_name(joystick) : NULL;
            if (name && !matched[j] && strcmp(name, controller->device_name) == 0) {
                matched[j] = true;
                for (int k = 0; k < n; k++)
                    controller->binding[k].joystick = j;
                break;
            }
        }
    }
    return 1;
}
