/*
 * Finds the command that shows an attachment, starts it, and looks after the processes and
 * temporary files this leaves behind. find_viewer tries the definition files first and then the
 * shared MIME database; start_viewer turns its choice into arguments and remembers the process.
 * Files for viewing are made in one private directory, and release_viewing_file asks
 * viewer_running whether a file can go at once or has to wait. The process set, the opener's name,
 * the directory and the file lists are function-local statics, shared by all callers for the whole
 * run.
 */
#include "display/viewer_defs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/settings.h"

namespace dm {
namespace {

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Keeps at most width - 1 bytes. The width must not be 0, since 0 - 1 wraps round to the largest
// size and nothing would be cut.
std::string cut(std::string_view s, std::size_t width) { return std::string(s.substr(0, width - 1)); }

// The temporary-file extension as a definition gives it: "-" for the
// attachment's own, else a dot and letters and digits.
std::string definition_extension(std::string_view field) {
    field = trim_right(field);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    if (field.empty() || field == "-") return "-";
    // Dots, blanks and signs go and one dot is put back: "doc", ".doc" and " .doc " all give
    // ".doc". A field with no letter or digit left, such as "..", counts as "-".
    std::string clean = clean_extension(field);
    return clean.empty() ? "-" : "." + clean;
}

}  // namespace

std::vector<viewer_definition> parse_viewer_definitions(std::string_view text) {
    std::vector<viewer_definition> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        // Lines are taken whole and each field cut to its width: a
        // definition at its widest is longer than the program's old line
        // buffer, and its tail is not a line of its own.
        line = trim_right(line);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '*' || line[0] == ' ' ||
            line[0] == '\t')
            continue;
        // Only the first three semicolons divide the line, so the command may hold more of them:
        // after the kind, ".doc;-;view -a;b" gives the key ".doc", the extension "-" and the
        // command "view -a;b". A line with fewer than three is skipped.
        std::size_t s1 = line.find(';');
        if (s1 == std::string_view::npos) continue;
        std::size_t s2 = line.find(';', s1 + 1);
        if (s2 == std::string_view::npos) continue;
        std::size_t s3 = line.find(';', s2 + 1);
        if (s3 == std::string_view::npos) continue;
        viewer_definition d;
        d.kind = std::atoi(std::string(line.substr(0, s1)).c_str());
        if (d.kind > viewer_kind_type || d.kind < 0) continue;
        // The key is cut but not trimmed, so a blank beside its semicolon belongs to it and counts
        // when find_viewer compares.
        d.key = cut(line.substr(s1 + 1, s2 - s1 - 1), viewer_key_width);
        d.temp_extension = definition_extension(line.substr(s2 + 1, s3 - s2 - 1));
        d.command = cut(line.substr(s3 + 1), viewer_command_width);
        out.push_back(std::move(d));
    }
    return out;
}

std::string format_viewer_definitions(const std::vector<viewer_definition>& defs) {
    std::string out;
    for (const auto& d : defs) {
        out += std::to_string(d.kind);
        out += ';';
        // The key needs its dot because find_viewer compares it with attachment_extension, which
        // keeps the dot: "doc" is written as ".doc".
        if (d.kind == viewer_kind_extension && (d.key.empty() || d.key[0] != '.')) out += '.';
        out += d.key;
        out += ';';
        out += d.temp_extension.empty() ? "-" : d.temp_extension;
        out += ';';
        out += d.command;
        out += "\r\n";
    }
    return out;
}

bool read_viewer_file(std::string_view path, std::vector<viewer_definition>& defs) {
    // Cleared first, so that the list is empty whenever false is returned and no definitions of an
    // earlier file remain in it.
    defs.clear();
    trust t = check_trust(path);
    if (t == trust::missing) return false;
    // The lines of this file are commands to be run, so a file reported as untrusted gives no
    // definitions at all, as if it were missing.
    if (t == trust::untrusted) {
        // Warned once a run: the lookup runs at every change of selection.
        static std::set<std::string> warned;
        if (warned.insert(std::string(path)).second) current_host().warning(msg_untrusted_file, path);
        return false;
    }
    auto text = read_file(path);
    if (!text) return false;
    defs = parse_viewer_definitions(*text);
    return true;
}

bool write_viewer_file(std::string_view path, const std::vector<viewer_definition>& defs) {
    return write_file_atomic(path, format_viewer_definitions(defs), 0600);
}

std::string home_viewer_file() { return home_path(viewer_file_name); }
std::string program_viewer_file() { return installation_file(viewer_file_name); }

