// File helpers: checksums, text floats, strings, file names, the file-system
// helpers and the bounded reader.
#include "glz_test.h"
#include "kvf/kvf.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(al_install_system(ALLEGRO_VERSION_INT, NULL)); }
    void TearDown() override { al_uninstall_system(); }

    std::string path(const std::string &name) { return glz_test_temp_dir() + "/" + name; }

    // Runs `write` on a fresh file and returns the bytes it wrote.
    template <typename F>
    std::vector<unsigned char> written(F write)
    {
        std::string p = path("written.bin");
        ALLEGRO_FILE *fp = al_fopen(p.c_str(), "wb");
        EXPECT_NE(fp, nullptr);
        write(fp);
        al_fclose(fp);
        return glz_test_read_file(p);
    }

    std::vector<unsigned char> bytes(const std::string &s) { return std::vector<unsigned char>(s.begin(), s.end()); }
};

// An Allegro memfile over a copy of the bytes; the vector must outlive it.
ALLEGRO_FILE *open_bytes(std::vector<unsigned char> &data)
{
    return al_open_memfile(data.data(), (int64_t)data.size(), "r");
}

TEST_F(FileTest, ChecksumSumsBytesAndIsZeroForMissingOrEmpty)
{
    ASSERT_TRUE(glz_test_write_file(path("three.bin"), {0x01, 0xFF, 0x10}));
    ASSERT_TRUE(glz_test_write_file(path("empty.bin"), {}));
    EXPECT_EQ(kvf_checksum_file(path("three.bin").c_str()), 272);
    EXPECT_EQ(kvf_checksum_file(path("empty.bin").c_str()), 0);
    EXPECT_EQ(kvf_checksum_file(path("missing.bin").c_str()), 0);
}

TEST_F(FileTest, ChecksumWrapsModulo32Bits)
{
    // 20 million bytes 0xFF: 5,100,000,000 mod 2^32.
    ASSERT_TRUE(glz_test_write_file(path("big.bin"), std::vector<unsigned char>(20000000, 0xFF)));
    EXPECT_EQ((uint32_t)kvf_checksum_file(path("big.bin").c_str()), 805032704u);
}

TEST_F(FileTest, TextFloatEncodings)
{
    struct Case {
        float value;
        const char *text;
    } cases[] = {
        {1.5f, "1.500000"},   {-0.25f, "-0.250000"}, {0.0f, "0.000000"},
        {32.0f, "32.000000"}, {-1e-7f, "-0.000000"}, {123456.789f, "123456.789062"},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> out =
            written([&](ALLEGRO_FILE *fp) { EXPECT_EQ(kvf_fwrite_float(fp, c.value), 1); });
        std::vector<unsigned char> expected;
        expected.push_back((unsigned char)strlen(c.text));
        for (const char *p = c.text; *p; p++)
            expected.push_back((unsigned char)*p);
        EXPECT_EQ(out, expected) << c.text;
    }
}

TEST_F(FileTest, TextFloatReadsBack)
{
    std::vector<unsigned char> data;
    ALLEGRO_FILE *out = al_fopen(path("floats.bin").c_str(), "wb");
    kvf_fwrite_float(out, 1.5f);
    kvf_fwrite_float(out, -1e-7f);
    kvf_fwrite_float(out, 0.1f);
    al_fclose(out);
    data = glz_test_read_file(path("floats.bin"));
    // A zero-length text float and a non-number follow, then the end.
    data.push_back(0);
    data.push_back(3);
    data.insert(data.end(), {'a', 'b', 'c'});
    ALLEGRO_FILE *fp = open_bytes(data);
    EXPECT_EQ(kvf_fread_float(fp), 1.5f);
    float negative_zero = kvf_fread_float(fp);
    EXPECT_EQ(negative_zero, 0.0f);
    EXPECT_TRUE(std::signbit(negative_zero));
    EXPECT_EQ(kvf_fread_float(fp), 0.1f); // six decimals of 0.1f round back to 0.1f
    EXPECT_EQ(kvf_fread_float(fp), 0.0f);
    EXPECT_EQ(kvf_fread_float(fp), 0.0f);
    EXPECT_EQ(kvf_fread_float(fp), 0.0f); // end of file
    al_fclose(fp);
}

