#include "mime/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {
namespace {
constexpr std::size_t read_chunk = 64 * 1024;
constexpr std::size_t sink_buffer = 64 * 1024;
}  // namespace

std::size_t memory_source::read_at(std::uint64_t offset, char* buf, std::size_t n) const {
    if (offset >= bytes_.size()) return 0;
    n = std::min<std::uint64_t>(n, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, n);
    return n;
}

file_source::~file_source() {
    if (fd_ >= 0) ::close(fd_);
}

bool file_source::open(std::string_view path, std::uint64_t offset, std::int64_t size) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(to_slashes(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);
    base_ = std::min(offset, file_size);
    size_ = file_size - base_;
    if (size >= 0) size_ = std::min<std::uint64_t>(size_, static_cast<std::uint64_t>(size));
    failed_ = false;
    return true;
}

std::size_t file_source::read_at(std::uint64_t offset, char* buf, std::size_t n) const {
    if (fd_ < 0 || offset >= size_) return 0;
    n = std::min<std::uint64_t>(n, size_ - offset);
    for (;;) {
        ssize_t r = ::pread(fd_, buf, n, static_cast<off_t>(base_ + offset));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            failed_ = true;
            return 0;
        }
        return static_cast<std::size_t>(r);
    }
}

line_reader::line_reader(const message_source& src, std::uint64_t begin, std::uint64_t end)
    : src_(src), whole_(src.contiguous()), pos_(begin), end_(std::min(end, src.size())) {
    if (pos_ > end_) pos_ = end_;
    buf_pos_ = pos_;
}

void line_reader::seek(std::uint64_t offset) {
    pos_ = std::min(offset, end_);
    buf_.clear();
    buf_start_ = 0;
    buf_pos_ = pos_;
}

bool line_reader::fill() {
    // Drop what was read, keep the unread tail, append a chunk.
    buf_.erase(0, buf_start_);
    buf_pos_ += buf_start_;
    buf_start_ = 0;
    std::uint64_t at = buf_pos_ + buf_.size();
    if (at >= end_) return false;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(read_chunk, end_ - at));
    std::size_t old = buf_.size();
    buf_.resize(old + want);
    std::size_t got = src_.read_at(at, buf_.data() + old, want);
    buf_.resize(old + got);
    return got > 0;
}

bool line_reader::next(std::string_view& line) {
    if (pos_ >= end_) return false;
    if (whole_) {
        std::string_view rest = whole_->substr(pos_, end_ - pos_);
        auto nl = rest.find('\n');
        std::size_t n = nl == std::string_view::npos ? rest.size() : nl + 1;
        line = rest.substr(0, n);
        pos_ += n;
        return true;
    }
    std::size_t scan_from = buf_start_;
    for (;;) {
        const char* start = buf_.data() + scan_from;
        const void* nl = std::memchr(start, '\n', buf_.size() - scan_from);
        if (nl) {
            std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data()) + 1;
            line = std::string_view(buf_).substr(buf_start_, stop - buf_start_);
            buf_start_ = stop;
            pos_ = buf_pos_ + stop;
            return true;
        }
        std::size_t scanned = buf_.size() - buf_start_;
        if (!fill()) {
            if (buf_.size() == buf_start_) return false;
            line = std::string_view(buf_).substr(buf_start_);
            buf_start_ = buf_.size();
            pos_ = buf_pos_ + buf_.size();
            return true;
        }
        scan_from = buf_start_ + scanned;
    }
}

std::string_view strip_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool file_sink::write(std::string_view bytes) {
    if (failed_) return false;
    if (!text_) {
        buf_.append(bytes);
    } else {
        for (char c : bytes) {
            if (c == '\n' && !last_cr_) buf_ += '\r';
            buf_ += c;
            last_cr_ = c == '\r';
        }
    }
    written_ += bytes.size();
    if (buf_.size() >= sink_buffer) return flush();
    return true;
}

bool file_sink::flush() {
    if (failed_) return false;
    if (!buf_.empty() && !write_all(fd_, buf_.data(), buf_.size())) failed_ = true;
    buf_.clear();
    return !failed_;
}

}  // namespace dm
