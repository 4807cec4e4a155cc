// Header lines of RFC 822 style messages: reading one logical (unfolded)
// line, splitting it into name and value, and the line reader of stored
// MHS (SMF) messages.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "parse/text_source.h"

namespace dm {

// The buffer size of header lines throughout the program.
constexpr std::size_t header_line_size = 512;

// Reads one logical header line into out: CR bytes are dropped; at a line
// end followed by a blank or a tab the line continues (the line end is
// dropped, the blank or tab kept); otherwise the line ends there without
// its line end. An empty line (the end of the header) gives an empty out.
// At most size - 1 bytes are kept; the rest of the line is read and
// dropped. Answers the last byte read: '\n' normally, -1 at the end of the
// message.
int read_header_line(text_source& in, std::string& out, std::size_t size = header_line_size);

struct header_field {
    std::string_view name;   // trailing blanks removed
    std::string_view value;  // leading blanks and tabs skipped, line end removed
};

// Splits "Name: value". A line that begins with a blank or a tab, or holds
// no ':', gives nothing.
std::optional<header_field> split_header_line(std::string_view line);

// The text after the first ':' with blanks, tabs, CR and LF skipped; the
// whole line when it holds no ':'.
std::string_view header_value(std::string_view line);

// One line of a stored SMF message (the line reader's rule, at most size - 1
// bytes) without its leading decimal digits, so that "000Importance: High"
// is seen as "Importance: High". Answers false at the end of the message.
bool read_mhs_line(text_source& in, std::string& out, std::size_t size = header_line_size);

// Case-insensitive "text begins with prefix", for the ASCII names and
// keywords of mail headers: only a-z and A-Z are folded, whatever the
// locale.
bool starts_with_nocase(std::string_view text, std::string_view prefix);

}  // namespace dm
