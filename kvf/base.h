// kvf/base.h: the framework's core: start-up flags, process-wide globals,
// the main loop and the raw input state. Included by every framework header;
// programs include kvf/kvf.h.
#pragma once

#include <allegro5/allegro.h>
#include <allegro5/allegro_audio.h>
#include <allegro5/allegro_acodec.h>
#include <allegro5/allegro_font.h>
#include <allegro5/allegro_image.h>
#include <allegro5/allegro_memfile.h>
#include <allegro5/allegro_native_dialog.h>
#include <allegro5/allegro_primitives.h>
#include <allegro5/allegro_ttf.h>

#include <stdint.h>

// Framework flags: what kvf_initialize is asked for, and what is in force.
#define KVF_USE_KEYBOARD   0x001 // keyboard installed, its events registered
#define KVF_USE_MOUSE      0x002 // mouse installed; the input view maps it
#define KVF_USE_JOYSTICK   0x004 // joysticks installed, kvf_joystick filled
#define KVF_USE_SOUND      0x008 // audio, 16 sample voices and codecs ready
#define KVF_USE_FULLSCREEN 0x010 // the display is full-screen
#define KVF_RESIZABLE      0x020 // the window is resizable
#define KVF_FORCE_ASPECT   0x040 // the default view keeps the aspect ratio
#define KVF_NO_DISPLAY     0x080 // no display, no default view
#define KVF_USE_TOUCH      0x100 // touch input installed
#define KVF_USE_OPENGL     0x200 // the display was asked for with OpenGL
#define KVF_FILL_SCREEN    0x400 // with KVF_FORCE_ASPECT: crop, not letterbox

// Capacities of the core.
#define KVF_MAX_OPTIONS       64        // "Key %d" entries of section "Options"
#define KVF_MAX_JOYSTICKS     16        // joystick table entries
#define KVF_KEY_BUFFER_SIZE   256       // typed characters kept
#define KVF_MAX_MOUSE_BUTTONS 16        // mouse buttons with a state entry
#define KVF_MAX_TOUCHES       64        // touch slots; slot 0 mirrors the mouse
#define KVF_STATE_STACK_SIZE  16        // saved platform drawing states
#define KVF_MAX_MENU_ITEMS    512       // native menu item ids
#define KVF_PATH_SIZE         1024      // fixed path buffers
#define KVF_SETUP_DIR_DEPTH   16        // levels kvf_setup_directories walks up
#define KVF_IMAGE_MAX_SIDE    32768     // widest/tallest PNG a stream may hold
#define KVF_IMAGE_MAX_PIXELS  (1 << 26) // largest PNG area (256 MiB decoded)
// Decoded pixels of all the PNG images of one content file together (128 MiB
// decoded): the largest shipped file holds about 0.3 million, under 1% of it.
#define KVF_IMAGE_BUDGET_PIXELS ((int64_t)1 << 25)

struct KVF_VIEW;
typedef struct KVF_VIEW KVF_VIEW;

// One touch slot. Slot 0 mirrors the mouse; slot n + 1 is touch id n.
typedef struct KVF_TOUCH {
    bool active;   // the touch (or mouse button) is down
    bool released; // it ended; cleared only by kvf_clear_touch_data
    float real_x;  // position on the display
    float real_y;
    float x; // position in the input view's virtual coordinates
    float y;
    bool primary; // the platform's primary touch
} KVF_TOUCH;

// ---- start-up, settings and directories ----
extern int kvf_flags;
extern int kvf_option[KVF_MAX_OPTIONS];
extern ALLEGRO_CONFIG *kvf_config;
extern char kvf_config_filename[KVF_PATH_SIZE];
extern ALLEGRO_PATH *kvf_config_path;
extern ALLEGRO_PATH *kvf_data_path;
extern ALLEGRO_PATH *kvf_temp_path;
extern char kvf_window_title[KVF_PATH_SIZE];
extern char *kvf_developer_name;
extern char *kvf_package_name;
extern ALLEGRO_DISPLAY *kvf_display;
extern ALLEGRO_TIMER *kvf_timer;
extern ALLEGRO_EVENT_QUEUE *kvf_queue;
extern void (*kvf_logic_proc)(void *data);
extern void (*kvf_render_proc)(void *data);
extern void *kvf_user_data;
extern void (*kvf_event_handler_proc)(ALLEGRO_EVENT *event, void *data);
extern int kvf_virtual_display_width;
extern int kvf_virtual_display_height;
extern ALLEGRO_COLOR kvf_color_white;
extern ALLEGRO_COLOR kvf_color_black;
extern KVF_VIEW *kvf_default_view;
extern ALLEGRO_JOYSTICK *kvf_joystick[KVF_MAX_JOYSTICKS];
extern bool kvf_quit;

