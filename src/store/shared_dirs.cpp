/*
 * Turns a file extension into a directory prefix that names can be appended to directly,
 * consulting the process environment on each call.
 */
#include "store/shared_dirs.h"

#include <cstdlib>

#include "platform/fs.h"
#include "startup/identity.h"

namespace dm {

std::string shared_directory(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    std::string name = ascii_upper(extension);
    std::string dir;
    if (const char* v = name.empty() ? nullptr : std::getenv(name.c_str()); v && *v) dir = to_slashes(v);
    else dir = program().program_dir;
    // An empty directory stays empty, so shared_path then gives the bare name rather than one
    // under the root "/".
    if (dir.empty()) return dir;
    char last = dir.back();
    if (last != '/' && last != ':') dir += '/';
    return dir;
}

std::string shared_path(std::string_view extension, std::string_view name) {
    return shared_directory(extension) + std::string(name);
}

}  // namespace dm
