// PNG streams inside content files: an image header that declares a huge
// image, or a chunk longer than the bytes there, is refused before the
// decoder allocates for it; the images of one content file share a budget.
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

// The small file with one ancillary chunk of `length` declared bytes (and
// `present` bytes really there) between IHDR and the image data.
std::vector<unsigned char> png_with_chunk(uint32_t length, size_t present)
{
    std::vector<unsigned char> png = small_png();
    std::vector<unsigned char> chunk(8 + present + 4, 0);
    put_be32(&chunk[0], length);
    memcpy(&chunk[4], "tEXt", 4);
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

TEST_F(PngBounds, ChunksAreWalkedBeforeDecoding)
{
    std::vector<unsigned char> no_end = small_png();
    no_end.resize(no_end.size() - 12); // IEND cut off
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        bool loads;
    };
    const Case cases[] = {
        {"an ancillary chunk that is all there", png_with_chunk(5, 5), true},
        {"an ancillary chunk declaring nearly 2 GiB", png_with_chunk(0x7ffffff0u, 5), false},
        {"an ancillary chunk declaring 4 GiB", png_with_chunk(0xffffffffu, 0), false},
        {"a chunk one byte longer than the stream", png_with_chunk((uint32_t)small_png().size(), 0), false},
        {"no IEND", no_end, false},
    };
    for (const Case &c : cases) {
        for (size_t prefix : {0u, 7u}) {
            ALLEGRO_BITMAP *bitmap = load_at(c.bytes, prefix);
            EXPECT_EQ(bitmap != nullptr, c.loads) << c.what << ", at offset " << prefix;
            EXPECT_EQ(kvf_png_was_refused(), !c.loads) << c.what;
            if (bitmap)
                al_destroy_bitmap(bitmap);
        }
    }
    // The image is read to exactly its end, whatever follows it.
    std::vector<unsigned char> bytes = small_png();
    size_t png_size = bytes.size();
    bytes.insert(bytes.end(), 9, 0xAA);
    ALLEGRO_FILE *mem = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    uint32_t w = 0, h = 0;
    EXPECT_EQ(kvf_walk_png_f(mem, -1, &w, &h), (int64_t)png_size);
    EXPECT_EQ(al_ftell(mem), 0);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(kvf_walk_png_f(mem, (int64_t)png_size - 1, NULL, NULL), -1); // the limit cuts IEND
    ALLEGRO_BITMAP *bitmap = kvf_load_png_f(mem);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(al_ftell(mem), (int64_t)png_size);
    al_destroy_bitmap(bitmap);
    al_fclose(mem);
}

TEST_F(PngBounds, LengthPrefixBoundsTheChunks)
{
    // The PNG's own chunks would fit the stream, but not the record's length.
    std::vector<unsigned char> png = small_png();
    uint32_t n = (uint32_t)png.size() - 12;
    std::vector<unsigned char> bytes(4);
    for (int i = 0; i < 4; i++)
        bytes[i] = (unsigned char)(n >> (8 * i));
    bytes.insert(bytes.end(), png.begin(), png.end());
    ALLEGRO_FILE *mem = al_open_memfile(bytes.data(), (int64_t)bytes.size(), "r");
    EXPECT_EQ(kvf_load_bitmap_f(mem), nullptr);
    EXPECT_TRUE(kvf_png_was_refused());
    al_fclose(mem);
}

// Headers that pass the walk are charged to the open budget before decoding.
// Their header checksum is wrong, so the decoder gives up on them before it
// allocates anything: what is not refused fails decoding instead.
TEST_F(PngBounds, ImagesOfOneFileShareABudget)
{
    const int64_t quarter = KVF_IMAGE_BUDGET_PIXELS / 4;
    const uint32_t width = 1u << 12, height = 1u << 11; // a quarter of the budget
    ASSERT_EQ((int64_t)width * height, quarter);
    std::vector<unsigned char> big = png_declaring(width, height);
    big[29] ^= 0xFF;
    auto refused_in_turn = [&](int images) {
        std::vector<bool> refused;
        for (int i = 0; i < images; i++) {
            ALLEGRO_BITMAP *bitmap = load_at(big, 0);
            EXPECT_EQ(bitmap, nullptr);
            refused.push_back(kvf_png_was_refused());
        }
        return refused;
    };
    {
        KVF_IMAGE_BUDGET_SCOPE file;
        {
            KVF_IMAGE_BUDGET_SCOPE nested; // an animation inside the file
            EXPECT_EQ(refused_in_turn(3), (std::vector<bool>{false, false, false}));
        }
        EXPECT_EQ(refused_in_turn(2), (std::vector<bool>{false, true}));
        // The whole budget is spent: not even a small image is decoded.
        EXPECT_EQ(load_at(small_png(), 0), nullptr);
        EXPECT_TRUE(kvf_png_was_refused());
    }
    // Outside any content file only the per-image bounds hold, and a new
    // file starts with the whole budget.
    EXPECT_EQ(refused_in_turn(5), std::vector<bool>(5, false));
    KVF_IMAGE_BUDGET_SCOPE next;
    EXPECT_EQ(refused_in_turn(5), (std::vector<bool>{false, false, false, false, true}));
}

} // namespace
