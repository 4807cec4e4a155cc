// The address books as the rest of the program uses them: finding every
// book of the user and of the shared directory, alias lookup when a
// message is addressed, key expansion ("Quick lookup") and completion of
// what the user is typing in an address field.
//
// Books are kept in memory between lookups and read again only when one
// of their files changed, so a lookup costs a binary search per book.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

// The shared book directory: $DMR, else the program directory.
std::string shared_book_dir();
// The .DMR files of the home mailbox directory, then of the shared
// directory, each group in name order.
std::vector<std::string> all_books();

struct alias_match {
    std::string address;     // the entry's e-mail address
    std::string book_title;  // the title of the book it came from
};

// Every distinct address (case ignored) of entries named name, from the
// books that take part in alias lookup.
std::vector<alias_match> alias_matches(std::string_view name);

// Chooses among several matches: the index chosen, or nullopt for none.
// The windows install the dialog that asks; without one the first is
// taken.
using duplicate_chooser = std::function<std::optional<std::size_t>(const std::vector<alias_match>&)>;
void install_duplicate_chooser(duplicate_chooser choose);

// The address for an alias, or empty: one match gives its address, several
// the first with first_match, else the one the user chooses.
std::string resolve_alias(std::string_view name, bool first_match);

// Lets the addressing code of outgoing mail resolve aliases through the
// address books, and the editor offer its lookups. Called once at start-up.
void install_address_books();

// "Quick lookup": replaces the last word of text (after the last blank,
// else the last comma) by the address of the first entry, in file order
// and book order, whose key begins with it. False when nothing matched or
// the result would reach 180 characters; text is then unchanged.
bool expand_key(std::string& text);

struct completion {
    std::string name;     // the entry's name, or the recent address itself
    std::string address;  // the e-mail address (empty for a recent address)
    std::string source;   // the book's title, or empty for a recent address
    // What goes into the field for it.
    std::string text() const;
};

// The word being typed in an address field: the text after its last comma
// with leading blanks skipped.
std::string_view completion_word(std::string_view field);

// Entries whose name or key begins with prefix (case ignored), from every
// book, then recently-used addresses that begin with it; at most limit,
// no text twice.
std::vector<completion> complete_address(std::string_view prefix, std::size_t limit = 10);

// Forgets the books kept in memory.
void forget_books();

}  // namespace dm
