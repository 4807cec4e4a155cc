#include "store/extract_name.h"

#include <cstdio>
#include <cstdlib>

#include "platform/fs.h"

namespace dm {

std::string next_extract_name(std::string_view previous) {
    std::string dir = directory_part(previous);
    std::string name(file_name_part(previous));
    std::size_t dot = name.rfind('.');
    long number = -1;
    if (dot != std::string::npos) {
        number = std::strtol(name.c_str() + dot + 1, nullptr, 10);
        name.resize(dot);
    }
    char ext[16];
    // Reduced before adding, so that an extension of more digits than a
    // long holds does not overflow.
    std::snprintf(ext, sizeof ext, ".%03ld", (number % 1000 + 1) % 1000);
    name += ext;
    return dir.empty() ? name : path_join(dir, name);
}

}  // namespace dm
