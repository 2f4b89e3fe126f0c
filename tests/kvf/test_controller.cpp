// Controllers: sampling, held/pressed/released, axis thresholds and
// calibration, configuration keys, joystick matching by name, interactive
// binding through scripted events, and binding names. Joysticks are fakes
// installed through the input platform seam.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

struct FakeJoystick {
    const char *name;
    ALLEGRO_JOYSTICK_STATE state;
};

FakeJoystick fake_joystick[4];
int fake_joysticks = 0;
std::vector<ALLEGRO_EVENT> script;
size_t script_pos = 0;
bool script_ran_out = false;

ALLEGRO_JOYSTICK *fake_handle(int i) { return (ALLEGRO_JOYSTICK *)&fake_joystick[i]; }
FakeJoystick *fake_of(ALLEGRO_JOYSTICK *j) { return (FakeJoystick *)j; }

int fake_num_joysticks(void) { return fake_joysticks; }
ALLEGRO_JOYSTICK *fake_get_joystick(int i) { return i >= 0 && i < fake_joysticks ? fake_handle(i) : NULL; }
const char *fake_name(ALLEGRO_JOYSTICK *j) { return fake_of(j)->name; }
const char *fake_stick_name(ALLEGRO_JOYSTICK *, int stick) { return stick == 0 ? "Stick" : NULL; }
const char *fake_axis_name(ALLEGRO_JOYSTICK *, int, int axis) { return axis == 0 ? "X" : NULL; }
const char *fake_button_name(ALLEGRO_JOYSTICK *, int button) { return button == 0 ? "Trigger" : NULL; }
void fake_state(ALLEGRO_JOYSTICK *j, ALLEGRO_JOYSTICK_STATE *state) { *state = fake_of(j)->state; }
ALLEGRO_EVENT_SOURCE *fake_source(void) { return NULL; }
const char *fake_key_name(int keycode)
{
    if (keycode == ALLEGRO_KEY_A)
        return "A";
    if (keycode == ALLEGRO_KEY_B)
        return "";
    if (keycode == ALLEGRO_KEY_C)
        return "   ";
    return "KEY";
}
void fake_wait(ALLEGRO_EVENT_QUEUE *, ALLEGRO_EVENT *event)
{
    if (script_pos < script.size()) {
        *event = script[script_pos++];
        return;
    }
    // Never hang a test: an exhausted script cancels the binding.
    script_ran_out = true;
    memset(event, 0, sizeof(*event));
    event->type = ALLEGRO_EVENT_KEY_DOWN;
    event->keyboard.keycode = ALLEGRO_KEY_ESCAPE;
}

const KVF_INPUT_PLATFORM fake_platform = {
    fake_num_joysticks, fake_get_joystick, fake_name,   fake_stick_name, fake_axis_name,
    fake_button_name,   fake_state,        fake_source, fake_key_name,   fake_wait,
};

ALLEGRO_EVENT key_down(int keycode)
{
    ALLEGRO_EVENT e;
    memset(&e, 0, sizeof(e));
    e.type = ALLEGRO_EVENT_KEY_DOWN;
    e.keyboard.keycode = keycode;
    return e;
}

ALLEGRO_EVENT joystick_event(int type, ALLEGRO_JOYSTICK *id, int stick, int axis, float pos, int button)
{
    ALLEGRO_EVENT e;
    memset(&e, 0, sizeof(e));
    e.type = type;
    e.joystick.id = id;
    e.joystick.stick = stick;
    e.joystick.axis = axis;
    e.joystick.pos = pos;
    e.joystick.button = button;
    return e;
}

ALLEGRO_EVENT mouse_down(int button)
{
    ALLEGRO_EVENT e;
    memset(&e, 0, sizeof(e));
    e.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
    e.mouse.button = button;
    return e;
}

