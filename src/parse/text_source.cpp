#include "parse/text_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace dm {
namespace {
constexpr std::size_t buffer_size = 16384;
}

text_source::text_source(std::string_view bytes)
    : memory_(bytes), begin_(bytes.data()), cur_(bytes.data()), end_(bytes.data() + bytes.size()) {}

text_source::text_source(int fd, std::uint64_t start) : fd_(fd), base_(start) {}

bool text_source::refill() {
    if (fd_ < 0) return false;
    if (!buffer_) buffer_ = std::make_unique<char[]>(buffer_size);
    base_ += static_cast<std::uint64_t>(end_ - begin_);
    begin_ = cur_ = end_ = buffer_.get();
    end_byte_ = nullptr;
    for (;;) {
        ssize_t n = ::pread(fd_, buffer_.get(), buffer_size, static_cast<off_t>(base_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read_error_ = true;
        if (n <= 0) return false;
        end_ = begin_ + n;
        return true;
    }
}

bool text_source::seek(std::uint64_t pos) {
    if (fd_ < 0) {
        if (pos > memory_.size()) return false;
        cur_ = begin_ + pos;
        return true;
    }
    if (pos >= base_ && pos <= base_ + static_cast<std::uint64_t>(end_ - begin_)) {
        cur_ = begin_ + (pos - base_);
        return true;
    }
    base_ = pos;
    begin_ = cur_ = end_ = buffer_.get();
    end_byte_ = nullptr;
    return true;
}

bool text_source::read_rest(std::string& out) {
    for (;;) {
        if (cur_ == end_ && !refill()) return !read_error_;
        const std::size_t avail = static_cast<std::size_t>(end_ - cur_);
        const char* stop = static_cast<const char*>(std::memchr(cur_, message_end_byte, avail));
        if (stop) {
            out.append(cur_, static_cast<std::size_t>(stop - cur_));
            cur_ = stop;
            return true;
        }
        out.append(cur_, avail);
        cur_ = end_;
    }
}

bool text_source::read_line(std::string& out, std::size_t size) {
    out.clear();
    const std::size_t keep = size > 0 ? size - 1 : 0;
    bool any = false;
    for (;;) {
        if (cur_ == end_ && !refill()) return any;
        const std::size_t avail = static_cast<std::size_t>(end_ - cur_);
        // No 0x1A comes before the end byte found for the buffer, so a line
        // end before it is the line's end; without one, the message ends
        // at that byte (or the line runs on into the next buffer).
        const char* end_byte = end_byte_in_buffer();
        const char* lf = static_cast<const char*>(std::memchr(cur_, '\n', static_cast<std::size_t>(end_byte - cur_)));
        const std::size_t before = lf ? static_cast<std::size_t>(lf - cur_) : avail;
        const char* stop = !lf && end_byte < end_ ? end_byte : nullptr;
        const std::size_t room = keep - out.size();
        if (stop) {
            // The message ends inside this line; the 0x1A stays unread.
            std::size_t n = static_cast<std::size_t>(stop - cur_);
            out.append(cur_, std::min(n, room));
            any = any || n > 0;
            cur_ = stop;
            return any;
        }
        any = true;
        if (lf) {
            // The line fits with its LF only when fewer than size - 1 bytes
            // come before the LF; otherwise it is cut and the LF dropped.
            if (before < room) out.append(cur_, before + 1);
            else out.append(cur_, room);
            cur_ = lf + 1;
            return true;
        }
        out.append(cur_, std::min(avail, room));
        cur_ = end_;
    }
}

}  // namespace dm
