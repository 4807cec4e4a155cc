#include "store/new_mail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <ctime>

#include "mime/oem.h"
#include "parse/header.h"
#include "parse/summarise.h"
#include "parse/text_source.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/file_io.h"
#include "store/folder_file.h"
#include "store/loaded_notice.h"
#include "store/store_messages.h"
#include "store/store_context.h"
#include "store/stored_summary.h"
#include "store/texts.h"

namespace dm {
namespace {

// A small file younger than this may still be being written by a writer
// that does not create its files in one step; it is left for later.
constexpr std::time_t young_file_seconds = 60;
constexpr int names_per_attachment_line = 4;

std::function<void()>& gateway_collector() { return store_state().gateway_collector; }
std::function<bool(std::string_view)>& new_file_veto() { return store_state().new_file_veto; }
std::function<bool(message_summary&)>& new_mail_rules() { return store_state().new_mail_rules; }

bool mhs_in_use() { return (identity().mhs_flags & 0x1) != 0; }

std::string mhs_user_dir() {
    std::string mailbox = settings().mhs_mailbox.substr(0, 8);
    return path_join(path_join(to_slashes(identity().mhs_base), "MHS/MAIL/USERS"), mailbox);
}

std::vector<std::string> mhs_folders() {
    std::vector<std::string> names;
    names.push_back(settings().mhs_folder.empty() ? "DMAIL" : settings().mhs_folder);
    if (settings().check_mhs_folder) names.emplace_back("MHS");
    return names;
}

// Regular files of dir whose names match the DOS pattern, sorted. Others
// may write into these directories, so a symbolic link is not followed:
// it, and a FIFO or device, is left out (its name goes to skipped).
std::vector<std::string> matching_files(const std::string& dir, std::string_view pattern,
                                        std::vector<std::string>* skipped = nullptr) {
    std::vector<std::string> out;
    for (auto& name : list_directory(dir)) {
        if (name.empty() || name[0] == '.' || !dos_match(pattern, name)) continue;
        struct stat st;
        if (::lstat(path_join(dir, name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        if (!S_ISREG(st.st_mode)) {
            if (skipped) skipped->push_back(std::move(name));
            continue;
        }
        out.push_back(std::move(name));
    }
    std::sort(out.begin(), out.end());
    if (skipped) std::sort(skipped->begin(), skipped->end());
    return out;
}

// The list's name field holds 13 characters; writers of this program
// choose names of at most 8 plus the extension, but another program may
// deliver "LONGFILENAME1.CNM". Such a file is given a short unique name of
// its own (keeping a leading "!" and its extension) so that it is counted,
// listed and opened again like any other. The rename never replaces a file;
// answers the name the file now has, or nullopt when it could not be given
// one (then it is neither counted nor listed, and its name is reported).
std::optional<std::string> listable_name(const std::string& dir, const std::string& name) {
    constexpr std::size_t capacity = message_summary{}.file_name.capacity;
    if (name.size() <= capacity) return name;
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext.size() > 4) return std::nullopt;
    bool read = name[0] == '!';
    std::string from = path_join(dir, name);
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string base = unique_name();
        std::string shorter = (read ? "!" + base.substr(0, 7) : base) + ext;
        std::string to = path_join(dir, shorter);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            sync_directory_or_say(dir);
            return shorter;
        }
        if (errno != EEXIST) break;
    }
    current_host().warning(msg_bad_message, name);
    return std::nullopt;
}

// The message files of dir matching the pattern, each under a name the
// list can hold, sorted: what is counted and what is listed are one set.
std::vector<std::string> message_files(const std::string& dir, std::string_view pattern,
                                       std::vector<std::string>* skipped = nullptr) {
    std::vector<std::string> out;
    for (const auto& name : matching_files(dir, pattern, skipped))
        if (auto listed = listable_name(dir, name)) out.push_back(std::move(*listed));
    std::sort(out.begin(), out.end());
    return out;
}

// Summarises one own-file message for a list; false when it has no sender.
// The status kept in X-DMFLAGS counts only in a file the user owns: another
// user's delivery must not arrive marked read (and be filed unseen).
bool summarise_file(const std::string& path, message_summary& s) {
    unique_fd fd = open_regular(path, O_RDONLY);
    if (!fd.ok()) return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return false;
    text_source in(fd.get(), 0);
    summarise_options options = stored_summary_options();
    options.status_header = st.st_uid == ::geteuid();
    return summarise(in, s, options);
}

void finish_list_entry(message_summary& s, std::string_view name, std::int64_t size) {
    s.file_name.assign(name);
    s.offset = 0;
    s.index = 0;
    s.size = static_cast<std::uint32_t>(std::min<std::int64_t>(size, 0xFFFFFFFF));
    if (!name.empty() && name[0] == '!') s.flags |= flag_read;
    std::string t(s.sender.view());
    oem_to_ansi(t);
    s.sender.assign(t);
    t = s.subject.view();
    oem_to_ansi(t);
    s.subject.assign(t);
}

// The values of the first ATTACHMENT: field of an SMF text, with its
// continuation lines: file names separated by blanks, commas and tabs.
std::vector<std::string> smf_attachment_names(std::string_view text) {
    std::vector<std::string> names;
    text_source in(text);
    std::string line;
    bool in_field = false, done = false;
    while (!done && read_mhs_line(in, line, 1023)) {
        std::string_view l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
        if (l.empty()) break;
        std::string_view values;
        if (in_field && (l.front() == ' ' || l.front() == '\t')) {
            values = l;
        } else if (in_field) {
            done = true;
            continue;
        } else if (starts_with_nocase(l, "ATTACHMENT:")) {
            in_field = true;
            values = l.substr(11);
        } else {
            continue;
        }
        std::size_t i = 0;
        while (i < values.size()) {
            while (i < values.size() && (values[i] == ' ' || values[i] == ',' || values[i] == '\t')) ++i;
            std::size_t start = i;
            while (i < values.size() && values[i] != ' ' && values[i] != ',' && values[i] != '\t') ++i;
            if (i > start) names.emplace_back(values.substr(start, i - start));
        }
    }
    return names;
}

// The SMF text with its ATTACHMENT: field naming the parcels' new names.
std::string with_attachment_line(std::string_view text, const std::vector<std::string>& names) {
    std::size_t first_lf = text.find('\n');
    const char* eol = first_lf != std::string_view::npos && first_lf > 0 && text[first_lf - 1] == '\r' ? "\r\n" : "\n";
    std::string field = "Attachment: ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) field += i % names_per_attachment_line == 0 ? std::string(",") + eol + "  " : ", ";
        field += names[i];
    }
    field += eol;