TEST_F(FileTest, TextFloatIgnoresProcessLocale)
{
    // A locale with a decimal comma must not change what is written or read.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // Build one privately when the system has the locale sources.
        std::string dir = glz_test_make_dir("locale");
        std::string command = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (system(command.c_str()) == 0) {
            setenv("LOCPATH", dir.c_str(), 1);
            setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
    }
    char probe[16];
    snprintf(probe, sizeof(probe), "%.1f", 0.5);
    if (strcmp(probe, "0,5") != 0)
        GTEST_SKIP() << "no locale with a decimal comma available";
    std::vector<unsigned char> out = written([](ALLEGRO_FILE *fp) { kvf_fwrite_float(fp, 2.75f); });
    std::vector<unsigned char> data = out;
    ALLEGRO_FILE *fp = open_bytes(data);
    float back = kvf_fread_float(fp);
    al_fclose(fp);
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(out, (std::vector<unsigned char>{8, '2', '.', '7', '5', '0', '0', '0', '0'}));
    EXPECT_EQ(back, 2.75f);
}

TEST_F(FileTest, StringsRoundTripAndEncode)
{
    struct Case {
        const char *text;
        std::vector<unsigned char> encoded;
    } cases[] = {
        {"abc", {3, 0, 'a', 'b', 'c'}},
        {"", {0, 0}},
        {NULL, {0, 0}},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> out = written([&](ALLEGRO_FILE *fp) { EXPECT_TRUE(kvf_save_string_f(fp, c.text)); });
        EXPECT_EQ(out, c.encoded);
        ALLEGRO_FILE *fp = open_bytes(out);
        char *back = kvf_load_string_f(fp);
        al_fclose(fp);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back, c.text ? c.text : "");
        free(back);
    }
}

TEST_F(FileTest, StringLoadRefusesShortAndNegativeLengths)
{
    std::vector<std::vector<unsigned char>> bad = {
        {5, 0, 'a', 'b'},  // shorter than its length
        {3, 0},            // end right after the length
        {0xFF, 0xFF, 'a'}, // negative length
        {7},               // half a length
    };
    for (auto &data : bad) {
        ALLEGRO_FILE *fp = open_bytes(data);
        EXPECT_EQ(kvf_load_string_f(fp), nullptr);
        al_fclose(fp);
    }
}

TEST_F(FileTest, StringSaveRefusesTooLongText)
{
    std::string text(40000, 'x');
    std::vector<unsigned char> out =
        written([&](ALLEGRO_FILE *fp) { EXPECT_FALSE(kvf_save_string_f(fp, text.c_str())); });
    EXPECT_TRUE(out.empty());
}

TEST_F(FileTest, GetFilenameFitsOrFailsWithoutWriting)
{
    ALLEGRO_PATH *dir = al_create_path_for_directory("/home/u/data");
    char buffer[64];
    memset(buffer, '#', sizeof(buffer));
    EXPECT_EQ(kvf_get_filename(dir, "levels.ini", buffer, 23), nullptr);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(buffer[22], '#');
    EXPECT_EQ(kvf_get_filename(dir, "levels.ini", buffer, 24), buffer);
    EXPECT_STREQ(buffer, "/home/u/data/levels.ini");
    EXPECT_EQ(kvf_get_filename(NULL, "levels.ini", buffer, 24), nullptr);
    al_destroy_path(dir);
}

