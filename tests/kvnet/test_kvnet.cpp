// The client's core without a network: argument escaping, the reply
// parser, the write callback's buffer and the text helpers.
#include "kvnet/kvnet.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <random>
#include <string>

// A parsed reply as one line: text|entries|fields:name=value;...|...
// ("-" for an unused field slot, "NULL" for no reply).
static std::string dump(const KVNET_DATA *d)
{
    if (!d)
        return "NULL";
    std::string s = std::string(d->text ? d->text : "(null)") + "|" + std::to_string(d->entries);
    for (int i = 0; i < d->entries; i++) {
        const KVNET_DATA_ENTRY *e = d->entry[i];
        s += "|" + std::to_string(e->fields) + ":";
        for (int f = 0; f < e->fields; f++) {
            if (e->field[f].name)
                s += std::string(e->field[f].name) + "=" + e->field[f].value + ";";
            else
                s += "-;";
        }
    }
    return s;
}

static std::string parse_dump(const char *text)
{
    KVNET_DATA *d = kvnet_get_data_from_string(text);
    std::string s = dump(d);
    kvnet_destroy_data(d);
    return s;
}

TEST(KvnetArguments, EscapesEveryByteButUnreservedOnes)
{
    struct Case {
        const char *raw, *escaped;
    } cases[] = {
        {"GLZ", "GLZ"},
        {"0.86", "0.86"},
        {"2/16", "2%2F16"},
        {"My Game", "My%20Game"},
        {"-._~", "-._~"},
        {"a&b=c?d%e+f#g", "a%26b%3Dc%3Fd%25e%2Bf%23g"},
        {"\xff\x01\x7f", "%FF%01%7F"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"\r\n", "%0D%0A"},
    };
    KVNET_ARGUMENTS *args = kvnet_create_arguments();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->count, 0);
    int n = 0;
    for (const Case &c : cases) {
        // Names are escaped like values.
        ASSERT_EQ(kvnet_add_argument(args, c.raw, c.raw), 1) << c.escaped;
        EXPECT_STREQ(args->name[n], c.escaped);
        EXPECT_STREQ(args->value[n], c.escaped);
        n++;
    }
    EXPECT_EQ(args->count, n);
    kvnet_destroy_arguments(args);
}

TEST(KvnetArguments, FullListAndMissingTextsAppendNothing)
{
    KVNET_ARGUMENTS *args = kvnet_create_arguments();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(kvnet_add_argument(args, "name", NULL), 0);
    EXPECT_EQ(kvnet_add_argument(args, NULL, "value"), 0);
    EXPECT_EQ(kvnet_add_argument(NULL, "name", "value"), 0);
    EXPECT_EQ(args->count, 0);
    for (int i = 0; i < KVNET_MAX_ARGUMENTS; i++)
        ASSERT_EQ(kvnet_add_argument(args, "k", std::to_string(i).c_str()), 1);
    EXPECT_EQ(kvnet_add_argument(args, "one", "too many"), 0);
    EXPECT_EQ(args->count, KVNET_MAX_ARGUMENTS);
    EXPECT_STREQ(args->value[KVNET_MAX_ARGUMENTS - 1], "255");
    kvnet_destroy_arguments(args);
    kvnet_destroy_arguments(NULL);
}

