// Shared fixture of the framework tests that work on memory bitmaps: Allegro
// with its image add-on and no display, a private path helper, and a
// gradient bitmap maker.
#pragma once

#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <string>

namespace bitmap_fixture {

// Allegro and the image add-on, new bitmaps in memory; a test that tracks
// resources cleans them up in its own TearDown before calling this one's.
class MemoryBitmapTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL));
        ASSERT_TRUE(al_init_image_addon());
        al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
    }
    void TearDown() override
    {
        al_shutdown_image_addon();
        al_uninstall_system();
    }
    std::string path(const std::string &name) { return glz_test_temp_dir() + "/" + name; }
};

// A w by h bitmap whose pixel (x, y) is (x * step, y * step, seed, 255).
inline ALLEGRO_BITMAP *make_gradient_bitmap(int w, int h, int seed, int step)
{
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(w, h);
    ALLEGRO_STATE state;
    al_store_state(&state, ALLEGRO_STATE_TARGET_BITMAP);
    al_set_target_bitmap(bitmap);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            al_put_pixel(x, y, al_map_rgba(x * step, y * step, seed, 255));
    al_restore_state(&state);
    return bitmap;
}

} // namespace bitmap_fixture
