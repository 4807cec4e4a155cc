/*
 * Reads, writes and edits distribution list files, finds the lists a user has, and creates or
 * copies them. parse_list and format_list convert between text and list_contents for an editor,
 * which keeps the file_version from read_list and hands it to save_list. Adding or removing one
 * address works on the raw lines instead, so directives and comments keep their place. Both ways
 * of changing an existing list hold its exclusive file_lock from the first look at the file to the
 * end of the write.
 */
#include "addressing/distribution_list.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <sys/stat.h>

#include "addressing/book_records.h"
#include "addressing/file_lock.h"
#include "compose/address.h"
#include "compose/list_reference.h"
#include "parse/header.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"

namespace dm {
namespace {

bool starts_ci(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && iequals(s.substr(0, p.size()), p);
}

// Splits at LF and drops any CR before it. A final LF starts no extra line: "a\nb\n" gives two
// lines, while an empty line in between is kept as an empty string.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        out.emplace_back(line.substr(0, list_line_max));
    }
    return out;
}

// keyword is the number of characters to skip, backslash included, so 6 for "\TITLE". The min
// keeps substr from throwing on a shorter line.
std::string value_after(std::string_view line, std::size_t keyword) {
    std::string_view v = line.substr(std::min(line.size(), keyword));
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    return std::string(v);
}

// The bare form of an address line for comparing, or empty.
std::string bare_of(std::string_view line) {
    std::string bare;
    // Going through a list must not raise a message for each line that is no address, so a silent
    // host stands in during the call. The former host has to be put back before returning, because
    // quiet ends with this function.
    silent_host quiet;
    host* before = install_host(&quiet);
    bool ok = extract_address(line, bare, 181);
    install_host(before);
    return ok ? bare : std::string();
}

// A line the add and remove operations leave alone.
bool not_an_address(std::string_view line) {
    // The empty test must come first, as front() needs at least one character.
    return line.empty() || line.front() == '*' || line.front() == ';' || line.front() == '\\' || line.front() == ' ';
}

// An atomic write puts a new file in place of the old one, so the old permissions have to be
// passed on. A file that cannot be examined gets 0600.
unsigned mode_of(std::string_view path) {
    struct stat st {};
    return ::stat(std::string(path).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
}

bool write_lines(std::string_view path, const std::vector<std::string>& lines) {
    std::string text;
    // lines_of took the line ends off, so a CR LF file comes out with LF alone.
    for (const std::string& l : lines) text += l + "\n";
    return write_file_atomic(path, text, mode_of(path));
}

}  // namespace

// Known directives go into fields and everything else into lines, in order. When a directive is
// repeated the last one counts: "\SIGNATURE 3" followed by "\NOSIG Y" leaves signature 0.
list_contents parse_list(std::string_view text) {
    list_contents list;
    bool first = true;
    for (std::string& line : lines_of(text)) {
        if (first && starts_ci(line, "\\TITLE")) {
            list.has_title = true;
            list.title = value_after(line, 6);
            first = false;
            continue;
        }
        first = false;
        std::string_view after = std::string_view(line).substr(line.empty() ? 0 : 1);
        if (!line.empty() && line.front() == '\\') {
            // n is the keyword's length without the backslash. Only the first letter of the value
            // counts, so "yes" is true, and a missing value is false.
            auto flag = [&](std::size_t n) {
                std::string v = value_after(line, n + 1);
                return !v.empty() && (v.front() == 'Y' || v.front() == 'y');
            };
            if (starts_ci(after, "TITLE")) { list.title = value_after(line, 6); list.has_title = true; continue; }
            if (starts_ci(after, "SENDER")) { list.sender = value_after(line, 7); continue; }
            if (starts_ci(after, "REPLYTO")) { list.reply_to = value_after(line, 8); continue; }
            if (starts_ci(after, "READING")) { list.reading = flag(7); continue; }
            if (starts_ci(after, "DELIVERY")) { list.delivery = flag(8); continue; }
            if (starts_ci(after, "URGENT")) { list.urgent = flag(6); continue; }
            if (starts_ci(after, "SIGNATURE")) {
                int n = std::atoi(value_after(line, 10).c_str());
                // atoi gives 0 where there is no number, so text, 0 and 12 all mean no signature,
                // while 3 is kept.
                list.signature = n >= 1 && n <= 9 ? n : 0;
                continue;
            }
            if (starts_ci(after, "NOSIG")) { list.signature = 0; continue; }
        }
        list.lines.push_back(std::move(line));
    }
    return list;
}

