// Views of the virtual screen: fitting (stretch, letterbox, crop), child
// views composed on the default view, input mapping, clipping and the depth
// projection used for parallax drawing.
#include "kvf/kvf.h"

#include <math.h>
#include <stdlib.h>

KVF_VIEW *kvf_current_view = NULL;
ALLEGRO_TRANSFORM kvf_current_transform;

// Source of the recomputation stamps; 0 is never handed out, so a view that
// was never composed never matches a parent.
static unsigned int view_serial_counter = 0;

KVF_VIEW *kvf_create_view(float offset_x, float offset_y, float width, float height, float focus_x, float focus_y,
                          int flags)
{
    KVF_VIEW *view = (KVF_VIEW *)calloc(1, sizeof(KVF_VIEW));
    if (!view)
        return NULL;
    view->virtual_width = kvf_virtual_display_width;
    view->virtual_height = kvf_virtual_display_height;
    al_identity_transform(&view->transform);
    kvf_adjust_view(view, offset_x, offset_y, width, height, focus_x, focus_y, flags);
    return view;
}

void kvf_destroy_view(KVF_VIEW *view)
{
    if (!view)
        return;
    if (kvf_current_view == view)
        kvf_current_view = NULL;
    free(view);
}

void kvf_adjust_view(KVF_VIEW *view, float offset_x, float offset_y, float width, float height, float focus_x,
                     float focus_y, int flags)
{
    if (!view)
        return;
    view->offset_x = offset_x;
    view->offset_y = offset_y;
    view->width = width;
    view->height = height;
    view->focus_x = focus_x;
    view->focus_y = focus_y;
    view->flags = flags;
    view->need_update = true;
}

void kvf_set_view_virtual_dimensions(KVF_VIEW *view, int virtual_width, int virtual_height)
{
    if (!view)
        return;
    view->virtual_width = virtual_width;
    view->virtual_height = virtual_height;
    view->need_update = true;
}

void kvf_set_view_focus(KVF_VIEW *view, float focus_x, float focus_y)
{
    if (!view)
        return;
    view->focus_x = focus_x;
    view->focus_y = focus_y;
}

// Recomputes translate, scale and the visible area from the view's own
// fields. A view with a zero-sized area or virtual screen gets scale 0 (it
// shows nothing) instead of dividing by zero.
static void view_compute(KVF_VIEW *view)
{
    float vw = (float)view->virtual_width;
    float vh = (float)view->virtual_height;
    view->serial = ++view_serial_counter;
    if (view_serial_counter == 0)
        view->serial = ++view_serial_counter;
    view->left = 0.0f;
    view->top = 0.0f;
    view->right = vw;
    view->bottom = vh;
    if (vw == 0.0f || vh == 0.0f || view->width == 0.0f || view->height == 0.0f) {
        view->translate_x = view->offset_x;
        view->translate_y = view->offset_y;
        view->scale_x = 0.0f;
        view->scale_y = 0.0f;
        return;
    }
    if (!(view->flags & KVF_FORCE_ASPECT)) {
        // Stretch. The area's offset is applied; the default view, the only
        // stretched view in practice, always sits at (0, 0).
        view->translate_x = view->offset_x;
        view->translate_y = view->offset_y;
        view->scale_x = view->width / vw;
        view->scale_y = view->height / vh;
        return;
    }
    float r_v = vh / vw;
    float r_a = view->height / view->width;
    if (!(view->flags & KVF_FILL_SCREEN)) {
        // Letterbox: the whole virtual screen stays visible, bars fill the rest.
        if (r_a > r_v) {
            view->scale_x = view->scale_y = view->width / vw;
            view->translate_x = view->offset_x;
            view->translate_y = view->offset_y + (view->height - r_v * view->width) * 0.5f;
        } else {
            view->scale_x = view->scale_y = view->height / vh;
            view->translate_x = view->offset_x + (view->width - view->height / r_v) * 0.5f;
            view->translate_y = view->offset_y;
        }
        return;
    }
    // Crop: the area is filled, the overflow of the virtual screen is cut off.
    float s;
    if (r_v >= r_a) {
        s = view->width / vw;
        float c = (r_v * view->width - view->height) * 0.5f;
        view->translate_x = view->offset_x;
        view->translate_y = view->offset_y - c;
        view->top = c / s;
        view->bottom = vh - c / s;
    } else {
        s = view->height / vh;
        float c = (view->height / r_v - view->width) * 0.5f;
        view->translate_x = view->offset_x - c;
        view->translate_y = view->offset_y;
        view->left = c / s;
        view->right = vw - c / s;
    }
    view->scale_x = view->scale_y = s;
}

