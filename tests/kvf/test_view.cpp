// Views: fitting modes, child views on the default view, input mapping,
// clipping, depth projection and projected drawing. Runs headless: views draw
// into a memory bitmap standing in for the display.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class ViewTest : public ::testing::Test {
  protected:
    ALLEGRO_BITMAP *target = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, nullptr));
        kvf_virtual_display_width = 960;
        kvf_virtual_display_height = 540;
        kvf_flags = 0;
    }

    void TearDown() override
    {
        al_set_target_bitmap(nullptr);
        if (target)
            al_destroy_bitmap(target);
        if (kvf_default_view)
            kvf_destroy_view(kvf_default_view);
        kvf_default_view = nullptr;
        kvf_current_view = nullptr;
        al_uninstall_system();
    }

    // A memory bitmap of the "display" size as the drawing target.
    void make_target(int w, int h)
    {
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        target = al_create_bitmap(w, h);
        ASSERT_NE(target, nullptr);
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgb(0, 0, 0));
    }

    // The default view over a display of w by h.
    void make_default(float w, float h, int flags)
    {
        kvf_default_view = kvf_create_view(0, 0, w, h, 480, 270, flags);
        ASSERT_NE(kvf_default_view, nullptr);
        kvf_select_view(kvf_default_view);
    }
};

// Where a virtual point of the selected view lands on the display.
static void to_display(float vx, float vy, float *dx, float *dy)
{
    *dx = vx;
    *dy = vy;
    al_transform_coordinates(&kvf_current_transform, dx, dy);
}

struct FitCase {
    const char *name;
    float width, height; // display size
    int flags;
    float scale_x, scale_y, translate_x, translate_y;
    float left, right, top, bottom;
};

TEST_F(ViewTest, DefaultViewFitsEveryMode)
{
    const int A = KVF_FORCE_ASPECT, F = KVF_FORCE_ASPECT | KVF_FILL_SCREEN;
    const FitCase cases[] = {
        {"letterbox taller", 1920, 1200, A, 2, 2, 0, 60, 0, 960, 0, 540},
        {"crop taller", 1920, 1200, F, 1200.0f / 540, 1200.0f / 540, -106.666664f, 0, 48, 912, 0, 540},
        {"letterbox same ratio", 1920, 1080, A, 2, 2, 0, 0, 0, 960, 0, 540},
        {"crop same ratio", 1920, 1080, F, 2, 2, 0, 0, 0, 960, 0, 540},
        {"letterbox wider", 2560, 1080, A, 2, 2, 320, 0, 0, 960, 0, 540},
        {"crop wider", 2560, 1080, F, 2560.0f / 960, 2560.0f / 960, 0, -180, 0, 960, 67.5f, 472.5f},
        {"stretch", 1280, 1024, 0, 1280.0f / 960, 1024.0f / 540, 0, 0, 0, 960, 0, 540},
        {"fill bit alone stretches", 1280, 1024, KVF_FILL_SCREEN, 1280.0f / 960, 1024.0f / 540, 0, 0, 0, 960, 0, 540},
    };
    for (const FitCase &c : cases) {
        SCOPED_TRACE(c.name);
        KVF_VIEW *view = kvf_create_view(0, 0, c.width, c.height, 480, 270, c.flags);
        ASSERT_NE(view, nullptr);
        kvf_default_view = view;
        kvf_select_view(nullptr);
        EXPECT_EQ(kvf_get_current_view(), view);
        EXPECT_FALSE(view->need_update);
        EXPECT_NEAR(view->scale_x, c.scale_x, 1e-4);
        EXPECT_NEAR(view->scale_y, c.scale_y, 1e-4);
        EXPECT_NEAR(view->translate_x, c.translate_x, 1e-3);
        EXPECT_NEAR(view->translate_y, c.translate_y, 1e-3);
        EXPECT_NEAR(view->left, c.left, 1e-3);
        EXPECT_NEAR(view->right, c.right, 1e-3);
        EXPECT_NEAR(view->top, c.top, 1e-3);
        EXPECT_NEAR(view->bottom, c.bottom, 1e-3);
        // The transform in use takes virtual corners to translate + scale * corner.
        float x, y;
        to_display(0, 0, &x, &y);
        EXPECT_NEAR(x, c.translate_x, 1e-3);
        EXPECT_NEAR(y, c.translate_y, 1e-3);
        to_display(960, 540, &x, &y);
        EXPECT_NEAR(x, c.translate_x + c.scale_x * 960, 1e-2);
        EXPECT_NEAR(y, c.translate_y + c.scale_y * 540, 1e-2);
        kvf_destroy_view(view);
        kvf_default_view = nullptr;
    }
}