class Controller : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        memset(fake_joystick, 0, sizeof(fake_joystick));
        fake_joysticks = 0;
        script.clear();
        script_pos = 0;
        script_ran_out = false;
        memset(kvf_key, 0, sizeof(kvf_key));
        memset(kvf_joystick, 0, sizeof(kvf_joystick));
        memset(kvf_joystick_state, 0, sizeof(kvf_joystick_state));
        kvf_set_input_platform(&fake_platform);
        kvf_flags = KVF_USE_KEYBOARD | KVF_USE_MOUSE | KVF_USE_JOYSTICK;
    }
    void TearDown() override
    {
        kvf_set_input_platform(NULL);
        for (KVF_CONTROLLER *c : controllers)
            kvf_destroy_controller(c);
        if (config)
            al_destroy_config(config);
    }
    KVF_CONTROLLER *make(int bindings)
    {
        KVF_CONTROLLER *c = kvf_create_controller(bindings);
        controllers.push_back(c);
        return c;
    }
    void attach(int i, const char *name)
    {
        fake_joystick[i].name = name;
        if (fake_joysticks <= i)
            fake_joysticks = i + 1;
        kvf_joystick[i] = fake_handle(i);
    }
    std::vector<KVF_CONTROLLER *> controllers;
    ALLEGRO_CONFIG *config = NULL;
};

TEST_F(Controller, CreatesZeroFilledKeyBindings)
{
    KVF_CONTROLLER *c = make(9);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bindings, 9);
    EXPECT_EQ(c->device_name, nullptr);
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(c->binding[i].type, KVF_CONTROLLER_BINDING_KEY);
        EXPECT_EQ(c->binding[i].button, 0);
    }
    EXPECT_EQ(kvf_create_controller(KVF_CONTROLLER_MAX_BINDINGS + 1), nullptr);
}

TEST_F(Controller, PressedAndReleasedLastExactlyOneUpdate)
{
    KVF_CONTROLLER *c = make(1);
    c->binding[0].button = ALLEGRO_KEY_SPACE;
    struct Step {
        bool key;
        bool held, pressed, released, was_held;
    } steps[] = {
        {true, true, true, false, false},  {true, true, false, false, true},    {true, true, false, false, true},
        {false, false, false, true, true}, {false, false, false, false, false}, {true, true, true, false, false},
    };
    int tick = 0;
    for (const Step &s : steps) {
        kvf_key[ALLEGRO_KEY_SPACE] = s.key;
        kvf_read_controller(c);
        kvf_update_controller(c);
        EXPECT_EQ(c->state[0].down, s.key) << "tick " << tick;
        EXPECT_EQ(c->state[0].held, s.held) << "tick " << tick;
        EXPECT_EQ(c->state[0].pressed, s.pressed) << "tick " << tick;
        EXPECT_EQ(c->state[0].released, s.released) << "tick " << tick;
        EXPECT_EQ(c->state[0].was_held, s.was_held) << "tick " << tick;
        tick++;
    }
    kvf_clear_controller_state(c);
    EXPECT_FALSE(c->state[0].down || c->state[0].held || c->state[0].pressed || c->state[0].was_held);
}

TEST_F(Controller, AxisBindingsThresholdFlagsAndCalibration)
{
    struct Case {
        int flags;
        float v, min, mid, max;
        bool down;
        float pos;
    } cases[] = {
        {0x02, 0.31f, -1, 0, 1, true, 0.31f},
        {0x02, 0.3f, -1, 0, 1, false, 0.3f}, // exactly the threshold is not down
        {0x01, -0.3f, -1, 0, 1, false, -0.3f},
        {0x01, 0.9f, -1, 0, 1, false, 0.9f}, // wrong direction
        {0x09, -0.5f, -1, 0, 1, true, 0.5f}, // down judged before inversion
        {0x02 | 0x08, -0.5f, -1, 0, 1, false, 0.5f},
        {0x01, -0.35f, -0.8f, 0.1f, 0.9f, true, (-0.35f - 0.1f) / 0.9f},
        {0x02, 0.5f, -0.8f, 0.1f, 0.9f, true, 0.5f},          // (0.5 - 0.1) / 0.8
        {0x10 | 0x08, 0.7f, -0.8f, 0.1f, 0.9f, false, -0.7f}, // raw: no normalisation
        {0x02, 0.8f, 0.5f, 0.5f, 0.5f, true, 0.0f},           // min = mid = max: no division by 0
        {0x01, -0.8f, 0.5f, 0.5f, 0.5f, true, 0.0f},
    };
    attach(0, "Pad");
    KVF_CONTROLLER *c = make(1);
    KVF_CONTROLLER_BINDING *b = &c->binding[0];
    b->type = KVF_CONTROLLER_BINDING_JOYSTICK_AXIS;
    b->joystick = 0;
    b->stick = 1;
    b->axis = 2;
    int i = 0;
    for (const Case &k : cases) {
        b->flags = k.flags;
        b->min = k.min;
        b->mid = k.mid;
        b->max = k.max;
        kvf_joystick_state[0].stick[1].axis[2] = k.v;
        kvf_read_controller(c);
        EXPECT_EQ(c->state[0].down, k.down) << "case " << i;
        EXPECT_TRUE(isfinite(c->state[0].pos)) << "case " << i;
        EXPECT_NEAR(c->state[0].pos, k.pos, 1e-6) << "case " << i;
        i++;
    }
}