// The title line is written even when empty. Flags that are off are left out, since parse_list
// starts with them off.
std::string format_list(const list_contents& l) {
    std::string out = "\\TITLE " + l.title + "\n";
    if (!l.sender.empty()) out += "\\SENDER " + l.sender + "\n";
    if (!l.reply_to.empty()) out += "\\REPLYTO " + l.reply_to + "\n";
    if (l.reading) out += "\\READING Y\n";
    if (l.delivery) out += "\\DELIVERY Y\n";
    if (l.urgent) out += "\\URGENT Y\n";
    if (l.signature >= 1 && l.signature <= 9) out += "\\SIGNATURE " + std::to_string(l.signature) + "\n";
    else out += "\\NOSIG Y\n";
    for (const std::string& line : l.lines) out += line + "\n";
    return out;
}

// A file that cannot be examined gives the default of -1 in each field, which matches no existing
// file. The inode helps to tell apart two writes of equal size and time, as a rename brings in
// another file.
file_version version_of(std::string_view path) {
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) != 0) return {};
    return {static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino)};
}

std::optional<list_contents> read_list(std::string_view path, file_version* version) {
    file_lock lock;
    if (!lock.lock(path, false)) return std::nullopt;
    // Taken before the text is read: if something changes the file in between without the lock,
    // the version is the older one and a later save_list notices.
    if (version) *version = version_of(path);
    auto text = read_file(path);
    if (!text) return std::nullopt;
    return parse_list(*text);
}

save_outcome save_list(std::string_view path, const list_contents& list, const file_version& read, bool overwrite) {
    file_lock lock;
    if (!lock.lock(path, true)) return save_outcome::failed;
    // Compared under the exclusive lock, so no other holder of the lock can write between this
    // check and the rename.
    if (!overwrite && version_of(path) != read) return save_outcome::changed_meanwhile;
    return write_file_atomic(path, format_list(list), mode_of(path)) ? save_outcome::saved : save_outcome::failed;
}

bool valid_list_address(std::string_view a) {
    // lines_of cuts lines at list_line_max, so a longer address would not be read back whole.
    if (a.empty() || a.size() > list_line_max) return false;
    if (a.find_first_of("\r\n") != std::string_view::npos) return false;
    return std::string_view("\\;*@# \t").find(a.front()) == std::string_view::npos;
}

bool add_address_to_list(std::string_view path, std::string_view address) {
    if (!valid_list_address(address)) return false;
    std::string bare = bare_of(address);
    // bare_of also gives an empty string for lines it cannot parse, so an empty bare would count
    // as already present beside any such line.
    if (bare.empty()) return false;
    file_lock lock;
    if (!lock.lock(path, true)) return false;
    auto text = read_file(path);
    if (!text) return false;
    auto lines = lines_of(*text);
    // An address already there is success without a rewrite, and the file keeps its time and
    // version.
    for (const std::string& line : lines)
        if (!not_an_address(line) && iequals(bare_of(line), bare)) return true;
    lines.emplace_back(address);
    return write_lines(path, lines);
}

bool remove_address_from_list(std::string_view path, std::string_view address) {
    std::string bare = bare_of(address);
    // Without this test an empty bare would match, and remove, each line that bare_of cannot
    // parse.
    if (bare.empty()) return false;
    file_lock lock;
    if (!lock.lock(path, true)) return false;
    auto text = read_file(path);
    if (!text) return false;
    auto lines = lines_of(*text);
    auto kept = lines;
    std::erase_if(kept, [&](const std::string& line) { return !not_an_address(line) && iequals(bare_of(line), bare); });
    if (kept.size() == lines.size()) return true;
    return write_lines(path, kept);
}

