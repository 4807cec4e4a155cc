/*
 * Chooses where files lie and tidies short texts for the rest of the program. The two path
 * functions consult identity() and program() at each call, while the text functions depend on
 * their argument alone and return new strings. Nothing here reports an error; locate_user_file
 * passes its failure back as false.
 */
#include "compose/utilities.h"

#include "platform/fs.h"
#include "startup/identity.h"

namespace dm {

bool locate_user_file(std::string_view name, std::string& path) {
    if (!identity().home_dir.empty()) {
        // Something found that is not of kind 1 counts as absent, and the program directory is
        // tried next.
        if (auto found = find_file(home_path(name)); found && file_kind(*found) == 1) {
            path = *found;
            return true;
        }
    }
    auto found = find_file(program_path(name));
    path = found.value_or(program_path(name));
    return found && file_kind(*found) == 1;
}

std::string network_path(std::string_view path) {
    if (program().module_less) return std::string(path);
    // Only a single letter before the colon is a drive: "SYS:MAIL" is not, and with server "FS1"
    // becomes "FS1/SYS:MAIL".
    bool drive = path.size() >= 2 && path[1] == ':' &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    bool unc = path.substr(0, 2) == "\\\\";
    if (drive || unc || path.find_first_of("\\/:") == std::string_view::npos) return std::string(path);
    std::string server = identity().file_server;
    if (!server.empty() && server.back() != '\\' && server.back() != '/') server += '/';
    return server + std::string(path);
}

std::string trim_right(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && (text[e - 1] == '\n' || text[e - 1] == '\r' || text[e - 1] == ' ' ||
                     text[e - 1] == '\t'))
        --e;
    return std::string(text.substr(0, e));
}

std::string without_line_ends(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && (text[e - 1] == '\n' || text[e - 1] == '\r')) --e;
    return std::string(text.substr(0, e));
}

std::string unquote(std::string_view text) {
    // The length check keeps a lone quote from serving as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

std::string text_mode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An existing CR LF is not doubled: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace dm