// Selects `view` as a child of `parent` (NULL: the default view). The child's
// transform is rebuilt when either record changed or when the parent was
// recomputed since the child was last composed on it, so a pane follows the
// default view after a resize even though selecting the default view clears
// its update flag.
static void view_select_child(KVF_VIEW *view, KVF_VIEW *parent)
{
    if (al_is_bitmap_drawing_held()) {
        al_hold_bitmap_drawing(false);
        al_hold_bitmap_drawing(true);
    }
    if (!parent)
        parent = kvf_default_view ? kvf_default_view : view;
    bool rebuild = false;
    if (parent != view && parent->need_update) {
        view_compute(parent); // the parent keeps its flag
        rebuild = true;
    }
    if (view->need_update) {
        view_compute(view);
        view->need_update = false;
        rebuild = true;
    }
    if (view->parent_serial != parent->serial)
        rebuild = true;
    if (rebuild) {
        float tx = view->translate_x, ty = view->translate_y;
        float sx = view->scale_x, sy = view->scale_y;
        if (view != parent) {
            tx = parent->translate_x + parent->scale_x * view->translate_x;
            ty = parent->translate_y + parent->scale_y * view->translate_y;
            sx = parent->scale_x * view->scale_x;
            sy = parent->scale_y * view->scale_y;
        }
        al_identity_transform(&view->transform);
        al_scale_transform(&view->transform, sx, sy);
        al_translate_transform(&view->transform, tx, ty);
        view->parent_serial = parent->serial;
    }
    kvf_current_view = view;
    al_copy_transform(&kvf_current_transform, &view->transform);
    if (al_get_target_bitmap()) {
        al_use_transform(&kvf_current_transform);
        kvf_set_clipping_rectangle(0, 0, 0, 0);
    }
}

void kvf_select_view(KVF_VIEW *view)
{
    if (!view || view == kvf_default_view) {
        if (!kvf_default_view)
            return;
        view_select_child(kvf_default_view, kvf_default_view);
        return;
    }
    view_select_child(view, kvf_default_view);
}

KVF_VIEW *kvf_get_current_view(void) { return kvf_current_view; }

void kvf_select_input_view(KVF_VIEW *view)
{
    if (!view)
        return;
    KVF_VIEW *def = kvf_default_view;
    // Bring the view (and the default view it is composed on) up to date.
    if (view->need_update || (def && def != view && def->need_update)) {
        KVF_VIEW *previous = kvf_current_view;
        kvf_select_view(view);
        if (previous && previous != view)
            kvf_select_view(previous);
    }
    float tx = view->translate_x, ty = view->translate_y;
    float sx = view->scale_x, sy = view->scale_y;
    if (def && view != def) {
        tx = tx * def->scale_x + def->translate_x;
        ty = ty * def->scale_y + def->translate_y;
        sx = sx * def->scale_x;
        sy = sy * def->scale_y;
    }
    if (sx == 0.0f || sy == 0.0f)
        return; // a view showing nothing maps no input
    if (kvf_flags & KVF_USE_MOUSE) {
        kvf_mouse_x = ((float)kvf_real_mouse_x - tx) / sx;
        kvf_mouse_y = ((float)kvf_real_mouse_y - ty) / sy;
        kvf_touch[0].x = (kvf_touch[0].real_x - tx) / sx;
        kvf_touch[0].y = (kvf_touch[0].real_y - ty) / sy;
    }
    if (kvf_flags & KVF_USE_TOUCH) {
        for (int i = 1; i < KVF_MAX_TOUCHES; i++) {
            kvf_touch[i].x = (kvf_touch[i].real_x - tx) / sx;
            kvf_touch[i].y = (kvf_touch[i].real_y - ty) / sy;
        }
    }
}

