/*
 * Checks how an alias typed as a name turns into an address: the books of the home and shared
 * directories are searched through their indexes, one match is taken at once, and several go to an
 * installed chooser. Key expansion and completion draw on the same books, completion on the recent
 * addresses as well. The chooser, the alias lookup, the identity and the service flag are
 * process-wide, so a test that installs or changes one puts it back before it ends.
 */
#include "addressing/book_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "addressing/recent_list.h"
#include "book_support.h"
#include "compose/address.h"
#include "compose/editor_commands.h"
#include "startup/identity.h"

namespace dm {
namespace {

using Lookup = test::Books;

TEST_F(Lookup, AliasesComeFromHomeThenSharedBooksEachAddressOnce) {
    book(home, "MINE.DMR", {entry("Jane", "J", "jane@home.org")});
    // This Jane differs from the one in the home book only in case, so she counts as the same
    // address. The home book is searched first, and its spelling and title are the ones reported.
    book(shared, "ALL.DMR", {entry("jane", "J", "JANE@home.org"), entry("Bob", "B", "bob@x.org")});
    auto matches = alias_matches("JANE");
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].address, "jane@home.org");
    EXPECT_EQ(matches[0].book_title, "MINE.DMR");
    EXPECT_EQ(resolve_alias("bob", false), "bob@x.org");
    EXPECT_TRUE(alias_matches("").empty());
    EXPECT_TRUE(alias_matches("Nobody").empty());
}

TEST_F(Lookup, SeveralAddressesAskTheChooserUnlessTheFirstIsWanted) {
    book(home, "A.DMR", {entry("Jane", "J", "one@x")});
    book(home, "B.DMR", {entry("Jane", "J", "two@x"), entry("Jane", "J", "three@x")});
    std::size_t offered = 0;
    install_duplicate_chooser([&](const std::vector<alias_match>& m) -> std::optional<std::size_t> {
        offered = m.size();
        // The answer is an index into the offered matches, counted from 0, so 2 picks three@x.
        // With the second argument of resolve_alias true, the first match is returned instead.
        return 2;
    });
    EXPECT_EQ(resolve_alias("jane", true), "one@x");
    EXPECT_EQ(resolve_alias("jane", false), "three@x");
    EXPECT_EQ(offered, 3u);
    // A chooser that picks nothing makes the alias resolve to an empty string, not to the first
    // match.
    install_duplicate_chooser([](const std::vector<alias_match>&) { return std::nullopt; });
    EXPECT_EQ(resolve_alias("jane", false), "");
    // The chooser outlives this test unless it is removed here, and later tests would go on being
    // asked through it.
    install_duplicate_chooser(nullptr);
}

TEST_F(Lookup, ExcludedBooksAndLongNamesFollowTheIndex) {
    std::string quiet = book(home, "Q.DMR", {entry("Hidden", "H", "h@x")});
    auto h = read_book_header(quiet);
    // The flag lives in the header of the book, so the entry stays in the file and only alias
    // lookup passes it over.
    h->exclude_from_aliases = true;
    ASSERT_TRUE(write_book_header(quiet, *h));
    EXPECT_TRUE(alias_matches("Hidden").empty());
    // The index holds 35 characters of a name: lookup goes by those.
    std::string longname = "Bartholomew Fitzwilliam Montgomery-Smythe";
    // The name has 41 characters. Lookup cuts the wanted name to 35 as the index does, so the full
    // name and its first 35 characters find the same entry.
    book(home, "L.DMR", {entry(longname, "BFM", "bfm@x")});
    EXPECT_EQ(alias_matches(longname).size(), 1u);
    EXPECT_EQ(alias_matches(longname.substr(0, 35)).size(), 1u);
}

TEST_F(Lookup, BooksOthersMayWriteAreNotObeyed) {
    std::string path = book(home, "OPEN.DMR", {entry("Eve", "E", "eve@x")});
    // Mode 0666 lets group and others write the file, and that alone makes lookup pass over the
    // whole book.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_TRUE(alias_matches("Eve").empty());
}

