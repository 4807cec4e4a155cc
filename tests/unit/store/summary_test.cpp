/*
 * Checks the binary records for message summaries and folder headers. Fixtures written by hand as
 * hex fix the layout, and decode and encode are each compared with them, so an error made the same
 * way in both cannot cancel out. Further tests fill the fields to their limits, cut the input
 * short and leave out a terminating NUL.
 */
#include "store/summary.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "platform/fs.h"
#include "store/folder_file.h"
#include "temp_dir.h"

namespace dm {
namespace {

// These values mirror store/summary.hex; change the two together.
message_summary sample_summary() {
    message_summary s;
    s.flags = 0x00080080;
    s.offset = 128;
    s.index = 3;
    s.file_name.assign("1A2B3C.CNR");
    s.sender.assign("Fred Smith");
    s.subject.assign("Hello");
    s.date_text.assign(" 3 Feb 26 10:00");
    s.colour = 5;
    s.date_value = 19333980;
    s.size = 200;
    return s;
}

// Compares field by field, so that a failure names the field that differs.
void expect_same(const message_summary& a, const message_summary& b) {
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.file_name.view(), b.file_name.view());
    EXPECT_EQ(a.sender.view(), b.sender.view());
    EXPECT_EQ(a.subject.view(), b.subject.view());
    EXPECT_EQ(a.date_text.view(), b.date_text.view());
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.date_value, b.date_value);
    EXPECT_EQ(a.size, b.size);
}

TEST(SummaryRecord, MatchesHandWrittenFixture) {
    auto bytes = test::hex_fixture("store/summary.hex");
    ASSERT_EQ(bytes.size(), summary_size);
    message_summary s;
    ASSERT_TRUE(decode(bytes, s));
    expect_same(s, sample_summary());
    std::array<std::uint8_t, summary_size> out{};
    encode(sample_summary(), out);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
}

TEST(SummaryRecord, RoundTripOfFullFields) {
    message_summary s;
    s.flags = 0xFFFFFFFF;
    s.offset = 0xFFFFFFF0;
    s.index = 65535;
    s.file_name.assign(std::string(13, 'N'));
    // Bytes above 0x7F must come back unchanged.
    s.sender.assign(std::string(29, '\x84'));
    s.subject.assign(std::string(35, 'S'));
    s.date_text.assign(std::string(15, 'D'));
    s.colour = 15;
    // Dates are signed: a negative value must survive the round trip.
    s.date_value = -48211200;
    s.size = 0x7FFFFFFF;
    std::array<std::uint8_t, summary_size> out{};
    encode(s, out);
    message_summary back;
    ASSERT_TRUE(decode(out, back));
    expect_same(back, s);
    // A record one byte short is refused.
    EXPECT_FALSE(decode(std::span<const std::uint8_t>(out.data(), summary_size - 1), back));
}

TEST(SummaryRecord, TextWithoutNulIsReadToTheFieldWidth) {
    auto bytes = test::hex_fixture("store/summary.hex");
    // All 14 bytes are filled, yet 13 characters come back, and the sender that follows is not
    // drawn into the name.
    std::fill(bytes.begin() + 10, bytes.begin() + 24, 'A');  // file name field full, no NUL
    message_summary s;
    ASSERT_TRUE(decode(bytes, s));
    EXPECT_EQ(s.file_name.view(), std::string(13, 'A'));
    EXPECT_EQ(s.sender.view(), "Fred Smith");
}

TEST(FolderHeaderRecord, MatchesHandWrittenFixtureAndRoundTrips) {
    auto bytes = test::hex_fixture("store/folder_header.hex");
    ASSERT_EQ(bytes.size(), folder_header_size);
    folder_header h;
    ASSERT_TRUE(decode(bytes, h));
    folder_header expected{"Inbox", 2, 1, 24000, {10, 20, 630, -1}};
    EXPECT_EQ(h, expected);
    std::array<std::uint8_t, folder_header_size> out{};
    encode(expected, out);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));

    // The number fields sit at the limits of 16 and 32 bits, the last four being signed. The title
    // is longer than its field.
    folder_header full{std::string(60, 'T'), 65535, 65535, 0xFFFFFFFF, {-32768, 32767, 0, 1}};
    encode(full, out);
    folder_header back;
    ASSERT_TRUE(decode(out, back));
    // encode cuts the long title without refusing it, so the expected value is cut to the same
    // capacity before comparing.
    full.title.resize(folder_title_capacity);
    EXPECT_EQ(back, full);
}

}  // namespace
}  // namespace dm
