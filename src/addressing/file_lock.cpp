#include "addressing/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/fs.h"

namespace dm {

std::string lock_file_of(std::string_view path) {
    return path_join(directory_part(path), "." + std::string(file_name_part(path)) + ".lock");
}

file_lock::~file_lock() { unlock(); }

bool file_lock::lock(std::string_view path, bool exclusive) {
    unlock();
    std::string name = lock_file_of(path);
    // Group members share books in a shared directory: the lock file is
    // writable for the group as the directory's users are.
    // A reader makes no lock file: where none exists, no writer has
    // locked the file yet.
    int fd = exclusive ? ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0664)
                       : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && !exclusive) return errno == EACCES || errno == ENOENT || errno == EROFS;
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(fd, F_SETLKW, &fl) < 0) {
        if (errno == EINTR) continue;
        int e = errno;
        ::close(fd);
        errno = e;
        return false;
    }
    fd_ = fd;
    return true;
}

void file_lock::unlock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the record lock
    fd_ = -1;
}

}  // namespace dm
