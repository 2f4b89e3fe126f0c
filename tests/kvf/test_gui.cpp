// Menu GUI: hover boxes, pointer processing (one activation per press,
// touch), keyboard selection, centring, capacity, owned data and the
// built-in driver's shadow and lift.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {

// Test driver: 8 pixels per character, 24-pixel lines; rendering is logged.
std::vector<std::pair<int, bool>> rendered;
float test_width(KVF_GUI_ELEMENT *e) { return e->text ? 8.0f * (float)strlen(e->text) : 0.0f; }
float test_line = 24.0f;
float test_height(KVF_GUI_ELEMENT *) { return test_line; }
void test_render(KVF_GUI *, int index, bool selected) { rendered.push_back({index, selected}); }
KVF_GUI_DRIVER test_driver = {test_width, test_height, test_render};

struct Activation {
    void *data;
    int index;
    KVF_GUI *gui;
};
std::vector<Activation> activations;
int record(void *data, int index, KVF_GUI *gui)
{
    activations.push_back({data, index, gui});
    return 1;
}

const char *TEN = "0123456789"; // 80 pixels wide with the test driver

class Gui : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        kvf_set_gui_driver(&test_driver);
        rendered.clear();
        test_line = 24.0f;
        activations.clear();
        kvf_mouse_x = kvf_mouse_y = 0.0f;
        kvf_gui_mouse_x = kvf_gui_mouse_y = 0.0f;
        kvf_gui_left_clicked = false;
        memset(kvf_mouse_button, 0, sizeof(kvf_mouse_button));
        memset(kvf_touch, 0, sizeof(kvf_touch));
        gui = kvf_create_gui(0, 0);
        ASSERT_NE(gui, nullptr);
    }
    void TearDown() override { kvf_destroy_gui(gui); }
    void add(int ox, int oy, int flags = 0, const char *text = TEN)
    {
        ASSERT_EQ(kvf_add_gui_text_element(gui, record, text, NULL, ox, oy, kvf_color_white, flags), 1);
    }
    // One tick with the mouse at (x, y), button 1 held or not.
    void tick(float x, float y, bool held)
    {
        kvf_mouse_x = x;
        kvf_mouse_y = y;
        kvf_mouse_button[0] = held;
        kvf_process_gui(gui, this);
    }
    KVF_GUI *gui = NULL;
};

TEST_F(Gui, CreatedEmptyWithDefaults)
{
    EXPECT_EQ(gui->elements, 0);
    EXPECT_EQ(gui->selected, -1);
    EXPECT_EQ(gui->hover_top + gui->hover_bottom + gui->hover_left + gui->hover_right, 0);
    add(10, 20, KVF_GUI_ELEMENT_SHADOW);
    EXPECT_EQ(gui->element[0].shadow_x, 2);
    EXPECT_EQ(gui->element[0].shadow_y, 2);
    EXPECT_EQ(gui->element[0].description, nullptr);
    EXPECT_EQ(gui->element[0].text, TEN); // not owned: the caller's text
    kvf_set_gui_shadow(gui, 3.9f, -1.5f);
    EXPECT_EQ(gui->element[0].shadow_x, 3);
    EXPECT_EQ(gui->element[0].shadow_y, -1);
}

TEST_F(Gui, HoverBoxes)
{
    struct Case {
        int flags;
        int top, bottom, left, right;
        float px, py; // relative to the element's (ex, ey)
        bool hover;
    } cases[] = {
        // centred, 80 wide: ex - 40 <= px < ex + 40
        {KVF_GUI_ELEMENT_CENTRE, 0, 0, 0, 0, -40.0f, 0, true},
        {KVF_GUI_ELEMENT_CENTRE, 0, 0, 0, 0, -40.01f, 0, false},
        {KVF_GUI_ELEMENT_CENTRE, 0, 0, 0, 0, 39.99f, 0, true},
        {KVF_GUI_ELEMENT_CENTRE, 0, 0, 0, 0, 40.0f, 0, false},
        {KVF_GUI_ELEMENT_CENTRE, 0, 0, 9, 9, 39.0f, 0, true}, // side margins do not apply
        // left aligned: ex + left <= px < ex + w - right
        {0, 0, 0, 0, 0, 0.0f, 0, true},
        {0, 0, 0, 0, 0, 80.0f, 0, false},
        {0, 0, 0, 5, 0, 4.0f, 0, false},
        {0, 0, 0, 5, 0, 5.0f, 0, true},
        {0, 0, 0, 0, 10, 69.0f, 0, true},
        {0, 0, 0, 0, 10, 70.0f, 0, false},
        // y: ey + top <= py < ey + h - bottom
        {0, 0, 6, 0, 0, 1.0f, 17.0f, true},
        {0, 0, 6, 0, 0, 1.0f, 18.0f, false},
        {0, 0, 0, 0, 0, 1.0f, 23.9f, true},
        {0, 0, 0, 0, 0, 1.0f, -0.1f, false},
        {0, 3, 0, 0, 0, 1.0f, 2.0f, false},
        {0, 3, 0, 0, 0, 1.0f, 3.0f, true},
    };
    gui->ox = 400;
    gui->oy = 10;
    add(80, 40); // ex = 480, ey = 50
    int i = 0;
    for (const Case &k : cases) {
        gui->element[0].flags = k.flags;
        gui->hover_top = k.top;
        gui->hover_bottom = k.bottom;
        gui->hover_left = k.left;
        gui->hover_right = k.right;
        EXPECT_EQ(kvf_gui_check_hover(gui, 0, 480.0f + k.px, 50.0f + k.py), k.hover) << "case " << i;
        i++;
    }
    EXPECT_FALSE(kvf_gui_check_hover(gui, 1, 480.0f, 50.0f)); // no such element
}

