// The summariser: reads a stored message's header (and a few body lines)
// and fills its message summary. Messages in the MHS Standard Message
// Format (first line "SMF-71") are read by a second reader with the SMF
// header names. Texts come out as they stand in the message (the OEM set
// of the stored files); callers convert them for lists in memory.
//
// Failures: returned; the caller reports them.
#pragma once

#include <functional>
#include <string_view>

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

// Fills s (zeroed first) from the message read from `in`'s position.
// Answers whether a sender text was found; a summary without one is a bad
// message. Nothing else fails: missing headers leave fields empty.
bool summarise(text_source& in, message_summary& s, const summarise_options& options = {});

}  // namespace dm
