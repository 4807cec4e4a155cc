// Character set tables and plain-text replacements.
//
// A charset table maps the upper half of a named 8-bit character set to
// the program's local (ANSI) characters: entry i is the local character for
// code 0x80 + i. Decoding maps a byte b >= 0x80 to entry b - 0x80; encoding
// searches the table for the local character and writes 0x80 + its index.
//
// Tables come from the file WDM-LMTT.RSC (home mailbox directory first,
// then the program directory), a file in the resource-file format whose
// last item (number = directory entries - 2, kind 25) is an index:
//
//   offset  width  field
//   0       20     character set name, NUL-terminated
//   20      2      item number of its 128-byte kind-6 table (0xFFFF ends)
//
// A name the file does not have is looked up in the same kind of index in
// item 105 of the program's resource file. Names are compared ignoring case.
//
// The replacement table, item 0 of WDM-CHAR.RSC (looked for the same way;
// without it item 5 of the program's resource file), is a text of entries:
// a local character, its replacement text, and a line feed, tab or blank.
// WDM-CHAR.RSC also carries, in its kind-6 items 1, 2, ..., the local text
// of Unicode characters that the ANSI set lacks, used for mail in UTF-8 and
// other multi-byte sets: records of u32 code point, u8 length, the text.
//
// Failures: returned; the caller reports them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dm {

using charset_table = std::array<std::uint8_t, 128>;

// File names and item numbers other copies of the program read; never change.
constexpr const char* charset_tables_file = "WDM-LMTT.RSC";
constexpr const char* replacements_file = "WDM-CHAR.RSC";
constexpr int charset_index_item = 105;      // in the program's resource file
constexpr int replacement_text_item = 5;     // in the program's resource file
constexpr std::size_t charset_index_entry_size = 22;
constexpr std::size_t charset_index_name_width = 20;
constexpr std::uint16_t charset_index_end = 0xFFFF;
constexpr std::size_t charset_table_size = 128;
constexpr std::size_t max_replacement_length = 9;

// The table of a named character set, or nullopt when no index names it.
std::optional<charset_table> mime_charset_table(std::string_view name);

// The name to label outgoing text (in local characters) with: the
// configured set (ISO-8859-1 when empty), unless that is a Latin-1 or ASCII
// name whose label would not cover the text's codes: text with characters
// that only the Windows set has at codes 0x80-0x9F (the euro sign, curly
// quotes) is labelled windows-1252, and ASCII-labelled text with Latin-1
// letters ISO-8859-1. The codes themselves are those of the configured
// set's table.
std::string outgoing_charset(std::string_view configured, std::string_view text);

// The plain text that stands for a local character in mail whose character
// set lacks it ("e" for e acute, "\"" for curly quotes, "EUR" for the euro
// sign); a single blank when the table has none.
std::string_view char_replacement(unsigned char c);

// Appends the local (ANSI) text for a Unicode character: the character
// itself when the ANSI set has it, else its replacement from WDM-CHAR.RSC,
// else "?".
void append_unicode_as_ansi(char32_t c, std::string& out);

// Appends the UTF-8 form of a Unicode character (invalid values give
// U+FFFD).
void append_utf8(char32_t c, std::string& out);

// The length of the well-formed UTF-8 sequence of more than one byte that
// starts at s[i], or 0 (an ASCII byte, a stray or overlong byte, a cut
// sequence).
std::size_t utf8_sequence_at(std::string_view s, std::size_t i);
// True when s holds at least one multi-byte UTF-8 sequence and every byte
// from 0x80 up belongs to one: a name or text sent in UTF-8 rather than in
// a single-byte set.
bool is_multibyte_utf8(std::string_view s);

// Forgets the files read so far, so that the next lookup reads them again
// (after a test or the user replaced them).
void reset_charset_files();

}  // namespace dm
