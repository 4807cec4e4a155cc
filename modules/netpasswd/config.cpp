/*
 * Reads the module's settings into a config and fills in path templates. read_config() puts the
 * INI file and the account files it names through trusted_file(), and gives back either a complete
 * config or nothing. Defaults are filled in after the last line is read, so the order of keys does
 * not matter.
 */
#include "config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>

namespace netpasswd {
namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

bool trusted_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_uid != 0 && st.st_uid != ::getuid()) return false;
    // Mode 0644 passes; 0664 leaves the group write bit set and fails.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<config> read_config(const std::string& dir) {
    std::string path = dir + "/NETPASSWD.INI";
    if (!trusted_file(path)) return std::nullopt;
    std::ifstream in(path);
    if (!in) return std::nullopt;
    config c;
    c.path = path;
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        auto eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = lower(trim(t.substr(0, eq)));
        // Only the first "=" separates, so "home = /a=b" gives "/a=b". A repeated key replaces the
        // earlier value, and unknown keys are passed over.
        std::string value = trim(t.substr(eq + 1));
        if (key == "newmail") c.newmail_template = value;
        else if (key == "home") c.home_template = value;
        else if (key == "organisation" || key == "organization") c.organisation = value;
        else if (key == "domain") c.domain = value;
        else if (key == "server") c.server = value;
        else if (key == "passwd") c.passwd_file = value;
        else if (key == "group") c.group_file = value;
    }
    if (c.newmail_template.empty()) return std::nullopt;
    if (c.home_template.empty()) c.home_template = c.newmail_template;
    if (!c.passwd_file.empty() && !trusted_file(c.passwd_file)) return std::nullopt;
    if (!c.group_file.empty() && !trusted_file(c.group_file)) return std::nullopt;
    if (c.server.empty()) {
        // One byte is held back from gethostname so that the zeroed buffer stays terminated even
        // if the name is cut.
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0) c.server = host;
    }
    return c;
}

std::string expand(const std::string& t, const std::string& user, const std::string& home) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // A tilde at the very end has no code after it and is copied as it stands.
        if (t[i] != '~' || i + 1 >= t.size()) {
            out += t[i];
            continue;
        }
        char code = static_cast<char>(std::toupper(static_cast<unsigned char>(t[++i])));
        switch (code) {
            case 'N': out += user; break;
            // With user "christopher", "/mail/~8" becomes "/mail/christop"; a shorter name is used
            // whole. Inserted text is not scanned for codes again, because the loop walks only the
            // template.
            case '8': case 'U': out += user.substr(0, 8); break;
            case 'H': out += home; break;
            case '~': out += '~'; break;
            // An unknown code is kept with its tilde and its original case, so "~x" stays "~x".
            default: out += '~'; out += t[i]; break;
        }
    }
    return out;
}

}  // namespace netpasswd