// The part from the last dot on, dot included: "a.tar.gz" gives ".gz", "a." gives "." and a name
// without a dot gives an empty string.
std::string attachment_extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string clean_extension(std::string_view ext) {
    std::string out;
    for (char c : ext) {
        // The second test keeps to ASCII, as isalnum may accept further bytes in some locales.
        // Everything else is dropped, so neither a slash nor a dot can get into a file name by way
        // of the extension.
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80)
            out += c;
        if (out.size() == viewer_extension_width - 2) break;
    }
    return out;
}

namespace {

// The desktop opener is offered only when it can be started.
bool opener_installed() {
    // An opener with a slash in its name is tested as a path; any other is looked for in the PATH
    // directories. Empty entries, which by convention mean the current directory, are passed over.
    const std::string& o = desktop_opener();
    if (o.find('/') != std::string::npos) return ::access(o.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        std::size_t c = dirs.find(':');
        std::string_view d = dirs.substr(0, c);
        if (!d.empty() && ::access(path_join(d, o).c_str(), X_OK) == 0) return true;
        if (c == std::string_view::npos) break;
        dirs.remove_prefix(c + 1);
    }
    return false;
}

}  // namespace

std::optional<viewer_choice> find_viewer(const attachment_record& a) {
    // ext is the extension as the name has it and is used for matching; own is its cleaned form
    // and is used for the temporary file. For "plan.do_c" they are ".do_c" and "doc".
    const std::string ext = attachment_extension(a.name);
    const std::string own = clean_extension(ext);
    // The user's own file comes before the program's, and in each the first matching definition
    // wins, so the order of lines matters.
    for (const std::string& file : {home_viewer_file(), program_viewer_file()}) {
        std::vector<viewer_definition> defs;
        if (file.empty() || !read_viewer_file(file, defs)) continue;
        for (const auto& d : defs) {
            // An empty key would otherwise equal the empty extension of a name without a dot, and
            // so match every such attachment.
            if (d.key.empty() || trim_right(d.command).empty()) continue;
            bool match = d.kind == viewer_kind_extension ? iequals(d.key, ext) : iequals(d.key, a.type_text);
            if (!match) continue;
            viewer_choice v;
            v.command = d.command;
            std::string e = d.temp_extension == "-" ? own : clean_extension(d.temp_extension);
            if (!e.empty()) v.extension = "." + e;
            return v;
        }
    }
    // The desktop's association for the extension.
    if (own.empty() || ext.size() < 2) return std::nullopt;
    std::string type = desktop_type_for_extension(ext.substr(1));
    // There is no viewer when the extension has no known type, when the type or one of its parents
    // is a program, or when the opener cannot be started.
    if (type.empty() || !desktop_may_open_type(type) || !opener_installed()) return std::nullopt;
    viewer_choice v;
    v.command = "\"" + desktop_opener() + "\"";
    v.extension = "." + own;
    // This flag makes start_viewer look into the file before opening it, and release_viewing_file
    // keep the file after the opener has ended.
    v.desktop = true;
    return v;
}

// Either pointer may be null when the caller does not want that part. When there is no viewer,
// both targets keep their old values. Whether the choice came from the desktop is not reported
// here.
bool viewer_find(const attachment_record& a, std::string* command, std::string* extension) {
    auto v = find_viewer(a);
    if (!v) return false;
    if (command) *command = v->command;
    if (extension) *extension = v->extension;
    return true;
}

// ---------------------------------------------------------------------------
// Starting viewers.

namespace {

// The viewers started here whose end has not yet been collected.
std::set<pid_t>& started_viewers() {
    static std::set<pid_t> s;
    return s;
}

std::string absolute(std::string_view path);

}  // namespace

void reap_viewers() {
    auto& s = started_viewers();
    for (auto it = s.begin(); it != s.end();) {
        int status;
        // Each viewer is asked for by its own number, not with -1, which would also collect the
        // end of child processes started elsewhere in the program. WNOHANG returns 0 for one still
        // running.
        pid_t r = ::waitpid(*it, &status, WNOHANG);
        // ECHILD means that there is no such child to wait for any more; without this case its
        // number would stay in the set and count as a running viewer.
        if (r == *it || (r < 0 && errno == ECHILD)) it = s.erase(it);
        else ++it;
    }
}

namespace {

// An absolute path does not depend on the viewer's working directory, and as it begins with a
// slash, a file name with a leading dash is not taken for an option. If getcwd fails, the path
// stays relative.
std::string absolute(std::string_view path) {
    std::string p = to_slashes(path);
    if (!p.empty() && p[0] == '/') return p;
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return p;
    return path_join(buf, p);
}

}  // namespace