TEST_F(FileTest, CopySizeAndOpen)
{
    std::vector<unsigned char> content(100000);
    for (size_t i = 0; i < content.size(); i++)
        content[i] = (unsigned char)(i * 7);
    ASSERT_TRUE(glz_test_write_file(path("src.bin"), content));
    EXPECT_EQ(kvf_copy_file(path("src.bin").c_str(), path("dst.bin").c_str()), 1);
    EXPECT_EQ(glz_test_read_file(path("dst.bin")), content);
    EXPECT_EQ(kvf_file_size(path("dst.bin").c_str()), 100000);
    EXPECT_EQ(kvf_file_size(path("none.bin").c_str()), 0);
    EXPECT_EQ(kvf_copy_file(path("none.bin").c_str(), path("x.bin").c_str()), 0);
    EXPECT_EQ(kvf_copy_file(path("src.bin").c_str(), path("no/such/dir/x.bin").c_str()), 0);

    ALLEGRO_PATH *dir = al_create_path_for_directory(glz_test_temp_dir().c_str());
    ALLEGRO_FILE *fp = kvf_open_file(dir, "src.bin", "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(al_fgetc(fp), 0);
    EXPECT_EQ(al_fgetc(fp), 7);
    al_fclose(fp);
    EXPECT_EQ(kvf_open_file(dir, "none.bin", "rb"), nullptr);
    al_destroy_path(dir);
}

struct ScanLog {
    std::vector<std::pair<std::string, bool>> entries;
};

int scan_proc(const char *name, bool is_directory, void *data)
{
    ((ScanLog *)data)->entries.push_back({name, is_directory});
    return 0;
}

TEST_F(FileTest, ScanVisitsTreeDepthFirst)
{
    std::string root = glz_test_make_dir("scan");
    glz_test_make_dir("scan/a");
    glz_test_make_dir("scan/a/b");
    glz_test_write_text(root + "/f1", "1");
    glz_test_write_text(root + "/a/f2", "2");
    glz_test_write_text(root + "/a/b/f3", "3");
    ScanLog log;
    EXPECT_TRUE(kvf_scan_files((root + "/").c_str(), scan_proc, false, &log));
    ASSERT_EQ(log.entries.size(), 5u);
    // Every directory is reported before anything inside it.
    auto index = [&](const std::string &name) {
        for (size_t i = 0; i < log.entries.size(); i++)
            if (log.entries[i].first == root + "/" + name)
                return (int)i;
        return -1;
    };
    EXPECT_LT(index("a"), index("a/f2"));
    EXPECT_LT(index("a"), index("a/b"));
    EXPECT_LT(index("a/b"), index("a/b/f3"));
    EXPECT_GE(index("f1"), 0);
    EXPECT_TRUE(log.entries[index("a/b")].second);
    EXPECT_FALSE(log.entries[index("a/b/f3")].second);

    EXPECT_FALSE(kvf_scan_files((root + "/missing").c_str(), scan_proc, false, &log));
    ScanLog dot;
    EXPECT_FALSE(kvf_scan_files((root + "/a/./").c_str(), scan_proc, true, &dot));
    EXPECT_TRUE(dot.entries.empty());
}

TEST_F(FileTest, RemoveDirectoryRemovesWholeTree)
{
    std::string root = glz_test_make_dir("tree");
    glz_test_make_dir("tree/b");
    glz_test_make_dir("tree/b/c");
    glz_test_write_text(root + "/x", "x");
    glz_test_write_text(root + "/b/y", "y");
    glz_test_write_text(root + "/b/c/z", "z");
    EXPECT_EQ(kvf_remove_directory(root.c_str()), 1);
    EXPECT_FALSE(al_filename_exists(root.c_str()));

    std::string flat = glz_test_make_dir("flat");
    glz_test_write_text(flat + "/only", "o");
    EXPECT_EQ(kvf_remove_directory(flat.c_str()), 0); // no directories below it
    EXPECT_FALSE(al_filename_exists(flat.c_str()));
}

// Links inside the tree, to a directory or a file outside it, dangling or
// pointing back up, go as links: everything outside stays as it was.
TEST_F(FileTest, RemoveDirectoryNeverFollowsALink)
{
    std::string outside = glz_test_make_dir("keep");
    glz_test_make_dir("keep/inner");
    ASSERT_TRUE(glz_test_write_text(outside + "/precious", "p"));
    ASSERT_TRUE(glz_test_write_text(outside + "/inner/deep", "d"));
    ASSERT_TRUE(glz_test_write_text(outside + "/single", "s"));
    std::string root = glz_test_make_dir("linked");
    glz_test_make_dir("linked/sub");
    ASSERT_TRUE(glz_test_write_text(root + "/sub/own", "o"));
    struct {
        const char *target;
        std::string link;
    } links[] = {
        {"dir", root + "/to_dir"},       {"dir", root + "/sub/to_dir_below"}, {"file", root + "/to_file"},
        {"missing", root + "/dangling"}, {"parent", root + "/sub/up"},
    };
    for (auto &l : links) {
        std::string target = !strcmp(l.target, "dir")      ? outside
                             : !strcmp(l.target, "file")   ? outside + "/single"
                             : !strcmp(l.target, "parent") ? root
                                                           : outside + "/nothing";
        ASSERT_EQ(symlink(target.c_str(), l.link.c_str()), 0) << l.link;
    }
    EXPECT_EQ(kvf_remove_directory((root + "/").c_str()), 1);
    struct stat st;
    EXPECT_NE(lstat(root.c_str(), &st), 0) << "the tree is gone";
    for (const char *kept : {"precious", "inner/deep", "single"}) {
        std::vector<unsigned char> data = glz_test_read_file(outside + "/" + kept);
        EXPECT_EQ(data.size(), 1u) << kept;
    }

    // A link given as the tree: the link goes, the directory it names stays.
    std::string link = path("link_to_keep");
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    EXPECT_EQ(kvf_remove_directory(link.c_str()), 0);
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(glz_test_read_file(outside + "/precious").size(), 1u);
    EXPECT_EQ(glz_test_read_file(outside + "/inner/deep").size(), 1u);
}

TEST_F(FileTest, WritersAreLittleEndianAndHeaderIsPadded)
{
    std::vector<unsigned char> out = written([](ALLEGRO_FILE *fp) {
        EXPECT_TRUE(kvf_write_u8(fp, 0x1AB));
        EXPECT_TRUE(kvf_write_i16(fp, -2));
        EXPECT_TRUE(kvf_write_i32(fp, 0x01020304));
        EXPECT_TRUE(kvf_write_header(fp, "KVFT", 3));
        EXPECT_TRUE(kvf_write_header(fp, "KVFV", -1));
    });
    std::vector<unsigned char> expected = {0xAB, 0xFE, 0xFF, 4, 3, 2, 1};
    std::vector<unsigned char> header(16, 0);
    memcpy(header.data(), "KVFT", 4);
    header[15] = 3;
    expected.insert(expected.end(), header.begin(), header.end());
    header[15] = 0;
    memcpy(header.data(), "KVFV", 4);
    expected.insert(expected.end(), header.begin(), header.end());
    EXPECT_EQ(out, expected);
}

TEST_F(FileTest, ReaderReadsFieldsAndLatchesFailure)
{
    std::vector<unsigned char> data = {0xAB, 0xFE, 0xFF, 0xFE, 0xFF, 4, 3, 2, 0x81, 2, 0, 'h', 'i', 9};
    ALLEGRO_FILE *fp = open_bytes(data);
    KVF_FILE_READER r;
    kvf_reader_init(&r, fp);
    EXPECT_EQ(kvf_reader_left(&r), (int64_t)data.size());
    EXPECT_EQ(kvf_reader_u8(&r), 0xAB);
    EXPECT_EQ(kvf_reader_i16(&r), -2);
    EXPECT_EQ(kvf_reader_u16(&r), 0xFFFE);
    EXPECT_EQ(kvf_reader_u32(&r), 0x81020304u);
    char *s = kvf_reader_string(&r);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "hi");
    free(s);
    EXPECT_TRUE(kvf_reader_ok(&r));
    EXPECT_EQ(kvf_reader_left(&r), 1);
    EXPECT_EQ(kvf_reader_i32(&r), 0); // only one byte left: short read
    EXPECT_FALSE(kvf_reader_ok(&r));
    EXPECT_EQ(kvf_reader_u8(&r), 0); // latched: even the byte that is there reads as 0
    al_fclose(fp);
}

