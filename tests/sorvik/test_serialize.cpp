// The cursor serializer, packets and the bounded payload reader.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "sorvik/sorvik.h"

TEST(Serialize, IntegersAreLittleEndian)
{
    SORVIK_SERIAL_DATA *sd = sorvik_create_serial_data();
    unsigned char buf[16] = {0};
    sorvik_serialize(sd, buf, sizeof(buf));
    sorvik_putw(sd, 0x1234);
    sorvik_putl(sd, 1);
    sorvik_putul(sd, 0xA1B2C3D4ul);
    const unsigned char expect[] = {0x34, 0x12, 1, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(sorvik_get_serial_size(sd), 10);
    EXPECT_EQ(memcmp(buf, expect, sizeof(expect)), 0);

    const unsigned char ff[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    sorvik_serialize(sd, (void *)ff, sizeof(ff));
    int16_t w;
    uint16_t uw;
    int32_t l;
    EXPECT_TRUE(sorvik_getw(sd, &w));
    EXPECT_TRUE(sorvik_getuw(sd, &uw));
    EXPECT_EQ(w, -1);
    EXPECT_EQ(uw, 65535);
    sorvik_serialize(sd, (void *)ff, sizeof(ff));
    EXPECT_TRUE(sorvik_getl(sd, &l));
    EXPECT_EQ(l, -1);
    sorvik_destroy_serial_data(sd);
}

TEST(Serialize, PacketsCarryTypeByteAndPayload)
{
    ENetPacket *p = sorvik_create_packet(14, NULL);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->dataLength, 1u);
    EXPECT_EQ(p->data[0], 14);
    EXPECT_TRUE(p->flags & ENET_PACKET_FLAG_RELIABLE);
    ENetEvent ev;
    memset(&ev, 0, sizeof(ev));
    ev.type = ENET_EVENT_TYPE_RECEIVE;
    ev.packet = p;
    SORVIK_MESSAGE m;
    EXPECT_TRUE(sorvik_decode_message(&m, &ev));
    EXPECT_EQ(m.type, 14);
    EXPECT_EQ(m.data_size, 0);
    EXPECT_EQ(m.event, &ev);
    enet_packet_destroy(p);

    const unsigned char bytes[] = {9, 8, 7};
    p = sorvik_build_packet(1, bytes, 0);
    EXPECT_EQ(p->dataLength, 1u);
    enet_packet_destroy(p);
    p = sorvik_build_packet(200, bytes, 3);
    ASSERT_EQ(p->dataLength, 4u);
    ev.packet = p;
    sorvik_decode_message(&m, &ev);
    EXPECT_EQ(m.type, 200);
    EXPECT_EQ(m.data_size, 3);
    EXPECT_EQ(memcmp(m.data, bytes, 3), 0);
    enet_packet_destroy(p);

    // A serializer that overflowed its buffer never becomes a packet.
    SORVIK_SERIAL_DATA *sd = sorvik_create_serial_data();
    unsigned char small[3];
    sorvik_serialize(sd, small, sizeof(small));
    EXPECT_TRUE(sorvik_putw(sd, 1));
    EXPECT_FALSE(sorvik_putw(sd, 2));
    EXPECT_EQ(sorvik_create_packet(3, sd), nullptr);
    sorvik_destroy_serial_data(sd);
}

TEST(Serialize, EmptyPacketIsNotAMessage)
{
    ENetPacket *p = enet_packet_create(NULL, 0, ENET_PACKET_FLAG_RELIABLE);
    ENetEvent ev;
    memset(&ev, 0, sizeof(ev));
    ev.packet = p;
    SORVIK_MESSAGE m;
    EXPECT_FALSE(sorvik_decode_message(&m, &ev));
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.data_size, 0);
    enet_packet_destroy(p);
}

// Reads one layout: w word, l long, c byte, T counted text into 256 bytes,
// R bare text filling the rest (into 256 bytes). Returns 1 when all fit.
static int read_layout(SORVIK_SERIAL_DATA *sd, const char *layout)
{
    char text[256];
    for (const char *f = layout; *f; f++) {
        int16_t w;
        int32_t l;
        char c;
        switch (*f) {
        case 'w':
            sorvik_getw(sd, &w);
            break;
        case 'l':
            sorvik_getl(sd, &l);
            break;
        case 'c':
            sorvik_getc(sd, &c);
            break;
        case 'T':
            sorvik_get_text(sd, text, sizeof(text));
            break;
        case 'R':
            sorvik_get_rest_text(sd, text, sizeof(text));
            break;
        }
    }
    return !sd->error;
}

