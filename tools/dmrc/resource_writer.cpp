/*
 * Collects numbered items and lays them out as one file: a 4-byte header, the directory, then the
 * data. The map keeps items in number order, so write can walk the numbers once and fill directory
 * and data together. The file is put together in memory and written last, so a rejected item
 * leaves the target alone.
 */
#include "resource_writer.h"

#include <cstdint>
#include <vector>

#include "platform/coding.h"
#include "platform/safe_file.h"

namespace dmrc {

// On a duplicate number the first item stays.
bool resource_writer::set(int number, int kind, std::string bytes) {
    return items_.emplace(number, item{kind, std::move(bytes)}).second;
}

bool resource_writer::write(const std::string& path, std::string& err) const {
    // Highest number plus one for item 0 and one for the closing entry: items 0 and 2 give n = 4.
    // The count must fit a u16.
    std::size_t n = static_cast<std::size_t>(highest() + 2);
    if (n > 0xFFFF) {
        err = "too many items";
        return false;
    }
    std::vector<std::uint8_t> dir(4 + 7 * n, 0);
    dm::put_u16le(dir, 0, 0x0231);  // format word: high byte must not be 0
    dm::put_u16le(dir, 2, static_cast<std::uint16_t>(n));
    std::string data;
    for (std::size_t i = 0; i < n; ++i) {
        auto it = items_.find(static_cast<int>(i));
        // Offsets count from the start of the data, not of the file. A gap gets the current offset
        // with length 0.
        std::uint32_t offset = static_cast<std::uint32_t>(data.size());
        std::uint16_t length = 0;
        std::uint8_t kind = 0;
        if (it != items_.end()) {
            if (it->second.bytes.size() > 0xFFFF) {
                err = "item " + std::to_string(i) + " is longer than 65535 bytes";
                return false;
            }
            length = static_cast<std::uint16_t>(it->second.bytes.size());
            kind = static_cast<std::uint8_t>(it->second.kind);
            data += it->second.bytes;
        }
        dm::put_u32le(dir, 4 + 7 * i, offset);
        dm::put_u16le(dir, 4 + 7 * i + 4, length);
        dm::put_u8(dir, 4 + 7 * i + 6, kind);
    }
    std::string file(reinterpret_cast<const char*>(dir.data()), dir.size());
    file += data;
    if (!dm::write_file_atomic(path, file, 0644)) {
        err = "cannot write " + path;
        return false;
    }
    return true;
}

std::string encode_list(const std::vector<std::string>& texts) {
    std::size_t c = texts.size();
    // Six zero bytes, the u16 count, then one offset more than there are texts, the last marking
    // the end. "ab" and "c" give offsets 0, 3 and 5.
    std::vector<std::uint8_t> head(8 + 4 * (c + 1), 0);
    dm::put_u16le(head, 6, static_cast<std::uint16_t>(c));
    std::string body;
    for (std::size_t i = 0; i < c; ++i) {
        dm::put_u32le(head, 8 + 4 * i, static_cast<std::uint32_t>(body.size()));
        body += texts[i];
        body += '\0';
    }
    dm::put_u32le(head, 8 + 4 * c, static_cast<std::uint32_t>(body.size()));
    return std::string(reinterpret_cast<const char*>(head.data()), head.size()) + body;
}

}  // namespace dmrc
