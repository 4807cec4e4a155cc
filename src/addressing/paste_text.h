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

namespace dm {

constexpr std::size_t paste_field_max = 179;

struct paste_result {
    std::string text;      // the field's new text
    bool stopped = false;  // an item did not fit (warning 17)
};

paste_result paste_into_field(std::string field, const std::vector<std::string>& items, bool multi_line);

}  // namespace dm
