// The exchange formats: the book's own text format, vCard and CSV.
#include <gtest/gtest.h>

#include "addressing/book_csv.h"
#include "addressing/book_text.h"
#include "addressing/vcard.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace dm {
namespace {

// An entry with all text fields filled and with characters that the formats must escape or
// convert: a comma, a semicolon, quotes, a backslash and a byte outside ASCII.
book_entry full_entry() {
    book_entry e;
    e.name = "Jane Smith";
    e.company = "Acme, Ltd; \"East\"";
    e.key = "JS";
    e.street = "1 High St";
    e.post = "Leeds";
    e.phone = "0113";
    e.fax = "0114";
    e.notes = "Likes \x81 and \\ backslashes";  // OEM u-umlaut
    e.email = "jane@example.org";
    e.picture = "JANE";
    return e;
}

// Compares every field by number up to entry_field_count, so a newly added field is covered too.
// The picture can be left out because it does not survive the trip through a vCard.
void expect_same(const book_entry& a, const book_entry& b, bool with_picture = true) {
    for (int i = 0; i < entry_field_count; ++i) {
        auto f = static_cast<entry_field>(i);
        if (f == entry_field::picture && !with_picture) continue;
        EXPECT_EQ(field_of(a, f), field_of(b, f)) << "field " << i;
    }
}

TEST(BookText, ExportImportRoundTripAndReportsByEntryNumber) {
    // The host records the message boxes raised during parsing, so it has to exist before the
    // first parse.
    test::recording_host h;
    auto parsed = parse_book_text(format_book_text({full_entry()}));
    ASSERT_EQ(parsed.entries.size(), 1u);
    expect_same(parsed.entries[0], full_entry());
    EXPECT_EQ(h.box_count(), 0u);

    std::string text =
        "# a comment\n\n"
        "NAME: Ann\nkey:A\nE-Mail: ann@x\n--\n"  // 1: keywords ignore case
        "Name: NoKey\nE-mail: n@x\n--\n"        // 2: rejected
        "Name: Bob\nKey: B\n--\n"               // 3: no address: warned, kept
        "Colour: blue\n"                         // 4: unknown keyword
        "Name: Cy\nKey: C\nE-mail: cy@x\nNotes: " + std::string(300, 'n') + "\n";  // 4: no "--" at the end
    // Numbers count the entries of the file, rejected ones included: Bob is reported as 3 although
    // he is the second one kept. The unknown keyword is reported for entry 4, yet Cy is still kept
    // and only NoKey counts as rejected.
    parsed = parse_book_text(text);
    ASSERT_EQ(parsed.entries.size(), 3u);
    EXPECT_EQ(parsed.entries[0].email, "ann@x");
    EXPECT_EQ(parsed.entries[1].name, "Bob");
    // The 300 characters are cut to the 79 that the notes field holds.
    EXPECT_EQ(parsed.entries[2].notes.size(), 79u);
    EXPECT_EQ(parsed.rejected, 1);
    ASSERT_EQ(h.boxes.size(), 3u);
    EXPECT_EQ(h.boxes[0].number, 215);
    EXPECT_EQ(h.boxes[0].a, "2");
    EXPECT_EQ(h.boxes[1].number, 216);
    EXPECT_EQ(h.boxes[1].a, "3");
    EXPECT_EQ(h.boxes[2].number, 215);
    EXPECT_EQ(h.boxes[2].a, "4");
}

TEST(VCard, ExamplesOfTheStandards) {
    auto v4 = parse_vcards(*read_file(test::fixture("addressing/rfc6350.vcf")));
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0].name, "Simon Perreault");
    EXPECT_EQ(v4[0].company, "Viagenie");
    EXPECT_EQ(v4[0].street, "2875 Laurier, Suite D2-630");  // a folded line
    // Locality, region and postal code are joined by spaces, and the country follows after a
    // comma.
    EXPECT_EQ(v4[0].post, "Quebec QC G1V 2M2, Canada");
    EXPECT_EQ(v4[0].phone, "+1-418-656-9254;ext=102");
    EXPECT_EQ(v4[0].email, "simon.perreault@viagenie.ca");

    auto v3 = parse_vcards(*read_file(test::fixture("addressing/rfc2426.vcf")));
    ASSERT_EQ(v3.size(), 3u);  // Frank Dawson's two addresses, then Tim Howes
    EXPECT_EQ(v3[0].name, "Frank Dawson");
    EXPECT_EQ(v3[0].email, "Frank_Dawson@Lotus.com");
    EXPECT_EQ(v3[1].name, "Frank Dawson");
    // An entry holds one address, so a card with two becomes two entries that share the name.
    EXPECT_EQ(v3[1].email, "fdawson@earthlink.net");
    EXPECT_EQ(v3[0].street, "6544 Battleford Drive");
    EXPECT_EQ(v3[0].post, "Raleigh NC 27613-3502, U.S.A.");
    EXPECT_EQ(v3[0].phone, "+1-919-676-9515");
    EXPECT_EQ(v3[0].fax, "+1-919-676-9564");
    EXPECT_EQ(v3[2].company, "Netscape Communications Corp.");
}