TEST_F(Lookup, TheAddressCodeResolvesAliasesOnceInstalled) {
    book(home, "A.DMR", {entry("Jane", "J", "jane@x.org")});
    install_address_books();
    std::size_t pos = 0;
    // Only the first item of the list is returned, already resolved; bob is left for a later call
    // that goes on from pos.
    EXPECT_EQ(split_address_list("Jane, bob", pos), "jane@x.org");
    install_alias_lookup(nullptr);
}

// The editor's addressing items wait for the address books; the logged-in
// users follow the network module's flag and the MHS directory its MHS
// flags, as in the main window's menu.
TEST_F(Lookup, InstallingTheBooksEnablesTheEditorsAddressingItems) {
    set_address_book_service_available(false);
    EXPECT_FALSE(current_editor_services().user_lists);
    install_address_books();
    // The loop overwrites the flags in the process-wide identity, so a copy is kept to restore
    // afterwards.
    network_identity saved = identity();
    struct row {
        std::uint16_t module_flags, mhs_flags;
        bool logged_in, mhs;
    } rows[] = {{0, 0, true, false}, {0x4, 0x11, false, true}, {0, 0x1, true, false}};
    // Module flag 0x4 turns logged_in_users off. For the MHS directory 0x1 alone is not enough,
    // while 0x11 turns it on.
    for (const row& r : rows) {
        identity().module_flags = r.module_flags;
        identity().mhs_flags = r.mhs_flags;
        editor_services s = current_editor_services();
        EXPECT_TRUE(s.address_books && s.user_lists && s.distribution_lists);
        EXPECT_EQ(s.logged_in_users, r.logged_in) << r.module_flags;
        EXPECT_EQ(s.mhs_directory, r.mhs) << r.mhs_flags;
    }
    identity() = saved;
    install_alias_lookup(nullptr);
    set_address_book_service_available(false);
}

TEST_F(Lookup, KeyExpansionReplacesTheLastWord) {
    book(home, "A.DMR", {entry("Zed", "XYZ", "zed@x"), entry("Abe", "ABC", "abe@x.org"), entry("Abd", "ABD", "abd@x")});
    struct row {
        std::string text, expected;
        bool expanded;
    } rows[] = {
        {"Tom, ab", "Tom, abe@x.org", true},     // first in file order, not in name order
        {"abd", "abd@x", true},
        {"x y", "x y", false},                    // nothing begins with "y"
        {"", "", false},
        {std::string(175, 'q') + " ab", std::string(175, 'q') + " ab", false},  // would pass 179
    };
    for (row r : rows) {
        EXPECT_EQ(expand_key(r.text), r.expanded) << r.expected;
        EXPECT_EQ(r.text, r.expected);
    }
}

TEST_F(Lookup, CompletionByNameKeyAndRecentAddresses) {
    book(home, "A.DMR", {entry("Jane Smith", "JS", "jane@x"), entry("John", "JO", "john@x"), entry("Bob", "JB", "bob@x")});
    ASSERT_TRUE(record_recent(recent_addresses_path(), "jack@y.org", recent_addresses_max));
    // This address is also in the book, so the completions below must offer it once, from the
    // book.
    ASSERT_TRUE(record_recent(recent_addresses_path(), "jane@x", recent_addresses_max));
    std::vector<std::string> texts;
    for (const completion& c : complete_address("j")) texts.push_back(c.text());
    // Names first, then keys (Bob's "JB"), then recent ones not already offered.
    EXPECT_EQ(texts, (std::vector<std::string>{"jane@x", "john@x", "bob@x", "jack@y.org"}));
    EXPECT_EQ(complete_address("j", 2).size(), 2u);
    EXPECT_TRUE(complete_address("").empty());
    EXPECT_EQ(completion_word("Tom, ja"), "ja");
    EXPECT_EQ(completion_word("ja"), "ja");
}

}  // namespace
}  // namespace dm
