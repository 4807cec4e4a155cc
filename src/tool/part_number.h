// The numbers by which "dmtool parts" lists the parts of a message and
// "dmtool decode" takes them: a multipart message is "-", its parts from 0
// in message order, the parts of a nested multipart "1.0", "1.1", ...; a
// message that is not multipart is part 0.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>

#include "mime/mime_part.h"

namespace dmtool {

// The number of the message itself.
std::string top_part_number(const dm::mime_part& top);
// The number of a part of the part numbered `parent` (top is the message).
std::string sub_part_number(const dm::mime_part& top, const std::string& parent, const dm::mime_part& sub);
// The part a number names, or nullptr.
const dm::mime_part* find_part(const dm::mime_part& top, const std::string& number);

}  // namespace dmtool
