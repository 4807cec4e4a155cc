// The short texts of the string table that the message store shows or
// stores, with the texts the program ships with when the table lacks them.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>

namespace dm {

// String-table text n; when the table or the text is missing, the text the
// program ships with.
std::string string_text(int n);

// Entry n of a list item of the resource file, or an empty text.
std::string resource_list_entry(int item, int n);

// The reason warning 15 gives (a bad_message_reason), for its second place.
std::string bad_message_reason_text(int reason);

}  // namespace dm
