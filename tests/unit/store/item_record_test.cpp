/*
 * Pins the byte layout of the fixed-size item record against a fixture in both directions, then
 * shows what a round trip keeps when the texts are longer than their fields. The last test covers
 * the title shown when a record has none of its own.
 */
#include "store/item_record.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(ItemRecord, MatchesHandWrittenFixture) {
    auto bytes = test::hex_fixture("store/item_record.hex");
    ASSERT_EQ(bytes.size(), item_record_size);
    item_record r;
    ASSERT_TRUE(decode(bytes, r));
    EXPECT_EQ(r.title, "Projects 2026");
    EXPECT_EQ(r.file_name, "TRAY0A1F.DMT");
    EXPECT_EQ(r.flags, item_tray | item_expanded);
    EXPECT_EQ(r.count, 1234);
    EXPECT_EQ(r.unread, 7);
    EXPECT_EQ(r.depth, 2);
    std::array<std::uint8_t, item_record_size> out{};
    encode(r, out);
    // The whole record is compared, so a byte that decode drops or encode fills differently fails
    // here.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin()));
}

TEST(ItemRecord, RoundTripCutsTextsToTheirFields) {
    item_record r;
    r.title = std::string(60, 'T');
    r.file_name = "FOLDERNAMETOOLONG.DMM";
    r.flags = item_shared | item_special;
    r.count = -1;
    r.unread = 0x7fffffff;
    r.depth = 0;
    std::array<std::uint8_t, item_record_size> out{};
    encode(r, out);
    EXPECT_EQ(out[51], 0);  // the title field keeps its NUL
    EXPECT_EQ(out[65], 0);
    item_record back;
    ASSERT_TRUE(decode(out, back));
    EXPECT_EQ(back.title, std::string(item_title_capacity, 'T'));
    // Only the first 13 characters fit, so the extension goes with the tail.
    EXPECT_EQ(back.file_name, "FOLDERNAMETOO");
    EXPECT_EQ(back.flags, r.flags);
    EXPECT_EQ(back.count, -1);
    EXPECT_EQ(back.unread, 0x7fffffff);
    // One byte less than a full record is refused.
    EXPECT_FALSE(decode(std::span<const std::uint8_t>(out.data(), item_record_size - 1), back));
}

TEST(ItemRecord, ShownTitleFallsBackToTheFileStem) {
    item_record r;
    r.file_name = "FOLD12AB.DMM";
    EXPECT_EQ(shown_title(r), "FOLD12AB");
    r.title = "Invoices";
    EXPECT_EQ(shown_title(r), "Invoices");
}

}  // namespace
}  // namespace dm