    std::string out;
    std::size_t pos = 0;
    bool in_header = true, skipping = false;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (in_header) {
            if (line == "\n" || line == "\r\n") in_header = false;
            else if (skipping && (line.front() == ' ' || line.front() == '\t')) continue;
            skipping = false;
            std::size_t digits = 0;
            while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
            if (in_header && starts_with_nocase(line.substr(digits), "ATTACHMENT:")) {
                out += field;
                skipping = true;
                continue;
            }
        }
        out += line;
    }
    return out;
}

std::string unique_target(std::string_view dir, char prefix, std::string_view ext) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string name = std::string(1, prefix) + unique_name().substr(0, 7) + std::string(ext);
        std::string path = path_join(dir, name);
        if (!find_file(path)) return path;
    }
    return {};
}

void collect_one_mhs(const std::string& source, const std::string& parcels) {
    auto text = read_regular_file(source);
    if (!text) return;
    const std::string& newmail = identity().newmail_dir;
    auto names = smf_attachment_names(*text);
    std::vector<std::string> parcel_paths, copies, new_names;
    bool ok = true;
    for (const auto& n : names) {
        if (!is_plain_file_name(n)) continue;
        std::string parcel = path_join(parcels, n);
        auto bytes = read_regular_file(parcel);
        std::string target;
        bool copied = false;
        for (int attempt = 0; bytes && attempt < 10 && !copied; ++attempt) {
            target = unique_target(newmail, 'T', ".DMF");
            copied = !target.empty() && write_new_file(target, *bytes, 0600);
        }
        if (!copied) {
            current_host().error(msg_parcel_copy_failed, n);
            ok = false;
            break;
        }
        parcel_paths.push_back(parcel);
        copies.push_back(target);
        new_names.emplace_back(file_name_part(target));
    }
    std::string body = new_names.empty() ? *text : with_attachment_line(*text, new_names);
    bool written = false;
    for (int attempt = 0; ok && attempt < 100 && !written; ++attempt) {
        std::string target = unique_target(newmail, 'N', ".CNM");
        written = !target.empty() && write_new_file(target, body, 0600);
    }
    if (!written) {
        // The MHS message and its parcels stay for the next collection.
        for (const auto& c : copies) ::unlink(c.c_str());
        return;
    }
    ::unlink(source.c_str());
    for (const auto& p : parcel_paths) ::unlink(p.c_str());
}