TEST_F(Gui, HoldingTheButtonActivatesOnce)
{
    add(0, 0);
    add(0, 30);
    tick(10, 5, true);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].index, 0);
    EXPECT_EQ(activations[0].data, this);
    EXPECT_EQ(activations[0].gui, gui);
    for (int t = 0; t < 10; t++)
        tick(10, 5, true);
    tick(10, 35, true); // onto the other item, still holding
    tick(11, 36, true);
    EXPECT_EQ(gui->selected, 1); // hovered, but not activated
    EXPECT_EQ(activations.size(), 1u);
    tick(11, 36, false); // release
    EXPECT_FALSE(kvf_gui_left_clicked);
    tick(11, 36, true); // press again
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[1].index, 1);
}

TEST_F(Gui, PressOverEmptySpaceThenMoveOntoAnItem)
{
    add(0, 0);
    tick(300, 300, true);
    EXPECT_EQ(gui->selected, -1);
    EXPECT_TRUE(activations.empty());
    tick(10, 5, true);
    tick(12, 6, true);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].index, 0);
}

TEST_F(Gui, StaticElementsAreNeverHoveredOrActivated)
{
    add(0, 0, KVF_GUI_ELEMENT_STATIC);
    add(0, 0); // same box, after it
    tick(10, 5, true);
    EXPECT_EQ(gui->selected, 1);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].index, 1);
}

TEST_F(Gui, KeyboardSelectionSurvivesAStillMouse)
{
    add(0, 0);
    add(0, 100);
    tick(10, 5, false); // mouse moves onto element 0
    EXPECT_EQ(gui->selected, 0);
    kvf_select_next_gui_element(gui);
    EXPECT_EQ(gui->selected, 1);
    tick(10, 5, false); // mouse still, no button
    EXPECT_EQ(gui->selected, 1);
    EXPECT_EQ(kvf_gui_hover_y, 100.0f); // the hover line follows the selection
    tick(10.3f, 5.3f, false);           // less than half a pixel is not motion
    EXPECT_EQ(gui->selected, 1);
    tick(10.0f, 5.8f, false); // half a pixel is
    EXPECT_EQ(gui->selected, 0);
    EXPECT_EQ(kvf_gui_hover_y, 5.8f);
    EXPECT_TRUE(activations.empty());
}

TEST_F(Gui, SelectNextAndPreviousWrapAndSkipStatic)
{
    add(0, 0, KVF_GUI_ELEMENT_STATIC);
    add(0, 30);
    add(0, 60, KVF_GUI_ELEMENT_STATIC);
    add(0, 90);
    add(0, 120, KVF_GUI_ELEMENT_STATIC);
    struct Step {
        bool next;
        int expect;
    } steps[] = {{true, 1}, {true, 3}, {true, 1}, {false, 3}, {false, 1}, {false, 3}};
    for (const Step &s : steps) {
        if (s.next)
            kvf_select_next_gui_element(gui);
        else
            kvf_select_previous_gui_element(gui);
        EXPECT_EQ(gui->selected, s.expect);
    }
    gui->selected = -1;
    kvf_select_previous_gui_element(gui);
    EXPECT_EQ(gui->selected, 3); // from none, previous picks the last selectable
    kvf_activate_selected_gui_element(gui, NULL);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].index, 3);
}

