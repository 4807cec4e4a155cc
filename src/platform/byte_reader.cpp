#include "platform/byte_reader.h"

#include <algorithm>

namespace dm {

byte_reader::byte_reader(std::string_view bytes, int stop_byte)
    : stop_(stop_byte), begin_(bytes.data()), cur_(bytes.data()), end_(bytes.data() + bytes.size()) {}

byte_reader::byte_reader(std::unique_ptr<byte_source> src, std::uint64_t start, int stop_byte,
                         std::size_t chunk)
    : byte_reader(*src, start, stop_byte, chunk) {
    owned_ = std::move(src);
}

byte_reader::byte_reader(byte_source& src, std::uint64_t start, int stop_byte, std::size_t chunk)
    : src_(&src), chunk_(chunk), stop_(stop_byte), base_(start) {}

void byte_reader::drop_window(std::uint64_t at) {
    base_ = at;
    begin_ = cur_ = end_ = nullptr;
    stop_at_ = nullptr;
}

bool byte_reader::refill() {
    if (!src_) return false;
    drop_window(tell());
    if (auto lent = src_->read_in_place(chunk_)) {
        if (lent->empty()) {
            if (src_->error()) read_error_ = true;
            return false;
        }
        begin_ = cur_ = lent->data();
        end_ = begin_ + lent->size();
        return true;
    }
    if (capacity_ < chunk_) {
        buffer_ = std::make_unique<char[]>(chunk_);
        capacity_ = chunk_;
    }
    std::size_t n = src_->read(buffer_.get(), chunk_);
    if (n == 0) {
        if (src_->error()) read_error_ = true;
        return false;
    }
    begin_ = cur_ = buffer_.get();
    end_ = begin_ + n;
    return true;
}

// Keeps the unread bytes at the start of the buffer and reads more after
// them, growing the buffer so that a line of any length fits.
bool byte_reader::extend() {
    if (!src_) return false;
    const std::size_t keep = static_cast<std::size_t>(end_ - cur_);
    const std::size_t want = std::max(chunk_, keep);
    if (capacity_ < keep + want) {
        auto bigger = std::make_unique<char[]>(keep + want);
        if (keep) std::memcpy(bigger.get(), cur_, keep);
        buffer_ = std::move(bigger);
        capacity_ = keep + want;
    } else if (keep && cur_ != buffer_.get()) {
        std::memmove(buffer_.get(), cur_, keep);
    }
    const std::uint64_t at = tell();
    drop_window(at);
    begin_ = cur_ = buffer_.get();
    end_ = begin_ + keep;
    char* room = buffer_.get() + keep;
    const std::size_t space = capacity_ - keep;
    std::size_t n;
    if (auto lent = src_->read_in_place(space)) {
        n = lent->size();
        std::memcpy(room, lent->data(), n);
    } else {
        n = src_->read(room, space);
    }
    if (n == 0) {
        if (src_->error()) read_error_ = true;
        return false;
    }
    end_ += n;
    return true;
}

bool byte_reader::seek(std::uint64_t pos) {
    if (!src_) {
        if (pos > static_cast<std::uint64_t>(end_ - begin_)) return false;
        cur_ = begin_ + pos;
        return true;
    }
    if (pos >= base_ && pos - base_ <= static_cast<std::uint64_t>(end_ - begin_)) {
        cur_ = begin_ + (pos - base_);
        return true;
    }
    if (!src_->seek(pos)) return false;
    drop_window(pos);
    return true;
}

bool byte_reader::read_rest(std::string& out) {
    for (;;) {
        if (cur_ == end_ && !refill()) return !read_error_;
        const char* stop = stop_in_window();
        out.append(cur_, static_cast<std::size_t>(stop - cur_));
        cur_ = stop;
        if (stop < end_) return true;
    }
}

bool byte_reader::read_line(std::string& out, std::size_t size) {
    out.clear();
    const std::size_t keep = size > 0 ? size - 1 : 0;
    bool any = false;
    for (;;) {
        if (cur_ == end_ && !refill()) return any;
        const std::size_t avail = static_cast<std::size_t>(end_ - cur_);
        // No stop byte comes before the one found for the window, so a line
        // end before it is the line's end; without one, the bytes end at
        // the stop byte (or the line runs on into the next window).
        const char* stop_byte = stop_in_window();
        const char* lf = static_cast<const char*>(std::memchr(cur_, '\n', static_cast<std::size_t>(stop_byte - cur_)));
        const std::size_t before = lf ? static_cast<std::size_t>(lf - cur_) : avail;
        const char* stop = !lf && stop_byte < end_ ? stop_byte : nullptr;
        const std::size_t room = keep - out.size();
        if (stop) {
            // The bytes end inside this line; the stop byte stays unread.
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

bool byte_reader::next_line(std::string_view& line) {
    if (cur_ == end_ && !refill()) return false;
    std::size_t scanned = 0;  // bytes from cur_ known to hold no LF
    for (;;) {
        const char* stop = stop_in_window();
        const char* from = cur_ + scanned;
        const char* lf = from < stop ? static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(stop - from)))
                                     : nullptr;
        if (lf) {
            line = std::string_view(cur_, static_cast<std::size_t>(lf + 1 - cur_));
            cur_ = lf + 1;
            return true;
        }
        if (stop < end_) {
            // The bytes end at the stop byte.
            if (stop == cur_) return false;
            line = std::string_view(cur_, static_cast<std::size_t>(stop - cur_));
            cur_ = stop;
            return true;
        }
        scanned = static_cast<std::size_t>(end_ - cur_);
        if (!extend()) {
            // The last line, without a line end.
            if (cur_ == end_) return false;
            line = std::string_view(cur_, static_cast<std::size_t>(end_ - cur_));
            cur_ = end_;
            return true;
        }
    }
}

std::size_t byte_reader::read(char* buf, std::size_t n) {
    auto lent = read_in_place(n);
    if (!lent->empty()) std::memcpy(buf, lent->data(), lent->size());
    return lent->size();
}

std::optional<std::string_view> byte_reader::read_in_place(std::size_t max) {
    if (cur_ == end_ && !refill()) return std::string_view();
    const char* stop = stop_in_window();
    std::size_t n = std::min(max, static_cast<std::size_t>(stop - cur_));
    std::string_view lent(cur_, n);
    cur_ += n;
    return lent;
}

}  // namespace dm
