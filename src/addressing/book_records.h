// The stored records of an address book: the entries file (NAME.DMR: a
// 128-byte header, then 458-byte entries numbered from 0 in file order)
// and its name index (NAME.DM!: 64-byte records sorted by name, one for
// every entry that is not deleted; no header). The key ordered index
// (NAME.DM1) has the name index's layout, sorted by key; it is read, never
// written. Text is OEM, NUL-terminated within its field.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dm {

// Sizes written to disk: never change them.
constexpr std::size_t book_header_size = 128;
constexpr std::size_t book_entry_size = 458;
constexpr std::size_t book_index_size = 64;

// Header of the entries file:
//   off  width  field
//   0    52     title, NUL-terminated
//   52   u8     1 = alias lookup skips this book
//   53   u8     paste mode: 0 names, 1 e-mail addresses
//   54   u8     sort order of the window: 0 by name, 1 by key
//   55   9      zero
//   64   4*i16  window placement: left, top, width, height (left 0 = none)
//   72   56     zero
constexpr std::size_t book_title_width = 52;

struct book_header {
    std::string title;
    bool exclude_from_aliases = false;
    std::uint8_t paste_mode = 0;  // book_paste_*
    std::uint8_t sort_order = 0;  // book_sort_*
    std::int16_t left = 0, top = 0, width = 0, height = 0;
};
constexpr std::uint8_t book_paste_names = 0;
constexpr std::uint8_t book_paste_addresses = 1;
constexpr std::uint8_t book_sort_by_name = 0;
constexpr std::uint8_t book_sort_by_key = 1;

void encode(const book_header& h, std::span<std::uint8_t, book_header_size> out);
// False when fewer than 128 bytes are given.
bool decode(std::span<const std::uint8_t> in, book_header& h);

// Entry:
//   off  width  field                 characters
//   0    u16    flags: 0x100 deleted (only until the next compaction)
//   2    40     name (the alias)      39
//   42   40     department or company 39
//   82   12     key                   11
//   94   60     street address        59
//   154  60     post address          59
//   214  24     phone                 23
//   238  24     fax                   23
//   262  80     notes                 79
//   342  100    e-mail address        99
//   442  4      zero
//   446  9      picture: base name of a .BMP beside the book  8
//   455  3      zero
constexpr std::uint16_t entry_deleted = 0x100;

struct book_entry {
    std::uint16_t flags = 0;
    std::string name, company, key, street, post, phone, fax, notes, email, picture;

    bool deleted() const { return (flags & entry_deleted) != 0; }
};

// The text fields of an entry with their offsets and widths, in the order
// of the table above; the import keywords, the field numbers extension
// modules use and the CSV columns all refer to them by this number.
enum class entry_field : int { name, company, key, street, post, phone, fax, notes, email, picture };
constexpr int entry_field_count = 10;
struct entry_field_layout {
    std::size_t offset;
    std::size_t width;
};
entry_field_layout field_layout(entry_field f);
std::string& field_of(book_entry& e, entry_field f);
const std::string& field_of(const book_entry& e, entry_field f);

void encode(const book_entry& e, std::span<std::uint8_t, book_entry_size> out);
bool decode(std::span<const std::uint8_t> in, book_entry& e);

// Name (and key) index record:
//   off  width  field
//   0    u16    copy of the entry's flags
//   2    12     copy of the key
//   14   u16    entry number in the .DMR file
//   16   36     first 35 characters of the name
//   52   12     first 11 characters of the phone
struct index_record {
    std::uint16_t flags = 0;
    std::string key;
    std::uint32_t entry_number = 0;  // below book_max_entries
    std::string name;
    std::string phone;
};
constexpr std::size_t index_name_width = 36;
// The index holds entry numbers in 16 bits, so a book holds at most this
// many entries; adding beyond it is refused, never stored as a wrong number.
constexpr std::size_t book_max_entries = 65536;

void encode(const index_record& r, std::span<std::uint8_t, book_index_size> out);
bool decode(std::span<const std::uint8_t> in, index_record& r);

// The index record of an entry with the given number.
index_record index_of(const book_entry& e, std::uint32_t number);

// Case-insensitive order of names and keys (OEM upper case), as the index
// is sorted: negative, zero or positive.
int book_compare(std::string_view a, std::string_view b);
// Whether text begins with prefix, case ignored (OEM upper case).
bool book_prefix(std::string_view text, std::string_view prefix);

}  // namespace dm
