/*
 * Holds the header, entry and index records of an address book to their exact byte layout. Each
 * fixture is decoded, its fields are compared, and the result is encoded again and matched byte
 * for byte, so a moved or resized field fails in one direction or the other. The index record is
 * also built from a decoded entry, which ties the two layouts together.
 */
#include "addressing/book_records.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace dm {
namespace {

TEST(BookRecords, HeaderMatchesItsFixtureBothWays) {
    auto bytes = test::hex_fixture("addressing/header.hex");
    ASSERT_EQ(bytes.size(), book_header_size);
    book_header h;
    ASSERT_TRUE(decode(bytes, h));
    EXPECT_EQ(h.title, "Friends");
    EXPECT_TRUE(h.exclude_from_aliases);
    EXPECT_EQ(h.paste_mode, book_paste_addresses);
    EXPECT_EQ(h.sort_order, book_sort_by_key);
    EXPECT_EQ(h.left, 40);
    EXPECT_EQ(h.top, 20);
    EXPECT_EQ(h.width, 300);
    EXPECT_EQ(h.height, 200);
    // The buffer starts uninitialised, so the comparison also shows that encode writes every byte
    // of the record, unused ones included.
    std::uint8_t out[book_header_size];
    encode(h, out);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out));
}

TEST(BookRecords, EntryMatchesItsFixtureBothWays) {
    auto bytes = test::hex_fixture("addressing/entry.hex");
    ASSERT_EQ(bytes.size(), book_entry_size);
    book_entry e;
    ASSERT_TRUE(decode(bytes, e));
    EXPECT_EQ(e.flags, 0);
    EXPECT_EQ(e.name, "Jane Smith");
    EXPECT_EQ(e.company, "Acme Ltd");
    EXPECT_EQ(e.key, "JS");
    EXPECT_EQ(e.street, "1 High Street");
    EXPECT_EQ(e.post, "Leeds LS1 1AA");
    EXPECT_EQ(e.phone, "0113 496 0000");
    EXPECT_EQ(e.fax, "0113 496 0001");
    EXPECT_EQ(e.notes, "Met at the fair");
    EXPECT_EQ(e.email, "jane@example.org");
    EXPECT_EQ(e.picture, "JANE");
    std::uint8_t out[book_entry_size];
    encode(e, out);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out));
}

TEST(BookRecords, IndexRecordMatchesItsFixtureAndIsBuiltFromTheEntry) {
    auto bytes = test::hex_fixture("addressing/index.hex");
    ASSERT_EQ(bytes.size(), book_index_size);
    book_entry e;
    ASSERT_TRUE(decode(test::hex_fixture("addressing/entry.hex"), e));
    // 258 is 0x0102, two different bytes, so a number stored in the wrong byte order would not
    // match the fixture.
    index_record r = index_of(e, 258);
    std::uint8_t out[book_index_size];
    encode(r, out);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out));
    index_record back;
    ASSERT_TRUE(decode(bytes, back));
    EXPECT_EQ(back.entry_number, 258u);
    // The index keeps fewer characters of a phone number than the entry: the 13 of "0113 496 0000"
    // are cut to 11.
    EXPECT_EQ(back.phone, "0113 496 00");
}

TEST(BookRecords, FullFieldsKeepTheirNulAndShortInputIsRefused) {
    book_entry e;
    e.name = std::string(60, 'n');  // wider than its 40 bytes
    e.email = std::string(99, 'e');  // exactly the limit
    std::uint8_t out[book_entry_size];
    encode(e, out);
    // The name follows the two bytes of flags, so its 40 bytes end at offset 2 + 39. That last
    // byte stays NUL, which leaves 39 characters of the 60.
    EXPECT_EQ(out[2 + 39], 0);
    book_entry back;
    ASSERT_TRUE(decode(std::span<const std::uint8_t>(out, book_entry_size), back));
    EXPECT_EQ(back.name, std::string(39, 'n'));
    EXPECT_EQ(back.email, e.email);
    // One byte less than a full record is refused; there is no partial decode.
    EXPECT_FALSE(decode(std::span<const std::uint8_t>(out, book_entry_size - 1), back));
    book_header h;
    EXPECT_FALSE(decode(std::span<const std::uint8_t>(out, 100), h));
}

}  // namespace
}  // namespace dm
