// What is printed of address books and lists, and where the parts of a
// printed line go.
#include <gtest/gtest.h>

#include "addressing/book_print.h"
#include "addressing/distribution_list.h"

namespace dm {
namespace {

book_entry person(const char* name, const char* email, const char* phone, const char* fax) {
    book_entry e;
    e.name = name;
    e.email = email;
    e.phone = phone;
    e.fax = fax;
    e.company = "Acme";
    e.key = "K";
    e.notes = "n";
    return e;
}

// The display part of Jane's address is dropped. Bo's empty fields still get their tabs, so every
// entry line has four parts and the columns stay aligned.
TEST(BookPrint, AbbreviatedListHasOneLinePerEntryWithTheBareAddress) {
    std::string text = book_print_text(
        "Friends", {person("Jane Smith", "Jane Smith <jane@x.org>", "0113", "0114"), person("Bo", "", "", "")},
        book_print_form::abbreviated);
    EXPECT_EQ(text, "Addresses from 'Friends'.\n\nJane Smith\tjane@x.org\t0113\t0114\nBo\t\t\t\n");
}

TEST(BookPrint, FullDetailsPutOneTabBetweenEachLabelAndItsValueInFieldOrder) {
    book_entry e = person("Jane", "jane@x.org", "1", "2");
    // person() leaves street and post empty; filling them gives each of the nine printed fields a
    // value, so the comparison at the end shows the complete order.
    e.street = "1 High St";
    e.post = "Leeds";
    std::string text = book_print_text("B", {e}, book_print_form::full);
    std::vector<std::string> values;
    // The heading ends with a blank line; adding 2 steps over both newlines to the first label.
    std::size_t at = text.find("\n\n") + 2;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.empty()) continue;
        std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // book_print_columns splits a full line at its first tab, so a second one would end up
        // inside the printed value.
        EXPECT_EQ(line.find('\t', tab + 1), std::string::npos) << line;
        values.push_back(line.substr(tab + 1));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"Jane", "Acme", "K", "1 High St", "Leeds", "jane@x.org", "1", "2", "n"}));
}

TEST(BookPrint, ColumnsFollowTheLayoutOfEachForm) {
    // W = 2000 - 200 = 1800: twelfths of 150; quarters of 450.
    auto abbreviated = book_print_columns("a\tb\tc\td", 200, 2000, book_print_form::abbreviated);
    ASSERT_EQ(abbreviated.size(), 4u);
    // The columns start 0, 2, 7 and 9 twelfths into W: 200 + 2 * 150 = 500, 200 + 7 * 150 = 1250
    // and 200 + 9 * 150 = 1550. Each is 5 narrower than its share, so the address gets 5 * 150 - 5
    // = 745 and the others 2 * 150 - 5 = 295. The last twelfth stays empty.
    const int lefts[] = {200, 500, 1250, 1550};
    const int widths[] = {295, 745, 295, 295};
    const char* texts[] = {"a", "b", "c", "d"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(abbreviated[i].left, lefts[i]) << i;
        EXPECT_EQ(abbreviated[i].width, widths[i]) << i;
        EXPECT_EQ(abbreviated[i].text, texts[i]) << i;
    }

    auto full = book_print_columns("Name:\tJane\tSmith", 200, 2000, book_print_form::full);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0].left, 200);
    // The label takes one quarter, 450 - 5 = 445. The value starts at 200 + 450 = 650 and takes
    // the other three, 3 * 450 - 5 = 1345.
    EXPECT_EQ(full[0].width, 445);
    EXPECT_EQ(full[1].left, 650);
    EXPECT_EQ(full[1].width, 1345);
    EXPECT_EQ(full[1].text, "Jane\tSmith");  // split at the first tab only

    // A line without a tab, such as the heading, is one column at the left margin in either form.
    for (auto form : {book_print_form::abbreviated, book_print_form::full}) {
        auto plain = book_print_columns("Addresses from 'B'.", 200, 2000, form);
        ASSERT_EQ(plain.size(), 1u);
        EXPECT_EQ(plain[0].left, 200);
        EXPECT_EQ(plain[0].text, "Addresses from 'B'.");
    }
}

TEST(BookPrint, ListPrintsItsSettingsThenItsAddresses) {
    list_contents l;
    l.title = "Team";
    l.reply_to = "boss@x.org";
    l.urgent = true;
    l.signature = 3;
    l.lines = {"a@x.org", "\\CC", "b@x.org"};
    // The path is only printed here, and no such file has to exist.
    std::string text = list_print_text("/h/TEAM.DML", l);
    EXPECT_NE(text.find("Title:\tTeam\n"), std::string::npos);
    EXPECT_NE(text.find("File:\t/h/TEAM.DML\n"), std::string::npos);
    EXPECT_NE(text.find("Reply to:\tboss@x.org\n"), std::string::npos);
    EXPECT_NE(text.find("Confirm reading:\tNo\n"), std::string::npos);
    EXPECT_NE(text.find("Urgent:\tYes\n"), std::string::npos);
    EXPECT_NE(text.find("Signature:\t3\n"), std::string::npos);
    // A blank line parts the settings from the addresses, and directives among the addresses, such
    // as \CC, are printed as they stand.
    EXPECT_TRUE(text.ends_with("Signature:\t3\n\na@x.org\n\\CC\nb@x.org\n")) << text;
}

}  // namespace
}  // namespace dm