// The path is always the last argument. The last "^" and whatever follows it are cut off, so "view
// -r ^" and "view -r" give the same result. The path is added after the split, so blanks in it do
// not divide it. A blank command gives an empty list, which start_viewer answers with -1.
std::vector<std::string> viewer_arguments(std::string_view command, std::string_view path) {
    std::size_t caret = command.rfind('^');
    if (caret != std::string_view::npos) command = command.substr(0, caret);
    command = trim_right(command);
    auto argv = split_command(command);
    if (argv.empty()) return argv;
    argv.push_back(absolute(path));
    return argv;
}

pid_t start_viewer(const viewer_choice& v, std::string_view path) {
    reap_viewers();
    // find_viewer judged the desktop type by the name alone, so the content is looked at here: a
    // shell script called "notes.txt" is stopped at this point with a warning.
    if (v.desktop && looks_like_program(path)) {
        current_host().warning(msg_not_opened_program, file_name_part(path));
        return -1;
    }
    auto argv = viewer_arguments(v.command, path);
    if (argv.empty()) return -1;
    spawn_options options;
    options.own_process_group = true;  // a viewer lives on like any desktop program
    pid_t pid = start_process(argv, options);
    // Only viewers entered here can be found by viewer_running, and with it by
    // release_viewing_file.
    if (pid > 0) started_viewers().insert(pid);
    return pid;
}

// Ended viewers are collected first, since the set alone would still name them. A failed start
// (-1) counts as not running.
bool viewer_running(pid_t pid) {
    reap_viewers();
    return pid > 0 && started_viewers().count(pid) > 0;
}

// ---------------------------------------------------------------------------
// The shared MIME database.

namespace {

// The user's data directory comes first, then the system's; a variable that is set but empty
// counts as unset. With only HOME=/home/u this gives /home/u/.local/share/mime,
// /usr/local/share/mime and /usr/share/mime. The order matters to callers, where the earlier
// directory wins a tie.
std::vector<std::string> mime_directories() {
    std::vector<std::string> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home) dirs.emplace_back(home);
    else if (const char* h = std::getenv("HOME"); h && *h) dirs.push_back(path_join(h, ".local/share"));
    const char* data = std::getenv("XDG_DATA_DIRS");
    std::string list = data && *data ? data : "/usr/local/share:/usr/share";
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t c = list.find(':', pos);
        std::string d = list.substr(pos, c == std::string::npos ? std::string::npos : c - pos);
        if (!d.empty()) dirs.push_back(d);
        if (c == std::string::npos) break;
        pos = c + 1;
    }
    for (auto& d : dirs) d = path_join(d, "mime");
    return dirs;
}

// Calls f for each line that is neither empty nor a "#" comment. A file that cannot be read simply
// has no lines. The view passed to f points into text that is freed on return, so f must copy what
// it keeps.
template <class F>
void for_each_line(std::string_view path, F f) {
    auto text = read_file(path);
    if (!text) return;
    std::string_view t = *text;
    std::size_t pos = 0;
    while (pos < t.size()) {
        std::size_t lf = t.find('\n', pos);
        std::string_view line = t.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? t.size() : lf + 1;
        line = trim_right(line);
        if (!line.empty() && line[0] != '#') f(line);
    }
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Types that are run rather than shown.
bool is_program_type(std::string_view type) {
    static const std::set<std::string, std::less<>> types = {
        "application/x-executable",     "application/x-sharedlib",
        "application/x-pie-executable", "application/x-desktop",
        "application/x-shellscript",    "application/x-ms-dos-executable",
        "application/x-msdownload",     "application/x-msi",
        "application/x-ms-shortcut",    "application/x-java-archive",
        "application/java-archive",     "application/x-java-jnlp-file",
        "application/vnd.appimage",     "application/x-iso9660-appimage",
        "application/x-bat",            "application/x-csh",
        "application/x-perl",           "application/x-ruby",
        "application/x-php",            "application/javascript",
        "application/ecmascript",       "application/x-awk",
        "text/x-python",                "text/x-python3",
        "text/x-lua",                   "application/x-flatpak",
        "application/vnd.flatpak.ref",  "application/x-object",
        "application/x-core",           "application/x-mach-binary",
        "text/tcl",                     "text/x-tcl",
        "application/x-tcl",            "text/x-perl",
        // Packages install programs.
        "application/x-rpm",            "application/vnd.debian.binary-package",
        "application/vnd.android.package-archive",
    };
    // The table is in lower case and compared exactly, so type must already be in lower case;
    // desktop_may_open_type sees to that.
    if (types.count(type)) return true;
    // These words catch types the table does not list. They reach widely: "application/postscript"
    // contains "script" and therefore counts as a program.
    return type.find("script") != std::string_view::npos ||
           type.find("executable") != std::string_view::npos;
}

}  // namespace

