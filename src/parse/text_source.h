// The bytes of one stored message as the header and line readers see
// them: a buffered window over an open file (from a start offset) or over
// bytes in memory. A message ends at the end of the file or at its first
// 0x1A byte, which stays unread: get() answers -1 there until seek()
// moves past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace dm {

constexpr char message_end_byte = 0x1A;

class text_source {
public:
    text_source() = default;
    // Over bytes that outlive the source (not copied).
    explicit text_source(std::string_view bytes);
    // Over an open file from byte `start`; the descriptor is not owned and
    // is read with pread, so several sources may share it.
    text_source(int fd, std::uint64_t start);
    text_source(text_source&&) noexcept = default;
    text_source& operator=(text_source&&) noexcept = default;

    // The next byte (0-255), or -1 at the end of the message.
    int get() {
        if (cur_ == end_ && !refill()) return -1;
        unsigned char c = static_cast<unsigned char>(*cur_);
        if (c == static_cast<unsigned char>(message_end_byte)) return -1;
        ++cur_;
        return c;
    }
    // Puts back the byte get() answered last (nothing for -1).
    void unget(int c) {
        if (c >= 0 && cur_ != begin_) --cur_;
    }

    // The bytes buffered from the position on, refilled when none are left;
    // empty at the end of the file or memory. They may run past the
    // message's 0x1A, which a caller reading them must take as the end.
    std::string_view buffered() {
        if (cur_ == end_ && !refill()) return {};
        return {cur_, static_cast<std::size_t>(end_ - cur_)};
    }
    // Moves the position on by n buffered bytes.
    void skip(std::size_t n) { cur_ += n; }

    // One line: its bytes up to and including the LF. When size - 1 bytes
    // are stored before the LF, the line is cut there and the rest of it,
    // LF included, is read and dropped, so a cut line has no line end.
    // Answers false when nothing was left to read.
    bool read_line(std::string& out, std::size_t size = 512);

    // Appends everything up to the end of the message to out. Answers
    // false after a read error.
    bool read_rest(std::string& out);

    // Position of the next byte (a file offset for file sources).
    std::uint64_t tell() const { return base_ + static_cast<std::uint64_t>(cur_ - begin_); }
    bool seek(std::uint64_t pos);
    // True when a read of the file failed (as opposed to reaching its end).
    bool read_error() const { return read_error_; }

private:
    bool refill();
    // The first 0x1A in the buffer from the position on (end_ when there is
    // none), found once per buffer rather than once per line.
    const char* end_byte_in_buffer() {
        if (!end_byte_ || cur_ < scan_from_ || cur_ > end_byte_) {
            scan_from_ = cur_;
            end_byte_ = static_cast<const char*>(std::memchr(cur_, message_end_byte, static_cast<std::size_t>(end_ - cur_)));
            if (!end_byte_) end_byte_ = end_;
        }
        return end_byte_;
    }

    int fd_ = -1;
    std::string_view memory_;
    std::unique_ptr<char[]> buffer_;
    std::uint64_t base_ = 0;  // position of begin_
    const char* begin_ = nullptr;
    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    const char* scan_from_ = nullptr;  // where end_byte_ was looked for from
    const char* end_byte_ = nullptr;   // nullptr: not looked for in this buffer
    bool read_error_ = false;
};

}  // namespace dm