TEST_F(ViewTest, ZeroSizedViewsNeverDivideByZero)
{
    struct {
        float w, h;
        int vw, vh;
        int flags;
    } cases[] = {
        {0, 0, 960, 540, KVF_FORCE_ASPECT},
        {0, 540, 960, 540, KVF_FORCE_ASPECT | KVF_FILL_SCREEN},
        {960, 0, 960, 540, KVF_FORCE_ASPECT | KVF_FILL_SCREEN},
        {960, 540, 0, 540, KVF_FORCE_ASPECT},
        {960, 540, 960, 0, 0},
    };
    kvf_flags = KVF_USE_MOUSE | KVF_USE_TOUCH;
    for (const auto &c : cases) {
        KVF_VIEW *view = kvf_create_view(0, 0, c.w, c.h, 0, 0, c.flags);
        kvf_set_view_virtual_dimensions(view, c.vw, c.vh);
        kvf_default_view = view;
        kvf_select_view(view);
        for (float v : {view->scale_x, view->scale_y, view->translate_x, view->translate_y, view->left, view->right,
                        view->top, view->bottom})
            EXPECT_TRUE(std::isfinite(v));
        kvf_real_mouse_x = 10;
        kvf_mouse_x = 7;
        kvf_select_input_view(view);
        EXPECT_EQ(kvf_mouse_x, 7.0f); // a view showing nothing maps no input
        EXPECT_TRUE(std::isfinite(kvf_touch[5].x));
        kvf_destroy_view(view);
        kvf_default_view = nullptr;
    }
}

TEST_F(ViewTest, ChildViewComposesOnDefaultView)
{
    make_default(1920, 1200, KVF_FORCE_ASPECT); // scale 2, bars of 60 above and below
    // Right half of the default view's virtual screen, cropped: the pane shows
    // virtual x 240 to 720 at scale 1 within its area.
    KVF_VIEW *pane = kvf_create_view(480, 0, 480, 540, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN);
    kvf_select_view(pane);
    EXPECT_EQ(kvf_get_current_view(), pane);
    EXPECT_NEAR(pane->left, 240, 1e-3);
    EXPECT_NEAR(pane->right, 720, 1e-3);
    float x, y;
    to_display(240, 0, &x, &y); // the pane's visible left edge: the display's middle
    EXPECT_NEAR(x, 960, 1e-3);
    EXPECT_NEAR(y, 60, 1e-3);
    to_display(720, 540, &x, &y);
    EXPECT_NEAR(x, 1920, 1e-3);
    EXPECT_NEAR(y, 1140, 1e-3);

    // Selecting the default view (or none) goes back to the whole screen.
    kvf_select_view(nullptr);
    EXPECT_EQ(kvf_get_current_view(), kvf_default_view);
    to_display(0, 0, &x, &y);
    EXPECT_NEAR(y, 60, 1e-3);
    kvf_destroy_view(pane);
}

