/*
 * Closes and opens the descriptors that unique_fd owns; reset() hides a failed close, while
 * close() answers it.
 */
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fs.h"

namespace dm {

void unique_fd::reset(int fd) noexcept {
    // Resetting to the descriptor already held must not close it.
    if (fd_ >= 0 && fd_ != fd) {
        int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

bool unique_fd::close() noexcept {
    if (fd_ < 0) return true;
    // The descriptor is released first, so even a failed close is not repeated by the destructor.
    bool ok = ::close(release()) == 0;
    return ok;
}

unique_fd open_fd(std::string_view path, int flags, unsigned mode) {
    return unique_fd(::open(to_slashes(path).c_str(), flags | O_CLOEXEC, mode));
}

}  // namespace dm
