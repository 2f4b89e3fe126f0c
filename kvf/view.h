// kvf/view.h: views of the virtual screen and projected drawing.
#pragma once
#include "kvf/base.h"

// A virtual screen mapped onto the display or onto an area of its parent.
struct KVF_VIEW {
    int virtual_width, virtual_height; // size of the virtual screen
    float offset_x, offset_y;          // area in the parent
    float width, height;
    float focus_x, focus_y;            // depth focus point
    int flags;                         // KVF_FORCE_ASPECT, KVF_FILL_SCREEN
    bool need_update;                  // computed fields are stale
    float translate_x, translate_y;    // computed
    float scale_x, scale_y;
    ALLEGRO_TRANSFORM transform;
    float top, bottom, left, right;    // visible part, virtual coordinates
};

extern KVF_VIEW *kvf_current_view;

KVF_VIEW *kvf_create_view(float offset_x, float offset_y, float width, float height, float focus_x,
                          float focus_y, int flags);
void kvf_destroy_view(KVF_VIEW *view);
void kvf_select_view(KVF_VIEW *view);
KVF_VIEW *kvf_get_current_view(void);
void kvf_select_input_view(KVF_VIEW *view);
