// Settings files: the generic reader and rewriter of sectioned text files
// (DMAIL.INI, DMDFLTS.INI, DMSYSTEM.INI and the sections other parts keep
// in them), with the value forms they share.
//
// Reading rules:
//   - lines are read up to 255 characters (the rest of a longer line is
//     dropped, and a NUL ends a line's text); the line end is removed;
//   - a line that begins with "[" and ends with "]" starts a section; the
//     whole line is compared with the section name ignoring case;
//   - inside a section leading blanks and tabs are skipped, empty lines and
//     lines beginning with "#", "*" or ";" are ignored, and a line whose
//     first character is "[" ends the section;
//   - other lines are split at their first "=" (lines without one are
//     ignored): the key loses trailing blanks, the value leading blanks and
//     tabs and trailing white space;
//   - a value that begins with '"' loses its first and last characters and
//     is unescaped: \r \n \e \f \h \\ \" \t give CR, LF, ESC, FF, BS, '\',
//     '"' and TAB, '\' and decimal digits the character of that code, '\'
//     and any other character that character.
//
// Files are written with CR LF line ends and read accepting LF or CR LF.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

constexpr std::size_t ini_line_limit = 255;

// Called for each key line of the section: key without trailing blanks,
// value unquoted and unescaped.
using section_handler = std::function<void(std::string_view key, std::string_view value)>;

// Reads the section named `section` (brackets included, compared ignoring
// case) from a file's bytes, calling handler for every key line. Answers
// whether the section was found. Only the first section of that name is
// read.
bool read_section(std::string_view file_bytes, std::string_view section,
                  const section_handler& handler);
// The same from a file on disk; false when it cannot be read.
bool read_section_file(std::string_view path, std::string_view section,
                       const section_handler& handler);

// A section writer appends lines ("...\n"; written with CR LF) to out.
// header is the header line of a section met in the old file (trailing
// white space removed), or nullopt at the end, when the writer appends
// every section it has not written yet. It answers true when it wrote the
// section that header names (the old section's lines are then dropped).
using section_writer =
    std::function<bool(std::string& out, std::optional<std::string_view> header)>;

// Rewrites path keeping every section the writer does not claim, in place
// and byte for byte. The new file replaces the old in one step (temporary
// file, flush, rename), so an interruption leaves the old or the new file,
// whole. Answers 0 on success, 1 when a new file cannot be created, 2 when
// the temporary file cannot be written, 3 when it cannot replace the old
// file.
int rewrite_sections(std::string_view path, const section_writer& writer, unsigned mode = 0600);
// The same with the old contents given (nullopt: as if there were no old
// file); used when the old file must not be trusted.
int rewrite_sections_from(std::string_view path, std::optional<std::string_view> old_bytes,
                          const section_writer& writer, unsigned mode = 0600);

// ---------------------------------------------------------------------------
// Value forms.

// The value of a key line as the reader hands it on: unquoted and
// unescaped when it begins with '"', else unchanged.
std::string ini_unquote(std::string_view value);

// A text as it must be written so that ini_unquote() gives it back: in
// double quotes, escaped, when it begins or ends with a blank or tab,
// begins with '"' or holds control characters (or always when `force`),
// else unchanged.
std::string ini_quote(std::string_view text, bool force = false);

// A decimal number by the leading-digits rule: leading white space, an
// optional sign, then digits; anything else ends it (no digits: 0). Values
// beyond 32 bits are held at the nearest limit.
std::int32_t ini_number(std::string_view text);

// Up to `count` numbers separated by any of the characters in `separators`
// (empty fields are skipped); missing ones are 0.
std::vector<std::int32_t> ini_numbers(std::string_view text, std::size_t count,
                                      std::string_view separators = ", \t\r\n");


// ---------------------------------------------------------------------------
// Key tables: resource items of 52-byte entries, a key name of up to 50
// bytes (NUL-terminated) and a 16-bit field number.

struct ini_key {
    std::string name;
    int field = 0;
};
constexpr std::size_t ini_key_entry_size = 52;

std::vector<ini_key> parse_key_table(std::string_view bytes);
// The key table of a resource item, or nullopt when it cannot be read.
std::optional<std::vector<ini_key>> load_key_table(int item);
// The field number of key (compared ignoring case), or -1.
int find_key(const std::vector<ini_key>& table, std::string_view key);

// ---------------------------------------------------------------------------
// Files the program obeys: only those owned by the user or by root and not
// writable by group or others (a symbolic link counts by its own owner and
// by its target).

enum class file_trust { missing, trusted, untrusted, unreadable };
// Reads path into out when it is trusted.
file_trust read_trusted_file(std::string_view path, std::string& out);

}  // namespace dm
