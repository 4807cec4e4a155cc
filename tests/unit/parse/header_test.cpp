#include "parse/header.h"

#include <gtest/gtest.h>

#include <string>

#include "parse/text_source.h"

namespace dm {
namespace {

// The line reader's cut: a line of size - 2 bytes keeps its LF, one of
// size - 1 bytes or more is cut to size - 1 bytes without a line end.
TEST(LineReader, CutsAtSizeMinusOne) {
    struct row {
        std::string input;
        std::vector<std::string> lines;
    };
    const std::vector<row> rows = {
        {"abcdef\nx\n", {"abcdef\n", "x\n"}},     // 6 + LF fits in 7
        {"abcdefg\nx\n", {"abcdefg", "x\n"}},     // 7 before the LF: cut, LF dropped
        {"abcdefghijk\nx\n", {"abcdefg", "x\n"}}, // the rest of the line dropped
        {"ab\r\ncd", {"ab\r\n", "cd"}},           // CR kept; last line without LF
        {"ab\x1A" "cd\n", {"ab"}},                // 0x1A ends the message
        {"\x1A" "cd\n", {}},
    };
    for (const auto& r : rows) {
        text_source in(r.input);
        std::vector<std::string> got;
        std::string line;
        while (in.read_line(line, 8)) got.push_back(line);
        EXPECT_EQ(got, r.lines) << r.input;
    }
}

TEST(LineReader, FileSourceReadsAcrossBuffersAndStopsAtEndByte) {
    // A line longer than the source's buffer, then a 0x1A and a second message.
    std::string big(40000, 'x');
    std::string text = "H: 1\n" + big + "\nlast\n\x1A" "next\n";
    FILE* f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
    text_source in(fileno(f), 0);
    std::string line, rest;
    ASSERT_TRUE(in.read_line(line, 512));
    EXPECT_EQ(line, "H: 1\n");
    ASSERT_TRUE(in.read_line(line, 512));
    EXPECT_EQ(line, big.substr(0, 511));
    ASSERT_TRUE(in.read_rest(rest));
    EXPECT_EQ(rest, "last\n");
    EXPECT_EQ(in.get(), -1);
    EXPECT_EQ(in.tell(), text.find('\x1A'));
    ASSERT_TRUE(in.seek(in.tell() + 1));
    ASSERT_TRUE(in.read_line(line, 512));
    EXPECT_EQ(line, "next\n");
    std::fclose(f);
}

TEST(HeaderLine, UnfoldsDropsCrAndStopsAtEmptyLine) {
    text_source in(std::string_view("Subject: one\r\n\ttwo\r\n three\r\nTo: x\r\n\r\n\tbody\n"));
    std::string line;
    EXPECT_EQ(read_header_line(in, line), '\n');
    EXPECT_EQ(line, "Subject: one\ttwo three");
    read_header_line(in, line);
    EXPECT_EQ(line, "To: x");
    // The empty line ends the header even though a tab follows it.
    read_header_line(in, line);
    EXPECT_EQ(line, "");
    std::string body;
    in.read_line(body);
    EXPECT_EQ(body, "\tbody\n");
}

TEST(HeaderLine, HugeLineIsCutAndTheNextLineStillRead) {
    std::string text = "X-Big: " + std::string(1 << 20, 'a') + "\nFrom: f@x\n\n";
    text_source in(text);
    std::string line;
    read_header_line(in, line);
    EXPECT_EQ(line.size(), header_line_size - 1);
    read_header_line(in, line);
    EXPECT_EQ(line, "From: f@x");
    EXPECT_EQ(read_header_line(in, line), '\n');
    EXPECT_EQ(read_header_line(in, line), -1);
}

TEST(HeaderLine, SplitAndValue) {
    struct row {
        std::string line;
        bool splits;
        std::string name, value;
    };
    const std::vector<row> rows = {
        {"Subject  : \t hello\r\n", true, "Subject", "hello"},
        {"To:x:y", true, "To", "x:y"},
        {" continued: no", false, "", ""},
        {"no colon here", false, "", ""},
        {"Empty:", true, "Empty", ""},
    };
    for (const auto& r : rows) {
        auto f = split_header_line(r.line);
        ASSERT_EQ(f.has_value(), r.splits) << r.line;
        if (!f) continue;
        EXPECT_EQ(f->name, r.name);
        EXPECT_EQ(f->value, r.value);
    }
    EXPECT_EQ(header_value("Date:  \t\r\n x"), "x");
    EXPECT_EQ(header_value("no colon"), "no colon");
}

TEST(HeaderLine, MhsLineDropsLeadingDigits) {
    text_source in(std::string_view("000Importance: High\n20MCB-options: YN\n"));
    std::string line;
    ASSERT_TRUE(read_mhs_line(in, line));
    EXPECT_EQ(line, "Importance: High\n");
    ASSERT_TRUE(read_mhs_line(in, line));
    EXPECT_EQ(line, "MCB-options: YN\n");
    EXPECT_FALSE(read_mhs_line(in, line));
}

}  // namespace
}  // namespace dm
