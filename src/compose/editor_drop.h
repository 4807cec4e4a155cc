// What dropping stored messages on the editor's message text inserts: the
// lines of each message, its header lines all, the important ones or none,
// each line quoted with the settings' prefix when asked, and at most a
// chosen number of lines. A MIME message is decoded first: its header
// lines with their encoded words decoded (unless all are kept), then the
// text of its first text part.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

enum class dropped_headers { all = 0, important = 1, none = 2 };

struct message_drop_options {
    bool first_lines_only = false;
    int line_count = 0;  // with first_lines_only
    dropped_headers headers = dropped_headers::important;
    bool comment_out = false;
};

// The most lines one message gives without a count.
constexpr int max_dropped_lines = 32000;

// The text to insert for one stored message (ANSI, "\n" line ends).
std::string dropped_message_text(std::string_view message, bool mime, const message_drop_options& o,
                                 std::string_view quote_prefix);

}  // namespace dm