// ext comes without its dot. Only globs of the plain form "*.ext" can match, as the glob is
// compared as text and not expanded. The heaviest match of all directories wins.
std::string desktop_type_for_extension(std::string_view ext) {
    if (ext.empty()) return {};
    const std::string want = "*." + std::string(ext);
    const std::string want_lower = lower(want);
    std::string best;
    int best_weight = -1;
    for (const auto& dir : mime_directories()) {
        bool have_globs2 = file_kind(path_join(dir, "globs2")) == 1;
        if (have_globs2) {
            for_each_line(path_join(dir, "globs2"), [&](std::string_view line) {
                // weight:type:glob[:flags]
                std::size_t a = line.find(':');
                std::size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
                if (b == std::string_view::npos) return;
                std::size_t c = line.find(':', b + 1);
                // For "50:text/plain:*.txt" the colons are at 2 and 13 and there is no third, so
                // the glob runs to the end of the line and the flags are empty.
                std::string_view glob = line.substr(b + 1, c == std::string_view::npos ? c : c - b - 1);
                std::string_view flags = c == std::string_view::npos ? "" : line.substr(c + 1);
                bool case_sensitive = flags.find("cs") != std::string_view::npos;
                // With the flag "cs" the case must agree: "*.C" with that flag matches the
                // extension "C" but not "c". Without it both sides are compared in lower case.
                if (case_sensitive ? glob != want : lower(glob) != want_lower) return;
                int weight = std::atoi(std::string(line.substr(0, a)).c_str());
                // Strictly greater, so that of equal weights the one met first stays, which lets
                // the user's directory prevail over the system's.
                if (weight > best_weight) {
                    best_weight = weight;
                    best = std::string(line.substr(a + 1, b - a - 1));
                }
            });
        } else {
            for_each_line(path_join(dir, "globs"), [&](std::string_view line) {
                std::size_t a = line.find(':');
                if (a == std::string_view::npos || lower(line.substr(a + 1)) != want_lower) return;
                // The older "globs" file has no weights, so its entries count as 50, the format's
                // default. They win only if nothing of weight 50 or more has been found.
                if (50 > best_weight) {
                    best_weight = 50;
                    best = std::string(line.substr(0, a));
                }
            });
        }
    }
    return best;
}

bool desktop_may_open_type(std::string_view type) {
    if (type.empty()) return false;
    // The type, its aliases' canonical names and every type it is a
    // subclass of: a shell script is a kind of text, but also a program.
    std::multimap<std::string, std::string> parents;
    // emplace keeps the entry that is already there, so for an alias named twice the earlier
    // directory decides. The parents are a multimap because a type may have several.
    std::map<std::string, std::string> aliases;
    for (const auto& dir : mime_directories()) {
        for_each_line(path_join(dir, "subclasses"), [&](std::string_view line) {
            std::size_t sp = line.find(' ');
            if (sp != std::string_view::npos)
                parents.emplace(std::string(line.substr(0, sp)), std::string(line.substr(sp + 1)));
        });
        for_each_line(path_join(dir, "aliases"), [&](std::string_view line) {
            std::size_t sp = line.find(' ');
            if (sp != std::string_view::npos)
                aliases.emplace(std::string(line.substr(0, sp)), std::string(line.substr(sp + 1)));
        });
    }
    std::vector<std::string> todo = {std::string(type)};
    std::set<std::string> seen;
    // Walks from the type to everything it stands for. If "text/x-foo" has the parent
    // "application/x-executable", the first round puts the parent on the list and the second
    // returns false.
    while (!todo.empty()) {
        std::string t = lower(todo.back());
        todo.pop_back();
        // A type already seen is not followed again, so a loop among aliases or parents cannot
        // keep the walk going.
        if (!seen.insert(t).second || seen.size() > 64) continue;
        if (is_program_type(t)) return false;
        if (auto a = aliases.find(t); a != aliases.end()) todo.push_back(a->second);
        auto [b, e] = parents.equal_range(t);
        for (auto it = b; it != e; ++it) todo.push_back(it->second);
    }
    return true;
}