TEST(KvnetParse, RepliesOfEveryShape)
{
    std::string long_name(300, 'n');
    std::string long_value(5000, 'v');
    std::string long_line = "H\r\n\r\n\t" + long_name + ": " + long_value + "\r\n\r\n";
    struct Case {
        const char *what;
        std::string text;
        const char *expected;
    } cases[] = {
        {"two entries of three fields",
         "Servers\r\n\r\n\tname: A\r\n\tip: 1.2.3.4\r\n\tport: 1\r\n\r\n\tname: B\r\n\tip: 5.6.7.8\r\n\tport: 2\r\n\r\n",
         "Servers|2|3:name=A;ip=1.2.3.4;port=1;|3:name=B;ip=5.6.7.8;port=2;"},
        {"header only is an empty list", "Servers\r\n\r\n", "Servers|0"},
        {"ack", "ack", "ack|0"},
        {"ack with more text", "ack\r\n\r\n\tkey: x\r\n\r\n", "ack\r\n\r\n\tkey: x\r\n\r\n|0"},
        {"error", "Error: no such game", "Error: no such game|0"},
        {"bare Error", "Error", "Error|0"},
        {"Erro is not an error reply", "Erro", "NULL"},
        {"ac is not an ack", "ac", "NULL"},
        {"one line without an empty line", "Servers\r\n", "NULL"},
        {"no line at all", "Servers", "NULL"},
        {"empty text", "", "NULL"},
        {"bare LF lines", "H\n\n\tname: A\n\n", "NULL"},
        {"the character after the colon is dropped", "H\r\n\r\n\tname:Xyz\r\n\r\n", "H|1|1:name=yz;"},
        {"colon ends the line", "H\r\n\r\n\tname:\r\n\r\n", "H|1|1:name=;"},
        {"the leading character is dropped, even a colon", "H\r\n\r\n:a:b c\r\n\r\n", "H|1|1:a= c;"},
        {"empty name", "H\r\n\r\n\t: v\r\n\r\n", "H|1|1:=v;"},
        {"entries of different lengths share the longest count",
         "H\r\n\r\n\ta: 1\r\n\r\n\ta: 2\r\n\tb: 3\r\n\tc: 4\r\n\r\n", "H|2|3:a=1;-;-;|3:a=2;b=3;c=4;"},
        {"two-line header: the second line is not a field", "H\r\nSecond: x\r\n\r\n\ta: 1\r\n\r\n", "H|1|1:a=1;"},
        {"lines after the last block are dropped", "H\r\n\r\n\ta: 1\r\n\r\n\tb: 2\r\n", "H|1|1:a=1;"},
        {"text after the last CR LF is ignored", "H\r\n\r\n\ta: 1\r\n\r\n\tb: 2", "H|1|1:a=1;"},
        {"lines without a colon are dropped", "H\r\n\r\n\tnothing here\r\n\ta: 1\r\n\r\n", "H|1|1:a=1;"},
        {"a single character line is dropped", "H\r\n\r\nx\r\n\ta: 1\r\n\r\n", "H|1|1:a=1;"},
        {"doubled empty lines", "H\r\n\r\n\r\n\ta: 1\r\n\r\n", "H|1|0:"},
        {"many empty lines", "H\r\n\r\n\r\n\r\n\r\n\r\n", "H|2|0:|0:"},
        {"value keeps further colons", "H\r\n\r\n\tip: ::1:80\r\n\r\n", "H|1|1:ip=::1:80;"},
        {"a bare CR inside a line stays", "H\r\n\r\n\ta: 1\r2\r\n\r\n", "H|1|1:a=1\r2;"},
        {"long fields are kept whole", long_line, nullptr},
    };
    for (const Case &c : cases) {
        if (c.expected) {
            EXPECT_EQ(parse_dump(c.text.c_str()), c.expected) << c.what;
        }
    }
    KVNET_DATA *d = kvnet_get_data_from_string(long_line.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(kvnet_get_data_entry_field(d, 0, long_name.c_str()), long_value);
    kvnet_destroy_data(d);
    EXPECT_EQ(kvnet_get_data_from_string(NULL), nullptr);
}

TEST(KvnetParse, FieldLookup)
{
    KVNET_DATA *d =
        kvnet_get_data_from_string("H\r\n\r\n\tname: first\r\n\tname: second\r\n\tport: 9\r\n\r\n\tport: 10\r\n\r\n");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->entries, 2);
    EXPECT_STREQ(kvnet_get_data_entry_field(d, 0, "name"), "first");
    EXPECT_STREQ(kvnet_get_data_entry_field(d, 0, "port"), "9");
    EXPECT_STREQ(kvnet_get_data_entry_field(d, 1, "port"), "10");
    // Entry 1 has unused slots: they match no name, not even "".
    EXPECT_EQ(kvnet_get_data_entry_field(d, 1, "name"), nullptr);
    EXPECT_EQ(kvnet_get_data_entry_field(d, 1, ""), nullptr);
    EXPECT_EQ(kvnet_get_data_entry_field(d, 0, "Name"), nullptr);
    EXPECT_EQ(kvnet_get_data_entry_field(d, 2, "port"), nullptr);
    EXPECT_EQ(kvnet_get_data_entry_field(d, -1, "port"), nullptr);
    EXPECT_EQ(kvnet_get_data_entry_field(d, 0, NULL), nullptr);
    EXPECT_EQ(kvnet_get_data_entry_field(NULL, 0, "port"), nullptr);
    kvnet_destroy_data(d);

    // An error reply has no entries to look into.
    d = kvnet_get_data_from_string("Error: closed");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(kvnet_get_data_entry_field(d, 0, "key"), nullptr);
    kvnet_destroy_data(d);
}

