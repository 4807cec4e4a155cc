/*
 * Turns a command line into options in stages: text or ready-split arguments become tokens,
 * read_switches pairs them, and three readers each pick their own letters from the pairs. A reader
 * skips letters it does not handle, so all three can run over the same list at different moments.
 * Only the main pass looks at the disk, and it does so after its last switch, so the order of -F,
 * -B and -J does not matter.
 */
#include "startup/cmdline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/fs.h"

namespace dm {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Stores the word uncut even when it is too long. The flag is the only sign of it and stays set
// whatever tokens follow.
void add(tokens& t, std::string word) {
    if (word.size() > max_token_length) t.too_long = true;
    t.words.push_back(std::move(word));
}

bool takes_no_argument(char letter) { return letter == 'A' || letter == 'B' || letter == 'O'; }

// The files that match -F's name (wildcards in its file-name part only),
// sorted, directories skipped.
std::vector<std::string> matching_files(const std::string& pattern) {
    std::string p = to_slashes(pattern);
    std::string dir = directory_part(p);
    std::string name(file_name_part(p));
    std::vector<std::string> out;
    // Without a directory part the current directory is listed, but the results stay bare names:
    // "*.txt" gives "a.txt", not "./a.txt".
    for (const auto& entry : list_directory(dir.empty() ? "." : dir)) {
        if (!dos_match(name, entry)) continue;
        std::string path = dir.empty() ? entry : path_join(dir, entry);
        if (file_kind(path) == 1) out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Opens the file rather than only looking at it, so permissions count. The kind is tested first
// because a directory can also be opened with O_RDONLY.
bool readable(const std::string& path) {
    if (file_kind(path) != 1) return false;
    return open_fd(path, O_RDONLY).ok();
}

}  // namespace

tokens tokenize_command_line(std::string_view line) {
    tokens t;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            auto close = line.find('"', i + 1);
            if (close == std::string_view::npos) break;  // left open: dropped
            // An empty pair of quotes gives an empty token, which is how an empty argument is
            // written. Text right after the closing quote starts a new token.
            add(t, std::string(line.substr(i + 1, close - i - 1)));
            i = close + 1;
            continue;
        }
        // A quote inside a word has no effect: -S"a b" splits into -S"a and b".
        std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) ++i;
        add(t, std::string(line.substr(start, i - start)));
    }
    return t;
}

tokens tokens_from_arguments(const std::vector<std::string>& args) {
    tokens t;
    for (const auto& a : args) add(t, a);
    return t;
}

std::optional<std::vector<switch_pair>> read_switches(const std::vector<std::string>& words) {
    std::vector<switch_pair> out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // An empty token where a switch is expected also makes the line invalid.
        if (w.empty() || (w[0] != '-' && w[0] != '/')) return std::nullopt;
        switch_pair s;
        s.letter = w.size() > 1 ? upper(w[1]) : 0;
        // The next token is taken whatever it looks like, so "-S -O" gives the subject "-O" and no
        // offline switch. A switch at the end of the line keeps an empty argument.
        if (!takes_no_argument(s.letter) && i + 1 < words.size()) s.argument = words[++i];
        out.push_back(std::move(s));
    }
    return out;
}

language_pass read_language_pass(const std::vector<switch_pair>& switches) {
    language_pass p;
    for (const auto& s : switches) {
        switch (s.letter) {
            case 'X': p.code = s.argument.substr(0, 4); break;
            case 'J': case 'T': ++p.send_switches; break;
            case 'H': case '?': p.help = true; break;
            default: break;
        }
    }
    return p;
}

module_pass read_module_pass(const std::vector<switch_pair>& switches) {
    module_pass p;
    for (const auto& s : switches) {
        switch (s.letter) {
            case 'A': p.no_module = true; break;
            case 'D': p.trace_file = s.argument; break;
            case 'E': {
                // The configuration always lies in the program directory:
                // only a file name is taken, never a way out of it.
                std::string name(file_name_part(s.argument));
                // When only separators are left, the search gives npos and the erase empties the
                // name.
                name.erase(0, name.find_first_not_of("/\\:"));
                if (name == "." || name == "..") name.clear();
                p.config_name = ascii_upper(name).substr(0, max_config_name);
                break;
            }
            case 'P': p.server = s.argument; break;
            case 'U': p.user = s.argument; break;
            default: break;
        }
    }
    return p;
}

void read_message_options(std::string_view letters, command_line_message& m) {
    // Stops at the shorter of the two, so positions without a letter stay as they were: on fresh
    // options, "YN" sets the first, clears the second and leaves the other three to the record's
    // defaults.
    for (std::size_t i = 0; i < letters.size() && i < m.options.size(); ++i) {
        char c = upper(letters[i]);
        if (c == 'Y')
            m.options[i] = true;
        else if (c == 'D')
            m.options[i].reset();
        else
            m.options[i] = false;
    }
}

main_pass_result read_main_pass(const std::vector<switch_pair>& switches, bool network_mode,
                                main_pass& out) {
    bool attach_matches = false;
    for (const auto& s : switches) {
        switch (s.letter) {
            case 'B': attach_matches = true; break;
            case 'C': out.message.cc = s.argument; break;
            case 'F': out.message.body_file = s.argument; break;
            case 'I':
                if (network_mode)
                    out.user_switch_in_network_mode = true;
                else
                    out.user_name = s.argument;
                break;
            case 'J': out.message.record_file = s.argument; break;
            case 'L': read_message_options(s.argument, out.message); break;
            case 'O': out.offline = true; break;
            case 'Q': out.own_host_name = s.argument; break;
            case 'S': out.message.subject = s.argument.substr(0, max_command_subject); break;
            case 'T': out.message.to = s.argument; break;
            case 'W': out.sockets_library = s.argument; break;
            case 'Z': {
                // Text that does not start with a number gives 0. Only the low 16 bits stay: 65537
                // becomes 1 and -1 becomes 65535.
                long v = std::strtol(s.argument.c_str(), nullptr, 10);
                out.debug_flags = static_cast<std::uint16_t>(static_cast<unsigned long>(v) & 0xFFFF);
                break;
            }
            default: break;  // -A -D -E -P -U -X belong to the other passes
        }
    }
    // With -B the name is a pattern, so it is cleared here and not checked as a single file. A
    // pattern without matches leaves both body and attachments empty and is not refused.
    if (attach_matches && !out.message.body_file.empty()) {
        out.message.attachments = matching_files(out.message.body_file);
        out.message.body_file.clear();
    } else if (!out.message.body_file.empty() && file_kind(out.message.body_file) != 1) {
        return main_pass_result::missing_body_file;
    }
    if (!out.message.record_file.empty() && !readable(out.message.record_file))
        return main_pass_result::unreadable_record_file;
    return main_pass_result::ok;
}

}  // namespace dm
