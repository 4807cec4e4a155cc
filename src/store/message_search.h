// Finding messages by their text, as a folder window's find does: the
// search text is upper-cased and converted to the OEM set. When it holds
// "*" or "?" a line must match it whole as a wildcard expression
// (parse/wildcard.h); otherwise it is looked for inside each upper-cased
// line.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "parse/message_summary.h"

namespace dm {

constexpr std::size_t find_text_capacity = 19;
constexpr std::size_t find_header_line = 180;  // header lines read: at most 179 characters

// The search text as it is compared: at most find_text_capacity
// characters, upper-cased, OEM.
std::string prepare_find_text(std::string_view ansi_text);

// One line against a prepared search text: wildcard or substring.
[[nodiscard]] bool find_line_matches(std::string_view prepared, std::string_view line);

// Reads the message (decrypted when possible; with headers_only up to the
// first empty line) and answers whether a line matches; a header line
// holding encoded words matches also by its decoded text.
[[nodiscard]] bool message_matches(const message_summary& s, int folder, std::string_view prepared, bool headers_only);

}  // namespace dm
