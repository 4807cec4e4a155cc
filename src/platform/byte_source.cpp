/*
 * Serves bytes from files and from memory, either by offset or in sequence. File reads share one
 * pread helper that takes an explicit offset, so readers on the same descriptor do not move each
 * other's position. The sequential sources advance by the count actually read, so a short read is
 * passed on and the caller simply asks again.
 */
#include "platform/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace dm {
namespace {

// One pread, retried after a signal; failed is set on a read error.
std::size_t pread_once(int fd, char* buf, std::size_t n, std::uint64_t at, bool& failed) {
    for (;;) {
        ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // Only ever set here, so an error stays reported through later successful reads until
            // open() or adopt() clears it.
            failed = true;
            return 0;
        }
        return static_cast<std::size_t>(r);
    }
}

}  // namespace

std::string_view read_some(byte_source& in, std::string& scratch, std::size_t max) {
    if (auto lent = in.read_in_place(max)) return *lent;
    // Scratch only grows, so a caller that passes the same string again does not pay for a new
    // buffer each time.
    if (scratch.size() < max) scratch.resize(max);
    return {scratch.data(), in.read(scratch.data(), max)};
}

bool file_range::open(std::string_view path) {
    adopt(open_fd(path, O_RDONLY));
    return fd_ >= 0;
}

void file_range::adopt(unique_fd fd) {
    owned_ = std::move(fd);
    fd_ = owned_.get();
    pos_ = 0;
    end_ = to_the_end;
    failed_ = false;
}

std::size_t file_range::read(char* buf, std::size_t n) {
    if (fd_ < 0 || pos_ >= end_) return 0;
    // The check above keeps end_ - pos_ from wrapping below zero.
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - pos_));
    std::size_t got = pread_once(fd_, buf, n, pos_, failed_);
    pos_ += got;
    return got;
}

bool file_range::seek(std::uint64_t pos) {
    pos_ = std::min(pos, end_);
    return true;
}

std::size_t memory_source::read_at(std::uint64_t offset, char* buf, std::size_t n) const {
    if (offset >= bytes_.size()) return 0;
    n = std::min<std::uint64_t>(n, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, n);
    return n;
}

bool file_source::open(std::string_view path, std::uint64_t offset, std::int64_t size) {
    fd_ = open_fd(path, O_RDONLY);
    if (!fd_) return false;
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
        fd_.reset();
        return false;
    }
    std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);
    // An offset past the file's end gives an empty message. With 1000 bytes in the file, offset
    // 900 and size 300 leave base_ 900 and size_ 100.
    base_ = std::min(offset, file_size);
    size_ = file_size - base_;
    if (size >= 0) size_ = std::min<std::uint64_t>(size_, static_cast<std::uint64_t>(size));
    failed_ = false;
    return true;
}

std::size_t file_source::read_at(std::uint64_t offset, char* buf, std::size_t n) const {
    if (!fd_ || offset >= size_) return 0;
    n = std::min<std::uint64_t>(n, size_ - offset);
    return pread_once(fd_.get(), buf, n, base_ + offset, failed_);
}

range_source::range_source(const message_source& src, std::uint64_t begin, std::uint64_t end)
    : src_(src), whole_(src.contiguous()), pos_(begin), end_(std::min(end, src.size())) {
    // A begin past the end becomes an empty range; read_in_place() subtracts pos_ from end_
    // unchecked and relies on this.
    if (pos_ > end_) pos_ = end_;
}

std::size_t range_source::read(char* buf, std::size_t n) {
    if (pos_ >= end_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - pos_));
    std::size_t got = src_.read_at(pos_, buf, n);
    pos_ += got;
    return got;
}

std::optional<std::string_view> range_source::read_in_place(std::size_t max) {
    if (!whole_) return std::nullopt;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(max, end_ - pos_));
    std::string_view lent = whole_->substr(static_cast<std::size_t>(pos_), n);
    pos_ += n;
    return lent;
}

bool range_source::seek(std::uint64_t pos) {
    // A position past the end is not refused: it lands on end_, and the next read answers 0.
    pos_ = std::min(pos, end_);
    return true;
}

}  // namespace dm
