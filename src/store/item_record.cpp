/*
 * Packs an item record into 82 bytes and unpacks it at the same offsets, and picks the title to
 * display.
 */
#include "store/item_record.h"

#include <cassert>
#include <cstring>

#include "platform/coding.h"
#include "platform/fs.h"

namespace dm {

void encode(const item_record& r, std::span<std::uint8_t, item_record_size> out) {
    // Bytes that no put call writes stay 0.
    std::memset(out.data(), 0, item_record_size);
    put_text(out, 0, r.title, 52);
    put_text(out, 52, r.file_name, 14);
    put_u32le(out, 66, r.flags);
    put_u32le(out, 70, static_cast<std::uint32_t>(r.count));
    put_u32le(out, 74, static_cast<std::uint32_t>(r.unread));
    put_u32le(out, 78, static_cast<std::uint32_t>(r.depth));
    static_assert(78 + 4 == item_record_size);
}

bool decode(std::span<const std::uint8_t> in, item_record& r) {
    // A short input leaves r untouched; bytes past the first 82 are ignored.
    if (in.size() < item_record_size) return false;
    r.title = get_text(in, 0, 52);
    r.file_name = get_text(in, 52, 14);
    r.flags = get_u32le(in, 66);
    r.count = static_cast<std::int32_t>(get_u32le(in, 70));
    r.unread = static_cast<std::int32_t>(get_u32le(in, 74));
    r.depth = static_cast<std::int32_t>(get_u32le(in, 78));
    return true;
}

std::string shown_title(const item_record& r) {
    if (!r.title.empty()) return r.title;
    std::string_view name = r.file_name;
    // The first dot ends the name, so "A.B.DMM" gives "A"; without a dot, npos keeps the whole
    // name.
    auto dot = name.find('.');
    return std::string(name.substr(0, dot));
}

}  // namespace dm