TEST_F(FileTest, ReaderBoundsCountsAndLengths)
{
    struct Case {
        std::vector<unsigned char> data;
        int which; // 0: count_i16 max 256, 1: count_u8 max 16, 2: count_i32 max 1024, 3: skip 10
        bool ok;
        int value;
    } cases[] = {
        {{0x00, 0x01}, 0, true, 256},
        {{0x01, 0x01}, 0, false, 0}, // 257
        {{0xFF, 0xFF}, 0, false, 0}, // -1
        {{16}, 1, true, 16},
        {{17}, 1, false, 0},
        {{0, 4, 0, 0}, 2, true, 1024},
        {{0, 0, 0, 0x80}, 2, false, 0}, // most negative
        {std::vector<unsigned char>(10, 0), 3, true, 0},
        {std::vector<unsigned char>(9, 0), 3, false, 0},
    };
    for (Case &c : cases) {
        ALLEGRO_FILE *fp = open_bytes(c.data);
        KVF_FILE_READER r;
        kvf_reader_init(&r, fp);
        int value = 0;
        switch (c.which) {
        case 0:
            value = kvf_reader_count_i16(&r, 256);
            break;
        case 1:
            value = kvf_reader_count_u8(&r, 16);
            break;
        case 2:
            value = kvf_reader_count_i32(&r, 1024);
            break;
        case 3:
            kvf_reader_skip(&r, 10);
            break;
        }
        EXPECT_EQ(kvf_reader_ok(&r), c.ok) << c.which << " " << c.data.size();
        EXPECT_EQ(value, c.value);
        al_fclose(fp);
    }
}

TEST_F(FileTest, ReaderHeaderAndText)
{
    std::vector<unsigned char> data(16, 0);
    memcpy(data.data(), "KVFT", 4);
    data[15] = 7;
    data.insert(data.end(), {'a', 'b', 'c', 'd'});
    ALLEGRO_FILE *fp = open_bytes(data);
    KVF_FILE_READER r;
    kvf_reader_init(&r, fp);
    int version = -1;
    EXPECT_TRUE(kvf_reader_header(&r, "KVFT", &version));
    EXPECT_EQ(version, 7);
    char text[4];
    EXPECT_TRUE(kvf_reader_text(&r, text, sizeof(text)));
    EXPECT_STREQ(text, "abc"); // always terminated inside the buffer
    al_fclose(fp);

    for (const char *other : {"KVF", "KVFTX", "XVFT"}) {
        ALLEGRO_FILE *f2 = open_bytes(data);
        kvf_reader_init(&r, f2);
        EXPECT_FALSE(kvf_reader_header(&r, other, NULL)) << other;
        al_fclose(f2);
    }
}

} // namespace
