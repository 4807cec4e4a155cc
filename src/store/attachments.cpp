#include "store/attachments.h"

#include <unistd.h>

#include "parse/header.h"
#include "platform/fs.h"
#include "store/folder_file.h"

namespace dm {

std::vector<std::string> x_file_names(text_source& in) {
    std::vector<std::string> names;
    std::string line;
    for (;;) {
        int last = read_header_line(in, line);
        if (line.empty()) break;
        if (auto f = split_header_line(line); f && iequals(f->name, "X-File")) {
            std::string_view v = f->value;
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
            if (!v.empty()) names.emplace_back(v);
        }
        if (last < 0) break;
    }
    return names;
}

bool is_attachment_file_name(std::string_view name) {
    return is_plain_file_name(name) && name.size() > 4 && iequals(name.substr(name.size() - 4), ".DMF");
}

void delete_attachment_files(const std::vector<std::string>& names, std::string_view dir) {
    for (const auto& n : names) {
        if (!is_attachment_file_name(n)) continue;
        if (auto p = find_file(path_join(dir, n))) ::unlink(p->c_str());
    }
}

}  // namespace dm