// Reads header lines up to the empty line that ends the header. If a field occurs twice, the later
// one counts.
std::string sender_of_message(std::string_view message) {
    std::string from, reply, line;
    text_source in(message);
    for (;;) {
        int last = read_header_line(in, line);  // folded lines come whole
        if (line.empty()) break;                // the end of the header
        if (auto f = split_header_line(line)) {
            if (iequals(f->name, "Reply-To")) reply = std::string(f->value);
            else if (iequals(f->name, "From")) from = std::string(f->value);
        }
        // Tested after the line is used, so a last header line that ends with the text still
        // counts.
        if (last == -1) break;
    }
    // The choice falls before the address is parsed: a Reply-To that yields no address gives an
    // empty result, and From is not tried.
    std::string chosen = reply.empty() ? from : reply;
    std::string bare;
    silent_host quiet;
    host* before = install_host(&quiet);
    bool ok = !chosen.empty() && extract_address(chosen, bare, 181, address_origin::received);
    install_host(before);
    return ok && valid_list_address(bare) ? bare : std::string();
}

std::string list_title(std::string_view path) {
    if (auto text = read_file(path)) {
        std::string_view first = std::string_view(*text).substr(0, text->find('\n'));
        if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
        if (starts_ci(first, "\\TITLE")) return value_after(first, 6).substr(0, list_title_max);
    }
    // extension_of includes the dot, so "TEAM.DML" gives "TEAM".
    std::string_view name = file_name_part(path);
    return std::string(name.substr(0, name.size() - extension_of(name).size()));
}

std::vector<list_entry> all_lists() {
    std::vector<list_entry> out;
    auto scan = [&](const std::string& dir, bool shared) {
        if (dir.empty()) return;
        std::vector<std::string> names = list_directory(dir);
        // Sorting by name first settles the order of lists with equal titles, because the later
        // sort by title is stable. For the same reason personal lists come before shared ones of
        // the same title.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            if (iequals(extension_of(n), ".DML") && file_kind(path_join(dir, n)) == 1)
                out.push_back({list_title(path_join(dir, n)), path_join(dir, n), shared});
    };
    const std::string home = identity().home_dir, shared = shared_list_dir();
    scan(home, false);
    // When both directories are the same, its lists would otherwise appear twice.
    if (shared != home) scan(shared, true);
    std::stable_sort(out.begin(), out.end(),
                     [](const list_entry& a, const list_entry& b) { return book_compare(a.title, b.title) < 0; });
    return out;
}

std::string list_reference(const list_entry& list) {
    return "@" + (list.system_wide ? list.path : std::string(file_name_part(list.path)));
}

std::optional<std::string> create_list(std::string_view title, std::string_view file_name, bool system_wide) {
    if (title.empty()) return std::nullopt;
    std::string dir = system_wide ? shared_list_dir() : identity().home_dir;
    std::string text = "\\title " + std::string(title.substr(0, list_title_max)) + "\n";
    // "friends.old" gives "FRIENDS.DML", and "distribution" is cut to "DISTRIBU.DML". A name that
    // starts with a dot leaves an empty stem and so gets a random name.
    std::string stem(file_name.substr(0, file_name.find('.')));
    if (!stem.empty()) {
        stem = stem.substr(0, 8);
        if (stem.find_first_of("/\\") != std::string::npos || find_file(path_join(dir, stem + ".DML"))) return std::nullopt;
        std::string path = path_join(dir, ascii_upper(stem) + ".DML");
        if (!write_new_file(path, text, 0600)) return std::nullopt;
        return path;
    }
    static std::minstd_rand random{std::random_device{}()};
    for (int attempt = 0; attempt < 20; ++attempt) {
        char name[16];
        // The remainder runs from 0 to 31999, so names go from LIST0000.DML to LIST7CFF.DML. A
        // name that is taken or cannot be written uses up one attempt.
        std::snprintf(name, sizeof name, "LIST%04X.DML", static_cast<unsigned>(random() % 32000));
        std::string path = path_join(dir, name);
        if (find_file(path)) continue;
        if (write_new_file(path, text, 0600)) return path;
    }
    return std::nullopt;
}

std::optional<std::string> duplicate_list(std::string_view source, std::string_view title, std::string_view file_name,
                                          bool system_wide) {
    // Read before create_list, so that an unreadable source leaves no new list behind.
    auto text = read_file(source);
    if (!text) return std::nullopt;
    auto lines = lines_of(*text);
    auto path = create_list(title, file_name, system_wide);
    if (!path) return std::nullopt;
    std::vector<std::string> copy{"\\title " + std::string(title.substr(0, list_title_max))};
    copy.insert(copy.end(), lines.begin() + (lines.empty() ? 0 : 1), lines.end());
    if (!write_lines(*path, copy)) return std::nullopt;
    return path;
}

}  // namespace dm
