// Stand-in for the view module: stretch mapping only.
#include "kvf/kvf.h"

#include <stdlib.h>

KVF_VIEW *kvf_current_view = NULL;

KVF_VIEW *kvf_create_view(float offset_x, float offset_y, float width, float height, float focus_x,
                          float focus_y, int flags)
{
    KVF_VIEW *v = (KVF_VIEW *)calloc(1, sizeof(KVF_VIEW));
    if (!v)
        return NULL;
    v->virtual_width = kvf_virtual_display_width;
    v->virtual_height = kvf_virtual_display_height;
    v->offset_x = offset_x;
    v->offset_y = offset_y;
    v->width = width;
    v->height = height;
    v->focus_x = focus_x;
    v->focus_y = focus_y;
    v->flags = flags;
    v->need_update = true;
    return v;
}

void kvf_destroy_view(KVF_VIEW *view) { free(view); }

void kvf_select_view(KVF_VIEW *view)
{
    if (!view)
        view = kvf_default_view;
    kvf_current_view = view;
    if (!view || view->virtual_width <= 0 || view->virtual_height <= 0)
        return;
    view->scale_x = view->width / view->virtual_width;
    view->scale_y = view->height / view->virtual_height;
    al_identity_transform(&view->transform);
    al_scale_transform(&view->transform, view->scale_x, view->scale_y);
    if (al_get_current_display())
        al_use_transform(&view->transform);
}

KVF_VIEW *kvf_get_current_view(void) { return kvf_current_view; }

void kvf_select_input_view(KVF_VIEW *view)
{
    if (!view || view->scale_x == 0.0f || view->scale_y == 0.0f)
        return;
    kvf_mouse_x = kvf_real_mouse_x / view->scale_x;
    kvf_mouse_y = kvf_real_mouse_y / view->scale_y;
}