TEST_F(ViewTest, PaneFollowsRefittedDefaultView)
{
    make_default(1920, 1080, KVF_FORCE_ASPECT);
    KVF_VIEW *pane = kvf_create_view(0, 0, 480, 270, 480, 270, KVF_FORCE_ASPECT);
    kvf_select_view(pane);
    float x, y;
    to_display(960, 540, &x, &y);
    EXPECT_NEAR(x, 960, 1e-3);

    struct {
        const char *name;
        bool select_default_first; // the resize handler selects the default view first
    } orders[] = {{"pane selected directly", false}, {"default selected first", true}};
    float width = 1920;
    for (const auto &o : orders) {
        SCOPED_TRACE(o.name);
        width /= 2; // 960 by 540, then 480 by 270
        kvf_adjust_view(kvf_default_view, 0, 0, width, width * 0.5625f, 480, 270, KVF_FORCE_ASPECT);
        if (o.select_default_first) {
            kvf_select_view(kvf_default_view);
            EXPECT_FALSE(kvf_default_view->need_update);
        }
        kvf_select_view(pane); // the pane itself did not change
        to_display(960, 540, &x, &y);
        EXPECT_NEAR(x, width / 2, 1e-3);
        EXPECT_NEAR(y, width * 0.5625f / 2, 1e-3);
    }
    kvf_destroy_view(pane);
}

TEST_F(ViewTest, ProjectionShrinksTowardFocus)
{
    make_default(960, 540, 0);
    kvf_set_view_focus(kvf_default_view, 480, 270);
    struct {
        const char *name;
        bool y_axis;
        float value, z, expected;
    } cases[] = {
        {"screen plane", false, 100, 0, 100},
        {"depth D is halfway", false, 0, 960, 240},
        {"y uses the width as D", true, 0, 960, 135},
        {"in front of the screen grows", false, 0, -480, -480},
        {"exactly at the viewer", false, 0, -960, KVF_PROJECT_BEHIND},
        {"y exactly at the viewer", true, 0, -960, KVF_PROJECT_BEHIND},
        {"behind the viewer", false, 0, -1000, KVF_PROJECT_BEHIND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        float got = c.y_axis ? kvf_project_y(c.value, c.z) : kvf_project_x(c.value, c.z);
        EXPECT_FLOAT_EQ(got, c.expected);
    }
    EXPECT_FLOAT_EQ(KVF_PROJECT_BEHIND, -65536.0f);
}

TEST_F(ViewTest, ProjectCoordinatesInPlace)
{
    float x = 10, y = 20;
    EXPECT_TRUE(kvf_project_coordinates(100, 0, 0, &x, &y, 100));
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(y, 10);
    EXPECT_TRUE(kvf_project_coordinates(100, 50, 0, &x, nullptr, 0));
    EXPECT_FLOAT_EQ(x, 5);
    x = 10;
    y = 20;
    EXPECT_FALSE(kvf_project_coordinates(100, 0, 0, &x, &y, -100));
    EXPECT_FALSE(kvf_project_coordinates(100, 0, 0, &x, &y, -150));
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 20);
}

TEST_F(ViewTest, InputViewMapsMouseAndTouch)
{
    make_default(1920, 1200, KVF_FORCE_ASPECT);
    KVF_VIEW *pane = kvf_create_view(480, 0, 480, 540, 480, 270, KVF_FORCE_ASPECT | KVF_FILL_SCREEN);

    kvf_flags = KVF_USE_MOUSE | KVF_USE_TOUCH;
    kvf_real_mouse_x = 960;
    kvf_real_mouse_y = 60;
    kvf_touch[0].real_x = 960;
    kvf_touch[0].real_y = 60;
    kvf_touch[3].real_x = 1920;
    kvf_touch[3].real_y = 1140;
    kvf_select_input_view(kvf_default_view);
    EXPECT_FLOAT_EQ(kvf_mouse_x, 480);
    EXPECT_FLOAT_EQ(kvf_mouse_y, 0);
    EXPECT_FLOAT_EQ(kvf_touch[0].x, 480);
    EXPECT_FLOAT_EQ(kvf_touch[3].x, 960);
    EXPECT_FLOAT_EQ(kvf_touch[3].y, 540);

    // Through the pane (not yet computed): composed with the default view, and
    // the previously selected view stays current.
    kvf_select_input_view(pane);
    EXPECT_EQ(kvf_get_current_view(), kvf_default_view);
    EXPECT_NEAR(kvf_mouse_x, 240, 1e-3);
    EXPECT_NEAR(kvf_mouse_y, 0, 1e-3);
    EXPECT_NEAR(kvf_touch[3].x, 720, 1e-3);
    EXPECT_NEAR(kvf_touch[3].y, 540, 1e-3);

    // Without the mouse only touch slots 1 and up are mapped.
    kvf_flags = KVF_USE_TOUCH;
    kvf_mouse_x = -1;
    kvf_touch[0].x = -1;
    kvf_select_input_view(kvf_default_view);
    EXPECT_EQ(kvf_mouse_x, -1);
    EXPECT_EQ(kvf_touch[0].x, -1);
    EXPECT_FLOAT_EQ(kvf_touch[3].x, 960);
    // Without touch the touch slots keep their mapping.
    kvf_flags = KVF_USE_MOUSE;
    kvf_select_input_view(pane);
    EXPECT_FLOAT_EQ(kvf_touch[3].x, 960);
    EXPECT_NEAR(kvf_mouse_x, 240, 1e-3);
    kvf_destroy_view(pane);
}

