// Writing files so that no reader ever sees half of one and no crash loses
// the old contents.
//
//  - atomic_file: a rewrite. Bytes go to a temporary file in the same
//    directory; commit() flushes it, renames it over the target and flushes
//    the directory. Destroying an uncommitted atomic_file removes the
//    temporary file and leaves the target as it was.
//  - create_exclusive(): a new file that must not exist yet (O_EXCL), so two
//    writers never get the same name.
//  - unique_name() / create_unique(): the "%04X%X" names of new mailbox,
//    queue, draft, parcel and temporary files.
//
// Every write goes through write_all(), which a test can make fail after a
// given number of bytes (disk full) to check that nothing is lost.
//
// Failures: returned; the caller reports them. A clean-up that fails once
// the work is done (a temporary file left, a directory not flushed) goes to
// the host's unshown_failure.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace dm {

// Writes all n bytes to fd, retrying short writes. False on failure, with
// errno set.
[[nodiscard]] bool write_all(int fd, const void* data, std::size_t n);

// Test hook: after `bytes` more bytes have been written through write_all,
// every further write fails with errno `err` (ENOSPC for a full disk).
// A negative count turns the fault off.
void inject_write_fault(long bytes, int err);

class atomic_file {
public:
    atomic_file() = default;
    ~atomic_file();
    atomic_file(const atomic_file&) = delete;
    atomic_file& operator=(const atomic_file&) = delete;

    // Starts a rewrite of target; the final file gets `mode`.
    [[nodiscard]] bool open(std::string_view target, unsigned mode = 0600);
    [[nodiscard]] bool write(std::string_view bytes);
    // Flushes, renames over the target and flushes the directory.
    [[nodiscard]] bool commit();
    // Drops the temporary file; the target stays as it was.
    void abort();
    [[nodiscard]] bool is_open() const { return fd_.ok(); }
    int fd() const { return fd_.get(); }
    // The errno of the first failure (0 when none): later calls, and
    // whatever the caller does in between, do not change it.
    int error() const { return error_; }

private:
    void fail();

    unique_fd fd_;
    bool failed_ = false;
    int error_ = 0;
    std::string target_;
    std::string temp_;
};

// Removes a temporary file of a write that is over; a failure other than
// its being gone already is reported as an unshown failure. errno is kept.
bool remove_temporary(std::string_view path);

// A temporary file of a write that nobody has added to for this long
// belongs to a run that was killed: a write in progress keeps its file's
// time fresh.
constexpr long stale_temporary_seconds = 3600;

// Removes the stale temporary files that writes of this user's left in
// dir: ".<prefix><unique name>.tmp" (prefix "new." for write_new_file's,
// "<file name>." for an atomic_file's of that file). Others' files are
// left alone. Answers how many went.
int remove_stale_temporaries(std::string_view dir, std::string_view prefix);

// Replaces path's contents in one step (atomic_file).
[[nodiscard]] bool write_file_atomic(std::string_view path, std::string_view bytes, unsigned mode = 0600);

// Creates a new file with O_CREAT|O_EXCL; not ok() on failure, errno set.
[[nodiscard]] unique_fd create_exclusive(std::string_view path, unsigned mode = 0600);

// "%04X%X": a random number below 32000, then the low 16 bits of the
// millisecond clock, upper-case hexadecimal.
std::string unique_name();

// Creates "dir/<unique_name()><ext>" exclusively, trying up to ten names.
// Answers the full path and sets fd, or nullopt.
[[nodiscard]] std::optional<std::string> create_unique(std::string_view dir, std::string_view ext, unique_fd& fd,
                                         unsigned mode = 0600);

// Writes a whole new file exclusively, flushed, so that it appears complete
// or not at all to readers that skip files they cannot summarise: the bytes
// go to a hidden temporary name and are linked into place.
[[nodiscard]] bool write_new_file(std::string_view path, std::string_view bytes, unsigned mode = 0600);
// write_new_file in two steps, for a file written piece by piece:
// open_new_file creates the hidden temporary file in dir (read and write)
// and answers its descriptor (not ok() on failure); publish_new_file flushes and
// closes it and links it into place at the name target_name() gives,
// asking for another while the name is taken, `attempts` times at most.
// The temporary name goes in either case.
[[nodiscard]] unique_fd open_new_file(std::string_view dir, std::string& temp, unsigned mode = 0600);
[[nodiscard]] bool publish_new_file(unique_fd fd, const std::string& temp, const std::function<std::string()>& target_name,
                      int attempts);

}  // namespace dm