void kvf_set_clipping_rectangle(int x, int y, int w, int h)
{
    KVF_VIEW *view = kvf_current_view;
    if (!view || !al_get_target_bitmap())
        return;
    if (x < view->left)
        x = (int)view->left;
    if (x > view->right)
        x = (int)view->right;
    if (y < view->top)
        y = (int)view->top;
    if (y > view->bottom)
        y = (int)view->bottom;
    float x1, y1, x2, y2;
    if (w != 0 && h != 0) {
        x1 = (float)x;
        y1 = (float)y;
        x2 = (float)x + (float)w;
        y2 = (float)y + (float)h;
    } else {
        x1 = view->left;
        y1 = view->top;
        x2 = view->right;
        y2 = view->bottom;
    }
    al_transform_coordinates(&kvf_current_transform, &x1, &y1);
    al_transform_coordinates(&kvf_current_transform, &x2, &y2);
    al_set_clipping_rectangle((int)x1, (int)y1, (int)(x2 - x1), (int)(y2 - y1));
}

// Projects one coordinate toward `focus` for a viewer at distance `d`.
static float view_project(float value, float focus, float d, float z)
{
    if (d + z > 0.0f)
        return focus + d * (value - focus) / (d + z);
    return KVF_PROJECT_BEHIND;
}

// With no view selected, coordinates pass through unprojected.
float kvf_project_x(float x, float z)
{
    KVF_VIEW *view = kvf_current_view;
    if (!view)
        return x;
    return view_project(x, view->focus_x, (float)view->virtual_width, z);
}

float kvf_project_y(float y, float z)
{
    KVF_VIEW *view = kvf_current_view;
    if (!view)
        return y;
    // The depth distance is the virtual width on both axes.
    return view_project(y, view->focus_y, (float)view->virtual_width, z);
}

bool kvf_project_coordinates(float distance, float focus_x, float focus_y, float *x, float *y, float z)
{
    if (!(distance + z > 0.0f))
        return false;
    if (x)
        *x = focus_x + (*x - focus_x) * distance / (distance + z);
    if (y)
        *y = focus_y + (*y - focus_y) * distance / (distance + z);
    return true;
}

// True when a point at depth z lies in front of the viewer of the selected view.
static bool view_in_front(float z)
{
    KVF_VIEW *view = kvf_current_view;
    return !view || (float)view->virtual_width + z > 0.0f;
}

// True when the rectangle (x1, y1)-(x2, y2) of drawing coordinates lies, under
// the target's transform, more than a pixel outside its clipping rectangle:
// drawing it would change no pixel, and skipping it saves the vertex work of
// the many sprites a pane does not show. Only a plain 2-D transform (with the
// target's own projection) is judged; anything else is drawn.
static bool view_clipped_out(float x1, float y1, float x2, float y2)
{
    const ALLEGRO_TRANSFORM *t = al_get_current_transform();
    if (!t || t->m[0][3] != 0.0f || t->m[1][3] != 0.0f || t->m[3][3] != 1.0f)
        return false;
    float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    float hx = fabsf(x2 - x1) * 0.5f, hy = fabsf(y2 - y1) * 0.5f;
    float px = t->m[0][0] * cx + t->m[1][0] * cy + t->m[3][0];
    float py = t->m[0][1] * cx + t->m[1][1] * cy + t->m[3][1];
    float ex = fabsf(t->m[0][0]) * hx + fabsf(t->m[1][0]) * hy;
    float ey = fabsf(t->m[0][1]) * hx + fabsf(t->m[1][1]) * hy;
    // The margin covers the rounding of these sums at any magnitude.
    float mx = 1.0f + 1.0e-5f * (fabsf(px) + ex), my = 1.0f + 1.0e-5f * (fabsf(py) + ey);
    int cl, ct, cw, ch;
    al_get_clipping_rectangle(&cl, &ct, &cw, &ch);
    // (A NaN anywhere fails every test and is drawn as before.)
    return px + ex < (float)cl - mx || px - ex > (float)(cl + cw) + mx || py + ey < (float)ct - my ||
           py - ey > (float)(ct + ch) + my;
}

