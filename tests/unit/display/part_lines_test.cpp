/*
 * Tests the texts shown for the parts of a MIME message and the ways a part is taken out of it.
 * The cases read a fixture file into memory, parse it into a tree of parts, and pass a part, often
 * with the message bytes it came from, to the function under test. The tree and the bytes have to
 * belong to the same message.
 */
#include "display/part_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mime/charset.h"
#include "mime/stream.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "temp_dir.h"

namespace dm::ui {
namespace {

class PartLines : public ::testing::Test {
protected:
    // Runs once before the first case; the program directory, the resources and the character set
    // files it prepares are global state that the cases share.
    static void SetUpTestSuite() {
        program().program_dir = test::program_dir();
        open_resources(test::program_dir(), "");
        reset_charset_files();
    }
};

TEST_F(PartLines, MultipartLinesNameTypeAndDetails) {
    auto bytes = read_file(test::fixture("readers/multipart.cnm"));
    ASSERT_TRUE(bytes);
    memory_source src(*bytes);
    mime_part top;
    ASSERT_TRUE(mime_parse_message(src, top));
    ASSERT_EQ(top.parts.size(), 3u);
    EXPECT_EQ(part_type_text(top.parts[0]), "Text");
    EXPECT_EQ(part_details_text(top.parts[0]), "(no name)");
    EXPECT_EQ(part_type_text(top.parts[1]), "Image");
    EXPECT_EQ(part_details_text(top.parts[1]), "JPEG picture beach.jpg, The beach at noon");
    EXPECT_EQ(part_type_text(top.parts[2]), "Application data");
    EXPECT_EQ(part_details_text(top.parts[2]), "File route.pdf, type pdf");

    mime_part odd;
    odd.type = 7;  // a type the list lacks
    odd.type_name = "model";
    // Longer than the details line may be, so the size check below sees the text cut to exactly
    // the full width.
    odd.description = std::string(100, 'd');
    EXPECT_EQ(part_type_text(odd), "Other data");
    EXPECT_EQ(part_details_text(odd).size(), part_details_width);
    mime_part unnamed;
    // This type is described as a file, and both the name and the type fall back to Unknown when
    // the part gives neither.
    unnamed.type = 3;
    EXPECT_EQ(part_details_text(unnamed), "File Unknown, type Unknown");
}

TEST_F(PartLines, DigestEntriesAreTheEmbeddedMessagesSummaries) {
    auto bytes = read_file(test::fixture("readers/digest.cnm"));
    ASSERT_TRUE(bytes);
    memory_source src(*bytes);
    mime_part top;
    ASSERT_TRUE(mime_parse_message(src, top));
    auto entries = digest_entries(*bytes, top);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].sender, "Dan");
    EXPECT_EQ(entries[0].subject, "\u03a4\u03bf\u03bc\u03ac\u03c4\u03b5\u03c2");  // as sent, beyond ANSI
    EXPECT_EQ(entries[1].sender, "Eve");
    EXPECT_EQ(entries[1].subject, "Re: Tomatoes");
    EXPECT_FALSE(entries[1].summary.date_text.empty());
    EXPECT_TRUE(entries[1].summary.flags & flag_urgent);
    EXPECT_FALSE(entries[0].summary.flags & flag_urgent);
}

// Of the two blanks in " 5 Mar 24  9:05" one is the separator and the other stays with the time as
// its padding, giving " 9:05". Text without a blank is all date.
TEST_F(PartLines, DateTextSplitsAtItsLastRunOfBlanks) {
    struct {
        const char* text;
        const char* date;
        const char* time;
    } cases[] = {
        {"12 Mar 24 14:05", "12 Mar 24", "14:05"},
        {" 5 Mar 24  9:05", " 5 Mar 24", " 9:05"},
        {"nodate", "nodate", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        auto [d, t] = split_date_text(c.text);
        EXPECT_EQ(d, c.date) << c.text;
        EXPECT_EQ(t, c.time) << c.text;
    }
    // Counts characters, not bytes: two of the three accented letters remain, which is four bytes
    // of UTF-8.
    EXPECT_EQ(cut_characters("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9");
}

}  // namespace
}  // namespace dm::ui

namespace dm::ui {
namespace {

// A digest entry is written out as a message file, and an attachment is decoded to an open
// descriptor.
TEST_F(PartLines, PartsBecomeFilesAndMessagesOfTheirOwn) {
    auto bytes = read_file(test::fixture("readers/digest.cnm"));
    ASSERT_TRUE(bytes);
    memory_source src(*bytes);
    mime_part top;
    ASSERT_TRUE(mime_parse_message(src, top));
    test::temp_dir dir;
    std::string path;
    ASSERT_TRUE(part_to_message_file(*bytes, top.parts[1], dir.path(), path));
    auto copy = read_file(path);
    ASSERT_TRUE(copy);
    // Searching backwards from position 0 makes this a test of the beginning: the new file must
    // start with the embedded message's own headers, with nothing of the digest before them.
    EXPECT_EQ(copy->rfind("From: Eve <eve@example.org>\r\n", 0), 0u) << *copy;
    EXPECT_EQ(copy->find("Gardening digest"), std::string::npos);

    auto data = read_file(test::fixture("readers/multipart.cnm"));
    memory_source dsrc(*data);
    mime_part multi;
    ASSERT_TRUE(mime_parse_message(dsrc, multi));
    std::string out = dir.file("route.pdf");
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(decode_part_body(*data, multi.parts[2], fd));
    ::close(fd);
    // The expected data has bytes above 0x7F, which a character set conversion on the way would
    // change.
    EXPECT_EQ(read_file(out).value_or(""), std::string("%PDF-1.4\n%\xc3\xa4\xc3\xbc\xc3\xb6\xc3\x9f\n"));
}

}  // namespace
}  // namespace dm::ui
