// PNG streams inside content files: an image header that declares a huge
// image is refused before the decoder allocates for it.
#include "bitmap_fixture.h"

#include <cstring>
#include <vector>

namespace {

using PngBounds = bitmap_fixture::MemoryBitmapTest;

uint32_t crc32_of(const unsigned char *p, size_t n)
{
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// The bytes of a real 4 by 3 PNG file.
std::vector<unsigned char> small_png()
{
    std::vector<unsigned char> space(65536);
    ALLEGRO_BITMAP *bitmap = al_create_bitmap(4, 3);
    al_set_target_bitmap(bitmap);
    al_clear_to_color(al_map_rgb(10, 20, 30));
    ALLEGRO_FILE *mem = al_open_memfile(space.data(), (int64_t)space.size(), "w");
    EXPECT_TRUE(al_save_bitmap_f(mem, ".png", bitmap));
    space.resize((size_t)al_ftell(mem));
    al_fclose(mem);
    al_destroy_bitmap(bitmap);
    return space;
}

// The same file declaring width by height, its header checksum made right
// again so that only the size can make a loader refuse it.
std::vector<unsigned char> png_declaring(uint32_t width, uint32_t height)
{
    std::vector<unsigned char> png = small_png();
    put_be32(&png[16], width);
    put_be32(&png[20], height);
    put_be32(&png[29], crc32_of(&png[12], 17));
    return png;
}

ALLEGRO_BITMAP *load_at(std::vector<unsigned char> bytes, size_t prefix)
{
    bytes.insert(bytes.begin(), prefix, 0x55);
    ALLEGRO_FILE *mem = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    al_fseek(mem, (int64_t)prefix, ALLEGRO_SEEK_SET);
    ALLEGRO_BITMAP *bitmap = kvf_load_png_f(mem);
    al_fclose(mem);
    return bitmap;
}

TEST_F(PngBounds, HeadersAreCheckedBeforeDecoding)
{
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        bool loads;
    };
    std::vector<unsigned char> bad_signature = small_png();
    bad_signature[1] = 'Q';
    std::vector<unsigned char> truncated = small_png();
    truncated.resize(20);
    const Case cases[] = {
        {"a real image", small_png(), true},
        {"header checksum repaired, same size", png_declaring(4, 3), true},
        {"zero width", png_declaring(0, 3), false},
        {"side beyond the bound", png_declaring(KVF_IMAGE_MAX_SIDE + 1, 1), false},
        {"sides within, area beyond", png_declaring(30000, 30000), false},
        {"damaged signature", bad_signature, false},
        {"shorter than a header", truncated, false},
    };
    for (const Case &c : cases) {
        for (size_t prefix : {0u, 7u}) {
            ALLEGRO_BITMAP *bitmap = load_at(c.bytes, prefix);
            EXPECT_EQ(bitmap != nullptr, c.loads) << c.what << ", at offset " << prefix;
            if (bitmap) {
                EXPECT_EQ(al_get_bitmap_width(bitmap), 4) << c.what;
                EXPECT_EQ(al_get_bitmap_height(bitmap), 3) << c.what;
                al_destroy_bitmap(bitmap);
            }
        }
    }
}

TEST_F(PngBounds, LengthPrefixedImagesUseTheSameCheck)
{
    for (bool huge : {false, true}) {
        std::vector<unsigned char> png = huge ? png_declaring(30000, 30000) : small_png();
        std::vector<unsigned char> bytes(4 + png.size());
        uint32_t n = (uint32_t)png.size();
        for (int i = 0; i < 4; i++)
            bytes[i] = (unsigned char)(n >> (8 * i));
        memcpy(bytes.data() + 4, png.data(), png.size());
        ALLEGRO_FILE *mem = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
        ALLEGRO_BITMAP *bitmap = kvf_load_bitmap_f(mem);
        al_fclose(mem);
        EXPECT_EQ(bitmap != nullptr, !huge);
        if (bitmap)
            al_destroy_bitmap(bitmap);
    }
}

} // namespace
