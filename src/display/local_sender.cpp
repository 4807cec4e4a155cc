/*
 * Compares the account that owns a message file with the address its From header gives, and
 * returns the account's login when they differ. foreign_sender_login looks at the file's owner
 * first and reads the header through from_value only when that owner is another user. Failing to
 * read the file's status gives nullopt, the same answer as a match.
 */
#include "display/local_sender.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "parse/header.h"
#include "parse/text_source.h"
#include "platform/fs.h"

namespace dm {
namespace {

// The value of the message's first From header field, unfolded, or
// nullopt when the header block has none.
std::optional<std::string> from_value(std::string_view message) {
    text_source in(message);
    std::string line;
    for (int last = read_header_line(in, line); !line.empty(); last = read_header_line(in, line)) {
        auto field = split_header_line(line);
        if (field && iequals(field->name, "From")) return std::string(field->value);
        // Tested after the field, so a last header line that comes with a negative result is still
        // looked at.
        if (last < 0) break;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> foreign_sender_login(std::string_view path, std::string_view message) {
    struct stat st {};
    if (::lstat(std::string(path).c_str(), &st) != 0) return std::nullopt;
    if (st.st_uid == ::geteuid()) return std::nullopt;
    std::string login;
    {
        std::vector<char> buf(16384);
        passwd pw{}, *found = nullptr;
        if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
            login = found->pw_name;
        else
            login = "uid " + std::to_string(st.st_uid);
    }
    auto from = from_value(message);
    if (from) {
        // The address between angle brackets, else the first word.
        std::string_view bare = *from;
        // Searching from the right passes over brackets in a quoted name: "A <B>" <abc> gives abc.
        if (std::size_t lt = bare.rfind('<'); lt != std::string_view::npos) {
            bare = bare.substr(lt + 1);
            bare = bare.substr(0, bare.find('>'));
        } else {
            while (!bare.empty() && (bare.front() == ' ' || bare.front() == '\t')) bare.remove_prefix(1);
            bare = bare.substr(0, bare.find_first_of(" \t"));
        }
        std::string_view local = bare;
        if (std::size_t a = local.find('@'); a != std::string_view::npos) local = local.substr(0, a);
        if (iequals(local, login)) return std::nullopt;
    }
    // A file of another account whose message has no From header ends here too.
    return login;
}

}  // namespace dm