void collect_all_mhs() {
    if (!mhs_in_use()) return;
    for (const auto& f : mhs_folders()) collect_mhs_mail(f);
}

}  // namespace

new_mail_counters& new_mail_state() { return store_state().new_mail; }

void set_gateway_collector(std::function<void()> collect) { gateway_collector() = std::move(collect); }
void set_new_file_veto(std::function<bool(std::string_view)> veto) { new_file_veto() = std::move(veto); }
void set_new_mail_rules(std::function<bool(message_summary&)> rules) { new_mail_rules() = std::move(rules); }

int count_new_mail() {
    bool& counting = store_state().counting_new_mail;
    if (counting) return 0;
    counting = true;
    if (gateway_collector()) gateway_collector()();
    int n = 0;
    const std::string dir = identity().newmail_dir;
    for (const auto& name : message_files(dir, "*.CNM")) {
        struct stat st;
        if (::lstat(path_join(dir, name).c_str(), &st) == 0 && st.st_size > aborted_delivery_size) ++n;
    }
    if (mhs_in_use())
        for (const auto& f : mhs_folders()) n += static_cast<int>(matching_files(path_join(mhs_user_dir(), f), "*.").size());
    new_mail_state().waiting = n;
    counting = false;
    return n;
}

void collect_mhs_mail(std::string_view folder_name) {
    if (!is_plain_file_name(folder_name)) return;
    std::string dir = path_join(mhs_user_dir(), folder_name);
    std::string parcels = path_join(mhs_user_dir(), "IPARCEL");
    for (const auto& name : matching_files(dir, "*.")) collect_one_mhs(path_join(dir, name), parcels);
}

void scan_directory(std::string_view pattern, std::vector<message_summary>& list, bool report) {
    collect_all_mhs();
    std::string p = to_slashes(pattern);
    std::string dir = directory_part(p);
    std::string pat(file_name_part(p));
    const bool retrieving = new_mail_state().retrievals > 0;
    loaded_notice notice;
    std::vector<std::string> skipped;
    auto names = message_files(dir, pat, &skipped);
    if (report && !retrieving)
        for (const auto& name : skipped)
            current_host().warning(msg_bad_message, name, bad_message_reason_text(reason_not_regular));
    for (const auto& name : names) {
        char last = static_cast<char>(std::toupper(static_cast<unsigned char>(name.back())));
        if (last != 'M' && last != 'R') continue;
        notice.entry();
        std::string path = path_join(dir, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (st.st_size < aborted_delivery_size) {
            if (!retrieving && std::time(nullptr) - st.st_mtime >= young_file_seconds) ::unlink(path.c_str());
            continue;
        }
        if (new_file_veto() && new_file_veto()(path)) continue;
        message_summary s;
        if (!summarise_file(path, s)) {
            if (retrieving) continue;
            s.sender.assign(string_text(str_bad_message));
            if (report) current_host().warning(msg_bad_message, name, bad_message_reason_text(reason_no_sender));
        }
        finish_list_entry(s, name, st.st_size);
        list.push_back(s);
    }
    notice.finish();
    current_host().status({});
}

int rescan_new_mail(std::vector<message_summary>& list, bool from_poll) {
    if (from_poll && list.size() > 100) return 0;
    collect_all_mhs();
    const std::string dir = identity().newmail_dir;
    std::vector<message_summary> added;
    for (const auto& name : message_files(dir, "*.CNM")) {
        bool known = std::any_of(list.begin(), list.end(),
                                 [&](const message_summary& s) { return iequals(s.file_name.view(), name); });
        if (known) continue;
        std::string path = path_join(dir, name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || st.st_size <= aborted_delivery_size) continue;
        message_summary s;
        if (!summarise_file(path, s)) continue;
        finish_list_entry(s, name, st.st_size);
        if (new_mail_rules() && new_mail_rules()(s)) continue;
        added.push_back(s);
    }
    list.insert(list.begin(), added.rbegin(), added.rend());
    return static_cast<int>(added.size());
}

}  // namespace dm
