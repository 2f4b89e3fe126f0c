// Text from peers is valid UTF-8 before anything stores it: counted and bare
// texts of the serializer, and the chat relay a client hands to its
// callback, with each hostile byte sequence in them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvf/utf8.h"
#include "sorvik/sorvik.h"

namespace {
typedef std::vector<unsigned char> Bytes;

struct Hostile {
    std::string bytes;
    std::string mended;
};

const Hostile hostile[] = {
    {"\xf4\x90\x80\x80", "?"}, {"\xf5\x80\x80\x80", "?"}, {"\xff", "?"},
    {"\xc0\x80", "?"},         {"\xed\xa0\x80", "?"},     {"\x80", "?"},
    {"e\xe2\x82", "e?"},       {"\xc3\xa9", "\xc3\xa9"},
};

Bytes counted(const std::string &text)
{
    Bytes b = {(unsigned char)((text.size() + 1) & 0xFF), (unsigned char)((text.size() + 1) >> 8)};
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
    return b;
}

TEST(PeerText, CountedAndBareTextsAreMadeValid)
{
    SORVIK_SERIAL_DATA *sd = sorvik_create_serial_data();
    for (const Hostile &h : hostile) {
        SCOPED_TRACE(h.mended);
        Bytes bytes = counted("<" + h.bytes + ">");
        SORVIK_MESSAGE m = {0, bytes.data(), (int)bytes.size(), NULL};
        sorvik_serialize_message(sd, &m);
        char dst[SORVIK_NAME_SIZE];
        ASSERT_TRUE(sorvik_get_text(sd, dst, sizeof(dst)));
        EXPECT_EQ(std::string(dst), "<" + h.mended + ">");
        // A bare text (a screen name, a chat line to the server).
        Bytes bare(h.bytes.begin(), h.bytes.end());
        bare.push_back(0);
        SORVIK_MESSAGE b = {0, bare.data(), (int)bare.size(), NULL};
        sorvik_serialize_message(sd, &b);
        ASSERT_TRUE(sorvik_get_rest_text(sd, dst, sizeof(dst)));
        EXPECT_EQ(std::string(dst), h.mended);
        // Without its zero byte: the payload's end ends it.
        b.data_size--;
        sorvik_serialize_message(sd, &b);
        ASSERT_TRUE(sorvik_get_rest_text(sd, dst, sizeof(dst)));
        EXPECT_EQ(std::string(dst), h.mended);
    }
    sorvik_destroy_serial_data(sd);
}

std::vector<std::string> lines;
void on_chat(const char *name, const char *text) { lines.push_back(std::string(name) + ": " + text); }

// What a hostile server relays: [w n][w m][name\0][text\0].
TEST(PeerText, ARelayedChatLineReachesTheCallbackValid)
{
    SORVIK_CLIENT *client = sorvik_create_client();
    ASSERT_NE(client, nullptr);
    sorvik_set_client_chat_callback(client, on_chat);
    lines.clear();
    for (const Hostile &h : hostile) {
        std::string name = "n" + h.bytes, text = h.bytes + "t";
        Bytes b = {(unsigned char)(name.size() + 1), 0, (unsigned char)(text.size() + 1), 0};
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        SORVIK_MESSAGE m = {SORVIK_CHAT_MESSAGE_CHAT, b.data(), (int)b.size(), NULL};
        sorvik_handle_client_chat_message(client, &m);
    }
    ASSERT_EQ(lines.size(), sizeof(hostile) / sizeof(hostile[0]));
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i], "n" + hostile[i].mended + ": " + hostile[i].mended + "t");
        EXPECT_TRUE(kvf_utf8_check(lines[i].c_str(), lines[i].size() + 1));
    }
    sorvik_destroy_client(client);
}

} // namespace
