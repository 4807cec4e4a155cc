/*
 * Replaces and creates files by way of a temporary file in the target's own directory. A
 * replacement goes through open(), write() and commit() and ends in a rename; a new file goes
 * through open_new_file(), write_all() and publish_new_file() and ends in a hard link, which
 * refuses a name already taken. The cause of a failure travels in errno, so the clean-up steps
 * save and restore it.
 */
#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <cstdio>
#include <ctime>
#include <random>

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/host.h"

namespace dm {
namespace {

std::atomic<long> fault_after{-1};  // bytes until writes fail; -1 = no fault (writers on any thread)
std::atomic<int> fault_errno{0};

std::mt19937& rng() {
    static std::mt19937 r{std::random_device{}()};
    return r;
}

}  // namespace

void inject_write_fault(long bytes, int err) {
    fault_after = bytes;
    fault_errno = err;
}

bool write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        std::size_t chunk = n;
        // With the fault set to 10 bytes and n = 25, the first pass writes at most 10; once those
        // are used up, the next pass fails with 15 bytes unwritten, which leaves a partly written
        // file as a full disk would.
        if (fault_after >= 0) {
            if (fault_after == 0) {
                errno = fault_errno;
                return false;
            }
            if (chunk > static_cast<std::size_t>(fault_after)) chunk = static_cast<std::size_t>(fault_after);
        }
        ssize_t w = ::write(fd, p, chunk);
        // An interrupted write has written nothing, so the same bytes are tried again.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        // Counts what was really written, not the chunk asked for, since a write may be short.
        if (fault_after >= 0) fault_after -= w;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

atomic_file::~atomic_file() { abort(); }

void atomic_file::fail() {
    // Reads errno, so fail() must run straight after the failing call, before anything else can
    // change it.
    if (!failed_) error_ = errno;
    failed_ = true;
}

bool atomic_file::open(std::string_view target, unsigned mode) {
    // Drops an unfinished earlier rewrite, so one object can be opened again.
    abort();
    error_ = 0;
    target_ = to_slashes(target);
    std::string dir = directory_part(target_);
    for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
        // A target "/a/WIN.INI" gives a name like "/a/.WIN.INI.012CA5.tmp". It must be in the
        // target's directory because rename() cannot cross file systems.
        // remove_stale_temporaries() relies on this form.
        temp_ = path_join(dir, "." + std::string(file_name_part(target_)) + "." + unique_name() + ".tmp");
        fd_ = create_exclusive(temp_, mode);
        // Only a taken name is worth another try; other errors would come back with each name.
        if (!fd_ && errno != EEXIST) break;
    }
    if (fd_) ::fchmod(fd_.get(), mode);  // the umask must not widen or narrow what was asked
    failed_ = false;
    if (!fd_) fail();
    return fd_.ok();
}

bool atomic_file::write(std::string_view bytes) {
    if (!fd_ || failed_) return false;
    if (!write_all(fd_.get(), bytes.data(), bytes.size())) fail();
    return !failed_;
}

bool atomic_file::commit() {
    if (!fd_) return false;
    // The contents must be on disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!failed_ && ::fsync(fd_.get()) != 0) fail();
    // Runs after a failure too, so the descriptor is given up in either case; an error at close
    // can be a late write error and stops the rename.
    if (!fd_.close()) fail();
    if (!failed_ && ::rename(temp_.c_str(), target_.c_str()) != 0) fail();
    if (failed_) {
        remove_temporary(temp_);
        temp_.clear();
        errno = error_;
        return false;
    }
    // The temporary name is gone after the rename; clearing it keeps abort() in the destructor
    // from unlinking it.
    temp_.clear();
    // The new contents are in place; a directory that cannot be flushed
    // leaves the rename at risk in a crash, which is said.
    if (!sync_directory(directory_part(target_)))
        current_host().unshown_failure("flush the directory", directory_part(target_), errno);
    return true;
}

// Does nothing on disk after commit(), which leaves no descriptor and no temporary name. error_ is
// not cleared, so the cause can still be read.
void atomic_file::abort() {
    fd_.reset();
    if (!temp_.empty()) remove_temporary(temp_);
    temp_.clear();
    failed_ = false;
}

bool remove_temporary(std::string_view path) {
    int saved = errno;
    bool ok = ::unlink(to_slashes(path).c_str()) == 0 || errno == ENOENT;
    if (!ok) current_host().unshown_failure("remove the temporary file", path, errno);
    errno = saved;
    return ok;
}

