// The bytes of one stored message as the header and line readers see
// them: a reader over an open file (from a start offset) or over bytes in
// memory. A message ends at the end of the file or at its first 0x1A byte,
// which stays unread: get() answers -1 there until seek() moves past it.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/byte_reader.h"

namespace dm {

constexpr char message_end_byte = 0x1A;

class text_source : public byte_reader {
public:
    text_source() = default;
    // Over bytes that outlive the source (not copied).
    explicit text_source(std::string_view bytes) : byte_reader(bytes, message_end_byte) {}
    // Over bytes that outlive the source and that the caller has found to
    // hold no 0x1A (a message cut out of a file at its end byte): nothing
    // reading them needs to look for one.
    static text_source without_end_byte(std::string_view bytes) { return text_source(bytes, no_stop_byte); }
    // Over an open file from byte `start`; the descriptor is not owned and
    // is read with pread, so several sources may share it.
    text_source(int fd, std::uint64_t start)
        : byte_reader(std::make_unique<file_range>(fd, start), start, message_end_byte) {}

private:
    text_source(std::string_view bytes, int stop) : byte_reader(bytes, stop) {}
};

}  // namespace dm
