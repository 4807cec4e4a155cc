/*
 * Judges files by owner and mode, finds a library in the given directories under its mapped name,
 * and loads it with dlopen. check_trust() gives the verdict and trusted_or_warn() adds the
 * warning. Both the search and library::open() go through them, so a path that was found earlier
 * is judged again when it is loaded. A library object owns one dlopen handle, which close() gives
 * back.
 */
#include "platform/library.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/host.h"

namespace dm {
namespace {

// The owner's own group, as systems with a group per user give it (the
// group of the user's name, with no further members): group write
// permission on it lets no one else write.
bool private_group(uid_t owner, gid_t gid) {
    const passwd* pw = ::getpwuid(owner);
    if (!pw || pw->pw_gid != gid || !pw->pw_name) return false;
    std::string name = pw->pw_name;
    const group* gr = ::getgrgid(gid);
    return gr && gr->gr_name && name == gr->gr_name && (!gr->gr_mem || !gr->gr_mem[0]);
}

}  // namespace

trust check_trust(std::string_view path, bool directory) {
    struct stat st {};
    // Any failure of stat, not only absence, counts as missing, and so does a path of the wrong
    // kind.
    if (path.empty() || ::stat(std::string(path).c_str(), &st) != 0) return trust::missing;
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return trust::missing;
    if (st.st_uid != ::getuid() && st.st_uid != 0) return trust::untrusted;
    if (st.st_mode & S_IWOTH) return trust::untrusted;
    // With an accepted owner, mode 0664 passes only if the group is the owner's private one; 0666
    // has already failed above.
    if ((st.st_mode & S_IWGRP) && !private_group(st.st_uid, st.st_gid)) return trust::untrusted;
    return trust::trusted;
}

bool trusted_or_warn(std::string_view path, bool directory) {
    auto t = check_trust(path, directory);
    if (t == trust::untrusted) current_host().warning(msg_untrusted_file, path);
    return t == trust::trusted;
}

std::string library_file_name(std::string_view dll_name) {
    std::string name(file_name_part(dll_name));
    // Only the last extension counts: "A.B.DLL" gives "A.B.so" and "A.1" gives "A.1.so".
    auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = ascii_upper(name.substr(dot));
        if (ext == ".SO") return name;
        if (ext == ".DLL") name.erase(dot);
    }
    return name + ".so";
}

std::optional<std::string> find_library(std::string_view dll_name,
                                        std::span<const std::string> dirs) {
    std::string so = library_file_name(dll_name);
    for (const auto& dir : dirs) {
        if (dir.empty() || dir[0] != '/') continue;
        // A missing directory is passed over silently. An untrusted one is reported only once the
        // library turns up in it, so directories without the library cause no warnings.
        if (check_trust(dir, true) == trust::missing) continue;
        auto found = find_file(path_join(dir, so));
        if (!found) continue;
        if (!trusted_or_warn(dir, true)) continue;
        if (trusted_or_warn(*found)) return found;
    }
    return std::nullopt;
}

std::optional<std::string> find_library_at(std::string_view path, std::string_view default_name) {
    std::string p = to_slashes(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty() || p[0] != '/') return std::nullopt;
    if (is_directory(p)) {
        std::string dirs[] = {p};
        return find_library(default_name, dirs);
    }
    // The name is mapped here too: "/opt/m/NET.DLL" leads to a search of /opt/m for "NET.so".
    std::string dirs[] = {directory_part(p)};
    return find_library(file_name_part(p), dirs);
}

library& library::operator=(library&& o) noexcept {
    if (this != &o) {
        close();
        handle_ = o.handle_;
        path_ = std::move(o.path_);
        o.handle_ = nullptr;
    }
    return *this;
}

bool library::open(std::string_view path) {
    // The old library goes first, so a failed open leaves nothing loaded and path() empty.
    close();
    error_.clear();
    if (path.empty() || path[0] != '/') {
        error_ = "not an absolute path";
        return false;
    }
    if (!trusted_or_warn(directory_part(path), true) || !trusted_or_warn(path)) {
        error_ = "not trusted";
        return false;
    }
    std::string p(path);
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of libraries loaded later.
    handle_ = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = ::dlerror();
        error_ = e ? e : "cannot be loaded";
        return false;
    }
    path_ = std::move(p);
    return true;
}

void library::close() {
    if (handle_) ::dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
}

void* library::symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace dm