// Every message layout, truncated at every length, is refused whole; the
// payload sits in a heap block of exactly its size so that any read past it
// is caught by the address sanitizer.
TEST(Serialize, TruncatedPayloadsOfEveryLayoutAreRefused)
{
    struct Layout {
        const char *name;
        const char *fields;
        std::vector<unsigned char> whole;
    };
    const std::vector<Layout> layouts = {
        {"connect", "ww", {1, 0, 0xFF, 0xFF}},
        {"slot", "w", {3, 0}},
        {"add player", "wT", {2, 0, 3, 0, 'a', 'b', 0}},
        {"player options", "wTwl", {0, 0, 1, 0, 0, 1, 0, 5, 0, 0, 0}},
        {"select content", "wwl", {0, 0, 1, 0, 1, 2, 3, 4}},
        {"game option", "wl", {7, 0, 1, 0, 0, 0}},
        {"hello", "T", {3, 0, 'G', 'z', 0}},
        {"chat relay", "wwcccccc", {2, 0, 3, 0, 'a', 0, 'h', 'i', 0, 0}},
        {"screen name", "R", {'n', 'm', 0}},
    };
    SORVIK_SERIAL_DATA *sd = sorvik_create_serial_data();
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        for (size_t n = 0; n <= layout.whole.size(); n++) {
            std::vector<unsigned char> exact(layout.whole.begin(), layout.whole.begin() + n);
            exact.shrink_to_fit();
            SORVIK_MESSAGE m = {0, exact.empty() ? NULL : exact.data(), (int)n, NULL};
            sorvik_serialize_message(sd, &m);
            int ok = read_layout(sd, layout.fields);
            if (n == layout.whole.size() || layout.fields[0] == 'R') {
                EXPECT_EQ(ok, n > 0) << "length " << n;
            } else {
                EXPECT_FALSE(ok) << "length " << n;
            }
            EXPECT_LE(sorvik_get_serial_size(sd), (int)n);
        }
    }
    sorvik_destroy_serial_data(sd);
}

TEST(Serialize, CountedTextIsBoundedAndTerminated)
{
    struct Case {
        std::vector<unsigned char> bytes;
        int dst_size;
        bool ok;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{3, 0, 'a', 'b', 0}, 256, true, "ab"},
        {{3, 0, 'a', 'b', 'c'}, 256, true, "ab"},      // unterminated: ends within its n bytes
        {{0, 0}, 256, false, ""},                      // n must count the zero byte
        {{5, 0, 'a', 'b', 'c', 'd', 0}, 4, false, ""}, // longer than the buffer
        {{9, 0, 'a', 0}, 256, false, ""},              // longer than the payload
        {{1, 0, 0}, 1, true, ""},
    };
    SORVIK_SERIAL_DATA *sd = sorvik_create_serial_data();
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        std::vector<unsigned char> bytes = cases[i].bytes;
        std::vector<char> dst(cases[i].dst_size + 8, 'x');
        SORVIK_MESSAGE m = {0, bytes.data(), (int)bytes.size(), NULL};
        sorvik_serialize_message(sd, &m);
        EXPECT_EQ(sorvik_get_text(sd, dst.data(), cases[i].dst_size) != 0, cases[i].ok);
        EXPECT_EQ(std::string(dst.data()), cases[i].text);
        EXPECT_EQ(dst[cases[i].dst_size], 'x');
    }
    // A bare text longer than its buffer is refused, one that fits is taken.
    unsigned char name[] = {'a', 'b', 'c', 'd', 0};
    char dst[4];
    SORVIK_MESSAGE m = {0, name, 5, NULL};
    sorvik_serialize_message(sd, &m);
    EXPECT_FALSE(sorvik_get_rest_text(sd, dst, sizeof(dst)));
    sorvik_serialize_message(sd, &m);
    char big[8];
    EXPECT_TRUE(sorvik_get_rest_text(sd, big, sizeof(big)));
    EXPECT_STREQ(big, "abcd");
    sorvik_destroy_serial_data(sd);
}