// Random texts built from the characters the parser reacts to: whatever the
// mix, it stays inside its buffers (the sanitizers watch) and gives a
// consistent record.
TEST(KvnetParse, RandomTextsGiveConsistentRecords)
{
    const char alphabet[] = {'\r', '\n', '\r', '\n', ':', ' ', '\t', 'a', 'E', 'r', 'o', 'c', 'k'};
    std::mt19937 rng(12345);
    for (int round = 0; round < 20000; round++) {
        std::string text;
        int length = (int)(rng() % 48);
        for (int i = 0; i < length; i++)
            text += alphabet[rng() % sizeof(alphabet)];
        KVNET_DATA *d = kvnet_get_data_from_string(text.c_str());
        if (!d)
            continue;
        ASSERT_NE(d->text, nullptr);
        ASSERT_GE(d->entries, 0);
        ASSERT_LE(strlen(d->text), text.size());
        int fields = -1;
        for (int i = 0; i < d->entries; i++) {
            const KVNET_DATA_ENTRY *e = d->entry[i];
            ASSERT_NE(e, nullptr);
            if (fields < 0)
                fields = e->fields;
            ASSERT_EQ(e->fields, fields) << text;
            bool unused = false;
            for (int f = 0; f < e->fields; f++) {
                ASSERT_EQ(e->field[f].name == NULL, e->field[f].value == NULL);
                // Used slots come first.
                if (!e->field[f].name)
                    unused = true;
                else
                    ASSERT_FALSE(unused) << text;
            }
            kvnet_get_data_entry_field(d, i, "a");
        }
        kvnet_destroy_data(d);
    }
}

TEST(KvnetParse, ErrorText)
{
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"Error: no such game", "no such game"},
        {"Error: x", "x"},
        {"Error: ", nullptr},
        {"Error", nullptr},
        {"ack", nullptr},
    };
    for (const Case &c : cases) {
        KVNET_DATA *d = kvnet_get_data_from_string(c.text);
        ASSERT_NE(d, nullptr) << c.text;
        if (c.error)
            EXPECT_STREQ(kvnet_get_error(d), c.error) << c.text;
        else
            EXPECT_EQ(kvnet_get_error(d), nullptr) << c.text;
        kvnet_destroy_data(d);
    }
    KVNET_DATA *d = kvnet_get_data_from_string("H\r\n\r\n");
    EXPECT_EQ(kvnet_get_error(d), nullptr);
    kvnet_destroy_data(d);
    EXPECT_EQ(kvnet_get_error(NULL), nullptr);
}

TEST(KvnetParse, ElementSplitIsBounded)
{
    std::string long_name = "\t" + std::string(400, 'n') + ": v";
    std::string long_value = "\tname: " + std::string(400, 'v');
    struct Case {
        std::string line;
        size_t length;
        int result;
        std::string name, value;
    } cases[] = {
        {"\tname: value", 512, 1, "name", "value"},
        {"xname:Xvalue", 512, 1, "name", "value"},
        {"\tname:", 512, 1, "name", ""},
        {"\tno colon", 512, 0, "", ""},
        {"", 512, 0, "", ""},
        {long_name, 512, 1, std::string(255, 'n'), "v"},
        {long_value, 300, 1, "name", std::string(43, 'v')},
        {"\tname: value", 257, 1, "name", ""},
        {"\tname: value", 256, 0, "", ""},
    };
    for (const Case &c : cases) {
        std::vector<char> out(c.length + 8, '#');
        EXPECT_EQ(kvnet_get_element(c.line.c_str(), out.data(), c.length), c.result) << c.line;
        if (c.result) {
            EXPECT_EQ(std::string(out.data()), c.name);
            EXPECT_EQ(std::string(out.data() + KVNET_ELEMENT_NAME_SIZE), c.value);
        }
        // Nothing past the given length is touched.
        for (size_t i = c.length; i < out.size(); i++)
            ASSERT_EQ(out[i], '#') << c.line;
    }
}

