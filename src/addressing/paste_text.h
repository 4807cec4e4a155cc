// What pasting names, addresses or list references into a field gives,
// the same for address books, lists and the user lists: into a single-line
// field each item after ", " (when the field is not empty) as long as the
// field stays within 179 characters; into a multi-line field each item on
// a line of its own.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "addressing/book_records.h"

namespace dm {

constexpr std::size_t paste_field_max = 179;

struct paste_result {
    std::string text;      // the field's new text
    bool stopped = false;  // an item did not fit (warning 17)
};

paste_result paste_into_field(std::string field, const std::vector<std::string>& items, bool multi_line);

// Resource list of the detail lines of an entry dropped with Alt held.
constexpr int item_entry_detail_formats = 250;
// An entry's full details for message text: one line for each field that
// is not empty, in the order name, company, key, street, post, e-mail,
// phone, fax, notes, each by its format of list 250 (with its own line
// end).
std::string entry_details(const book_entry& e);

}  // namespace dm
