// kvf/controller.h: controllers (logical buttons bound to keys, joystick
// buttons, joystick axis directions and mouse buttons), their naming and
// their configuration keys, plus the seam over the platform's joystick and
// event calls that tests replace with fakes.
#pragma once
#include "kvf/base.h"

// Capacities and tunables of controllers.
#define KVF_CONTROLLER_MAX_BINDINGS     32   // bindings per controller
#define KVF_CONTROLLER_NAME_SIZE        256  // naming result buffers
#define KVF_CONTROLLER_DEVICE_NAME_SIZE 256  // copied device name
#define KVF_CONTROLLER_AXIS_THRESHOLD   0.3f // axis deflection that counts as down

// Binding types.
#define KVF_CONTROLLER_BINDING_KEY             0
#define KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON 1
#define KVF_CONTROLLER_BINDING_JOYSTICK_AXIS   2
#define KVF_CONTROLLER_BINDING_MOUSE_BUTTON    3

// Axis binding flags.
#define KVF_CONTROLLER_AXIS_NEGATIVE 0x01 // down below -threshold
#define KVF_CONTROLLER_AXIS_POSITIVE 0x02 // down above +threshold
#define KVF_CONTROLLER_AXIS_INVERT   0x08 // reported position negated
#define KVF_CONTROLLER_AXIS_RAW      0x10 // position not normalised

typedef struct KVF_CONTROLLER_BINDING {
    int type;     // KVF_CONTROLLER_BINDING_*
    int sub_type; // stored and saved, not interpreted
    int button;   // key code, joystick button or mouse button number
    int joystick; // index into kvf_joystick (joystick types), -1 for none
    int stick;    // joystick stick number
    int axis;     // axis number within the stick
    float min;    // axis value at full negative deflection
    float mid;    // axis value at rest
    float max;    // axis value at full positive deflection
    int flags;    // KVF_CONTROLLER_AXIS_*
} KVF_CONTROLLER_BINDING;

typedef struct KVF_CONTROLLER_STATE {
    float pos;     // axis position (axis bindings only)
    bool was_held; // held before the last update
    bool down;     // raw state sampled from the device (or written by the caller)
    bool held;     // down as of the last update
    bool pressed;  // became down at the last update
    bool released; // stopped being down at the last update
} KVF_CONTROLLER_STATE;

typedef struct KVF_CONTROLLER {
    KVF_CONTROLLER_BINDING binding[KVF_CONTROLLER_MAX_BINDINGS]; // the bindings
    KVF_CONTROLLER_STATE state[KVF_CONTROLLER_MAX_BINDINGS];     // their states, same index
    int bindings;                                                // bindings in use (at most 32)
    const char *device_name; // joystick last configured with, or NULL; points at device_name_buffer
    char device_name_buffer[KVF_CONTROLLER_DEVICE_NAME_SIZE]; // the controller's own copy of the name
} KVF_CONTROLLER;

// Results of the two naming operations; each call overwrites its buffer.
extern char kvf_controller_return_name[KVF_CONTROLLER_NAME_SIZE];
extern char kvf_binding_return_name[KVF_CONTROLLER_NAME_SIZE];

KVF_CONTROLLER *kvf_create_controller(int bindings);
void kvf_destroy_controller(KVF_CONTROLLER *controller);
void kvf_read_controller(KVF_CONTROLLER *controller);
void kvf_update_controller(KVF_CONTROLLER *controller);
void kvf_clear_controller_state(KVF_CONTROLLER *controller);
// Waits for the user's next input and stores it in binding `index`; 1 when
// bound, 0 on Escape or when no event queue can be made. The caller stops
// kvf_timer around it.
int kvf_bind_controller(KVF_CONTROLLER *controller, int index);
// Called by kvf_bind_controller once it listens for that input (NULL: none);
// input sent before then may go unseen.
extern void (*kvf_bind_listening_proc)(int index);
const char *kvf_get_controller_name(KVF_CONTROLLER *controller, int index);
const char *kvf_get_controller_binding_name(KVF_CONTROLLER *controller, int index);
void kvf_write_controller_config(ALLEGRO_CONFIG *config, const char *section, KVF_CONTROLLER *controller);
int kvf_read_controller_config(ALLEGRO_CONFIG *config, const char *section, KVF_CONTROLLER *controller);

// The platform calls controllers make for joysticks, key names and waiting
// for events. kvf_input_platform points at the real platform unless a test
// installs its own table (fake joysticks, scripted events).
typedef struct KVF_INPUT_PLATFORM {
    int (*get_num_joysticks)(void);                               // joysticks attached
    ALLEGRO_JOYSTICK *(*get_joystick)(int index);                 // handle of joystick `index`
    const char *(*get_joystick_name)(ALLEGRO_JOYSTICK *joystick); // its name
    const char *(*get_joystick_stick_name)(ALLEGRO_JOYSTICK *joystick, int stick);
    const char *(*get_joystick_axis_name)(ALLEGRO_JOYSTICK *joystick, int stick, int axis);
    const char *(*get_joystick_button_name)(ALLEGRO_JOYSTICK *joystick, int button);
    void (*get_joystick_state)(ALLEGRO_JOYSTICK *joystick, ALLEGRO_JOYSTICK_STATE *state);
    ALLEGRO_EVENT_SOURCE *(*get_joystick_event_source)(void); // NULL when not installed
    const char *(*keycode_to_name)(int keycode);              // platform key name
    void (*wait_for_event)(ALLEGRO_EVENT_QUEUE *queue, ALLEGRO_EVENT *event);
} KVF_INPUT_PLATFORM;

extern const KVF_INPUT_PLATFORM kvf_allegro_input_platform; // the real calls
extern const KVF_INPUT_PLATFORM *kvf_input_platform;        // the table in use, never NULL
// Installs `platform`, or the real calls with NULL.
void kvf_set_input_platform(const KVF_INPUT_PLATFORM *platform);
// Joysticks the platform reports, at most KVF_MAX_JOYSTICKS.
int kvf_input_joystick_count(void);
// Index i (< kvf_input_joystick_count()) whose kvf_joystick entry is
// `joystick`, else -1.
int kvf_input_joystick_number(ALLEGRO_JOYSTICK *joystick);
