// Locks for the read-modify-write of files that several users may edit at
// once (shared address books and lists). A rewrite replaces the file by a
// rename, so the lock cannot be on the file itself: it is a POSIX record
// lock (fcntl, which holds on NFS too) on a companion file ".NAME.lock" in
// the same directory, kept for good. Readers take it shared so that they
// never see an entries file and an index from two different writes.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace dm {

class file_lock {
public:
    file_lock() = default;
    ~file_lock();
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    // Waits for the lock of path. An exclusive lock fails (errno set) when
    // the lock file cannot be made or locked; a shared one goes on without
    // a lock when there is no lock file the user can open.
    bool lock(std::string_view path, bool exclusive);
    void unlock();
    bool held() const { return fd_.ok(); }

private:
    unique_fd fd_;
};

// ".NAME.lock" beside path.
std::string lock_file_of(std::string_view path);

}  // namespace dm