TEST_F(Gui, SelectingWithoutSelectableElementsChangesNothing)
{
    kvf_select_next_gui_element(gui); // empty
    EXPECT_EQ(gui->selected, -1);
    add(0, 0, KVF_GUI_ELEMENT_STATIC);
    kvf_select_next_gui_element(gui);
    kvf_select_previous_gui_element(gui);
    EXPECT_EQ(gui->selected, -1);
    kvf_activate_selected_gui_element(gui, NULL);
    gui->selected = 5; // out of range: nothing is called
    kvf_activate_selected_gui_element(gui, NULL);
    EXPECT_TRUE(activations.empty());
}

TEST_F(Gui, Centring)
{
    struct Case {
        int oy1, oy2;
        float top, bottom;
        int previous_oy;
        int expect;
    } cases[] = {
        {0, 100, 0, 540, 0, 210},
        {0, 100, 0, 540, 77, 210}, // the GUI's previous offset does not enter
        {50, 150, 0, 540, 0, 160}, // lowest is subtracted after truncation
        {0, 100, 100, 201, 0, 90}, // 150.5 - 60 = 90.5 truncates to 90
    };
    test_line = 20.0f;
    add(0, 0);
    add(0, 0);
    for (const Case &k : cases) {
        gui->element[0].oy = k.oy1;
        gui->element[1].oy = k.oy2;
        gui->oy = k.previous_oy;
        kvf_center_gui(gui, k.top, k.bottom);
        EXPECT_EQ(gui->oy, k.expect) << k.oy1 << " " << k.oy2;
        EXPECT_EQ(gui->element[0].oy, k.oy1); // element offsets unchanged
    }
}

TEST_F(Gui, FullGuiRefusesMoreElements)
{
    for (int i = 0; i < KVF_GUI_MAX_ELEMENTS; i++)
        add(0, i, KVF_GUI_ELEMENT_OWN_DATA);
    EXPECT_EQ(
        kvf_add_gui_text_element(gui, record, "one too many", NULL, 0, 0, kvf_color_white, KVF_GUI_ELEMENT_OWN_DATA),
        0);
    ALLEGRO_BITMAP *bitmap = NULL;
    EXPECT_EQ(kvf_add_gui_image_element(gui, record, &bitmap, 0, 0, 0), 0);
    EXPECT_EQ(gui->elements, KVF_GUI_MAX_ELEMENTS);
    EXPECT_EQ(kvf_describe_last_gui_element(gui, "last"), 1);
}

TEST_F(Gui, OwnedTextAndDescriptionAreCopies)
{
    char caption[16] = "Volume 5";
    char note[16] = "about";
    ASSERT_EQ(kvf_add_gui_text_element(gui, NULL, caption, NULL, 0, 0, kvf_color_white, KVF_GUI_ELEMENT_OWN_DATA), 1);
    EXPECT_EQ(kvf_describe_last_gui_element(gui, note), 1);
    EXPECT_EQ(kvf_describe_last_gui_element(gui, "again"), 1); // replaces, frees the first copy
    ASSERT_EQ(kvf_add_gui_text_element(gui, NULL, caption, NULL, 0, 30, kvf_color_white, 0), 1);
    EXPECT_EQ(kvf_describe_last_gui_element(gui, note), 1);
    caption[7] = '9';
    EXPECT_STREQ(gui->element[0].text, "Volume 5");
    EXPECT_STREQ(gui->element[0].description, "again");
    EXPECT_STREQ(gui->element[1].text, "Volume 9"); // refers to the caller's text
    EXPECT_EQ(gui->element[1].description, note);

    KVF_GUI *empty = kvf_create_gui(0, 0);
    EXPECT_EQ(kvf_describe_last_gui_element(empty, "x"), 0);
    kvf_destroy_gui(empty);
}

TEST_F(Gui, ReleasedTouchActivatesOnceAndIsConsumed)
{
    add(0, 0);
    kvf_touch[3].released = true;
    kvf_touch[3].x = 10;
    kvf_touch[3].y = 5;
    kvf_process_gui(gui, NULL);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_FALSE(kvf_touch[3].released);
    kvf_process_gui(gui, NULL);
    EXPECT_EQ(activations.size(), 1u);
    EXPECT_EQ(gui->selected, 0); // no pointer now: the selection stays
}

