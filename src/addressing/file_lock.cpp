#include "addressing/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
    // A reader makes no lock file: where none exists, no writer has
    // locked the file yet.
    unique_fd fd = exclusive ? open_fd(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600) : unique_fd();
    if (fd) {
        // Whoever may write the file may lock it: a new lock file takes the
        // file's permissions, whatever the creator's umask.
        struct stat st {};
        if (::stat(std::string(path).c_str(), &st) == 0) ::fchmod(fd.get(), (st.st_mode & 0666) | 0600);
    } else if (!exclusive || errno == EEXIST) {
        fd = open_fd(name, (exclusive ? O_RDWR : O_RDONLY) | O_NOFOLLOW);
    }
    if (!fd && !exclusive) return errno == EACCES || errno == ENOENT || errno == EROFS;
    if (!fd) return false;
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(fd.get(), F_SETLKW, &fl) < 0) {
        if (errno == EINTR) continue;
        return false;
    }
    fd_ = std::move(fd);
    return true;
}

void file_lock::unlock() {
    fd_.reset();  // closing releases the record lock
}

}  // namespace dm