TEST(KvnetText, BoundedCopy)
{
    char buf[8];
    memset(buf, '#', sizeof(buf));
    kvnet_strcpy(buf, "abcdefghij", 5);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], '#');
    kvnet_strcpy(buf, "abc", sizeof(buf));
    EXPECT_STREQ(buf, "abc");
    kvnet_strcpy(buf, "abc", 1);
    EXPECT_STREQ(buf, "");
    kvnet_strcpy(buf, NULL, sizeof(buf));
    EXPECT_STREQ(buf, "");
    buf[0] = 'z';
    kvnet_strcpy(buf, "abc", 0);
    EXPECT_EQ(buf[0], 'z');
}

TEST(KvnetText, LineReaders)
{
    const char *text = "first\r\n\r\nthird line\r\nunfinished";
    size_t pos = 0;
    char *line = kvnet_read_line(text, &pos);
    EXPECT_STREQ(line, "first");
    free(line);
    EXPECT_EQ(pos, 7u);
    line = kvnet_read_line(text, &pos);
    EXPECT_STREQ(line, "");
    free(line);
    char out[6];
    // A line longer than the buffer is cut, and the position still moves past it.
    EXPECT_EQ(kvnet_get_line(text, &pos, out, sizeof(out)), 1);
    EXPECT_STREQ(out, "third");
    EXPECT_EQ(pos, 21u);
    EXPECT_EQ(kvnet_get_line(text, &pos, out, sizeof(out)), 0);
    EXPECT_EQ(kvnet_read_line(text, &pos), nullptr);
    EXPECT_EQ(pos, 21u);
    size_t beyond = strlen(text) + 5;
    EXPECT_EQ(kvnet_read_line(text, &beyond), nullptr);
    EXPECT_EQ(kvnet_get_line(text, &beyond, out, sizeof(out)), 0);
    EXPECT_EQ(kvnet_read_line(NULL, &pos), nullptr);
}

TEST(KvnetReply, BufferGrowsInBlocksAndStopsAtTheCap)
{
    KVNET_REPLY reply;
    reply.text = (char *)calloc(1, KVNET_REPLY_BLOCK);
    reply.length = 0;
    reply.capacity = KVNET_REPLY_BLOCK;
    ASSERT_NE(reply.text, nullptr);
    std::string chunk(4096, 'a');

    // 4095 bytes: need 4096 reaches the capacity, so it grows to 8192.
    EXPECT_EQ(kvnet_internal_write_function(&chunk[0], 1, 4095, &reply), 4095u);
    EXPECT_EQ(reply.capacity, 8192u);
    // 4096 more: need exactly 8192 grows it to 12288.
    EXPECT_EQ(kvnet_internal_write_function(&chunk[0], 4096, 1, &reply), 4096u);
    EXPECT_EQ(reply.length, 8191u);
    EXPECT_EQ(reply.capacity, 12288u);
    EXPECT_EQ(strlen(reply.text), 8191u);
    // Item size times item count is what counts.
    EXPECT_EQ(kvnet_internal_write_function(&chunk[0], 3, 5, &reply), 15u);
    EXPECT_EQ(reply.length, 8206u);
    EXPECT_EQ(reply.text[8206], '\0');

    // Fill up to the cap exactly; one more byte ends the transfer.
    std::string big((size_t)KVNET_MAX_REPLY_SIZE - reply.length, 'b');
    EXPECT_EQ(kvnet_internal_write_function(&big[0], 1, big.size(), &reply), big.size());
    EXPECT_EQ(reply.length, (size_t)KVNET_MAX_REPLY_SIZE);
    EXPECT_GT(reply.capacity, reply.length + 1);
    EXPECT_EQ(reply.capacity % KVNET_REPLY_BLOCK, 0u);
    EXPECT_EQ(kvnet_internal_write_function(&chunk[0], 1, 1, &reply), 0u);
    EXPECT_EQ(reply.length, (size_t)KVNET_MAX_REPLY_SIZE);
    // An item count whose product overflows is refused too.
    EXPECT_EQ(kvnet_internal_write_function(&chunk[0], (size_t)-1, 2, &reply), 0u);
    free(reply.text);
}