bool kvf_initialize(const char *name, int virtual_width, int virtual_height, double fps, void (*logic_proc)(void *data),
                    void (*render_proc)(void *data), int flags, void *user_data);
void kvf_setup_directories(const ALLEGRO_PATH *path);
void kvf_set_option(int key, int value);
bool kvf_save_config(void);
void kvf_exit(void);
void kvf_finish(void);
void kvf_set_event_handler(void (*proc)(ALLEGRO_EVENT *event, void *data));

// Finds the installed data ("data/kvf.dat") and makes its directory the
// working directory: working directory, program directory, /usr/share/<package>.
void kvf_find_data_directory(void);

// Platform stubs (touch-screen and mobile helpers do nothing on the desktop).
void kvf_android_support_helper(void);
void kvf_open_edit_box(void);
void kvf_show_soft_keyboard(void);
bool kvf_open_url(const char *url);

// Debug log: messages are accepted and discarded.
bool kvf_open_debug_log(const char *path);
void kvf_close_debug_log(void);
void kvf_debug_message(const char *format, ...);

// ---- main loop, events and input state ----
extern bool kvf_key[ALLEGRO_KEY_MAX];
extern int kvf_key_buffer[KVF_KEY_BUFFER_SIZE];
extern int kvf_key_buffer_keys;
extern int kvf_real_mouse_x, kvf_real_mouse_y, kvf_mouse_z;
extern float kvf_mouse_x, kvf_mouse_y;
extern bool kvf_mouse_button[KVF_MAX_MOUSE_BUTTONS];
extern bool kvf_mouse_hidden;
extern bool kvf_mouse_moved;
extern int kvf_mouse_dx, kvf_mouse_dy, kvf_mouse_dz;
extern KVF_TOUCH kvf_touch[KVF_MAX_TOUCHES];
extern ALLEGRO_JOYSTICK_STATE kvf_joystick_state[KVF_MAX_JOYSTICKS];
extern bool kvf_need_redraw;
extern int kvf_halted;
extern void (*kvf_queued_call_proc)(int data);
extern int kvf_queued_call_data;

void kvf_run(void);
void kvf_event_handler(ALLEGRO_EVENT *event);
void kvf_render(bool flip);
void kvf_process_events(bool discard);
bool kvf_queue_call(void (*proc)(int data), int data);

void kvf_clear_keys(void);
// The key's next press, already taken by a binding, never reaches kvf_key or
// the typed characters: its events are dropped until the key is released.
void kvf_swallow_key(int keycode);
// Every key now down types no more characters until its release: the key
// that started a text entry is not typed into it, whenever its character
// event comes.
void kvf_swallow_held_keys(void);
bool kvf_add_key(int ch);
int kvf_read_key(int flags);
bool kvf_key_pressed(void);

bool kvf_get_mouse_mickeys(int *dx, int *dy, int *dz);
void kvf_set_mouse_xy(float x, float y);
void kvf_clear_touch_data(void);
int kvf_get_joystick_number(ALLEGRO_JOYSTICK *joystick);

bool kvf_push_state(int parts);
bool kvf_pop_state(void);
void kvf_store_state(KVF_VIEW *view_copy);
void kvf_restore_state(const KVF_VIEW *view_copy);

// Native menus (the game uses none; kept for programs that do).
void kvf_reset_menus(void);
int kvf_add_menu_item(ALLEGRO_MENU *parent, const char *title, int flags, ALLEGRO_MENU *submenu,
                      int (*click_proc)(int id, void *data),
                      int (*update_proc)(ALLEGRO_MENU *menu, int id, void *data));
void kvf_set_menu_item_flags(ALLEGRO_MENU *menu, int item, int flags);
int kvf_process_menu_click(int id, void *data);
void kvf_update_menus(void *data);
void kvf_refresh_menus(void);
bool kvf_attach_menu(ALLEGRO_MENU *menu);
void kvf_enable_menus(bool flag);
bool kvf_menus_enabled(void);