TEST_F(ViewTest, ClippingFollowsVisibleArea)
{
    make_target(1920, 1200);
    struct {
        const char *name;
        float dw, dh; // display size
        int flags;
        int x, y, w, h;
        int cx, cy, cw, ch; // expected platform clipping rectangle
    } cases[] = {
        {"letterbox visible area", 1920, 1200, KVF_FORCE_ASPECT, 0, 0, 0, 0, 0, 60, 1920, 1080},
        {"letterbox rectangle", 1920, 1200, KVF_FORCE_ASPECT, 10, 20, 100, 50, 20, 100, 200, 100},
        {"left of the screen starts at its edge", 1920, 1200, KVF_FORCE_ASPECT, -20, 10, 100, 50, 0, 80, 200, 100},
        // 960 by 1080 cropped: scale 2, visible x 240 to 720.
        {"crop visible area", 960, 1080, KVF_FORCE_ASPECT | KVF_FILL_SCREEN, 0, 0, 0, 0, 0, 0, 960, 1080},
        // x is clamped to the visible left (240); the width is not reduced.
        {"left of crop area keeps its width", 960, 1080, KVF_FORCE_ASPECT | KVF_FILL_SCREEN, 0, 9, 90, 45, 0, 18, 180,
         90},
        {"zero height means visible area", 1920, 1200, KVF_FORCE_ASPECT, 10, 10, 100, 0, 0, 60, 1920, 1080},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kvf_default_view = kvf_create_view(0, 0, c.dw, c.dh, 480, 270, c.flags);
        kvf_select_view(kvf_default_view);
        kvf_set_clipping_rectangle(c.x, c.y, c.w, c.h);
        int x, y, w, h;
        al_get_clipping_rectangle(&x, &y, &w, &h);
        EXPECT_EQ(x, c.cx);
        EXPECT_EQ(y, c.cy);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
        kvf_destroy_view(kvf_default_view);
        kvf_default_view = nullptr;
    }
}

// True when every pixel of the target inside [x0, x1) by [y0, y1) is white
// (want_white) or black.
static bool region_is(ALLEGRO_BITMAP *bmp, int x0, int y0, int x1, int y1, bool want_white)
{
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            unsigned char r, g, b;
            al_unmap_rgb(al_get_pixel(bmp, x, y), &r, &g, &b);
            if ((r > 128) != want_white)
                return false;
        }
    return true;
}

