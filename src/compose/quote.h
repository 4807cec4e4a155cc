// The original message as quoted text in a reply or a forward: a few of
// its header lines, then its body as the reader shows it (MIME decoded, the
// best part of an alternative, HTML as text), each line with the quote
// prefix when commenting out, re-wrapped to the message width when asked.
//
// The result is text in the program's ANSI set with "\n" line ends, ready
// for an editor's body. Lines are never cut: a long line stays whole (or is
// re-wrapped at blanks when re-formatting is on).
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

#include "parse/message_summary.h"

namespace dm {

struct quote_options {
    bool comment_out = true;   // every line gets the prefix
    bool omit_headers = false; // the body only
    bool reformat = false;     // re-wrap paragraphs to width
    std::string prefix = "> ";
    int width = 70;            // the message width
};

// The header lines a quotation keeps, by name: From, To, Reply-to, Cc, Bcc,
// Subject, Date, X-To, Copies-to, Organization, Priority.
bool quoted_header_name(std::string_view line);

// The quoted original: `message` is the stored text of the message whose
// summary is s.
std::string quote_message(std::string_view message, const message_summary& s, const quote_options& o);

// UTF-8 text in the ANSI set (characters it lacks become their plain
// replacement, else "?").
std::string utf8_to_ansi(std::string_view text);

}  // namespace dm
