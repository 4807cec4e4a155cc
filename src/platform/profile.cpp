/*
 * Reads and changes INI-style settings files as lists of lines. Reads go through load(), which
 * yields no lines for a missing or untrusted file, and profile_section(), which collects the pairs
 * that profile_read() searches. Writing and erasing share rewrite(), which edits one line in the
 * list and passes the whole list to store(), so comments and unknown lines are carried over. Names
 * are compared ignoring case, and the first matching section and key win in both directions.
 */
#include "platform/profile.h"

#include <cstdlib>

#include "platform/fs.h"
#include "platform/library.h"
#include "platform/safe_file.h"

namespace dm {
namespace {

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        // A last line without a newline still counts. Blank lines are kept as empty strings, so
        // "a\n\nb" gives three lines and a rewrite preserves the gap.
        if (nl == std::string_view::npos) nl = text.size();
        std::string line(text.substr(start, nl - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = nl + 1;
    }
    return lines;
}

// "[name]" -> name; nullopt for other lines.
std::optional<std::string> section_of(const std::string& line) {
    // Text after the closing bracket is ignored. A line with no closing bracket is not a header,
    // so it does not end the section before it.
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    auto close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return trim(std::string_view(t).substr(1, close - 1));
}

// A key line: key and value; nullopt for comments and other lines.
std::optional<std::pair<std::string, std::string>> key_of(const std::string& line) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
    // The first equals sign divides the line, so "cmd=a=b" has the value "a=b". "cmd=" has an
    // empty value, which profile_read() returns as distinct from an absent key.
    auto eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return std::pair{trim(std::string_view(t).substr(0, eq)), trim(std::string_view(t).substr(eq + 1))};
}

std::string resolve(std::string_view path) { return path.empty() ? profile_path() : std::string(path); }

// The profile's lines, or nothing when it is missing or untrusted.
std::vector<std::string> load(const std::string& path) {
    // A missing file is normal and gives no warning; only an untrusted one is reported.
    if (!trusted_or_warn(path)) return {};
    auto text = read_file(path);
    return text ? split_lines(*text) : std::vector<std::string>{};
}

bool store(const std::string& path, const std::vector<std::string>& lines) {
    std::string dir = directory_part(path);
    if (!dir.empty() && !is_directory(dir) && !make_directories(dir, 0700)) return false;
    std::string text;
    // split_lines() took off any carriage return, so a file with CRLF line ends is written back
    // with LF.
    for (const auto& l : lines) text += l + "\n";
    return write_file_atomic(path, text, 0600);
}

// The lines of a rewrite: the key set or removed in its section.
bool rewrite(std::string_view section, std::string_view key, const std::string* value,
             const std::string& path) {
    // A file that does not exist yet may be created, but an existing one that fails the check is
    // left alone. The call inside is made for its warning; its result is not needed.
    if (file_exists(path) && check_trust(path) != trust::trusted) {
        trusted_or_warn(path);
        return false;
    }
    auto lines = load(path);
    std::optional<std::size_t> section_line, key_line;
    // Index just past the section: the next header's line, or the end of the file when no header
    // follows.
    std::size_t section_end = lines.size();
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto s = section_of(lines[i])) {
            if (in_section) {
                section_end = i;
                break;
            }
            if (!section_line && iequals(*s, section)) {
                in_section = true;
                section_line = i;
            }
            // Header lines never reach the key search below.
            continue;
        }
        if (in_section && !key_line) {
            auto k = key_of(lines[i]);
            if (k && iequals(k->first, key)) key_line = i;
        }
    }
    std::string new_line = value ? std::string(key) + "=" + *value : std::string();
    if (key_line) {
        if (value)
            lines[*key_line] = new_line;
        else
            lines.erase(lines.begin() + static_cast<long>(*key_line));
    } else if (!value) {
        // Erasing a key that is not there succeeds without writing the file.
        return true;
    } else if (section_line) {
        // After the section's last non-empty line, so a blank separator stays.
        std::size_t at = section_end;
        while (at > *section_line + 1 && trim(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<long>(at), new_line);
    } else {
        // A new section is set off by a blank line unless the file is empty or already ends with
        // one.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(new_line);
    }
    return store(path, lines);
}

}  // namespace

std::string user_config_dir() {
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, so the result does not depend on the current
    // directory through it. An unset or empty HOME falls back to "/".
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        base = path_join(home && *home ? home : "/", ".config");
    }
    return path_join(base, "dovrel-mail");
}

std::string profile_path() { return path_join(user_config_dir(), "WIN.INI"); }

std::vector<std::pair<std::string, std::string>> profile_section(std::string_view section,
                                                                 std::string_view path) {
    std::vector<std::pair<std::string, std::string>> out;
    bool in_section = false;
    for (const auto& line : load(resolve(path))) {
        if (auto s = section_of(line)) {
            // Stops at the next header, so a later section of the same name is not merged in, just
            // as rewrite() does not look at it.
            if (in_section) break;
            in_section = iequals(*s, section);
            continue;
        }
        if (!in_section) continue;
        if (auto k = key_of(line)) out.push_back(std::move(*k));
    }
    return out;
}

std::optional<std::string> profile_read(std::string_view section, std::string_view key,
                                        std::string_view path) {
    for (auto& [k, v] : profile_section(section, path))
        if (iequals(k, key)) return v;
    return std::nullopt;
}

bool profile_write(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view path) {
    // A value is one line: a line break in it would add lines of its own.
    std::string v(value);
    // Each character is replaced by itself, so "a\r\nb" becomes "a", two blanks, "b". Blanks at
    // either end of a value are stored but trimmed again by key_of() on reading.
    for (char& c : v)
        if (c == '\n' || c == '\r') c = ' ';
    return rewrite(section, key, &v, resolve(path));
}

bool profile_erase(std::string_view section, std::string_view key, std::string_view path) {
    // The null value is what tells rewrite() to remove the line; an empty string would store
    // "key=".
    return rewrite(section, key, nullptr, resolve(path));
}

}  // namespace dm