TEST_F(ViewTest, ProjectedDrawingLandsInProjectedBox)
{
    make_target(960, 540);
    make_default(960, 540, 0);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *white = al_create_bitmap(10, 10);
    al_set_target_bitmap(white);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    al_set_target_bitmap(target);
    kvf_select_view(kvf_default_view);
    ALLEGRO_COLOR tint = al_map_rgb(255, 255, 255);

    struct {
        const char *name;
        int kind; // 0 plain, 1 scaled, 2 rotated, 3 scaled rotated
        float z;
        int x0, y0, x1, y1; // expected white box; x1 == 0: nothing drawn
    } cases[] = {
        // At depth D the box at (100, 100) halves toward the focus (480, 270).
        {"plain at depth D", 0, 960, 290, 185, 295, 190},
        {"plain on the screen plane", 0, 0, 100, 100, 110, 110},
        {"scaled 20 by 20", 1, 0, 100, 100, 120, 120},
        {"rotated by 0 at depth D", 2, 960, 290, 185, 295, 190},
        {"scaled rotated twice the size", 3, 0, 100, 100, 120, 120},
        {"plain at the viewer", 0, -960, 0, 0, 0, 0},
        {"scaled behind the viewer", 1, -2000, 0, 0, 0, 0},
        {"rotated at the viewer", 2, -960, 0, 0, 0, 0},
        {"scaled rotated at the viewer", 3, -960, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        switch (c.kind) {
        case 0:
            kvf_draw_bitmap(white, tint, 100, 100, c.z, 0);
            break;
        case 1:
            kvf_draw_scaled_bitmap(white, tint, 100, 100, c.z, 20, 20, 0);
            break;
        case 2:
            kvf_draw_rotated_bitmap(white, tint, 0, 0, 100, 100, c.z, 0, 0);
            break;
        case 3:
            kvf_draw_scaled_rotated_bitmap(white, tint, 0, 0, 100, 100, c.z, 0, 2, 2, 0);
            break;
        }
        if (c.x1 == 0) {
            EXPECT_TRUE(region_is(target, 0, 0, 960, 540, false));
            continue;
        }
        EXPECT_TRUE(region_is(target, c.x0, c.y0, c.x1, c.y1, true));
        // Just outside the box stays black.
        EXPECT_TRUE(region_is(target, c.x0 - 2, c.y0, c.x0 - 1, c.y1, false));
        EXPECT_TRUE(region_is(target, c.x1 + 1, c.y0, c.x1 + 2, c.y1, false));
        EXPECT_TRUE(region_is(target, c.x0, c.y1 + 1, c.x1, c.y1 + 2, false));
    }
    // A bitmap unloaded after a display loss is a NULL pointer: nothing happens.
    kvf_draw_bitmap(nullptr, tint, 0, 0, 0, 0);
    kvf_draw_rotated_bitmap(nullptr, tint, 0, 0, 0, 0, 0, 0, 0);
    al_destroy_bitmap(white);
}

// Drawing skips what lands outside the clipping rectangle: inside it the
// picture is that of the same drawing with the whole target unclipped, pixel
// for pixel, for every kind of projected draw (flipped, negative sizes, any
// angle, depth) just inside and just outside each edge, on a scaled default
// view and on a pane of it; outside it nothing is drawn.
TEST_F(ViewTest, ClippedOutDrawsAreOnlyThoseThatShowNothing)
{
    make_target(1280, 720);
    make_default(1280, 720, KVF_FORCE_ASPECT);
    al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    ALLEGRO_BITMAP *sprite = al_create_bitmap(12, 8);
    ASSERT_NE(sprite, nullptr);
    al_set_target_bitmap(sprite);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 12; x++)
            al_put_pixel(x, y, al_map_rgba(40 + 18 * x, 30 + 28 * y, 255 - 20 * x, 255));
    ALLEGRO_BITMAP *reference = al_create_bitmap(1280, 720);
    ASSERT_NE(reference, nullptr);
    KVF_VIEW *pane = kvf_create_view(480, 0, 480, 270, 480, 270, 0);
    ASSERT_NE(pane, nullptr);
    kvf_set_view_virtual_dimensions(pane, 960, 540);

    // The clipped area in the view's units; sprites fall within 40 units of it.
    const int cx = 200, cy = 120, cw = 300, ch = 180;
    struct Draw {
        int kind;
        float x, y, z, w, h, angle, px, py;
        int flags;
    };
    std::vector<Draw> draws;
    unsigned seed = 12345;
    auto uniform = [&seed](float lo, float hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * (float)((seed >> 8) & 0xffff) / 65535.0f;
    };
    static const float depths[] = {0.0f, 300.0f, -200.0f};
    for (int i = 0; i < 600; i++) {
        Draw d;
        d.kind = i % 4;
        // Along the edges: half the sprites near the left or right edge, half
        // near the top or bottom.
        bool vertical_edge = (i / 4) % 2 == 0;
        float ex = uniform(0, 1) < 0.5f ? (float)cx : (float)(cx + cw);
        float ey = uniform(0, 1) < 0.5f ? (float)cy : (float)(cy + ch);
        d.x = vertical_edge ? ex + uniform(-40, 40) : uniform((float)cx - 40, (float)(cx + cw + 40));
        d.y = vertical_edge ? uniform((float)cy - 40, (float)(cy + ch + 40)) : ey + uniform(-40, 40);
        d.z = depths[i % 3];
        d.w = uniform(-30, 30);
        d.h = uniform(-20, 20);
        d.angle = uniform(0, 6.2832f);
        d.px = uniform(-6, 18);
        d.py = uniform(-4, 12);
        d.flags = (i / 3) % 4 == 0 ? ALLEGRO_FLIP_HORIZONTAL : (i / 3) % 4 == 1 ? ALLEGRO_FLIP_VERTICAL : 0;
        draws.push_back(d);
    }
    auto draw_all = [&draws, sprite]() {
        ALLEGRO_COLOR tint = al_map_rgba_f(0.9f, 0.8f, 1.0f, 0.9f);
        for (const Draw &d : draws) {
            switch (d.kind) {
            case 0:
                kvf_draw_bitmap(sprite, tint, d.x, d.y, d.z, d.flags);
                break;
            case 1:
                kvf_draw_scaled_bitmap(sprite, tint, d.x, d.y, d.z, d.w, d.h, d.flags);
                break;
            case 2:
                kvf_draw_rotated_bitmap(sprite, tint, d.px, d.py, d.x, d.y, d.z, d.angle, d.flags);
                break;
            case 3:
                kvf_draw_scaled_rotated_bitmap(sprite, tint, d.px, d.py, d.x, d.y, d.z, d.angle, d.w / 12.0f,
                                               d.h / 8.0f, d.flags);
                break;
            }
        }
    };
    KVF_VIEW *views[] = {kvf_default_view, pane};
    for (KVF_VIEW *view : views) {
        SCOPED_TRACE(view == pane ? "pane" : "default view");
        // With only the rectangle clipped.
        al_set_target_bitmap(target);
        kvf_select_view(view);
        al_set_clipping_rectangle(0, 0, 1280, 720);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        kvf_set_clipping_rectangle(cx, cy, cw, ch);
        int rx, ry, rw, rh;
        al_get_clipping_rectangle(&rx, &ry, &rw, &rh);
        ASSERT_GT(rw, 100);
        ASSERT_GT(rh, 50);
        draw_all();
        // The same with the whole target open.
        al_set_target_bitmap(reference);
        kvf_select_view(view);
        al_set_clipping_rectangle(0, 0, 1280, 720);
        al_clear_to_color(al_map_rgb(0, 0, 0));
        draw_all();

        int differing = 0, outside = 0, lit = 0;
        for (int y = 0; y < 720; y++)
            for (int x = 0; x < 1280; x++) {
                unsigned char a[4], b[4];
                al_unmap_rgba(al_get_pixel(target, x, y), &a[0], &a[1], &a[2], &a[3]);
                al_unmap_rgba(al_get_pixel(reference, x, y), &b[0], &b[1], &b[2], &b[3]);
                bool in = x >= rx && x < rx + rw && y >= ry && y < ry + rh;
                bool black = a[0] == 0 && a[1] == 0 && a[2] == 0;
                if (in) {
                    differing += memcmp(a, b, 4) != 0;
                    lit += !black;
                } else {
                    outside += !black;
                }
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_GT(lit, 2000) << "the sprites reach into the rectangle";
    }
    al_set_target_bitmap(target);
    kvf_destroy_view(pane);
    al_destroy_bitmap(reference);
    al_destroy_bitmap(sprite);
}

TEST_F(ViewTest, DestroyingCurrentViewLeavesNoDanglingSelection)
{
    make_default(960, 540, 0);
    KVF_VIEW *pane = kvf_create_view(0, 0, 480, 270, 0, 0, 0);
    kvf_select_view(pane);
    kvf_destroy_view(pane);
    EXPECT_EQ(kvf_get_current_view(), nullptr);
    EXPECT_FLOAT_EQ(kvf_project_x(5, 100), 5); // no view: coordinates pass through
}

} // namespace