// Judges by the first 4096 bytes at most, whatever the name says. An empty file matches nothing
// and gives false.
bool looks_like_program(std::string_view path) {
    unique_fd fd = open_fd(path, O_RDONLY);
    if (!fd) return true;  // what cannot be looked at is not handed on
    char buf[4096];
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    fd.reset();
    if (n < 0) return true;
    std::string_view head(buf, static_cast<std::size_t>(n));
    // The literal is in two parts because E is a hexadecimal digit and would otherwise be read as
    // part of the \x escape. The three marks begin ELF programs, scripts with an interpreter line,
    // and DOS or Windows programs.
    if (head.substr(0, 4) == "\x7f" "ELF" || head.substr(0, 2) == "#!" || head.substr(0, 2) == "MZ")
        return true;
    // A desktop entry may begin with comment lines.
    return head.find("[Desktop Entry]") != std::string_view::npos;
}

namespace {
std::string& opener() {
    static std::string o = "xdg-open";
    return o;
}
}  // namespace

// Applies to later lookups; a viewer_choice already made holds its own copy of the command.
void set_desktop_opener(std::string program) { opener() = std::move(program); }
const std::string& desktop_opener() { return opener(); }

// ---------------------------------------------------------------------------
// Temporary files for viewing.

namespace {

// The directory and the files that could not be deleted when they were released. As a static
// object it is destroyed at normal program end, which deletes those files and then the directory.
struct viewing_files {
    std::string dir;
    std::vector<std::string> at_exit;

    ~viewing_files() { clear(); }
    void clear() {
        for (const auto& p : at_exit) ::unlink(p.c_str());
        at_exit.clear();
        // rmdir removes only an empty directory, so the files must go first; if a file is still in
        // it, the directory stays.
        if (!dir.empty()) ::rmdir(dir.c_str());
    }
};

viewing_files& viewing() {
    static viewing_files v;
    return v;
}

}  // namespace

// Made at first use, and made anew if it has vanished since. The place is the temporary directory
// of the settings, else TMPDIR, else /tmp. The result is empty when the directory could not be
// made, and callers must check for that.
const std::string& viewing_directory() {
    auto& v = viewing();
    if (v.dir.empty() || !is_directory(v.dir)) {
        v.dir.clear();
        std::string base = settings_temp_directory(settings());
        if (base.empty() || !is_directory(base)) {
            const char* t = std::getenv("TMPDIR");
            base = t && *t ? t : "/tmp";
        }
        std::string templ = path_join(base, "dovrel-view-XXXXXX");
        // mkdtemp writes the final name over the X characters in templ itself, so the buffer must
        // be writable; the directory it makes is open to its owner only.
        if (::mkdtemp(templ.data())) v.dir = templ;
    }
    return v.dir;
}

std::optional<std::string> create_viewing_file(std::string_view extension, unique_fd& fd) {
    const std::string& dir = viewing_directory();
    if (dir.empty()) return std::nullopt;
    // The extension may come with or without its dot: "pdf" and ".pdf" both end up as ".pdf", and
    // one with no usable characters leaves the file without an extension.
    std::string ext = clean_extension(extension);
    return create_unique(dir, ext.empty() ? std::string() : "." + ext, fd, 0600);
}

void release_viewing_file(const std::string& path, pid_t viewer, bool desktop) {
    // A desktop opener usually hands the file to another program and ends, so its own end does not
    // show that the file is no longer needed. Such files wait for delete_viewing_files or the end
    // of the program, as do those of viewers still running.
    if (desktop || viewer_running(viewer)) {
        viewing().at_exit.push_back(path);
        return;
    }
    ::unlink(path.c_str());
}

// Deletes the waiting files without asking whether their viewers still run. The directory stays,
// ready for the next file.
void delete_viewing_files() {
    auto& v = viewing();
    for (const auto& p : v.at_exit) ::unlink(p.c_str());
    v.at_exit.clear();
}

namespace {

struct viewing_file {
    std::string path;
    long pid = -1;
    bool desktop = false;
};
// Files still in use by the caller, unlike at_exit, which holds those already released.
// delete_temporary_viewing_files moves them on from here.
std::vector<viewing_file>& viewing_files() {
    static std::vector<viewing_file> files;
    return files;
}

}  // namespace

void add_temporary_viewing_file(const std::string& path, long viewer_pid, bool desktop) {
    viewing_files().push_back({path, viewer_pid, desktop});
}

void delete_temporary_viewing_files() {
    auto files = std::move(viewing_files());
    // A moved-from vector may hold anything, so it is cleared to make sure that no file is
    // released twice.
    viewing_files().clear();
    for (const auto& f : files) release_viewing_file(f.path, static_cast<pid_t>(f.pid), f.desktop);
}

std::vector<std::string> temporary_viewing_files() {
    std::vector<std::string> out;
    for (const auto& f : viewing_files()) out.push_back(f.path);
    return out;
}

}  // namespace dm
