#include "store/annotation.h"

#include "startup/identity.h"

namespace dm {

std::string annotation_file_name(std::string_view name) {
    if (name.empty()) return {};
    std::string_view stem = name.substr(0, name.find('.'));
    std::string out = "A";
    if (stem.size() > 1) out += stem.substr(1);
    out += ".DMN";
    return out;
}

std::string annotation_path(std::string_view message_file_name) {
    std::string name = annotation_file_name(message_file_name);
    return name.empty() ? std::string() : home_path(name);
}

}  // namespace dm
