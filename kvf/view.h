// kvf/view.h: views of the virtual screen and projected drawing.
//
// A view maps a virtual screen of fixed size onto an area of its parent: the
// default view maps it onto the whole display, a child view (one per
// split-screen pane) onto an area of the default view's virtual screen.
// Everything is drawn in virtual coordinates through the selected view.
#pragma once
#include "kvf/base.h"

// Depth projection result for a point at or behind the viewer: far off screen.
#define KVF_PROJECT_BEHIND (-65536.0f)

struct KVF_VIEW {
    int virtual_width; // size of the view's virtual screen
    int virtual_height;
    float offset_x; // position of the view's area in its parent (display
    float offset_y; // pixels for the default view, else the default
                    // view's virtual coordinates)
    float width;    // size of that area
    float height;
    float focus_x; // depth focus point, virtual coordinates
    float focus_y;
    int flags;         // KVF_FORCE_ASPECT, KVF_FILL_SCREEN; others ignored
    bool need_update;  // the computed fields below are stale
    float translate_x; // computed: where virtual (0, 0) lands in the parent
    float translate_y;
    float scale_x; // computed: parent units per virtual unit
    float scale_y;
    ALLEGRO_TRANSFORM transform; // computed: virtual coordinates to the display
    float top;                   // computed: visible part of the virtual screen
    float bottom;
    float left;
    float right;
    unsigned int serial;        // stamp of the last recomputation (unique per run)
    unsigned int parent_serial; // stamp of the parent `transform` was composed with
};

extern KVF_VIEW *kvf_current_view;              // the selected view
extern ALLEGRO_TRANSFORM kvf_current_transform; // the transform in use for drawing

// A new view whose virtual size is the framework's virtual screen size; NULL
// when memory runs out.
KVF_VIEW *kvf_create_view(float offset_x, float offset_y, float width, float height, float focus_x, float focus_y,
                          int flags);
void kvf_destroy_view(KVF_VIEW *view);
void kvf_adjust_view(KVF_VIEW *view, float offset_x, float offset_y, float width, float height, float focus_x,
                     float focus_y, int flags);
void kvf_set_view_virtual_dimensions(KVF_VIEW *view, int virtual_width, int virtual_height);
void kvf_set_view_focus(KVF_VIEW *view, float focus_x, float focus_y);

// Selects a view as a child of the default view (NULL or the default view
// selects the default view itself) and makes its transform current.
void kvf_select_view(KVF_VIEW *view);
KVF_VIEW *kvf_get_current_view(void);
// Maps the mouse and the touch slots into the view's virtual coordinates.
void kvf_select_input_view(KVF_VIEW *view);

// Clips to a rectangle in the selected view's virtual coordinates; a zero
// width or height clips to the view's visible area.
void kvf_set_clipping_rectangle(int x, int y, int w, int h);

// Depth projection toward the selected view's focus point (depth 0 is the
// screen plane); KVF_PROJECT_BEHIND for points at or behind the viewer.
float kvf_project_x(float x, float z);
float kvf_project_y(float y, float z);
// Projects the given coordinates (x or y may be NULL) in place; false, and
// nothing changed, when the point is at or behind the viewer.
bool kvf_project_coordinates(float distance, float focus_x, float focus_y, float *x, float *y, float z);

// Projected drawing through the selected view; nothing is drawn for a NULL
// bitmap or a point at or behind the viewer.
void kvf_draw_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float x, float y, float z, int flags);
void kvf_draw_scaled_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float x, float y, float z, float w, float h,
                            int flags);
void kvf_draw_rotated_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float cx, float cy, float x, float y, float z,
                             float angle, int flags);
void kvf_draw_scaled_rotated_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float cx, float cy, float x, float y,
                                    float z, float angle, float scale_x, float scale_y, int flags);