TEST_F(Gui, HeldTouchRepeatsOnlyForTouchHold)
{
    add(0, 0, KVF_GUI_ELEMENT_TOUCH_HOLD);
    add(0, 30);
    kvf_touch[1].active = true;
    kvf_touch[1].x = 10;
    kvf_touch[1].y = 5;
    for (int t = 0; t < 3; t++)
        kvf_process_gui(gui, NULL);
    EXPECT_EQ(activations.size(), 3u);
    kvf_touch[1].y = 35;
    kvf_process_gui(gui, NULL);
    EXPECT_EQ(activations.size(), 3u); // a held touch does not activate plain elements
    EXPECT_EQ(gui->selected, 1);
    kvf_touch[1].active = false;
    kvf_touch[1].released = true; // lifting the finger does
    kvf_process_gui(gui, NULL);
    ASSERT_EQ(activations.size(), 4u);
    EXPECT_EQ(activations[3].index, 1);
}

TEST_F(Gui, NullGuiOnlyRemembersTheMouse)
{
    kvf_mouse_x = 33;
    kvf_mouse_y = 44;
    kvf_process_gui(NULL, NULL);
    EXPECT_EQ(kvf_gui_mouse_x, 33.0f);
    EXPECT_EQ(kvf_gui_mouse_y, 44.0f);
    kvf_render_gui(NULL);
    EXPECT_TRUE(rendered.empty());
}

TEST_F(Gui, RenderingSkipsHoverOnlyElementsOffTheHoverLine)
{
    add(0, 0);
    add(0, 30, KVF_GUI_ELEMENT_HOVER_ONLY);
    add(0, 30, KVF_GUI_ELEMENT_HOVER_ONLY | KVF_GUI_ELEMENT_STATIC);
    add(0, 60, KVF_GUI_ELEMENT_HOVER_ONLY);
    gui->selected = 0;
    kvf_gui_hover_y = 40.0f;
    kvf_render_gui(gui);
    std::vector<std::pair<int, bool>> expect = {{0, true}, {1, false}};
    EXPECT_EQ(rendered, expect);
}

// The built-in driver, drawing into a memory bitmap with the built-in font.
class GuiDriver : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_font_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
        font = al_create_builtin_font();
        ASSERT_NE(font, nullptr);
        target = al_create_bitmap(200, 120);
        ASSERT_NE(target, nullptr);
        kvf_set_gui_driver(NULL);
    }
    void TearDown() override
    {
        al_set_target_bitmap(NULL);
        al_destroy_bitmap(target);
        al_destroy_font(font);
    }
    // Bounding box of pixels matching `want` (1 white, 2 shadow).
    bool box(int want, int *x, int *y)
    {
        *x = *y = 1 << 30;
        bool any = false;
        for (int py = 0; py < 120; py++) {
            for (int px = 0; px < 200; px++) {
                unsigned char r, g, b;
                al_unmap_rgb(al_get_pixel(target, px, py), &r, &g, &b);
                int kind = (r > 200 && g > 200) ? 1 : (r < 60 && b > 100 && b < 160) ? 2 : 0;
                if (kind == want) {
                    any = true;
                    *x = px < *x ? px : *x;
                    *y = py < *y ? py : *y;
                }
            }
        }
        return any;
    }
    void draw(KVF_GUI *gui, bool selected)
    {
        al_set_target_bitmap(target);
        al_clear_to_color(al_map_rgb(0, 0, 255));
        kvf_render_gui_element(gui, 0, selected);
    }
    ALLEGRO_FONT *font = NULL;
    ALLEGRO_BITMAP *target = NULL;
};

TEST_F(GuiDriver, ShadowAndLift)
{
    // Where the font puts the glyph's first pixels relative to its position.
    al_set_target_bitmap(target);
    al_clear_to_color(al_map_rgb(0, 0, 255));
    al_draw_text(font, al_map_rgb(255, 255, 255), 0, 0, 0, "-");
    int gx, gy;
    ASSERT_TRUE(box(1, &gx, &gy));

    KVF_GUI *gui = kvf_create_gui(0, 10);
    ASSERT_EQ(
        kvf_add_gui_text_element(gui, NULL, "-", &font, 100, 50, al_map_rgb(255, 255, 255), KVF_GUI_ELEMENT_SHADOW), 1);
    EXPECT_EQ(kvf_gui_current_driver->get_element_width(&gui->element[0]), (float)al_get_text_width(font, "-"));
    EXPECT_EQ(kvf_gui_current_driver->get_element_height(&gui->element[0]), (float)al_get_font_line_height(font));
    struct Case {
        bool selected;
        int text_x, text_y;
    } cases[] = {{false, 98, 58}, {true, 96, 56}};
    for (const Case &k : cases) {
        draw(gui, k.selected);
        int x, y;
        ASSERT_TRUE(box(2, &x, &y));
        EXPECT_EQ(x - gx, 100);
        EXPECT_EQ(y - gy, 60);
        ASSERT_TRUE(box(1, &x, &y));
        EXPECT_EQ(x - gx, k.text_x);
        EXPECT_EQ(y - gy, k.text_y);
    }
    // Without the flag there is no shadow, but the lift stays.
    gui->element[0].flags = 0;
    draw(gui, false);
    int x, y;
    EXPECT_FALSE(box(2, &x, &y));
    ASSERT_TRUE(box(1, &x, &y));
    EXPECT_EQ(x - gx, 98);
    // A font pointer whose font is gone draws nothing.
    ALLEGRO_FONT *none = NULL;
    gui->element[0].resource = &none;
    draw(gui, false);
    EXPECT_FALSE(box(1, &x, &y));
    kvf_destroy_gui(gui);
}

