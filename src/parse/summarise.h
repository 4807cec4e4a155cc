// The summariser: reads a stored message's header (and a few body lines)
// and fills its message summary. Messages in the MHS Standard Message
// Format (first line "SMF-71") are read by a second reader with the SMF
// header names. Texts come out as they stand in the message (the OEM set
// of the stored files); callers convert them for lists in memory.
//
// Summarising reports nothing itself: what the user is to be told about a
// message (an address with unbalanced quotes) comes back as notes, so that
// summaries can be made on threads that may not reach the user, and the
// caller reports the notes in message order.
//
// Failures: returned; the caller reports them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"
#include "parse/text_source.h"

namespace dm {

struct summarise_options {
    // Body lines probed for uuencode, BinHex and encryption markers
    // (settings field 34).
    int probe_lines = 20;
    // Whether the message's X-DMFLAGS header (its stored status) is taken.
    // Only a file the user owns holds a status the user set; in a file
    // someone else delivered the header is the sender's text.
    bool status_header = true;
};

// The marker test of the encryption modules: true when a line (a header
// line when `header` is set) shows that the message is encrypted. Installed
// by the encryption-module host; until then no line is a marker.
using encryption_marker_test = std::function<bool(std::string_view line, bool header)>;
void set_encryption_marker_test(encryption_marker_test test);

// The BinHex banner that starts BinHex data in a body.
constexpr std::string_view binhex_marker = "(THIS FILE MUST BE CONVERTED WITH BINHEX";

// A message box the summary owes the user: its number and the text it
// names.
struct summary_note {
    int message = 0;
    std::string text;
    bool operator==(const summary_note&) const = default;
};
using summary_notes = std::vector<summary_note>;

// Whether summaries may be made on several threads at once. Not while an
// encryption module's marker test is installed: it makes no such promise.
bool summaries_thread_safe();

// Fills s (zeroed first) from the message read from `in`'s position, and
// appends to notes what the user is to be told, in the order it was met.
// Answers whether a sender text was found; a summary without one is a bad
// message. Nothing else fails: missing headers leave fields empty.
bool summarise(text_source& in, message_summary& s, const summarise_options& options, summary_notes& notes);
// The same, its notes reported to the host (as error boxes) before it
// answers.
bool summarise(text_source& in, message_summary& s, const summarise_options& options = {});
// Reports notes to the host in their order.
void report(const summary_notes& notes);

}  // namespace dm
