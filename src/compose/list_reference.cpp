/*
 * Turns a typed list name into the path of an existing list file, or an empty string.
 * resolve_list_reference sends a bare name to list_in for the home directory and then the shared
 * one. A name with a directory must first match one of the two after real_path has resolved both
 * sides.
 */
#include "compose/list_reference.h"

#include <climits>
#include <cstdlib>

#include "platform/fs.h"
#include "startup/identity.h"

namespace dm {
namespace {

// realpath follows symbolic links and "..", and fails for a path that does not exist, so an empty
// answer also means "no such directory".
std::string real_path(const std::string& p) {
    char buf[PATH_MAX];
    if (p.empty() || !::realpath(p.c_str(), buf)) return {};
    return buf;
}

std::string list_in(const std::string& dir, std::string_view base) {
    if (dir.empty()) return {};
    for (std::string name : {std::string(base), std::string(base) + ".DML"}) {
        // "notes.txt" is skipped as typed because of its extension, but "notes.txt.DML" is still
        // tried.
        if (!extension_of(name).empty() && !iequals(extension_of(name), ".DML")) continue;
        if (auto found = find_file(path_join(dir, name)); found && file_kind(*found) == 1) return *found;
    }
    return {};
}

}  // namespace

std::string shared_list_dir() {
    if (const char* v = std::getenv("DML"); v && *v) return to_slashes(v);
    return program().program_dir;
}

std::string resolve_list_reference(std::string_view typed) {
    std::string name = to_slashes(typed);
    if (name.empty() || name == "." || name == "..") return {};
    const std::string home = identity().home_dir, shared = shared_list_dir();
    if (name.find('/') == std::string::npos) {
        if (std::string p = list_in(home, name); !p.empty()) return p;
        return list_in(shared, name);
    }
    std::string dir = real_path(directory_part(name));
    if (dir.empty()) return {};
    std::string_view base = file_name_part(name);
    if (base.empty() || base == "." || base == "..") return {};
    // The comparison uses resolved paths, but the answer is built on the directory as configured.
    // The first match decides, even when it holds no such list.
    for (const std::string& d : {home, shared})
        if (!d.empty() && real_path(d) == dir) return list_in(d, base);
    return {};
}

}  // namespace dm