// The same for a bitmap of bw x bh scaled by (sx, sy) and turned about the
// point (cx, cy) of it, which lands on (x, y): the circle round the pivot
// through the farthest corner holds it at any angle.
static bool view_rotated_clipped_out(float bw, float bh, float cx, float cy, float x, float y, float sx, float sy)
{
    float u = fmaxf(fabsf(cx), fabsf(bw - cx)) * sx, v = fmaxf(fabsf(cy), fabsf(bh - cy)) * sy;
    float r = sqrtf(u * u + v * v);
    return view_clipped_out(x - r, y - r, x + r, y + r);
}

void kvf_draw_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float x, float y, float z, int flags)
{
    if (!bitmap)
        return;
    float bw = (float)al_get_bitmap_width(bitmap);
    float bh = (float)al_get_bitmap_height(bitmap);
    kvf_draw_scaled_bitmap(bitmap, tint, x, y, z, bw, bh, flags);
}

void kvf_draw_scaled_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float x, float y, float z, float w, float h,
                            int flags)
{
    if (!bitmap || !view_in_front(z))
        return;
    float bw = (float)al_get_bitmap_width(bitmap);
    float bh = (float)al_get_bitmap_height(bitmap);
    float x1 = kvf_project_x(x, z);
    float y1 = kvf_project_y(y, z);
    float x2 = kvf_project_x(x + w, z);
    float y2 = kvf_project_y(y + h, z);
    if (view_clipped_out(x1, y1, x2, y2))
        return;
    al_draw_tinted_scaled_bitmap(bitmap, tint, 0.0f, 0.0f, bw, bh, x1, y1, x2 - x1, y2 - y1, flags);
}

void kvf_draw_rotated_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float cx, float cy, float x, float y, float z,
                             float angle, int flags)
{
    if (!bitmap || !view_in_front(z))
        return;
    float bw = (float)al_get_bitmap_width(bitmap);
    float bh = (float)al_get_bitmap_height(bitmap);
    if (bw <= 0.0f || bh <= 0.0f)
        return;
    float sx = (kvf_project_x(x - cx + bw, z) - kvf_project_x(x - cx, z)) / bw;
    float sy = (kvf_project_y(y - cy + bh, z) - kvf_project_y(y - cy, z)) / bh;
    float px = kvf_project_x(x, z), py = kvf_project_y(y, z);
    if (view_rotated_clipped_out(bw, bh, cx, cy, px, py, sx, sy))
        return;
    al_draw_tinted_scaled_rotated_bitmap(bitmap, tint, cx, cy, px, py, sx, sy, angle, flags);
}

void kvf_draw_scaled_rotated_bitmap(ALLEGRO_BITMAP *bitmap, ALLEGRO_COLOR tint, float cx, float cy, float x, float y,
                                    float z, float angle, float scale_x, float scale_y, int flags)
{
    if (!bitmap || !view_in_front(z))
        return;
    float bw = (float)al_get_bitmap_width(bitmap);
    float bh = (float)al_get_bitmap_height(bitmap);
    if (bw <= 0.0f || bh <= 0.0f)
        return;
    float sx = (kvf_project_x(scale_x * bw, z) - kvf_project_x(0.0f, z)) / bw;
    float sy = (kvf_project_y(scale_y * bh, z) - kvf_project_y(0.0f, z)) / bh;
    float px = kvf_project_x(x, z), py = kvf_project_y(y, z);
    if (view_rotated_clipped_out(bw, bh, cx, cy, px, py, sx, sy))
        return;
    al_draw_tinted_scaled_rotated_bitmap(bitmap, tint, cx, cy, px, py, sx, sy, angle, flags);
}
