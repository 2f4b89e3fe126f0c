// kvf/gui.h: the menu GUI: a flat list of text or image elements at fixed
// positions with activation callbacks, mouse/touch hover and click, caller-
// driven next/previous selection, drawn through a replaceable driver.
#pragma once
#include "kvf/base.h"

#define KVF_GUI_MAX_ELEMENTS   128  // elements per GUI
#define KVF_GUI_SHADOW_DEFAULT 2    // shadow and lift distance of a new element
#define KVF_GUI_MOUSE_MOTION   0.5f // mouse motion (virtual pixels) that makes it the pointer
#define KVF_GUI_SHADOW_ALPHA   0.5f // opacity of the black drop shadow

// Element types.
#define KVF_GUI_ELEMENT_TEXT  0
#define KVF_GUI_ELEMENT_IMAGE 1

// Element flags.
#define KVF_GUI_ELEMENT_STATIC     0x01 // never selected, hovered or activated
#define KVF_GUI_ELEMENT_CENTRE     0x02 // centred on its x
#define KVF_GUI_ELEMENT_SHADOW     0x04 // drawn with a drop shadow
#define KVF_GUI_ELEMENT_HOVER_ONLY 0x08 // drawn only while the hover line lies on it
#define KVF_GUI_ELEMENT_OWN_DATA   0x10 // owns its text and description, or its image
#define KVF_GUI_ELEMENT_TOUCH_HOLD 0x20 // activated every tick while a touch is held on it

struct KVF_GUI;
typedef struct KVF_GUI KVF_GUI;

typedef struct KVF_GUI_ELEMENT {
    int type;            // KVF_GUI_ELEMENT_TEXT or KVF_GUI_ELEMENT_IMAGE
    char *text;          // caption; the caller's text unless owned
    void *resource;      // ALLEGRO_FONT ** (text) or ALLEGRO_BITMAP ** (image), the caller's pointer
    ALLEGRO_COLOR color; // text colour
    int flags;           // KVF_GUI_ELEMENT_*
    int (*proc)(void *data, int index, KVF_GUI *gui); // activation callback or NULL; result ignored
    char *description;                                // free text of the caller, or NULL
    int ox, oy;                                       // position relative to the GUI's offset
    int shadow_x, shadow_y;                           // shadow and lift distance
    ALLEGRO_BITMAP *own_bitmap; // the cloned image of an owning image element (resource points here)
} KVF_GUI_ELEMENT;

struct KVF_GUI {
    KVF_GUI_ELEMENT element[KVF_GUI_MAX_ELEMENTS]; // the elements, in adding order
    int elements;                                  // number of elements
    int ox, oy;                                    // offset added to every element's position
    int selected;                                  // selected element, -1 for none
    int hover_top;                                 // margins shrinking each element's hover box
    int hover_bottom;
    int hover_left;
    int hover_right;
};

typedef struct KVF_GUI_DRIVER {
    float (*get_element_width)(KVF_GUI_ELEMENT *element);
    float (*get_element_height)(KVF_GUI_ELEMENT *element);
    void (*render_element)(KVF_GUI *gui, int index, bool selected);
} KVF_GUI_DRIVER;

extern KVF_GUI_DRIVER kvf_gui_allegro_driver;  // built-in: fonts and bitmaps
extern KVF_GUI_DRIVER *kvf_gui_current_driver; // the driver in use

// Shared by all GUIs.
extern float kvf_gui_mouse_x, kvf_gui_mouse_y; // mouse position at the previous processing call
extern float kvf_gui_hover_y;                  // the hover line
extern bool kvf_gui_left_clicked;              // click latch: one activation per press

float allegro_get_element_width(KVF_GUI_ELEMENT *element);
float allegro_get_element_height(KVF_GUI_ELEMENT *element);
void allegro_render_element(KVF_GUI *gui, int index, bool selected);

void kvf_set_gui_driver(KVF_GUI_DRIVER *driver);
KVF_GUI *kvf_create_gui(int ox, int oy);
void kvf_destroy_gui(KVF_GUI *gui);
// Both return 1, or 0 when the GUI is full or a copy cannot be made.
int kvf_add_gui_text_element(KVF_GUI *gui, int (*proc)(void *data, int index, KVF_GUI *gui), const char *text,
                             ALLEGRO_FONT **font_pointer, int ox, int oy, ALLEGRO_COLOR color, int flags);
int kvf_add_gui_image_element(KVF_GUI *gui, int (*proc)(void *data, int index, KVF_GUI *gui),
                              ALLEGRO_BITMAP **bitmap_pointer, int ox, int oy, int flags);
int kvf_describe_last_gui_element(KVF_GUI *gui, const char *text);
void kvf_center_gui(KVF_GUI *gui, float top, float bottom);
void kvf_set_gui_shadow(KVF_GUI *gui, float x, float y);
void kvf_select_previous_gui_element(KVF_GUI *gui);
void kvf_select_next_gui_element(KVF_GUI *gui);
void kvf_activate_selected_gui_element(KVF_GUI *gui, void *data);
// Hover tests of element `index`: the y half alone, and the whole box.
bool kvf_gui_check_hover_y(KVF_GUI *gui, int index, float py);
bool kvf_gui_check_hover(KVF_GUI *gui, int index, float px, float py);
void kvf_process_gui(KVF_GUI *gui, void *data);
void kvf_render_gui_element(KVF_GUI *gui, int index, bool selected);
void kvf_render_gui(KVF_GUI *gui);
