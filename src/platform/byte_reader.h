// Buffered reading of a byte_source: single bytes, lines (cut to a size or
// of any length) and the rest of the bytes; the one place lines are found.
//
// A reader is a window over the source: bytes in memory are read in place
// (never copied), other sources through a buffer of its own. It may end at
// a stop byte (a stored message ends at its first 0x1A): the stop byte
// stays unread and everything answers "the end" there until seek() moves
// past it. A reader is itself a byte_source, so a filter can wrap it.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_source.h"

namespace dm {

class byte_reader : public byte_source {
public:
    static constexpr int no_stop_byte = -1;
    static constexpr std::size_t default_chunk = 16384;

    byte_reader() = default;
    // Over bytes that outlive the reader (not copied); positions count
    // from their first byte.
    explicit byte_reader(std::string_view bytes, int stop_byte = no_stop_byte);
    // Over a source, owned or borrowed, whose next byte is at position
    // start; chunk is the size of each read from it.
    byte_reader(std::unique_ptr<byte_source> src, std::uint64_t start, int stop_byte = no_stop_byte,
                std::size_t chunk = default_chunk);
    byte_reader(byte_source& src, std::uint64_t start, int stop_byte = no_stop_byte,
                std::size_t chunk = default_chunk);
    byte_reader(byte_reader&&) noexcept = default;
    byte_reader& operator=(byte_reader&&) noexcept = default;

    // The next byte (0-255), or -1 at the end.
    int get() {
        if (cur_ == end_ && !refill()) return -1;
        unsigned char c = static_cast<unsigned char>(*cur_);
        if (static_cast<int>(c) == stop_) return -1;
        ++cur_;
        return c;
    }
    // Puts back the byte get() answered last (nothing for -1).
    void unget(int c) {
        if (c >= 0 && cur_ != begin_) --cur_;
    }

    // The bytes buffered from the position on, refilled when none are left;
    // empty at the end. They may run past a stop byte, which a caller
    // reading them must take as the end.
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
    // One line of any length with its line end (the last one may have
    // none), as a view valid until the next call on the reader: of the
    // bytes themselves when they are in memory, else of the buffer, which
    // grows to hold the line. False at the end.
    bool next_line(std::string_view& line);
    // Appends everything up to the end to out. False after a read error.
    bool read_rest(std::string& out);

    // Position of the next byte (a file offset for a file range).
    std::uint64_t tell() const { return base_ + static_cast<std::uint64_t>(cur_ - begin_); }
    bool seek(std::uint64_t pos) override;
    // The byte the reader stops at, or no_stop_byte.
    int stop_byte() const { return stop_; }
    // True when a read of the source failed (as opposed to reaching its end).
    bool read_error() const { return read_error_; }
    // True when the bytes are read in place, so that views of them stay
    // valid as long as the bytes do.
    bool in_memory() const { return !src_ && begin_; }

    std::size_t read(char* buf, std::size_t n) override;
    std::optional<std::string_view> read_in_place(std::size_t max) override;
    bool error() const override { return read_error_; }

private:
    bool refill();
    bool extend();
    void drop_window(std::uint64_t at);
    // The first stop byte in the window from the position on (end_ when
    // there is none), found once per window rather than once per line.
    const char* stop_in_window() {
        if (stop_ < 0) return end_;
        if (!stop_at_ || cur_ < scan_from_ || cur_ > stop_at_) {
            scan_from_ = cur_;
            stop_at_ = static_cast<const char*>(
                std::memchr(cur_, stop_, static_cast<std::size_t>(end_ - cur_)));
            if (!stop_at_) stop_at_ = end_;
        }
        return stop_at_;
    }

    std::unique_ptr<byte_source> owned_;
    byte_source* src_ = nullptr;  // nullptr: the bytes are in memory
    std::size_t chunk_ = default_chunk;
    int stop_ = no_stop_byte;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::uint64_t base_ = 0;  // position of begin_
    const char* begin_ = nullptr;
    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    const char* scan_from_ = nullptr;  // where stop_at_ was looked for from
    const char* stop_at_ = nullptr;    // nullptr: not looked for in this window
    bool read_error_ = false;
};

}  // namespace dm
