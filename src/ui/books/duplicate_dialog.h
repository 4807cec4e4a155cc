// DUP ("Duplicate address book entries found"): the addresses an alias
// has in several books, in the columns "Address" and "Address book"; the
// one chosen (Enter or a double click) is used. Installed as the alias
// lookup's chooser.
#pragma once

#include <optional>
#include <vector>

#include "addressing/book_lookup.h"

namespace dm::ui {

std::optional<std::size_t> choose_duplicate(const std::vector<alias_match>& matches);

}  // namespace dm::ui
