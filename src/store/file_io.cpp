/*
 * Does positioned reads and writes on descriptors and answers stat questions about paths. Reads
 * hand their position to pread and leave the descriptor's offset alone, while write_at moves it
 * first, so writes through one descriptor must not overlap in time.
 */
#include "store/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/safe_file.h"

namespace dm {

bool pread_exact(int fd, void* buf, std::size_t n, std::uint64_t at) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        // 0 means the end of the file: it fails the call too, with buf perhaps partly filled and
        // errno not set.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        at += static_cast<std::uint64_t>(r);
    }
    return true;
}

long pread_some(int fd, void* buf, std::size_t n, std::uint64_t at) {
    for (;;) {
        ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) continue;
        return static_cast<long>(r);
    }
}

bool write_at(int fd, std::string_view bytes, std::uint64_t at) {
    if (::lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) return false;
    return write_all(fd, bytes.data(), bytes.size());
}

std::int64_t fd_size(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

bool same_path(std::string_view a, std::string_view b) {
    struct stat sa, sb;
    if (::stat(to_slashes(a).c_str(), &sa) != 0 || ::stat(to_slashes(b).c_str(), &sb) != 0) return false;
    // Inode numbers repeat across devices, so both must match; links to one file count as the
    // same.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

unsigned file_mode(std::string_view path, unsigned fallback) {
    struct stat st;
    return ::stat(to_slashes(path).c_str(), &st) == 0 ? (st.st_mode & 07777) : fallback;
}

}  // namespace dm
