/*
 * Builds a small resource file in memory, writes it to a temporary directory and reads it back
 * through resource_file. The good and bad cases share one builder: a bad file differs from a good
 * one in its identity value, its length or its format bytes. The results keep two failures apart:
 * a file that is missing, cut short or of another format counts as not found, while a well-formed
 * one with the wrong identity is invalid.
 */
#include "startup/resource_file.h"

#include <gtest/gtest.h>

#include "platform/coding.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace dm {
namespace {

// A hand-built file: identity item, a text, a list, a message, closing entry.
std::string sample_file(std::uint16_t identity) {
    std::string data;
    // 39 bytes: a 4-byte header, then five entries of 7 bytes holding offset (4), length (2) and
    // kind (1).
    std::vector<std::uint8_t> dir(4 + 5 * 7);
    put_u16le(dir, 0, 0x0231);
    put_u16le(dir, 2, 5);
    auto entry = [&](int i, std::string bytes, int kind) {
        // Offsets count from the end of the directory, since data does not include it: entry 0 is
        // at 0, entry 1 at 2, entry 2 at 12.
        put_u32le(dir, 4 + 7 * i, static_cast<std::uint32_t>(data.size()));
        put_u16le(dir, 8 + 7 * i, static_cast<std::uint16_t>(bytes.size()));
        put_u8(dir, 10 + 7 * i, static_cast<std::uint8_t>(kind));
        data += bytes;
    };
    std::string id(2, '\0');
    id[0] = static_cast<char>(identity & 0xFF);
    id[1] = static_cast<char>(identity >> 8);
    entry(0, id, 115);
    entry(1, std::string("[Section]\0", 10), 1);
    // list: 6 unread bytes, count 2, offsets 0, 2, 6, texts "a" "bcd"
    entry(2, std::string("\0\0\0\0\0\0\2\0" "\0\0\0\0" "\2\0\0\0" "\6\0\0\0" "a\0bcd\0", 26), 3);
    entry(3, std::string("Title\nValue %s is %d.\0", 22), 10);
    entry(4, "never read", 1);
    return std::string(reinterpret_cast<char*>(dir.data()), dir.size()) + data;
}

TEST(ResourceFile, ReadsItemsOfEachKind) {
    test::temp_dir t;
    resource_file f;
    ASSERT_EQ(f.open(t.write("WINDMAIL.DAT", sample_file(231))), resource_file::open_result::ok);
    EXPECT_EQ(f.item_count(), 4u);
    EXPECT_EQ(*f.read_text(1), "[Section]");
    EXPECT_FALSE(f.read_item(1, item_message)) << "kind must match";
    auto list = f.read_list(2);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::string>{"a", "bcd"}));
    auto m = f.message_text(3, "x", "42");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->title, "Title");
    EXPECT_EQ(m->text, "Value x is 42.");
    EXPECT_FALSE(f.read_item(4)) << "the last directory entry is never an item";
    EXPECT_FALSE(f.read_item(-1));
}

TEST(ResourceFile, RejectsBadFiles) {
    test::temp_dir t;
    resource_file f;
    EXPECT_EQ(f.open(t.file("none")), resource_file::open_result::not_found);
    EXPECT_EQ(f.open(t.write("A", sample_file(230))), resource_file::open_result::invalid);
    std::string whole = sample_file(231);
    EXPECT_EQ(f.open(t.write("B", whole.substr(0, 3))), resource_file::open_result::not_found);
    // 20 bytes end inside the third directory entry, which starts at byte 18.
    EXPECT_EQ(f.open(t.write("C", whole.substr(0, 20))), resource_file::open_result::not_found);
    std::string zero_format = whole;
    // Byte 1 is the high half of the format word, so 0x0231 becomes 0x0031.
    zero_format[1] = 0;
    EXPECT_EQ(f.open(t.write("D", zero_format)), resource_file::open_result::not_found);
}

TEST(ResourceFile, InvalidFileShowsTheStopBox) {
    test::temp_dir t;
    test::recording_host h;
    t.write("WINDMAIL.DAT", sample_file(230));
    EXPECT_EQ(open_resources(t.path(), ""), resource_file::open_result::invalid);
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_EQ(h.boxes[0].a, "Resource file error");
    EXPECT_EQ(h.boxes[0].b, t.file("WINDMAIL.DAT") + " is invalid, or an incorrect version.");
}

TEST(ResourceFile, CompiledFileOpens) {
    resource_file f;
    ASSERT_EQ(f.open(path_join(test::program_dir(), "WINDMAIL.DAT")), resource_file::open_result::ok);
}

TEST(FormatMessage, TakesTwoTextArguments) {
    EXPECT_EQ(format_message("%s and %s", "a", "b"), "a and b");
    // A third %s finds no argument and yields nothing, which leaves two spaces; %n is copied as
    // text.
    EXPECT_EQ(format_message("%s %s %s %n", "a", "b"), "a b  %n");
}

}  // namespace
}  // namespace dm
