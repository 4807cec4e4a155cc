#include "platform/new_file_batch.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"

namespace dm {

namespace {

// Files without a name until they are linked into place: nothing is left
// behind by a crash, and the directory changes once per file. Needs the
// file system's support and /proc to name the descriptor.
unique_fd open_unnamed(const std::string& dir, unsigned mode) {
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return unique_fd();
    }
    return open_fd(dir, O_TMPFILE | O_RDWR, mode);
}

bool link_unnamed(int fd, const std::string& target) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Every file on disk: one flush of the file system they are on (it reports
// a failed write-out of any of them), else each file's own.
bool sync_files(const std::vector<int>& fds) {
    if (fds.empty()) return true;
    if (::syncfs(fds.front()) == 0) return true;
    if (errno != ENOSYS) return false;
    for (int fd : fds)
        if (::fdatasync(fd) != 0) return false;
    return true;
}

}  // namespace

bool new_file_batch::add(std::string_view bytes) {
    pending p;
    const std::string dir = to_slashes(dir_);
    if (unnamed_) {
        p.fd = open_unnamed(dir, mode_);
        if (!p.fd && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) && files_.empty()) unnamed_ = false;
        if (!p.fd && unnamed_) return false;
    }
    if (!p.fd) {
        p.fd = open_new_file(dir, p.temp, mode_);
        if (!p.fd) return false;
    }
    if (!write_all(p.fd.get(), bytes.data(), bytes.size())) {
        p.fd.reset();
        if (!p.temp.empty()) remove_temporary(p.temp);
        return false;
    }
    bytes_ += bytes.size();
    files_.push_back(std::move(p));
    durable_ = false;
    return true;
}

std::size_t new_file_batch::publish(const std::function<std::string(int attempt)>& target_name, int attempts) {
    if (!make_durable()) return 0;
    return place(files_.size(), target_name, attempts);
}

bool new_file_batch::make_durable() {
    error_ = 0;
    std::vector<int> fds;
    for (auto& p : files_)
        if (p.fd) fds.push_back(p.fd.get());
    // Every file is on disk before any name of the batch appears.
    durable_ = sync_files(fds);
    if (!durable_) error_ = errno;
    return durable_;
}

std::size_t new_file_batch::place(std::size_t upto, const std::function<std::string(int attempt)>& target_name,
                                  int attempts) {
    if (!durable_) return placed_;
    upto = std::min(upto, files_.size());
    std::size_t placed = placed_;
    for (; placed < upto; ++placed) {
        pending& p = files_[placed];
        bool ok = false;
        for (int attempt = 0; attempt < attempts && !ok; ++attempt) {
            std::string target = to_slashes(target_name(attempt));
            if (p.temp.empty()) {
                ok = link_unnamed(p.fd.get(), target);
            } else {
                // In one step where the file system can, else a link (which
                // fails when the name is taken) and the temporary name removed.
                bool linked = false;
                ok = rename_without_replacing(p.temp, target, linked);
                if (linked && ::unlink(p.temp.c_str()) != 0) unremoved_.emplace_back(p.temp, errno);
            }
            if (!ok && errno != EEXIST) break;
        }
        if (!ok) {
            error_ = errno;
            break;
        }
        p.temp.clear();
        p.fd.reset();
    }
    if (placed > placed_ && !sync_directory(dir_)) {
        // The new names may not survive a crash: they do not count as
        // published, and nothing more is.
        error_ = errno;
        durable_ = false;
        return placed_;
    }
    placed_ = placed;
    if (placed_ < upto) durable_ = false;  // a failure: nothing more is placed
    return placed_;
}

void new_file_batch::drop() {
    int saved = errno;
    for (auto& p : files_) {
        p.fd.reset();
        if (!p.temp.empty()) remove_temporary(p.temp);
    }
    for (auto& [path, e] : unremoved_) current_host().unshown_failure("remove the temporary file", path, e);
    unremoved_.clear();
    files_.clear();
    bytes_ = 0;
    durable_ = false;
    placed_ = 0;
    errno = saved;
}

}  // namespace dm
