// Framework start-up and shutdown: the platform library and its add-ons, the
// per-user directories, "settings.ini", input devices, the logic timer, the
// event queue, the display and the default view, and the data directory.
#include "kvf/kvf.h"

#include <errno.h>
#include <signal.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#define KVF_DEVELOPER_NAME    "kvsoft"   // organisation name given to the platform
#define KVF_PACKAGE_NAME      "glazwick" // package directory under /usr/share
#define KVF_SYSTEM_DATA_ROOT  "/usr/share/"
#define KVF_DATA_MARKER       "data/kvf.dat"
#define KVF_SETTINGS_FILE     "settings.ini"
#define KVF_SETTINGS_MAX_SIZE (1 << 20) // a longer "settings.ini" is not read
#define KVF_SAMPLE_VOICES     16

int kvf_flags = 0;
int kvf_option[KVF_MAX_OPTIONS];
ALLEGRO_CONFIG *kvf_config = NULL;
char kvf_config_filename[KVF_PATH_SIZE];
ALLEGRO_PATH *kvf_config_path = NULL;
ALLEGRO_PATH *kvf_data_path = NULL;
ALLEGRO_PATH *kvf_temp_path = NULL;
char kvf_window_title[KVF_PATH_SIZE];
char *kvf_developer_name = NULL;
char *kvf_package_name = NULL;
ALLEGRO_DISPLAY *kvf_display = NULL;
ALLEGRO_TIMER *kvf_timer = NULL;
ALLEGRO_EVENT_QUEUE *kvf_queue = NULL;
void (*kvf_logic_proc)(void *data) = NULL;
void (*kvf_render_proc)(void *data) = NULL;
void *kvf_user_data = NULL;
void (*kvf_event_handler_proc)(ALLEGRO_EVENT *event, void *data) = NULL;
int kvf_virtual_display_width = 0;
int kvf_virtual_display_height = 0;
ALLEGRO_COLOR kvf_color_white;
ALLEGRO_COLOR kvf_color_black;
KVF_VIEW *kvf_default_view = NULL;
ALLEGRO_JOYSTICK *kvf_joystick[KVF_MAX_JOYSTICKS];
bool kvf_quit = false;

static FILE *kvf_debug_log = NULL;