TEST(VCard, QuotedPrintableUtf8AndCardsOtherProgramsWrite) {
    int skipped = 0;
    // The optional second argument receives the number of cards that gave no entry.
    auto cards = parse_vcards(*read_file(test::fixture("addressing/written_by_others.vcf")), &skipped);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(skipped, 1);  // the card without an address
    EXPECT_EQ(cards[0].name, "J\x81rgen M\x81ller");  // UTF-8 into the OEM set
    EXPECT_EQ(cards[0].notes, "Line one Line two");    // a soft line break and an encoded line end
    EXPECT_EQ(cards[0].fax, "+49 30 1234");            // version 2.1's bare types
    EXPECT_EQ(cards[1].name, "Zo\x89 \x8Fngstr\x94m PhD");  // commas cannot be in a name
    EXPECT_EQ(cards[1].key, "zoe");
    EXPECT_EQ(cards[1].email, "zoe@example.net");  // a grouped property
}

TEST(VCard, WrittenCardsReadBackAndRejoinAddresses) {
    // a and b differ only in their address, which is what lets the writer put them on one card;
    // other differs in name and notes and gets its own.
    book_entry a = full_entry(), b = full_entry();
    b.email = "jane@home.example";
    book_entry other = full_entry();
    other.name = "Someone Else With A Rather Long Name";
    other.notes = std::string(79, 'x');
    std::string text = format_vcards({a, b, other});
    EXPECT_EQ(text.find("BEGIN:VCARD\r\nVERSION:3.0\r\n"), 0u);
    EXPECT_NE(text.find("\r\nFN:Jane Smith\r\n"), std::string::npos);
    // vCard text needs a backslash before commas and semicolons, while quotes stay as they are.
    EXPECT_NE(text.find("ORG:Acme\\, Ltd\\; \"East\"\r\n"), std::string::npos);
    // The OEM byte 0x81 is written as the UTF-8 pair C3 BC, and the single backslash is doubled.
    EXPECT_NE(text.find("NOTE:Likes \xC3\xBC and \\\\ backslashes"), std::string::npos);
    std::size_t cards = 0;
    // Moving one past each hit keeps the next search from finding the same card again.
    for (std::size_t at = 0; (at = text.find("BEGIN:VCARD", at)) != std::string::npos; ++at) ++cards;
    EXPECT_EQ(cards, 2u);  // the two addresses of Jane are one card
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find("\r\n");
        // A line may have at most 75 bytes before its CRLF, so the long notes must have been
        // folded; parsing below has to join them again.
        EXPECT_LE(nl, 75u);
        rest.remove_prefix(nl + 2);
    }
    auto back = parse_vcards(text);
    // The shared card splits into its two addresses again, so three entries return from two cards.
    ASSERT_EQ(back.size(), 3u);
    expect_same(back[0], a, false);
    expect_same(back[1], b, false);
    expect_same(back[2], other, false);
}

TEST(Csv, HeaderNamesQuotingAndRoundTrip) {
    std::string problem;
    // The byte order mark is a literal of its own because the F of "First" is a hex digit and
    // would be read as part of the \xBF escape.
    std::string other =
        "\xEF\xBB\xBF" "First Name,Last Name,Display Name,Nickname,Primary Email,Work Phone,Home Phone,Notes\r\n"
        "Ann,Lee,,al,ann@x,\"1, 2\",99,\"two\r\nlines\"\r\n"
        "Bo,,\"Bo \"\"B\"\" Smith\",,bo@x,,,\r\n"
        ",,,,,,,\r\n";
    auto rows = parse_csv(other, problem);
    ASSERT_TRUE(rows) << problem;
    // The row of nothing but commas gives no entry.
    ASSERT_EQ(rows->size(), 2u);
    // Ann's Display Name is empty, so her name is put together from First Name and Last Name; Bo's
    // is filled and is used as it stands.
    EXPECT_EQ((*rows)[0].name, "Ann Lee");
    EXPECT_EQ((*rows)[0].key, "al");
    EXPECT_EQ((*rows)[0].phone, "1, 2");  // the first phone column wins
    // The CR and the LF inside the quotes each become a space, hence two.
    EXPECT_EQ((*rows)[0].notes, "two  lines");
    EXPECT_EQ((*rows)[1].name, "Bo \"B\" Smith");

    auto back = parse_csv(format_csv({full_entry()}), problem);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    expect_same((*back)[0], full_entry());

    // With no column name it knows, the parser returns nothing and gives the reason in problem.
    EXPECT_FALSE(parse_csv("Colour,Size\r\nred,1\r\n", problem));
    EXPECT_FALSE(problem.empty());
    // A semicolon works as the separator as well.
    EXPECT_TRUE(parse_csv("Name;E-mail\r\nCy;cy@x\r\n", problem));
}

}  // namespace
}  // namespace dm
