/*
 * Part numbers are paths of sub-part numbers joined by dots, built one level at a time by
 * sub_part_number and walked back down from the message by find_part.
 */
#include "part_number.h"

#include <cstdlib>

namespace dmtool {

std::string top_part_number(const dm::mime_part& top) {
    return top.type == dm::mime_type_multipart && !top.boundary.empty() ? "-" : "0";
}

std::string sub_part_number(const dm::mime_part& top, const std::string& parent, const dm::mime_part& sub) {
    std::string n = std::to_string(sub.part_number);
    // The top number is never a prefix: a child 1 of "-" is "1", while a child 0 of part "1" is
    // "1.0".
    return parent == top_part_number(top) ? n : parent + "." + n;
}

const dm::mime_part* find_part(const dm::mime_part& top, const std::string& number) {
    if (number == top_part_number(top)) return &top;
    const dm::mime_part* p = &top;
    std::size_t pos = 0;
    // The <= lets a trailing dot, as in "1.", yield an empty piece, which is refused.
    while (pos <= number.size()) {
        auto dot = number.find('.', pos);
        std::string piece = number.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        // Nine digits at most keep strtol within a 32-bit long.
        if (piece.empty() || piece.size() > 9 || piece.find_first_not_of("0123456789") != std::string::npos)
            return nullptr;
        long n = std::strtol(piece.c_str(), nullptr, 10);
        const dm::mime_part* next = nullptr;
        // If two sub-parts share a number, the last one wins.
        for (const auto& sub : p->parts)
            if (sub.part_number == n) next = &sub;
        if (!next) return nullptr;
        p = next;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return p;
}

}  // namespace dmtool
