/*
 * Splits, joins and compares path text, and builds lookups, whole-file reads, directory creation
 * and moves on POSIX calls. Lookups go from an exact stat to a scan of the parent directory that
 * ignores case. Whole-file reads open a descriptor, plainly or with the checks of open_regular,
 * and end in read_all. move_file ties together the rename, the copy and the directory flushes, and
 * hands failures that leave its result standing to the current host. The one piece of shared state
 * is directory_sync_fault, which sync_directory consults before it touches the disk.
 */
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/safe_file.h"

namespace dm {

std::string to_slashes(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// A colon counts too, so "C:NAME" has the name part "NAME"; directory_part splits at slashes only.
static bool is_sep(char c) { return c == '/' || c == '\\' || c == ':'; }

std::string path_join(std::string_view dir, std::string_view name) {
    std::string s(dir);
    if (!s.empty() && !is_sep(s.back())) s += '/';
    s += name;
    return s;
}

std::string_view file_name_part(std::string_view path) {
    // The last character looked at is path[1], so "/etc" comes back whole while "a/b" gives "b". A
    // path that ends in a separator gives an empty view. The view points into the caller's text
    // and must not outlive it.
    for (std::size_t i = path.size(); i > 1; --i)
        if (is_sep(path[i - 1])) return path.substr(i);
    return path;
}

std::string_view extension_of(std::string_view path) {
    auto name = file_name_part(path);
    // The first dot counts here, so "A.TAR.GZ" gives ".TAR.GZ"; dos_match splits at the last one.
    auto dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::string directory_part(std::string_view path) {
    auto pos = path.find_last_of("/\\");
    if (pos == std::string_view::npos) return {};
    // For "/x" the separator is itself the directory, and cutting it off would turn an absolute
    // path into a relative one.
    if (pos == 0) return "/";
    return std::string(path.substr(0, pos));
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    // Bytes outside a to z stay as they are whatever the locale, so UTF-8 sequences survive.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // toupper is undefined for negative values other than EOF, hence the casts for bytes above
    // 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Glob match of one part: '*' any run, '?' one character or, at the end of
// the text, none (the DOS meaning).
static bool part_match(std::string_view p, std::string_view t) {
    // star is the place of the latest '*' and mark the text position where its run ends for now.
    // On a mismatch the run grows by one and matching resumes after the star. "A*C" against "ABCC"
    // grows the run over "B", matches the first C, finds text left over, grows to "BC" and matches
    // the last C.
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (pi < p.size() && (p[pi] == '?' ||
                                     std::toupper(static_cast<unsigned char>(p[pi])) ==
                                         std::toupper(static_cast<unsigned char>(t[ti])))) {
            ++pi;
            ++ti;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) ++pi;
    return pi == p.size();
}

bool dos_match(std::string_view pattern, std::string_view name) {
    // Both sides split at their last dot and the halves match separately. "README" has an empty
    // extension, which "*.*" accepts through its second star and "*." through its empty second
    // half. A pattern without a dot runs over the whole name, dots included.
    auto pdot = pattern.rfind('.');
    if (pdot == std::string_view::npos) return part_match(pattern, name);
    auto ndot = name.rfind('.');
    std::string_view nbase = ndot == std::string_view::npos ? name : name.substr(0, ndot);
    std::string_view next = ndot == std::string_view::npos ? std::string_view{} : name.substr(ndot + 1);
    return part_match(pattern.substr(0, pdot), nbase) && part_match(pattern.substr(pdot + 1), next);
}

std::optional<std::string> find_file(std::string_view path) {
    std::string p = to_slashes(path);
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) return p;
    std::string dir = directory_part(p);
    std::string name(file_name_part(p));
    // Only the last component ignores case; the directory must be spelled as it is on disk. When
    // several entries differ only in case, the first one readdir delivers wins.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> found;
    while (dirent* e = ::readdir(d)) {
        if (iequals(e->d_name, name)) {
            // A bare name stays bare, without a "./" in front.
            found = dir.empty() ? std::string(e->d_name) : path_join(dir, e->d_name);
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string existing_directory(std::string_view path) {
    std::string p = to_slashes(path);
    if (is_directory(p)) return p;
    // Tried second, so an exact directory wins over one that differs in case. A match that is a
    // plain file is passed over and the path comes back as asked.
    if (auto found = find_file(p); found && is_directory(*found)) return *found;
    return p;
}

int file_kind(std::string_view path) {
    struct stat st;
    // stat follows links: a link to a directory gives 2 and a dangling link gives 0.
    if (::stat(to_slashes(path).c_str(), &st) != 0) return 0;
    return S_ISDIR(st.st_mode) ? 2 : 1;
}

bool is_directory(std::string_view path) { return file_kind(path) == 2; }
bool file_exists(std::string_view path) { return file_kind(path) != 0; }

std::int64_t free_bytes(std::string_view path) {
    struct statvfs v;
    if (::statvfs(to_slashes(path).c_str(), &v) != 0) return -1;
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Widening before the product keeps it in 64 bits.
    return static_cast<std::int64_t>(v.f_bavail) * static_cast<std::int64_t>(v.f_frsize);
}

std::optional<std::string> read_all(int fd) {
    std::string out;
    // Room for the whole file at once: growing a large buffer piece by
    // piece costs many times the read itself.
    struct stat st;
    // The size is only a hint. Files under /proc report 0 and a file may grow meanwhile, so the
    // loop reads until read answers 0.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // What was read before an error is dropped, so a caller never takes part of a file for the
        // whole.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

std::optional<std::string> read_file(std::string_view path) {
    unique_fd fd = open_fd(path, O_RDONLY);
    if (!fd) return std::nullopt;
    return read_all(fd.get());
}

unique_fd open_regular(std::string_view path, int flags) {
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer.
    unique_fd fd = open_fd(path, flags | O_NOFOLLOW | O_NONBLOCK);
    if (!fd) return fd;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // The descriptor is closed before errno is set, because closing may change errno.
        fd.reset();
        errno = EINVAL;
        return fd;
    }
    // O_NONBLOCK was wanted for the open alone; later reads get the ordinary blocking mode.
    int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

std::optional<std::string> read_regular_file(std::string_view path) {
    unique_fd fd = open_regular(path, O_RDONLY);
    if (!fd) return std::nullopt;
    return read_all(fd.get());
}

bool is_regular_entry(std::string_view path) {
    struct stat st;
    return ::lstat(to_slashes(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool make_directories(std::string_view path, unsigned mode) {
    std::string p = to_slashes(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return false;
    if (is_directory(p)) return true;
    std::string parent = directory_part(p);
    // Parents come first: "a/b/c" recurses to "a/b" and then "a", whose parent is empty. The test
    // against p ends the recursion at "/", which is its own parent.
    if (!parent.empty() && parent != p && !make_directories(parent, mode)) return false;
    // Another process may create the directory after the check above; EEXIST then counts as
    // success, but not if the entry is a file.
    return ::mkdir(p.c_str(), mode) == 0 || (errno == EEXIST && is_directory(p));
}

std::vector<std::string> list_directory(std::string_view dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(to_slashes(dir).c_str());
    // A directory that cannot be opened gives the same empty list as one without entries.
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

static bool copy_file_contents(const std::string& from, const std::string& to) {
    auto data = read_file(from);
    if (!data) return false;
    struct stat st;
    // The copy keeps the permission bits, or is private to the owner when they cannot be read.
    unsigned mode = ::stat(from.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0600;
    unique_fd fd = create_exclusive(to, mode);
    if (!fd) return false;
    bool ok = write_all(fd.get(), data->data(), data->size()) && ::fsync(fd.get()) == 0;
    // close stands first so that it runs even after a failed write, and its own failure also
    // condemns the copy.
    ok = fd.close() && ok;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

int move_file(std::string_view source, std::string_view destination) {
    std::string from = to_slashes(source), to = to_slashes(destination);
    // rename would silently replace an existing file, so the destination is checked beforehand.
    if (file_exists(to)) return -1;
    const std::string from_dir = directory_part(from), to_dir = directory_part(to);
    if (::rename(from.c_str(), to.c_str()) == 0) {
        // The move has happened; only its durability is in doubt.
        sync_directory_or_say(to_dir);
        // When both names lie in one directory, the flush above has covered the removal too.
        if (from_dir != to_dir && !sync_directory(from_dir))
            current_host().unshown_failure("flush the directory", from_dir, errno);
        return file_exists(to) ? 0 : -1;
    }
    // Only a move across file systems falls back to copying; other errors end it with the source
    // in place.
    if (errno != EXDEV) return -1;
    if (!copy_file_contents(from, to)) return -1;
    // The source goes only once its copy is durable.
    if (!sync_directory(to_dir)) {
        // errno is saved because unlink and the host may change it before the caller looks.
        const int err = errno;
        ::unlink(to.c_str());
        current_host().unshown_failure("flush the directory", to_dir, err);
        errno = err;
        return -1;
    }
    if (::unlink(from.c_str()) != 0) current_host().unshown_failure("remove", from, errno);
    return file_exists(to) ? 0 : -1;
}

bool rename_without_replacing(const std::string& from, const std::string& to, bool& linked) {
    linked = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two codes mean that the call or its flag is not supported. Others, EEXIST among them,
    // are final answers.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link also refuses an existing name, so nothing is replaced here either; the caller still has
    // the old name to remove.
    linked = ::link(from.c_str(), to.c_str()) == 0;
    return linked;
}

bool same_file(std::string_view a, std::string_view b) {
    struct stat sa, sb;
    if (::stat(to_slashes(a).c_str(), &sa) != 0 || ::stat(to_slashes(b).c_str(), &sb) != 0)
        return false;
    // Contents and inodes are not compared, so two separate copies with equal name, size and
    // whole-second time count as the same.
    return iequals(file_name_part(a), file_name_part(b)) && sa.st_size == sb.st_size &&
           sa.st_mtime == sb.st_mtime;
}

bool wipe_file(std::string_view path) {
    std::string p = to_slashes(path);
    unique_fd fd = open_fd(p, O_RDWR);
    if (!fd) return false;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0) {
        char zeros[512] = {};
        // Without O_TRUNC the zeros start at offset 0 of the existing file. A file of 1300 bytes
        // takes writes of 512, 512 and 276.
        for (off_t left = st.st_size; left > 0; left -= 512)
            if (!write_all(fd.get(), zeros, left < 512 ? static_cast<std::size_t>(left) : 512)) break;
        ::fsync(fd.get());
    }
    fd.reset();
    return ::unlink(p.c_str()) == 0;
}

bool touch_file(std::string_view path) {
    // A null time pointer sets both access and modification time to now; a missing file is not
    // created.
    return ::utimensat(AT_FDCWD, to_slashes(path).c_str(), nullptr, 0) == 0;
}

namespace {
int directory_sync_fault = 0;
}

void inject_directory_sync_fault(int err) { directory_sync_fault = err; }

void sync_directory_or_say(std::string_view dir) {
    if (!sync_directory(dir)) current_host().unshown_failure("flush the directory", dir, errno);
}

bool sync_directory(std::string_view dir) {
    if (directory_sync_fault) {
        errno = directory_sync_fault;
        return false;
    }
    // directory_part gives an empty text for a bare name, which here means the current directory.
    std::string d = dir.empty() ? "." : to_slashes(dir);
    unique_fd fd = open_fd(d, O_RDONLY | O_DIRECTORY);
    return fd && ::fsync(fd.get()) == 0;
}

std::string executable_directory() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    // readlink writes no terminator, so the length comes from n.
    std::string dir = directory_part(std::string_view(buf, static_cast<std::size_t>(n)));
    return dir.empty() ? std::string(".") : dir;
}

}  // namespace dm