TEST_F(Controller, JoystickButtonAndMouseSampling)
{
    attach(1, "Pad");
    KVF_CONTROLLER *c = make(2);
    c->binding[0] = {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 5, 1, 0, 0, 0, 0, 0, 0};
    c->binding[1] = {KVF_CONTROLLER_BINDING_MOUSE_BUTTON, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    kvf_joystick_state[1].button[5] = 32767;
    kvf_mouse_button[0] = true;
    kvf_read_controller(c);
    EXPECT_TRUE(c->state[0].down);
    EXPECT_FALSE(c->state[1].down); // mouse bindings are never sampled
    c->state[1].down = true;        // ... but a caller's value stays
    kvf_joystick_state[1].button[5] = 0;
    kvf_read_controller(c);
    EXPECT_FALSE(c->state[0].down);
    EXPECT_TRUE(c->state[1].down);
    kvf_mouse_button[0] = false;
}

TEST_F(Controller, OutOfRangeIndicesNeverSampleAsDown)
{
    // Fill everything the sampler could wrongly read with "pressed".
    for (int j = 0; j < KVF_MAX_JOYSTICKS; j++) {
        for (int b = 0; b < _AL_MAX_JOYSTICK_BUTTONS; b++)
            kvf_joystick_state[j].button[b] = 1;
        for (int s = 0; s < _AL_MAX_JOYSTICK_STICKS; s++)
            for (int a = 0; a < _AL_MAX_JOYSTICK_AXES; a++)
                kvf_joystick_state[j].stick[s].axis[a] = -1.0f;
    }
    for (int k = 0; k < ALLEGRO_KEY_MAX; k++)
        kvf_key[k] = true;
    KVF_CONTROLLER_BINDING cases[] = {
        {KVF_CONTROLLER_BINDING_KEY, 0, -1, 0, 0, 0, 0, 0, 0, 0},
        {KVF_CONTROLLER_BINDING_KEY, 0, ALLEGRO_KEY_MAX, 0, 0, 0, 0, 0, 0, 0},
        {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 0, -1, 0, 0, 0, 0, 0, 0},
        {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 0, KVF_MAX_JOYSTICKS, 0, 0, 0, 0, 0, 0},
        {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, _AL_MAX_JOYSTICK_BUTTONS, 0, 0, 0, 0, 0, 0, 0},
        {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, -1, 0, 0, 0, 0, 0, 0, 0},
        {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, -1, 0, 0, -1, 0, 1, 0x01},
        {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, _AL_MAX_JOYSTICK_STICKS, 0, -1, 0, 1, 0x01},
        {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, 0, _AL_MAX_JOYSTICK_AXES, -1, 0, 1, 0x01},
        {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, -1, -1, -1, 0, 1, 0x01},
        {77, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    int n = (int)(sizeof(cases) / sizeof(cases[0]));
    KVF_CONTROLLER *c = make(n);
    for (int i = 0; i < n; i++)
        c->binding[i] = cases[i];
    kvf_read_controller(c);
    for (int i = 0; i < n; i++)
        EXPECT_FALSE(c->state[i].down) << "binding " << i;
    memset(kvf_key, 0, sizeof(kvf_key));
}

// A controller with one binding of each kind and non-trivial values.
static void fill_sample(KVF_CONTROLLER *c)
{
    c->binding[0] = {KVF_CONTROLLER_BINDING_KEY, 3, ALLEGRO_KEY_LEFT, 2, 1, 0, 0, 0, 0, 0};
    c->binding[1] = {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 7, 1, 0, 0, 0, 0, 0, 0};
    c->binding[2] = {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 1, 2, 1, -0.8f, 0.125f, 0.9f, 0x09};
    c->binding[3] = {KVF_CONTROLLER_BINDING_MOUSE_BUTTON, 0, 2, 0, 0, 0, 0, 0, 0, 0};
}

TEST_F(Controller, ConfigurationWrittenAndReadBack)
{
    attach(0, "Pad A");
    attach(1, "Pad A");
    KVF_CONTROLLER *c = make(4);
    fill_sample(c);
    config = al_create_config();
    kvf_write_controller_config(config, "Controller 0", c);
    EXPECT_STREQ(al_get_config_value(config, "Controller 0", "Device Name"), "");
    EXPECT_STREQ(al_get_config_value(config, "Controller 0", "Binding 2 Min"), "-0.800000");
    EXPECT_STREQ(al_get_config_value(config, "Controller 0", "Binding 2 Mid"), "0.125000");
    EXPECT_STREQ(al_get_config_value(config, "Controller 0", "Binding 2 Flags"), "9");
    EXPECT_EQ(al_get_config_value(config, "Controller 0", "Binding 1 Min"), nullptr); // axis only

    // Through a file, as the game stores it.
    std::string path = glz_test_temp_dir() + "/controllers.ini";
    ASSERT_TRUE(al_save_config_file(path.c_str(), config));
    ALLEGRO_CONFIG *loaded = al_load_config_file(path.c_str());
    ASSERT_NE(loaded, nullptr);
    KVF_CONTROLLER *d = make(4);
    EXPECT_EQ(kvf_read_controller_config(loaded, "Controller 0", d), 1);
    for (int i = 0; i < 4; i++) {
        const KVF_CONTROLLER_BINDING &a = c->binding[i], &b = d->binding[i];
        EXPECT_EQ(a.type, b.type) << i;
        EXPECT_EQ(a.sub_type, b.sub_type) << i;
        EXPECT_EQ(a.button, b.button) << i;
        EXPECT_EQ(a.joystick, b.joystick) << i;
        EXPECT_EQ(a.stick, b.stick) << i;
        EXPECT_EQ(a.axis, b.axis) << i;
        EXPECT_EQ(a.flags, b.flags) << i;
        EXPECT_FLOAT_EQ(a.min, b.min) << i;
        EXPECT_FLOAT_EQ(a.mid, b.mid) << i;
        EXPECT_FLOAT_EQ(a.max, b.max) << i;
    }
    // "Device Name" is present but empty: no joystick is called that.
    ASSERT_NE(d->device_name, nullptr);
    EXPECT_STREQ(d->device_name, "");
    al_destroy_config(loaded);
}

TEST_F(Controller, PartialConfigurationStopsAtTheMissingKey)
{
    KVF_CONTROLLER *c = make(5);
    fill_sample(c);
    c->binding[3] = {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 4, 6, 1, 1, 2, 0, 0, 0, 0x02};
    c->binding[4] = {KVF_CONTROLLER_BINDING_KEY, 0, ALLEGRO_KEY_X, 0, 0, 0, 0, 0, 0, 0};
    config = al_create_config();
    kvf_write_controller_config(config, "S", c);
    al_remove_config_key(config, "S", "Binding 3 Axis");

    KVF_CONTROLLER *d = make(5);
    d->binding[3].axis = 11;
    d->binding[3].flags = 0x10;
    EXPECT_EQ(kvf_read_controller_config(config, "S", d), 0);
    EXPECT_EQ(d->binding[0].button, ALLEGRO_KEY_LEFT);
    EXPECT_EQ(d->binding[2].type, KVF_CONTROLLER_BINDING_JOYSTICK_AXIS);
    EXPECT_FLOAT_EQ(d->binding[2].max, 0.9f);
    // The first fields of binding 3 are replaced; Axis and after are not.
    EXPECT_EQ(d->binding[3].type, KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON);
    EXPECT_EQ(d->binding[3].sub_type, 4);
    EXPECT_EQ(d->binding[3].button, 6);
    EXPECT_EQ(d->binding[3].stick, 1);
    EXPECT_EQ(d->binding[3].axis, 11);
    EXPECT_EQ(d->binding[3].flags, 0x10);
    EXPECT_EQ(d->binding[4].button, 0);

    // A missing float key of an axis binding also stops the read.
    config = (al_destroy_config(config), al_create_config());
    kvf_write_controller_config(config, "S", c);
    al_remove_config_key(config, "S", "Binding 2 Max");
    KVF_CONTROLLER *e = make(5);
    EXPECT_EQ(kvf_read_controller_config(config, "S", e), 0);
    EXPECT_FLOAT_EQ(e->binding[2].mid, 0.125f);
    EXPECT_EQ(e->binding[3].type, KVF_CONTROLLER_BINDING_KEY);

    // A section that does not exist at all.
    KVF_CONTROLLER *f = make(5);
    EXPECT_EQ(kvf_read_controller_config(config, "Nothing", f), 0);
    EXPECT_EQ(f->device_name, nullptr);
}

TEST_F(Controller, ConfigurationIndicesAreBoundedOnRead)
{
    config = al_create_config();
    struct Field {
        const char *key;
        const char *value;
    } fields[] = {
        {"Binding 0 Type", "0"},       {"Binding 0 Button", "99999"}, {"Binding 1 Type", "1"},
        {"Binding 1 Joystick", "40"},  {"Binding 1 Button", "-7"},    {"Binding 2 Type", "2"},
        {"Binding 2 Joystick", "-2"},  {"Binding 2 Stick", "1000"},   {"Binding 2 Axis", "3"},
        {"Binding 2 Min", "nonsense"}, {"Binding 2 Mid", "0"},        {"Binding 2 Max", "1"},
        {"Binding 3 Type", "1"},       {"Binding 3 Joystick", "3"},   {"Binding 3 Button", "31"},
    };
    for (int k = 0; k < 4; k++) {
        for (const char *f : {"Type", "SubType", "Joystick", "Button", "Stick", "Axis", "Flags"}) {
            char key[64];
            snprintf(key, sizeof(key), "Binding %d %s", k, f);
            al_set_config_value(config, "S", key, "0");
        }
    }
    for (const Field &f : fields)
        al_set_config_value(config, "S", f.key, f.value);
    KVF_CONTROLLER *c = make(4);
    EXPECT_EQ(kvf_read_controller_config(config, "S", c), 1);
    EXPECT_EQ(c->binding[0].button, -1);
    EXPECT_EQ(c->binding[1].joystick, -1);
    EXPECT_EQ(c->binding[1].button, -1);
    EXPECT_EQ(c->binding[2].joystick, -1);
    EXPECT_EQ(c->binding[2].stick, -1);
    EXPECT_EQ(c->binding[2].axis, -1);
    EXPECT_EQ(c->binding[2].min, 0.0f);   // not a number reads as 0
    EXPECT_EQ(c->binding[3].joystick, 3); // in range: kept
    EXPECT_EQ(c->binding[3].button, 31);
    EXPECT_EQ(c->device_name, nullptr);
    kvf_read_controller(c); // must not read outside the tables
    EXPECT_STREQ(kvf_get_controller_name(c, 1), "N/A");
}

TEST_F(Controller, DeviceNameClaimsJoysticksInPlatformOrder)
{
    attach(0, "Other Pad");
    attach(1, "Twin Pad");
    attach(2, "Twin Pad");
    KVF_CONTROLLER *src = make(2);
    src->binding[0] = {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 0, 9, 0, 0, 0, 0, 0, 0};
    src->binding[1] = {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 9, 0, 1, -1, 0, 1, 0x01};
    snprintf(src->device_name_buffer, sizeof(src->device_name_buffer), "Twin Pad");
    src->device_name = src->device_name_buffer;
    config = al_create_config();
    kvf_write_controller_config(config, "A", src);
    kvf_write_controller_config(config, "B", src);
    kvf_write_controller_config(config, "C", src);

    int expected[] = {1, 2, 9}; // the third finds both claimed and keeps the file's index
    const char *sections[] = {"A", "B", "C"};
    for (int i = 0; i < 3; i++) {
        KVF_CONTROLLER *c = make(2);
        EXPECT_EQ(kvf_read_controller_config(config, sections[i], c), 1);
        EXPECT_STREQ(c->device_name, "Twin Pad");
        EXPECT_EQ(c->binding[0].joystick, expected[i]) << sections[i];
        EXPECT_EQ(c->binding[1].joystick, expected[i]) << sections[i];
    }
}

TEST_F(Controller, WritingDoesNotReadFreedDeviceName)
{
    // device_name read from a config must survive that config's value being
    // replaced (the writer sets the same key the name came from).
    config = al_create_config();
    al_set_config_value(config, "S", "Device Name", "A rather long joystick name that needs its own storage");
    KVF_CONTROLLER *c = make(0);
    EXPECT_EQ(kvf_read_controller_config(config, "S", c), 1);
    kvf_write_controller_config(config, "S", c);
    al_set_config_value(config, "S", "Device Name", "x");
    EXPECT_STREQ(c->device_name, "A rather long joystick name that needs its own storage");
}

TEST_F(Controller, InteractiveBindingThroughEvents)
{
    attach(0, "Pad Zero");
    attach(1, "Pad One");
    fake_joystick[1].state.stick[0].axis[1] = -0.6f; // already pushed when binding starts
    static int unknown_joystick;
    ALLEGRO_JOYSTICK *unknown = (ALLEGRO_JOYSTICK *)&unknown_joystick;

    struct Case {
        const char *what;
        std::vector<ALLEGRO_EVENT> events;
        int result;
        KVF_CONTROLLER_BINDING expect;
    } cases[] = {
        {"key",
         {key_down(ALLEGRO_KEY_A)},
         1,
         {KVF_CONTROLLER_BINDING_KEY, 5, ALLEGRO_KEY_A, 7, 8, 9, -2, 0.5f, 2, 0x10}},
        {"escape",
         {key_down(ALLEGRO_KEY_ESCAPE)},
         0,
         {KVF_CONTROLLER_BINDING_MOUSE_BUTTON, 5, 4, 7, 8, 9, -2, 0.5f, 2, 0x10}},
        {"mouse", {mouse_down(2)}, 1, {KVF_CONTROLLER_BINDING_MOUSE_BUTTON, 5, 2, 7, 8, 9, -2, 0.5f, 2, 0x10}},
        {"button",
         {joystick_event(ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN, fake_handle(1), 3, 0, 0, 6)},
         1,
         {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 5, 6, 1, 3, 9, -2, 0.5f, 2, 0x10}},
        {"button of an unknown joystick",
         {joystick_event(ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN, unknown, 0, 0, 0, 2)},
         1,
         {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 5, 2, -1, 0, 9, -2, 0.5f, 2, 0x10}},
        {"axis negative",
         {joystick_event(ALLEGRO_EVENT_JOYSTICK_AXIS, fake_handle(0), 0, 1, -0.2f, 0),
          joystick_event(ALLEGRO_EVENT_JOYSTICK_AXIS, fake_handle(0), 0, 1, -0.5f, 0)},
         1,
         {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 5, 4, 0, 0, 1, -2, 0.5f, 2, 0x01}},
        {"axis already pushed binds only the other way",
         {joystick_event(ALLEGRO_EVENT_JOYSTICK_AXIS, fake_handle(1), 0, 1, -0.9f, 0),
          joystick_event(ALLEGRO_EVENT_JOYSTICK_AXIS, unknown, 0, 0, 0.9f, 0),
          joystick_event(ALLEGRO_EVENT_JOYSTICK_AXIS, fake_handle(1), 0, 1, 0.7f, 0)},
         1,
         {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 5, 4, 1, 0, 1, -2, 0.5f, 2, 0x02}},
    };
    for (const Case &k : cases) {
        KVF_CONTROLLER *c = make(2);
        c->binding[0] = {KVF_CONTROLLER_BINDING_MOUSE_BUTTON, 5, 4, 7, 8, 9, -2, 0.5f, 2, 0x10};
        script = k.events;
        script_pos = 0;
        script_ran_out = false;
        EXPECT_EQ(kvf_bind_controller(c, 0), k.result) << k.what;
        EXPECT_FALSE(script_ran_out) << k.what;
        EXPECT_EQ(script_pos, k.events.size()) << k.what;
        const KVF_CONTROLLER_BINDING &b = c->binding[0];
        EXPECT_EQ(b.type, k.expect.type) << k.what;
        EXPECT_EQ(b.sub_type, k.expect.sub_type) << k.what;
        EXPECT_EQ(b.button, k.expect.button) << k.what;
        EXPECT_EQ(b.joystick, k.expect.joystick) << k.what;
        EXPECT_EQ(b.stick, k.expect.stick) << k.what;
        EXPECT_EQ(b.axis, k.expect.axis) << k.what;
        EXPECT_EQ(b.flags, k.expect.flags) << k.what;
        EXPECT_EQ(b.min, k.expect.min) << k.what;
        EXPECT_EQ(b.mid, k.expect.mid) << k.what;
        EXPECT_EQ(b.max, k.expect.max) << k.what;
        kvf_read_controller(c);                       // a -1 joystick must be safe to sample
        EXPECT_EQ(c->device_name, nullptr) << k.what; // binding 1 is still a key
    }
    // Binding refreshed the joystick table from the platform.
    EXPECT_EQ(kvf_joystick_state[1].stick[0].axis[1], -0.6f);
}

// The main loop's queue holds the press that ended a binding too, maybe
// behind ticks a busy program still owes: that press (Escape's as well) never
// reaches the held keys or the typed characters, the next one does.
TEST_F(Controller, ThePressThatEndsABindingIsTheBindingsAlone)
{
    for (int key : {ALLEGRO_KEY_M, ALLEGRO_KEY_ESCAPE}) {
        KVF_CONTROLLER *c = make(2);
        script = {key_down(key)};
        script_pos = 0;
        kvf_bind_controller(c, 0);
        memset(kvf_key, 0, sizeof(kvf_key));
        kvf_clear_keys();
        ALLEGRO_EVENT down = key_down(key), up = key_down(key), typed = key_down(key);
        up.type = ALLEGRO_EVENT_KEY_UP;
        typed.type = ALLEGRO_EVENT_KEY_CHAR;
        typed.keyboard.unichar = 'm';
        typed.keyboard.repeat = true;
        kvf_event_handler(&down);
        kvf_event_handler(&typed);
        EXPECT_FALSE(kvf_key[key]) << key;
        EXPECT_FALSE(kvf_key_pressed()) << key;
        kvf_event_handler(&up);
        kvf_event_handler(&down);
        EXPECT_TRUE(kvf_key[key]) << key; // a new press
        kvf_event_handler(&typed);
        EXPECT_TRUE(kvf_key_pressed()) << key;
        kvf_event_handler(&up);
        kvf_clear_keys();
    }
}

TEST_F(Controller, DeviceNameSetWhenAllBindingsUseOneJoystick)
{
    attach(0, "Pad Zero");
    attach(1, "Pad One");
    KVF_CONTROLLER *c = make(2);
    c->binding[1] = {KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    script = {joystick_event(ALLEGRO_EVENT_JOYSTICK_BUTTON_DOWN, fake_handle(0), 0, 0, 0, 3)};
    EXPECT_EQ(kvf_bind_controller(c, 0), 1);
    EXPECT_EQ(c->device_name, nullptr); // joysticks 0 and 1 differ
    script = {joystick_event(ALLEGRO_EVENT_JOYSTICK_AXIS, fake_handle(1), 0, 0, 0.8f, 0)};
    script_pos = 0;
    EXPECT_EQ(kvf_bind_controller(c, 0), 1);
    EXPECT_STREQ(c->device_name, "Pad One");
    EXPECT_EQ(kvf_bind_controller(c, 2), 0); // no such binding
}

TEST_F(Controller, NamesOfDevicesAndBindings)
{
    attach(0, "Pad");
    struct Case {
        KVF_CONTROLLER_BINDING binding;
        const char *device;
        const char *name;
    } cases[] = {
        {{KVF_CONTROLLER_BINDING_KEY, 0, ALLEGRO_KEY_A, 0, 0, 0, 0, 0, 0, 0}, "Keyboard", "A"},
        {{KVF_CONTROLLER_BINDING_KEY, 0, ALLEGRO_KEY_B, 0, 0, 0, 0, 0, 0, 0}, "Keyboard", "Unknown"},
        {{KVF_CONTROLLER_BINDING_KEY, 0, ALLEGRO_KEY_C, 0, 0, 0, 0, 0, 0, 0}, "Keyboard", "Unknown"},
        {{KVF_CONTROLLER_BINDING_KEY, 0, -5, 0, 0, 0, 0, 0, 0, 0}, "Keyboard", "Unknown"},
        {{KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Pad (0)", "Trigger"},
        {{KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 3, 0, 0, 0, 0, 0, 0, 0}, "Pad (0)", "???"},
        {{KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 3, 4, 0, 0, 0, 0, 0, 0}, "N/A", "N/A"},
        {{KVF_CONTROLLER_BINDING_JOYSTICK_BUTTON, 0, 3, -1, 0, 0, 0, 0, 0, 0}, "N/A", "N/A"},
        {{KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, "Pad (0)", "Stick X-"},
        {{KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A}, "Pad (0)", "Stick X+(I)"},
        {{KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, 2, 1, 0, 0, 0, 0x02}, "Pad (0)", "??? ???+"},
        {{KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 15, 0, 0, 0, 0, 0, 0x02}, "N/A", "N/A"},
        {{KVF_CONTROLLER_BINDING_MOUSE_BUTTON, 0, 2, 0, 0, 0, 0, 0, 0, 0}, "Mouse", "Button 2"},
        {{9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "", "Unknown"},
    };
    KVF_CONTROLLER *c = make(1);
    int i = 0;
    for (const Case &k : cases) {
        c->binding[0] = k.binding;
        EXPECT_STREQ(kvf_get_controller_name(c, 0), k.device) << "case " << i;
        EXPECT_STREQ(kvf_get_controller_binding_name(c, 0), k.name) << "case " << i;
        i++;
    }
    EXPECT_STREQ(kvf_get_controller_binding_name(c, 1), "Unknown"); // beyond the bindings
}

TEST_F(Controller, LongJoystickNamesStayInTheirBuffers)
{
    static char long_name[1000];
    memset(long_name, 'N', sizeof(long_name) - 1);
    attach(0, long_name);
    KVF_CONTROLLER *c = make(1);
    c->binding[0] = {KVF_CONTROLLER_BINDING_JOYSTICK_AXIS, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
    EXPECT_EQ(strlen(kvf_get_controller_name(c, 0)), (size_t)KVF_CONTROLLER_NAME_SIZE - 1);
    script = {joystick_event(ALLEGRO_EVENT_JOYSTICK_AXIS, fake_handle(0), 0, 0, 0.8f, 0)};
    EXPECT_EQ(kvf_bind_controller(c, 0), 1);
    ASSERT_NE(c->device_name, nullptr);
    EXPECT_EQ(strlen(c->device_name), (size_t)KVF_CONTROLLER_DEVICE_NAME_SIZE - 1);
}

TEST_F(Controller, RealPlatformWithoutJoysticks)
{
    kvf_set_input_platform(NULL);
    EXPECT_EQ(kvf_input_joystick_count(), 0);
    EXPECT_EQ(kvf_input_joystick_number(fake_handle(0)), -1);
}

} // namespace
