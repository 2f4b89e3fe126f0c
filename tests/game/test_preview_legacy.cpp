// Previews of legacy content: a ".zwc" character and a ".zwl" level (written
// by the legacy tests' fixture writers) get previews carrying the file's
// base name and "N/A" as author and comment.
#include "glz_test.h"
#include "game/file/preview.h"
#include "test_legacy_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace legacy_fixture;

class LegacyPreviewTest : public LegacyTest {
  protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        dir = glz_test_make_dir("legacy_preview");
    }
    std::string dir;
};

TEST_F(LegacyPreviewTest, LegacyLevelPreviewCarriesItsBaseName)
{
    std::string level = dir + "/Old Mill.zwl", preview = dir + "/mill.zqp";
    ASSERT_TRUE(small_level().write(level));
    ASSERT_TRUE(glz_create_level_preview_from_level(level.c_str(), preview.c_str()));
    GLZ_LEVEL_PREVIEW *p = glz_load_level_preview(preview.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Old Mill");
    EXPECT_STREQ(p->author, "N/A");
    EXPECT_STREQ(p->comment, "N/A");
    int w = 0, h = 0;
    ASSERT_NE(p->bitmap, nullptr);
    w = al_get_bitmap_width(p->bitmap);
    h = al_get_bitmap_height(p->bitmap);
    EXPECT_TRUE((h == 240 && w <= 600) || (w == 600 && h <= 240)) << w << " x " << h;
    glz_destroy_level_preview(p);
}

TEST_F(LegacyPreviewTest, LegacyCharacterPreviewCarriesItsBaseName)
{
    std::string character = dir + "/Old Hand.zwc", preview = dir + "/hand.zqp";
    LegacyCharacterFixture fixture;
    ASSERT_TRUE(fixture.write(character));
    ASSERT_TRUE(glz_create_character_preview_from_character(character.c_str(), preview.c_str()));
    GLZ_CHARACTER_PREVIEW *p = glz_load_character_preview(preview.c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, "Old Hand");
    EXPECT_STREQ(p->author, "N/A");
    EXPECT_STREQ(p->comment, "N/A");
    EXPECT_EQ(p->animations, p->pieces);
    glz_destroy_character_preview(p);
}

} // namespace
