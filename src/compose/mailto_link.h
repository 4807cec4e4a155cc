// mailto: links (RFC 6068), as a browser or the desktop hands them to the
// program: the addresses of the path and the hfields to, cc, bcc, subject,
// body and in-reply-to. Other hfields are ignored, as other mail programs
// do, so that a link cannot set headers the user does not see.
//
// Texts come out in the program's ANSI character set (UTF-8 percent
// escapes are converted; a character the set lacks becomes its nearest
// look-alike). Line breaks are kept in the body only: a CR, LF or other
// control character in an address, the subject or in-reply-to becomes a
// blank, so no link can start a header line. NUL bytes are dropped.
//
// Failures: returned (the text says why); nothing is shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compose/editor_fields.h"

namespace dm {

struct mailto_link {
    std::string to, cc, bcc, subject, body, in_reply_to;
};

// The longest link taken: a browser hands over at most a few hundred
// kilobytes; more is refused rather than read.
constexpr std::size_t mailto_max_length = 1 << 20;

bool is_mailto_link(std::string_view text);
std::optional<mailto_link> parse_mailto(std::string_view url, std::string& error);

// The editor's fields for the link, on top of the defaults in f (the
// settings' defaults of a new message). A Bcc opens the special options,
// where that field is. in-reply-to is read but not used yet: the editor
// keeps no threading lines of a message it did not reply to.
void apply_mailto(const mailto_link& link, editor_fields& f);

}  // namespace dm
