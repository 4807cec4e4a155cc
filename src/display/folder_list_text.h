// The text of a folder's lines outside the window that draws them: the
// sender column and the printed list of a folder.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <vector>

#include "parse/message_summary.h"

namespace dm {

// The sender column's text: "To: %.75s" for a copy to self, else "%.75s".
std::string sender_text(const message_summary& s);

// The text of a printed list: "Contents of folder '%s' as at %s."
// (string-table text 112) with the title and date, then one line per
// message "%c%c%c\t%s\t%s\t%s\t%ld chr\n": three status characters
// (unread "*", then "!" urgent, "R" replied or "F" forwarded, then "A"
// attachments or "M" MIME), sender, subject, date text and size.
std::string print_list_text(const std::string& title, const std::string& date,
                            const std::vector<message_summary>& list, bool selected_only);

}  // namespace dm
