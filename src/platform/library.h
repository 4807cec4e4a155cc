// Libraries loaded at run time (network modules, the interface library,
// encryption and form modules) and the trust check for every file the
// program obeys or runs.
//
// A library that the program's own texts name "NAME.DLL" is looked up as
// "NAME.so", ignoring case, and only in the directories the caller names:
// the program directory or a directory the system settings give. Neither
// the current directory nor a relative path is ever searched. A directory
// or file that another user could have changed is not used: it is skipped
// with warning 701 naming it.
//
// Failures: returned; the caller reports them, except that a library file
// someone else could have planted is refused with warning 902 here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace dm {

// Warning shown for a file or directory that is ignored because it is not
// owned by the user or the administrator, or is writable by others.
constexpr int msg_untrusted_file = 701;

enum class trust { trusted, missing, untrusted };

// A file (or directory, when directory is set) may be obeyed when it exists
// as that kind, is owned by the current user or by root, and no one but its
// owner may write it: no write permission for others, and group write only
// on the owner's own group (named like the owner, with no other members).
// Symbolic links are followed; the target is what is judged.
trust check_trust(std::string_view path, bool directory = false);

// check_trust() that also shows warning 701 for an untrusted path. True
// only for a trusted one.
bool trusted_or_warn(std::string_view path, bool directory = false);

// "W32NW4.DLL" -> "W32NW4.so"; a name without extension gets ".so"; a
// name that already ends in ".so" stays as it is.
std::string library_file_name(std::string_view dll_name);

// The path of the library dll_name in the first of dirs that holds it
// (case ignored), or nullopt. Relative or empty directories are passed
// over; an untrusted directory or file is reported (warning 701) and the
// search goes on.
[[nodiscard]] std::optional<std::string> find_library(std::string_view dll_name,
                                        std::span<const std::string> dirs);

// A path named by the system settings: a library file (its name is mapped
// as above) or a directory, in which case default_name is looked up in it.
[[nodiscard]] std::optional<std::string> find_library_at(std::string_view path, std::string_view default_name);

// One loaded library; unloaded when destroyed.
class library {
public:
    library() = default;
    ~library() { close(); }
    library(const library&) = delete;
    library& operator=(const library&) = delete;
    library(library&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) { o.handle_ = nullptr; }
    library& operator=(library&& o) noexcept;

    // Loads an absolute path (checked with trusted_or_warn first). False
    // when the file is untrusted or cannot be loaded; error() tells why.
    [[nodiscard]] bool open(std::string_view path);
    void close();
    [[nodiscard]] bool is_open() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // The address of an exported name, or nullptr.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace dm