int remove_stale_temporaries(std::string_view dir, std::string_view prefix) {
    const std::string start = "." + std::string(prefix);
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    for (const auto& name : list_directory(dir)) {
        // The 4 is the length of ".tmp", and at least one character must be left for the middle:
        // with prefix "new.", the name ".new.012CA5.tmp" leaves "012CA5".
        if (name.size() <= start.size() + 4 || name.compare(0, start.size(), start) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        // Only the names unique_name() makes: upper-case hexadecimal.
        std::string_view middle(name.data() + start.size(), name.size() - start.size() - 4);
        // This also keeps a longer file name from matching: with prefix "a.", the name
        // ".a.b.012CA5.tmp" leaves "b.012CA5", which has a dot and a lower-case letter.
        if (middle.find_first_not_of("0123456789ABCDEF") != std::string_view::npos) continue;
        std::string path = path_join(dir, name);
        struct stat st;
        // lstat() does not follow a symbolic link, so a link is passed over as not a regular file.
        // A time in the future gives a negative age and the file stays.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            now - st.st_mtime < stale_temporary_seconds)
            continue;
        if (remove_temporary(path)) ++removed;
    }
    return removed;
}

bool write_file_atomic(std::string_view path, std::string_view bytes, unsigned mode) {
    atomic_file f;
    // Stops at the first step that fails; the destructor then removes what is left of the
    // temporary file.
    return f.open(path, mode) && f.write(bytes) && f.commit();
}

unique_fd create_exclusive(std::string_view path, unsigned mode) {
    return open_fd(path, O_WRONLY | O_CREAT | O_EXCL, mode);
}

// For r = 300 (hexadecimal 012C) and t = 165 (A5) the name is "012CA5". The clock part repeats
// about every 65 seconds, so a name may come twice and callers must create it exclusively.
std::string unique_name() {
    unsigned r = std::uniform_int_distribution<unsigned>(0, 31999)(rng());
    unsigned t = static_cast<unsigned>(tick_ms() & 0xFFFF);
    // "%04X%X" of the two, formatted by hand: a rebuild names a million
    // messages.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string name;
    for (int shift = 12; shift >= 0; shift -= 4) name += digits[(r >> shift) & 15];
    // Skips the leading zeros of t but stops at the last digit, so t = 0 still gives "0".
    int shift = 12;
    while (shift > 0 && (t >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) name += digits[(t >> shift) & 15];
    return name;
}

std::optional<std::string> create_unique(std::string_view dir, std::string_view ext, unique_fd& fd,
                                         unsigned mode) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path = path_join(dir, unique_name() + std::string(ext));
        fd = create_exclusive(path, mode);
        if (fd) return path;
        if (errno != EEXIST) break;
    }
    fd.reset();
    return std::nullopt;
}

unique_fd open_new_file(std::string_view dir, std::string& temp, unsigned mode) {
    const std::string d = to_slashes(dir);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path_join(d, ".new." + unique_name() + ".tmp");
        unique_fd fd = open_fd(temp, O_RDWR | O_CREAT | O_EXCL, mode);
        // When every try finds its name taken, errno is still EEXIST for the caller.
        if (fd || errno != EEXIST) return fd;
    }
    return unique_fd();
}

bool publish_new_file(unique_fd fd, const std::string& temp, const std::function<std::string()>& target_name,
                      int attempts) {
    bool ok = ::fsync(fd.get()) == 0;
    // close() stands first so that it runs even when the flush failed.
    ok = fd.close() && ok;
    std::string dir;
    // link() fails with EEXIST when the name is taken, which keeps the
    // exclusive-creation promise while the contents appear in one step.
    for (int attempt = 0; ok && attempt < attempts; ++attempt) {
        std::string target = to_slashes(target_name());
        dir = directory_part(target);
        ok = ::link(temp.c_str(), target.c_str()) == 0;
        if (ok || errno != EEXIST) break;
    }
    // Keeps the cause of a failed link across the clean-up below.
    int e = errno;
    // After the link the file has two names; removing this one leaves the target's.
    remove_temporary(temp);
    if (ok) sync_directory_or_say(dir);
    errno = e;
    return ok;
}

bool write_new_file(std::string_view path, std::string_view bytes, unsigned mode) {
    std::string temp;
    unique_fd fd = open_new_file(directory_part(to_slashes(path)), temp, mode);
    if (!fd) return false;
    if (!write_all(fd.get(), bytes.data(), bytes.size())) {
        fd.reset();
        remove_temporary(temp);
        return false;
    }
    // The name is fixed, so a second attempt could not help: a taken path fails at once with
    // EEXIST.
    return publish_new_file(std::move(fd), temp, [&] { return std::string(path); }, 1);
}

}  // namespace dm
