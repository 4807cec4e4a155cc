// The names of the files messages are extracted to when each gets a
// unique one: each takes the previous name with its extension replaced by
// that extension read as a number plus 1, in three digits (MSG.TXT,
// MSG.001, MSG.002, ...: an extension that is no number counts as 0, a
// name without extension gets ".000", and the series wraps after .999).
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// The name after previous in the series; the directory part is kept.
std::string next_extract_name(std::string_view previous);

}  // namespace dm