static char *kvf_copy_string(const char *text)
{
    size_t n = strlen(text) + 1;
    char *copy = (char *)malloc(n);
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

// Reads a decimal integer from an INI value: leading-digit conversion, 0 for
// text that is not a number or does not fit an int.
static int kvf_config_int(const char *value)
{
    if (!value)
        return 0;
    errno = 0;
    char *end = NULL;
    long long v = strtoll(value, &end, 10);
    if (end == value || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    return (int)v;
}

// True for an existing entry that is not a directory.
static bool kvf_file_exists(const char *path)
{
    ALLEGRO_FS_ENTRY *e = al_create_fs_entry(path);
    if (!e)
        return false;
    bool ok = al_fs_entry_exists(e) && !(al_get_fs_entry_mode(e) & ALLEGRO_FILEMODE_ISDIR);
    al_destroy_fs_entry(e);
    return ok;
}

void kvf_setup_directories(const ALLEGRO_PATH *path)
{
    if (!path)
        return;
    ALLEGRO_PATH *chain[KVF_SETUP_DIR_DEPTH];
    int count = 0;
    chain[count++] = al_clone_path(path);
    if (!chain[0])
        return;
    // Walk up until a path exists or the deepest allowed level is reached.
    while (count < KVF_SETUP_DIR_DEPTH && !al_filename_exists(al_path_cstr(chain[count - 1], '/'))) {
        ALLEGRO_PATH *parent = al_clone_path(chain[count - 1]);
        if (!parent)
            break;
        const char *file = al_get_path_filename(parent);
        if (file && *file) {
            al_set_path_filename(parent, NULL);
        } else if (al_get_path_num_components(parent) <= 1) {
            al_destroy_path(parent);
            break;
        } else {
            al_drop_path_tail(parent);
        }
        chain[count++] = parent;
    }
    // Create from the highest path down to the path itself.
    for (int i = count - 1; i >= 0; i--) {
        const char *dir = al_path_cstr(chain[i], '/');
        // One level at a time (the platform's own call would create every
        // missing parent at once).
        if (*dir && !al_filename_exists(dir))
            mkdir(dir, 0755);
    }
    for (int i = 0; i < count; i++)
        al_destroy_path(chain[i]);
}

void kvf_set_option(int key, int value)
{
    if (key < 0 || key >= KVF_MAX_OPTIONS)
        return;
    kvf_option[key] = value;
    if (!kvf_config)
        return;
    char name[32], text[32];
    snprintf(name, sizeof(name), "Key %d", key);
    snprintf(text, sizeof(text), "%d", value);
    al_set_config_value(kvf_config, "Options", name, text);
}

bool kvf_save_config(void)
{
    if (!kvf_config || !kvf_config_filename[0])
        return false;
    // Written beside the old file and renamed over it, so a kill while
    // saving never leaves a cut-off file.
    return kvf_save_config_file_safe(kvf_config_filename, kvf_config);
}

void kvf_exit(void)
{
    if (kvf_display && kvf_config) {
        int x = 0, y = 0;
        al_get_window_position(kvf_display, &x, &y);
        char text[32];
        snprintf(text, sizeof(text), "%d", x);
        al_set_config_value(kvf_config, "KVF", "window_pos_x", text);
        snprintf(text, sizeof(text), "%d", y);
        al_set_config_value(kvf_config, "KVF", "window_pos_y", text);
    }
    if (!kvf_save_config() && kvf_config_filename[0])
        printf("Could not save %s.\n", kvf_config_filename);
    kvf_quit = true;
}

void kvf_finish(void)
{
    if (kvf_timer) {
        al_destroy_timer(kvf_timer);
        kvf_timer = NULL;
    }
    if (kvf_display) {
        al_destroy_display(kvf_display);
        kvf_display = NULL;
    }
    if (kvf_queue) {
        al_destroy_event_queue(kvf_queue);
        kvf_queue = NULL;
    }
    kvf_stop_music();
    free(kvf_developer_name);
    kvf_developer_name = NULL;
    free(kvf_package_name);
    kvf_package_name = NULL;
}

void kvf_set_event_handler(void (*proc)(ALLEGRO_EVENT *event, void *data)) { kvf_event_handler_proc = proc; }

// The X11 touch driver needs a connection to an X server and crashes without
// one; with no display named there is no touch input to install.
static bool kvf_touch_platform_available(void)
{
#if defined(ALLEGRO_UNIX) && !defined(ALLEGRO_ANDROID) && !defined(ALLEGRO_MACOSX)
    const char *display = getenv("DISPLAY");
    return display && *display;
#else
    return true;
#endif
}

// Builds "<directory>/<name>" into buffer; false when it does not fit.
static bool kvf_join_path(char *buffer, size_t size, const char *directory, const char *name)
{
    int n = snprintf(buffer, size, "%s%s", directory, name);
    return n >= 0 && (size_t)n < size;
}

void kvf_find_data_directory(void)
{
    if (kvf_file_exists(KVF_DATA_MARKER))
        return;
    char path[KVF_PATH_SIZE];
    ALLEGRO_PATH *resources = al_get_standard_path(ALLEGRO_RESOURCES_PATH);
    if (resources) {
        const char *dir = al_path_cstr(resources, '/');
        bool found = kvf_join_path(path, sizeof(path), dir, KVF_DATA_MARKER) && kvf_file_exists(path);
        if (found)
            al_change_directory(dir);
        al_destroy_path(resources);
        if (found)
            return;
    }
    if (kvf_package_name) {
        char dir[KVF_PATH_SIZE];
        if (kvf_join_path(dir, sizeof(dir), KVF_SYSTEM_DATA_ROOT, kvf_package_name) &&
            snprintf(path, sizeof(path), "%s/%s", dir, KVF_DATA_MARKER) < (int)sizeof(path) && kvf_file_exists(path))
            al_change_directory(dir);
    }
}

bool kvf_initialize(const char *name, int virtual_width, int virtual_height, double fps, void (*logic_proc)(void *data),
                    void (*render_proc)(void *data), int flags, void *user_data)
{
    kvf_quit = false;
    kvf_flags = 0;
    memset(kvf_option, 0, sizeof(kvf_option));
    memset(kvf_joystick, 0, sizeof(kvf_joystick));
    kvf_config_filename[0] = 0;

    // 1. Owned copies of the organisation and package names.
    free(kvf_developer_name);
    free(kvf_package_name);
    kvf_developer_name = kvf_copy_string(KVF_DEVELOPER_NAME);
    kvf_package_name = kvf_copy_string(KVF_PACKAGE_NAME);

    // A sound server or network peer that goes away makes writes to its
    // socket fail with an error instead of ending the program.
    signal(SIGPIPE, SIG_IGN);

    // 2. The platform library, 5.2.6 or later.
    if (al_get_allegro_version() < (uint32_t)((5 << 24) | (2 << 16) | (6 << 8)) ||
        !al_install_system(ALLEGRO_VERSION_INT, atexit)) {
        puts("Could not initialize Allegro!");
        return false;
    }

    // 3. Application and organisation names.
    al_set_app_name(name);
    if (kvf_developer_name)
        al_set_org_name(kvf_developer_name);

    // 4. Per-user directories (a second start-up in one process replaces
    // what the first one left).
    if (kvf_config_path)
        al_destroy_path(kvf_config_path);
    if (kvf_data_path)
        al_destroy_path(kvf_data_path);
    if (kvf_temp_path)
        al_destroy_path(kvf_temp_path);
    kvf_config_path = al_get_standard_path(ALLEGRO_USER_SETTINGS_PATH);
    kvf_data_path = al_get_standard_path(ALLEGRO_USER_DATA_PATH);
    kvf_temp_path = al_get_standard_path(ALLEGRO_TEMP_PATH);
    kvf_setup_directories(kvf_config_path);
    kvf_setup_directories(kvf_data_path);

    // 5. "settings.ini"; a path too long for the buffer means no settings
    // file rather than a cut-off name.
    if (kvf_config)
        al_destroy_config(kvf_config);
    kvf_config = NULL;
    if (kvf_config_path && !kvf_join_path(kvf_config_filename, sizeof(kvf_config_filename),
                                          al_path_cstr(kvf_config_path, '/'), KVF_SETTINGS_FILE))
        kvf_config_filename[0] = 0;
    if (kvf_config_filename[0]) {
        const ALLEGRO_FILE_INTERFACE *old = al_get_new_file_interface();
        al_set_standard_file_interface();
        // Only a regular file of bounded size: a FIFO or a device linked in
        // its place would block or never end.
        ALLEGRO_FILE *fp = kvf_fopen_regular(kvf_config_filename, KVF_SETTINGS_MAX_SIZE);
        if (fp) {
            kvf_config = al_load_config_file_f(fp);
            al_fclose(fp);
        }
        al_set_new_file_interface(old);
    }
    if (!kvf_config)
        kvf_config = al_create_config();

    // 6. Integer options.
    for (int key = 0; key < KVF_MAX_OPTIONS; key++) {
        char option_name[32];
        snprintf(option_name, sizeof(option_name), "Key %d", key);
        const char *value = kvf_config ? al_get_config_value(kvf_config, "Options", option_name) : NULL;
        if (value)
            kvf_option[key] = kvf_config_int(value);
    }

    // 7. Image, font and TrueType add-ons.
    if (!al_init_image_addon()) {
        puts("Failed to initialize image add-on!");
        return false;
    }
    al_init_font_addon();
    if (!al_init_ttf_addon()) {
        puts("Failed to initialize TTF add-on!");
        return false;
    }

    // 8. Devices: each bit only when the device installed.
    if (flags & KVF_USE_SOUND) {
        if (al_install_audio() && al_reserve_samples(KVF_SAMPLE_VOICES) && al_init_acodec_addon())
            kvf_flags |= KVF_USE_SOUND;
    }
    if ((flags & KVF_USE_KEYBOARD) && al_install_keyboard())
        kvf_flags |= KVF_USE_KEYBOARD;
    if ((flags & KVF_USE_MOUSE) && al_install_mouse())
        kvf_flags |= KVF_USE_MOUSE;
    if ((flags & KVF_USE_JOYSTICK) && al_install_joystick())
        kvf_flags |= KVF_USE_JOYSTICK;
    memset(kvf_touch, 0, sizeof(kvf_touch));
    if ((flags & KVF_USE_TOUCH) && kvf_touch_platform_available() && al_install_touch_input())
        kvf_flags |= KVF_USE_TOUCH;

    // 9. Primitives and native dialogs.
    al_init_primitives_addon();
    al_init_native_dialog_addon();

    // 10. Window title.
    snprintf(kvf_window_title, sizeof(kvf_window_title), "%s", name);
    al_set_new_window_title(kvf_window_title);

    // 11. Timer and event queue.
    kvf_timer = al_create_timer(1.0 / fps);
    if (!kvf_timer) {
        puts("Failed to create timer!");
        return false;
    }
    kvf_queue = al_create_event_queue();
    if (!kvf_queue) {
        puts("Failed to create event queue!");
        return false;
    }

    // 12. The display (headless programs still get a virtual screen size).
    kvf_virtual_display_width = virtual_width;
    kvf_virtual_display_height = virtual_height;
    if (flags & KVF_NO_DISPLAY) {
        kvf_flags |= KVF_NO_DISPLAY;
    } else if (kvf_set_gfx_mode(virtual_width, virtual_height, flags) == 0) {
        puts("Failed to create display!");
        return false;
    }

    // 13. Event sources.
    if (kvf_flags & KVF_USE_KEYBOARD)
        al_register_event_source(kvf_queue, al_get_keyboard_event_source());
    if (kvf_flags & KVF_USE_MOUSE)
        al_register_event_source(kvf_queue, al_get_mouse_event_source());
    if (kvf_flags & KVF_USE_JOYSTICK) {
        al_register_event_source(kvf_queue, al_get_joystick_event_source());
        int n = kvf_input_joystick_count();
        for (int i = 0; i < n && i < KVF_MAX_JOYSTICKS; i++)
            kvf_joystick[i] = kvf_input_platform->get_joystick(i);
    }
    if (kvf_flags & KVF_USE_TOUCH)
        al_register_event_source(kvf_queue, al_get_touch_input_event_source());
    al_register_event_source(kvf_queue, al_get_timer_event_source(kvf_timer));

    // 14. The default view over the whole display.
    if (!(kvf_flags & KVF_NO_DISPLAY)) {
        kvf_default_view =
            kvf_create_view(0, 0, (float)al_get_display_width(kvf_display), (float)al_get_display_height(kvf_display),
                            (float)(virtual_width / 2), (float)(virtual_height / 2), kvf_flags);
        if (!kvf_default_view) {
            puts("Failed to create default view!");
            return false;
        }
        kvf_select_view(kvf_default_view);
    }

    // 15. Colours.
    kvf_color_white = al_map_rgba_f(1, 1, 1, 1);
    kvf_color_black = al_map_rgba_f(0, 0, 0, 1);

    // 16. Filtering and the screen saver.
    al_set_new_bitmap_flags(al_get_new_bitmap_flags() | ALLEGRO_MIN_LINEAR | ALLEGRO_MAG_LINEAR);
    if (kvf_display)
        al_inhibit_screensaver(true);

    // 17. Callbacks.
    kvf_logic_proc = logic_proc;
    kvf_render_proc = render_proc;
    kvf_user_data = user_data;

    // 18. Installed data.
    kvf_find_data_directory();
    return true;
}

void kvf_android_support_helper(void) {}
void kvf_open_edit_box(void) {}
void kvf_show_soft_keyboard(void) {}

bool kvf_open_url(const char *url)
{
    if (!url)
        return false;
    if (kvf_timer)
        al_stop_timer(kvf_timer);
    // The address goes to the desktop's opener as one argument; no shell.
    bool ok = false;
    pid_t pid = fork();
    if (pid == 0) {
        execlp("xdg-open", "xdg-open", url, (char *)NULL);
        _exit(127);
    } else if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (kvf_timer)
        al_start_timer(kvf_timer);
    return ok;
}

bool kvf_open_debug_log(const char *path)
{
    kvf_close_debug_log();
    kvf_debug_log = path ? fopen(path, "w") : NULL;
    return kvf_debug_log != NULL;
}

void kvf_close_debug_log(void)
{
    if (kvf_debug_log)
        fclose(kvf_debug_log);
    kvf_debug_log = NULL;
}

void kvf_debug_message(const char *format, ...) { (void)format; }
