// Address book files: creating a book, loading its name index for a window
// or a lookup, reading and writing entries, deleting and compacting.
//
// Every operation opens, works and closes; no lock is held between
// operations. Each change is a read-modify-write under the book's
// exclusive lock (file_lock), so two users changing one shared book lose
// no entry: appending writes the new entry at the end of the entries file
// and rewrites the index; updating, deleting and compacting rewrite both
// files (temporary file, fsync, rename), so a crash leaves the old book or
// the new one. Loading takes the shared lock.
//
// A damaged book opens with what is readable: a torn last entry is left
// out, index records naming no entry are dropped, and an index that does
// not match the entries (missing, torn, or written by a run that stopped
// between the two files) is rebuilt in memory from the entries; `problem`
// then says what was wrong, and the next change writes a sound index.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addressing/book_records.h"

namespace dm {

// Message numbers of address books.
constexpr int msg_paste_too_long = 17;
constexpr int msg_entry_no_name = 18;
constexpr int msg_entry_name_comma = 19;
constexpr int msg_entry_no_address = 20;
constexpr int msg_book_operation_failed = 81;
constexpr int msg_import_rejected = 215;
constexpr int msg_import_no_address = 216;
constexpr int msg_dropped_on_own_book = 249;
constexpr int msg_copy_picture = 276;

// The index file of a book: the same name with the extension ".DM!" (or
// ".DM1" for the key ordered index), in the case the book's name uses.
std::string name_index_path(std::string_view book);
std::string key_index_path(std::string_view book);

// A new book: the header with the title and an empty index. Refuses to
// overwrite an existing book.
bool create_book(std::string_view path, std::string_view title);
// A new book in the home mailbox directory: "<file_name>.DMR", or
// "ADDRxxxx.DMR" with a random number when file_name is empty (up to 20
// tries). The path, or nullopt when the name is taken or not a plain name.
std::optional<std::string> create_new_book(std::string_view title, std::string_view file_name);

struct book_view {
    book_header header;
    std::vector<index_record> index;  // name order
    std::size_t entry_count = 0;      // entries in the file, deleted ones included
    std::string problem;              // empty when the book was sound
};

// The header and the name index; nullopt (errno set) when the book cannot
// be read at all.
std::optional<book_view> load_book(std::string_view path);
// The header alone.
std::optional<book_header> read_book_header(std::string_view path);
// Every entry in file order (deleted ones included).
std::optional<std::vector<book_entry>> read_all_entries(std::string_view path);
// The index records sorted by key: the key ordered index when the book has
// one that matches, else sorted from the name index given.
std::vector<index_record> key_order(std::string_view path, std::vector<index_record> by_name);

bool read_entry(std::string_view path, std::uint32_t number, book_entry& out);

// What a stored entry would look like: fields cut to their widths.
book_entry stored_form(book_entry e);

// The outcome of write_entry: failed, or written with the name unchanged
// or changed (always "changed" for a new entry). number is the entry's.
enum class write_result { failed = 0, same_name = 1, name_changed = 2 };

// Appends an entry (previous_name unset) or overwrites entry `number`,
// whose index record is found by its previous name. Answers the entry's
// number through number. An update whose previous name is not in the index
// fails and leaves the entry as it was.
write_result write_entry(std::string_view path, const book_entry& e, std::uint32_t& number,
                         const std::string* previous_name = nullptr);
// Appends several entries in one change (import, drop from another book).
bool append_entries(std::string_view path, const std::vector<book_entry>& entries);

// Removes the entries with these numbers and compacts the book: the
// survivors are renumbered from 0 in file order.
bool delete_entries(std::string_view path, const std::vector<std::uint32_t>& numbers);
// Rewrites the book without deleted entries and with a fresh index.
bool compact_book(std::string_view path);

// Rewrites the header (flags and placement) leaving the entries alone.
bool write_book_header(std::string_view path, const book_header& h);

// The entry whose name equals name ignoring case, as far as the index
// holds names (35 characters), found by binary search.
std::optional<std::uint32_t> find_in_index(const std::vector<index_record>& by_name, std::string_view name);
// The records whose name (or key, with by_key and a key-ordered index)
// begins with prefix: [first, last) of the sorted index.
std::pair<std::size_t, std::size_t> prefix_range(const std::vector<index_record>& sorted, std::string_view prefix,
                                                 bool by_key = false);
bool find_by_name(std::string_view path, std::string_view name, book_entry& out,
                  std::string* title = nullptr);

// Whether the user may change the book (the file and its directory, for
// the rename of a rewrite).
bool book_writable(std::string_view path);

// The problem of an entry the user typed before it is stored: 0, or the
// message number (an error for no name or a comma in it, warning 20 for
// no e-mail address).
int check_entry(const book_entry& e);

}  // namespace dm
