/*
 * Finds the first thing to open among the arguments, removes it from them and returns it as a
 * mailto: link or a path. take_open_request scans from left to right and stops at the first match,
 * so later candidates stay in the list. request_of sorts the target into link, file URL or plain
 * path.
 */
#include "startup/open_request.h"

#include <unistd.h>

#include <climits>

#include "platform/fs.h"

namespace dm {
namespace {

// The size test means a bare ".eml" does not count as a message file.
bool ends_with_eml(const std::string& s) { return s.size() > 4 && iequals(std::string_view(s).substr(s.size() - 4), ".eml"); }

bool starts_with_nocase(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && iequals(std::string_view(s).substr(0, prefix.size()), prefix);
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// file:///path or file://localhost/path, percent escapes undone; nullopt
// for another host or a bad escape.
std::optional<std::string> file_url_path(const std::string& url) {
    std::string_view rest = std::string_view(url).substr(7);
    if (starts_with_nocase(std::string(rest.substr(0, 9)), "localhost")) rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            out += rest[i];
            continue;
        }
        int hi = i + 1 < rest.size() ? hex(rest[i + 1]) : -1, lo = i + 2 < rest.size() ? hex(rest[i + 2]) : -1;
        // "%20" gives 2 and 0, so 2 * 16 + 0 = 32, a blank. "%00" is refused like a malformed
        // escape, so the path never holds a NUL from one.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    // If the current directory cannot be had, the path is returned still relative.
    return ::getcwd(cwd, sizeof cwd) ? path_join(cwd, path) : path;
}

std::optional<std::string> request_of(const std::string& target) {
    if (starts_with_nocase(target, "mailto:")) return target;
    if (starts_with_nocase(target, "file://")) return file_url_path(target);
    if (target.empty()) return std::nullopt;
    return absolute(target);
}

}  // namespace

std::optional<std::string> take_open_request(std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--open") {
            // The desktop drops %u when it starts the program from its
            // menu: --open alone asks for nothing.
            if (i + 1 == args.size()) {
                args.pop_back();
                return std::nullopt;
            }
            auto r = request_of(args[i + 1]);
            // Both arguments go even when the target gave no request, so a bad URL is not left
            // behind for the switches.
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return r;
        }
        // A lone link or message file; "-" and "/" begin switches, so a
        // path of the second kind needs --open.
        if (starts_with_nocase(a, "mailto:") || (ends_with_eml(a) && a[0] != '-' && a[0] != '/')) {
            // a refers to an element of args, so the request has to be built before the erase.
            auto r = request_of(a);
            args.erase(args.begin() + static_cast<long>(i));
            return r;
        }
    }
    return std::nullopt;
}

}  // namespace dm
