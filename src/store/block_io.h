// Reading and writing a folder's files in big blocks: the index written
// through a buffer, the message file read forward through one.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/text_source.h"
#include "platform/safe_file.h"
#include "store/file_io.h"

namespace dm {

constexpr std::size_t copy_block = 1 << 20;

// Writes through a buffer of copy_block bytes.
class buffered_writer {
public:
    explicit buffered_writer(int fd) : fd_(fd) { buffer_.reserve(copy_block); }
    bool put(std::string_view bytes) {
        if (buffer_.size() + bytes.size() > copy_block && !flush()) return false;
        if (bytes.size() >= copy_block) {
            ok_ = ok_ && write_all(fd_, bytes.data(), bytes.size());
            return ok_;
        }
        buffer_.append(bytes);
        return ok_;
    }
    bool flush() {
        if (!buffer_.empty()) ok_ = ok_ && write_all(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok_;
    }

private:
    int fd_;
    std::string buffer_;
    bool ok_ = true;
};

// Reads the message file forward in big blocks.
class block_reader {
public:
    explicit block_reader(int fd) : fd_(fd), buffer_(copy_block) {}
    // The byte at pos, or -1 at the end (-2 on a read error).
    int at(std::uint64_t pos) {
        if (!load(pos)) return error_ ? -2 : -1;
        return static_cast<unsigned char>(buffer_[pos - base_]);
    }
    // Position just after the first 0x1A from pos (or the end of the file).
    std::uint64_t after_end_byte(std::uint64_t pos) {
        while (load(pos)) {
            const char* p = buffer_.data() + (pos - base_);
            std::size_t n = static_cast<std::size_t>(base_ + length_ - pos);
            if (const void* hit = std::memchr(p, message_end_byte, n))
                return pos + static_cast<std::uint64_t>(static_cast<const char*>(hit) - p) + 1;
            pos += n;
        }
        return pos;
    }
    bool error() const { return error_; }
    // True when pos is not before the buffer: reading it keeps the file
    // read forward.
    bool is_ahead(std::uint64_t pos) const { return pos >= base_; }
    // The bytes [from, to) when they are all in the buffer.
    std::optional<std::string_view> window(std::uint64_t from, std::uint64_t to) const {
        if (from < base_ || to > base_ + length_ || from > to) return std::nullopt;
        return std::string_view(buffer_.data() + (from - base_), static_cast<std::size_t>(to - from));
    }

private:
    bool load(std::uint64_t pos) {
        if (pos >= base_ && pos < base_ + length_) return true;
        long n = pread_some(fd_, buffer_.data(), buffer_.size(), pos);
        if (n < 0) error_ = true;
        if (n <= 0) return false;
        base_ = pos;
        length_ = static_cast<std::size_t>(n);
        return true;
    }
    int fd_;
    std::vector<char> buffer_;
    std::uint64_t base_ = 0;
    std::size_t length_ = 0;
    bool error_ = false;
};

}  // namespace dm