// Every line search reads only up to its line: a reply of 10,000 rows
// parses in well under a second of processor time even where each read is checked (the
// sanitizer build, where a search of the whole rest made it take half a
// minute).
TEST(KvnetParse, LongReplyParsesInLinearTime)
{
    std::string text = "Server list\r\n\r\n";
    for (int i = 0; i < 10000; i++)
        text += "\tname: server" + std::to_string(i) +
                "\r\n\tip: 127.0.0.1\r\n\tport: 5566\r\n\tcapacity: 1/16\r\n"
                "\tprivate: false\r\n\r\n";
    // The thread's own processor time: a loaded machine's waits are not the parser's.
    auto cpu_seconds = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double)t.tv_sec + t.tv_nsec / 1e9;
    };
    double start = cpu_seconds();
    KVNET_DATA *d = kvnet_get_data_from_string(text.c_str());
    double took = cpu_seconds() - start;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->entries, 10000);
    EXPECT_STREQ(kvnet_get_data_entry_field(d, 9999, "name"), "server9999");
    EXPECT_STREQ(kvnet_get_data_entry_field(d, 9999, "private"), "false");
    kvnet_destroy_data(d);
    EXPECT_LT(took, 1.0);
}

// Every entry gets the widest entry's room: one wide entry among many empty
// ones, all inside the reply cap, must not ask for gigabytes of slots. A
// wide reply inside the bound still parses whole.
TEST(KvnetParse, OneWideEntryAmongManyEmptyOnesIsNoReply)
{
    struct Case {
        int fields, empties;
        bool parses;
    } cases[] = {{100000, 100000, false}, {4096, 200, true}, {1, 200000, true}};
    for (const Case &c : cases) {
        std::string text = "H\r\n\r\n";
        for (int i = 0; i < c.fields; i++)
            text += "\ta:\r\n";
        text += "\r\n";
        for (int i = 0; i < c.empties; i++)
            text += "\r\n\r\n";
        ASSERT_LE(text.size(), (size_t)KVNET_MAX_REPLY_SIZE) << c.fields;
        KVNET_DATA *d = kvnet_get_data_from_string(text.c_str());
        EXPECT_EQ(d != nullptr, c.parses) << c.fields << " fields, " << c.empties << " empty entries";
        if (d) {
            EXPECT_EQ(d->entries, 1 + c.empties);
            EXPECT_EQ(d->entry[0]->fields, c.fields);
            EXPECT_STREQ(kvnet_get_data_entry_field(d, 0, "a"), "");
            EXPECT_EQ(kvnet_get_data_entry_field(d, d->entries - 1, "a"), nullptr);
        }
        kvnet_destroy_data(d);
    }
}

// Bytes that are not UTF-8 are the caller's to show: the parser keeps the
// whole line and the fields after it.
TEST(KvnetParse, InvalidUtf8KeepsTheRestOfTheEntry)
{
    const char *text = "H\r\n\r\n\tname: a\xff\xc3(b\xe2\x82\r\n\tcapacity: 3/16\r\n\r\n";
    KVNET_DATA *d = kvnet_get_data_from_string(text);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->entries, 1);
    EXPECT_STREQ(kvnet_get_data_entry_field(d, 0, "name"), "a\xff\xc3(b\xe2\x82");
    EXPECT_STREQ(kvnet_get_data_entry_field(d, 0, "capacity"), "3/16");
    kvnet_destroy_data(d);
}