TEST_F(GuiDriver, CentredImage)
{
    ALLEGRO_BITMAP *image = al_create_bitmap(20, 10);
    ASSERT_NE(image, nullptr);
    al_set_target_bitmap(image);
    al_clear_to_color(al_map_rgb(255, 255, 255));
    KVF_GUI *gui = kvf_create_gui(0, 0);
    ASSERT_EQ(kvf_add_gui_image_element(gui, NULL, &image, 100, 50, KVF_GUI_ELEMENT_CENTRE | KVF_GUI_ELEMENT_SHADOW),
              1);
    EXPECT_EQ(kvf_gui_current_driver->get_element_width(&gui->element[0]), 20.0f);
    draw(gui, false);
    int x, y;
    ASSERT_TRUE(box(1, &x, &y));
    EXPECT_EQ(x, 88); // 100 - 10 - 2
    EXPECT_EQ(y, 43); // 50 - 5 - 2
    ASSERT_TRUE(box(2, &x, &y));
    EXPECT_EQ(x, 90); // the shadow at (90, 45), partly under the lifted image
    EXPECT_EQ(y, 45);
    kvf_destroy_gui(gui);
    al_destroy_bitmap(image);
}

void *load_png(ALLEGRO_FILE *, const char *filename, int, int, int) { return al_load_bitmap(filename); }
void destroy_png(void *resource) { al_destroy_bitmap((ALLEGRO_BITMAP *)resource); }

TEST_F(GuiDriver, OwnedImageIsAClonedResource)
{
    ASSERT_TRUE(al_init_image_addon());
    ALLEGRO_BITMAP *image = al_create_bitmap(8, 6);
    std::string path = glz_test_temp_dir() + "/element.png";
    ASSERT_TRUE(al_save_bitmap(path.c_str(), image));
    al_destroy_bitmap(image);

    kvf_register_resource_handler(7, load_png, destroy_png);
    ALLEGRO_BITMAP *tracked = NULL;
    ASSERT_NE(kvf_load_resource(&tracked, 7, path.c_str(), 0, 0, 0), nullptr);
    int before = kvf_resources;

    KVF_GUI *gui = kvf_create_gui(0, 0);
    ASSERT_EQ(kvf_add_gui_image_element(gui, NULL, &tracked, 0, 0, KVF_GUI_ELEMENT_OWN_DATA), 1);
    ALLEGRO_BITMAP *clone = *(ALLEGRO_BITMAP **)gui->element[0].resource;
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, tracked);
    EXPECT_EQ(al_get_bitmap_width(clone), 8);
    EXPECT_EQ(kvf_resources, before + 1);
    EXPECT_EQ(kvf_describe_last_gui_element(gui, "picture"), 1);

    // A bitmap the resource manager does not know cannot be cloned: refused.
    ALLEGRO_BITMAP *loose = al_create_bitmap(4, 4);
    EXPECT_EQ(kvf_add_gui_image_element(gui, NULL, &loose, 0, 0, KVF_GUI_ELEMENT_OWN_DATA), 0);
    EXPECT_EQ(gui->elements, 1);
    ASSERT_EQ(kvf_add_gui_image_element(gui, NULL, &loose, 0, 0, 0), 1); // referred to, not owned
    EXPECT_EQ(gui->element[1].resource, &loose);

    kvf_destroy_gui(gui); // destroys the clone, not the caller's bitmaps
    EXPECT_EQ(kvf_resources, before);
    EXPECT_EQ(al_get_bitmap_width(loose), 4);
    al_destroy_bitmap(loose);
    EXPECT_TRUE(kvf_destroy_resource(tracked));
}

} // namespace
