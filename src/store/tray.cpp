/*
 * Keeps trays, small text files in the home directory that group folders and other trays: the
 * first line is the title, the second names the holding tray, and later lines name members. A
 * change reads the whole file, alters it in memory and replaces it; no tray text is cached between
 * calls. The selector's lists are built from these files, leaving out members whose files are
 * gone, and fill_counts then adds titles and counts. Cut and paste move an item through a
 * clipboard file holding one encoded item record, and an item waiting there still counts as listed
 * when lost folders are gathered.
 */
#include "store/tray.h"

#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>

#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "store/folder_file.h"
#include "store/shared_dirs.h"
#include "store/summary.h"

namespace dm {
namespace {

constexpr int msg_lost_folders_added = 184;
constexpr int msg_rename_failed = 192;
constexpr int msg_name_taken = 223;
constexpr int msg_illegal_tray_write = 261;

// A tray file in memory. Both texts are written even when empty, because members are recognised by
// standing on the third line or later.
struct tray_text {
    std::string title, second;
    std::vector<std::string> members;
};

// Splits a text file into lines, accepting LF and CR LF.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Empty lines are kept, since the title and second line are found by position: "A", an empty
    // line and "B" give three entries. Text after the last LF counts as a line, but a final LF
    // adds none.
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        // Trailing 0x1A bytes, the DOS end-of-file mark, go the same way as CR, so a last line
        // holding just that mark becomes empty and names no member.
        std::string line(text.substr(pos, end - pos));
        while (!line.empty() && (line.back() == '\r' || line.back() == 0x1A)) line.pop_back();
        lines.push_back(std::move(line));
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    return lines;
}

bool is_member_kind(std::string_view name) {
    std::string ext = ascii_upper(extension_of(name));
    return ext == ".DMM" || ext == ".DMT" || ext == ".MAI";
}

// A member line as the program uses it: blanks trimmed, at most 12
// characters; nullopt for a line that names no member a tray may hold.
std::optional<std::string> member_of_line(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // The cut comes before the checks: LONGFOLDER.DMM becomes LONGFOLDER.D, whose extension is no
    // member kind, so it is refused.
    std::string name(line.substr(0, member_name_length));
    if (name.empty() || !is_plain_file_name(name) || !is_member_kind(name)) return std::nullopt;
    // Member names are joined to the home directory and written one to a line, so a separator or
    // colon could lead elsewhere and a line break would split the entry.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':') return std::nullopt;
    return name;
}

// An absent or unreadable file gives nullopt, while an empty file is a tray without title or
// members. Lines that name no acceptable member are dropped here, so the next write of the result
// leaves them out of the file.
std::optional<tray_text> read_tray_text(std::string_view path) {
    auto found = find_file(path);
    auto bytes = found ? read_file(*found) : std::nullopt;
    if (!bytes) return std::nullopt;
    auto lines = text_lines(*bytes);
    tray_text t;
    if (!lines.empty()) t.title = lines[0].substr(0, tray_title_read);
    if (lines.size() > 1) t.second = lines[1].substr(0, member_name_length);
    for (std::size_t i = 2; i < lines.size(); ++i)
        if (auto m = member_of_line(lines[i])) t.members.push_back(*m);
    return t;
}

bool write_tray_text(std::string_view path, const tray_text& t) {
    std::string out = t.title + "\r\n" + t.second + "\r\n";
    for (const auto& m : t.members) out += m + "\r\n";
    // Writes to the file that find_file locates, the same one read_tray_text reads; the given path
    // serves when there is none yet. Failure is reported here, so callers just pass the result on.
    std::string target = find_file(path).value_or(std::string(path));
    if (!write_file_atomic(target, out, 0600)) {
        current_host().error(msg_rename_failed, file_name_part(target));
        return false;
    }
    return true;
}

bool is_tray_path(std::string_view path) { return iequals(extension_of(file_name_part(path)), ".DMT"); }

// Sets just the name and the tray flag; title and counts wait for fill_counts.
item_record item_for_member(std::string_view name) {
    item_record r;
    r.file_name = ascii_upper(name);
    if (is_tray_path(name)) r.flags |= item_tray;
    return r;
}

// One generator for the whole run, seeded on first use, so later names continue its sequence
// instead of restarting it.
std::mt19937& random_source() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}


// Whether the tray named tray (or a tray inside it, at any depth) lists
// target; loops between trays are followed once.
bool tray_reaches(std::string_view tray, std::string_view target, std::set<std::string>& seen) {
    // Names enter seen in upper case, so a tray met again in another spelling is still recognised.
    // The repeat answers false because the earlier visit already covers its members.
    if (!seen.insert(ascii_upper(tray)).second) return false;
    auto t = read_tray_text(home_path(tray));
    if (!t) return false;
    for (const auto& m : t->members) {
        if (iequals(m, target)) return true;
        if (is_tray_path(m) && tray_reaches(m, target, seen)) return true;
    }
    return false;
}

}  // namespace

// A setting of "mine" gives MINE.DMM. The upper case matters to load_main_tray, which looks the
// name up in a set of upper-case names.
std::string copy_self_folder_name() {
    std::string name = settings().copy_self_folder.empty() ? "COPYSELF" : settings().copy_self_folder;
    if (extension_of(name).empty()) name += ".DMM";
    return ascii_upper(name);
}

bool is_special_folder(std::string_view file_name) {
    return iequals(file_name, "DELETED.DMM") || iequals(file_name, copy_self_folder_name());
}

std::string item_file_path(const item_record& item) {
    if (item.flags & item_shared) return shared_path("MAI", item.file_name);
    std::string p = home_path(item.file_name);
    // When no file is found the plain home path is answered, so a caller has a path to name or
    // try.
    return find_file(p).value_or(p);
}

// Members are appended to items, which stays untouched on failure; title and second_line may be
// null when not wanted.
bool read_tray(std::string_view path, std::vector<item_record>& items, std::string* title,
               std::string* second_line) {
    auto t = read_tray_text(path);
    if (!t) return false;
    if (title) *title = t->title;
    if (second_line) *second_line = t->second;
    for (const auto& m : t->members) items.push_back(item_for_member(m));
    return true;
}

bool rewrite_tray(std::string_view path, const std::optional<std::string>& title,
                  const std::optional<std::string>& second_line, const std::vector<item_record>* list) {
    if (!is_tray_path(path)) {
        current_host().warning(msg_illegal_tray_write, file_name_part(path));
        return false;
    }
    // A tray without a file starts from empty texts, so the rewrite can create it.
    tray_text old = read_tray_text(path).value_or(tray_text{});
    tray_text t;
    t.title = title ? *title : old.title;
    t.second = second_line ? *second_line : old.second;
    if (list) {
        for (const auto& item : *list) {
            // load_main_tray adds special and shared folders itself on each load, so they are not
            // stored as members.
            if (item.flags & (item_special | item_shared)) continue;
            if (auto m = member_of_line(item.file_name)) t.members.push_back(*m);
        }
    } else {
        // Without a list the old members stay in order, except those whose files have vanished.
        for (const auto& m : old.members)
            if (find_file(home_path(m))) t.members.push_back(m);
    }
    return write_tray_text(path, t);
}

// A member already listed, in whatever case, is a success without a write, so repeating the call
// makes no duplicate. A tray that cannot be read fails: appending never creates one.
bool append_to_tray(std::string_view path, std::string_view member) {
    auto m = member_of_line(member);
    if (!m || !is_tray_path(path)) return false;
    auto t = read_tray_text(path);
    if (!t) return false;
    for (const auto& old : t->members)
        if (iequals(old, *m)) return true;
    t->members.push_back(*m);
    return write_tray_text(path, *t);
}

bool remove_from_tray(std::string_view path, std::string_view member) {
    auto t = read_tray_text(path);
    if (!t) return false;
    auto before = t->members.size();
    std::erase_if(t->members, [&](const std::string& m) { return iequals(m, member); });
    // Removing a name that is not listed succeeds without a write; cut_item then still keeps its
    // clipboard record.
    if (t->members.size() == before) return true;
    return write_tray_text(path, *t);
}

// Acts only when the main tray's file is missing; an existing one is accepted without being read.
bool ensure_main_tray() {
    std::string main_path = home_path(main_tray_name);
    if (find_file(main_path)) return true;
    const std::string& home = identity().home_dir;
    std::vector<std::string> names = list_directory(home);
    std::sort(names.begin(), names.end());
    tray_text t;
    for (const auto& name : names) {
        std::string ext = ascii_upper(extension_of(name));
        if (ext == ".DMM" && !is_special_folder(name) && name.size() <= member_name_length &&
            file_kind(path_join(home, name)) == 1)
            t.members.push_back(name);
    }
    // The new main tray lists the folders directly, so the other trays' grouping is given up. They
    // are deleted only after this write succeeds; a failure leaves them as they were.
    if (!write_tray_text(main_path, t)) return false;
    for (const auto& name : names)
        if (ascii_upper(extension_of(name)) == ".DMT" && !iequals(name, main_tray_name))
            ::unlink(path_join(home, name).c_str());
    return true;
}

void fill_counts(item_record& item) {
    std::string path = item_file_path(item);
    std::string ext = ascii_upper(extension_of(file_name_part(item.file_name)));
    if (ext == ".DMT") {
        item.flags |= item_tray;
        auto t = read_tray_text(path);
        item.title = t ? t->title.substr(0, item_title_capacity) : std::string();
        item.count = item.unread = 0;
    } else if (ext == ".MAI") {
        item.title = read_title(path).substr(0, item_title_capacity);
        item.count = item.unread = 0;
    } else {
        folder_header h;
        // With an unreadable header the counts become zero but the title keeps whatever the item
        // already had.
        if (!read_header(path, h)) {
            item.count = item.unread = 0;
            return;
        }
        item.title = h.title.substr(0, item_title_capacity);
        auto c = count_messages(path);
        // A failed count shows as 0. Unread is capped by the message count, so 3 messages with 5
        // unread would show 3 unread.
        item.count = c ? static_cast<std::int32_t>(std::min<long>(c->messages, INT32_MAX)) : 0;
        item.unread = c ? static_cast<std::int32_t>(std::min<long>(c->unread, item.count)) : 0;
    }
}

void fill_counts(std::vector<item_record>& items) {
    for (auto& item : items) fill_counts(item);
}

std::vector<item_record> load_main_tray() {
    std::vector<item_record> list;
    (void)ensure_main_tray();  // a failed write is reported there; the list is read all the same
    std::vector<item_record> members;
    (void)read_tray(home_path(main_tray_name), members);  // none lists no members
    std::set<std::string> seen;
    for (auto& m : members) {
        // A special folder is skipped before its name enters seen; otherwise the next loop would
        // take it for a duplicate and never add it with item_special. For other names the first
        // listing decides the place.
        if (is_special_folder(m.file_name) || !seen.insert(ascii_upper(m.file_name)).second) continue;
        if (!find_file(home_path(m.file_name))) continue;
        list.push_back(m);
    }
    for (const std::string& special : {std::string("DELETED.DMM"), copy_self_folder_name()}) {
        // seen also covers a copy-to-self folder set to DELETED.DMM, which is then listed once.
        if (!find_file(home_path(special)) || !seen.insert(special).second) continue;
        item_record r;
        r.file_name = special;
        r.flags = item_special;
        list.push_back(r);
    }
    std::string shared = shared_directory("MAI");
    std::vector<std::string> names = shared.empty() ? std::vector<std::string>{} : list_directory(shared);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        // A shared folder is a directory, so plain files with this extension are passed over. The
        // shared directory already ends in a separator, which lets the name be appended as it is.
        if (!dos_match("*.MAI", name) || !is_directory(shared + name) || name.size() > member_name_length)
            continue;
        item_record r;
        r.file_name = name;
        r.flags = item_shared;
        list.push_back(r);
    }
    fill_counts(list);
    return list;
}

std::vector<item_record> tray_members(const item_record& tray) {
    std::vector<item_record> members, out;
    (void)read_tray(item_file_path(tray), members);  // a tray that cannot be read has no members
    std::set<std::string> seen;
    for (auto& m : members) {
        if (!seen.insert(ascii_upper(m.file_name)).second) continue;
        if (!find_file(home_path(m.file_name))) continue;
        // One level is read per call: an inner tray appears as an item one step deeper, and its
        // own members are not followed, so trays that list each other cause no endless descent.
        m.depth = tray.depth + 1;
        out.push_back(m);
    }
    fill_counts(out);
    return out;
}

std::optional<std::string> new_item_name(std::string_view dir, std::string_view prefix,
                                         std::string_view extension) {
    // The largest pick, 32766, is 7FFE, so the number always fills exactly four digits. With the
    // prefix TRAY, a pick of 10 gives TRAY000A.DMT, the full 12 characters a member name may have.
    std::uniform_int_distribution<int> pick(0, 32766);
    std::string name;
    for (int attempt = 0; attempt < 10; ++attempt) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", pick(random_source()));
        name = std::string(prefix) + hex + std::string(extension);
        // The name is found free but not reserved; nothing is created here.
        if (!find_file(path_join(dir, name))) return name;
    }
    current_host().error(msg_name_taken, name);
    return std::nullopt;
}

// Writes only the new tray's own file. The parent is named on its second line, but the parent's
// member list does not change here; the answer is the bare name, ready for append_to_tray.
std::optional<std::string> create_tray(std::string_view title, std::string_view parent,
                                       std::string_view file_name) {
    std::string name;
    if (file_name.empty()) {
        auto n = new_item_name(identity().home_dir, "TRAY", ".DMT");
        if (!n) return std::nullopt;
        name = *n;
    } else {
        name = ascii_upper(file_name);
        if (extension_of(name).empty()) name += ".DMT";
    }
    std::string path = home_path(name);
    tray_text t;
    t.title = std::string(title.substr(0, tray_title_read));
    t.second = std::string(parent);
    std::string out = t.title + "\r\n" + t.second + "\r\n";
    // The tests run left to right, so the write is tried only for a name that a tray file can
    // list, that is itself a tray and that is not found already.
    if (!member_of_line(name) || !is_tray_path(name) || find_file(path) ||
        !write_new_file(path, out, 0600)) {
        current_host().error(msg_name_taken, name);
        return std::nullopt;
    }
    return name;
}

bool delete_tray(const item_record& tray, std::string_view holding_tray_path) {
    if (!tray.is_tray() || iequals(tray.file_name, main_tray_name)) return false;
    auto inner = read_tray_text(home_path(tray.file_name));
    auto outer = read_tray_text(holding_tray_path);
    if (!outer) return false;
    std::erase_if(outer->members, [&](const std::string& m) { return iequals(m, tray.file_name); });
    if (inner)
        for (const auto& m : inner->members) {
            // Members move up into the holding tray unless already there. If it lists A.DMM and
            // the deleted tray lists A.DMM and B.DMM, it ends with one of each. Neither tray may
            // end up as a member through its own listing.
            bool listed = iequals(m, tray.file_name) || iequals(m, file_name_part(holding_tray_path));
            for (const auto& o : outer->members) listed = listed || iequals(o, m);
            if (!listed) outer->members.push_back(m);
        }
    // The holding tray is saved before the file is deleted, so a failed write leaves the inner
    // tray and its members in place.
    if (!write_tray_text(holding_tray_path, *outer)) return false;
    ::unlink(home_path(tray.file_name).c_str());
    return true;
}

int add_lost_folders() {
    (void)ensure_main_tray();  // a failed write is reported there
    const std::string& home = identity().home_dir;
    // Gathers the members of each readable tray file in the home directory, whether or not the
    // main tray leads to it.
    std::set<std::string> listed;
    std::vector<std::string> names = list_directory(home);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (ascii_upper(extension_of(name)) != ".DMT") continue;
        if (auto t = read_tray_text(path_join(home, name)))
            for (const auto& m : t->members) listed.insert(ascii_upper(m));
    }
    // An item waiting on the clipboard is not lost.
    if (auto waiting = clipboard_item()) listed.insert(ascii_upper(waiting->file_name));
    auto t = read_tray_text(home_path(main_tray_name)).value_or(tray_text{});
    int added = 0;
    for (const auto& name : names) {
        if (ascii_upper(extension_of(name)) != ".DMM" || is_special_folder(name)) continue;
        if (listed.count(ascii_upper(name)) || name.size() > member_name_length) continue;
        if (file_kind(path_join(home, name)) != 1) continue;
        t.members.push_back(name);
        ++added;
    }
    // The count falls back to 0 on a failed write, so the warning gives the number really stored.
    if (added > 0 && !write_tray_text(home_path(main_tray_name), t)) added = 0;
    current_host().warning(msg_lost_folders_added, std::to_string(added));
    return added;
}

std::string tray_holding(std::string_view member) {
    const std::string& home = identity().home_dir;
    std::vector<std::string> names = list_directory(home);
    // The main tray sorts first and the rest by name, so a member listed in several trays is
    // reported in the main one.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        bool am = iequals(a, main_tray_name), bm = iequals(b, main_tray_name);
        return am != bm ? am : a < b;
    });
    for (const auto& name : names) {
        if (ascii_upper(extension_of(name)) != ".DMT") continue;
        if (auto t = read_tray_text(path_join(home, name)))
            for (const auto& m : t->members)
                if (iequals(m, member)) return name;
    }
    return {};
}

std::optional<item_record> clipboard_item() {
    auto bytes = read_file(home_path(tray_clipboard_name));
    // A file shorter than one record counts as an empty clipboard, and so does a record whose name
    // no tray may hold, since paste_item adds that name to a tray.
    if (!bytes || bytes->size() < item_record_size) return std::nullopt;
    item_record r;
    if (!decode(dm::as_bytes(std::string_view(*bytes)), r) || !member_of_line(r.file_name)) return std::nullopt;
    return r;
}

bool cut_item(const item_record& item, std::string_view tray_path) {
    if (item.flags & (item_special | item_shared)) return false;
    // The clipboard has room for one item. One still waiting goes back to the main tray before its
    // record is overwritten, or no tray would list it.
    if (auto waiting = clipboard_item()) (void)append_to_tray(home_path(main_tray_name), waiting->file_name);  // reports its own failure
    std::array<std::uint8_t, item_record_size> record{};
    item_record stored = item;
    // Expansion and depth belong to the list the item was cut from, not to the item, so they are
    // not stored.
    stored.flags &= ~item_expanded;
    stored.depth = 0;
    encode(stored, record);
    std::string bytes(reinterpret_cast<const char*>(record.data()), record.size());
    // The record is written before the tray line goes, so an interruption between the two leaves
    // the item listed twice rather than nowhere. If the removal fails, the record is deleted again
    // and the item stays where it was.
    if (!write_file_atomic(home_path(tray_clipboard_name), bytes, 0600)) return false;
    if (!remove_from_tray(tray_path, item.file_name)) {
        ::unlink(home_path(tray_clipboard_name).c_str());
        return false;
    }
    return true;
}

bool paste_item(std::string_view tray_path) {
    auto waiting = clipboard_item();
    if (!waiting) return false;
    // A tray is never pasted into itself or into a tray it holds.
    std::string target(file_name_part(tray_path));
    // If A.DMT holds B.DMT, pasting A into B would make each list the other, with nothing leading
    // to them from the main tray. The search from A finds B, and the paste is refused.
    std::set<std::string> seen;
    if (iequals(target, waiting->file_name) ||
        (waiting->is_tray() && tray_reaches(waiting->file_name, target, seen)))
        return false;
    // The clipboard file is deleted only after this succeeds, so a failed paste can be tried
    // again.
    if (!append_to_tray(tray_path, waiting->file_name)) return false;
    // A moved tray must name its new holder on its second line; the null list keeps its members
    // whose files exist.
    if (waiting->is_tray())
        // A failed write is reported by the tray write itself.
        (void)rewrite_tray(home_path(waiting->file_name), std::nullopt, std::string(file_name_part(tray_path)),
                     nullptr);
    ::unlink(home_path(tray_clipboard_name).c_str());
    return true;
}

}  // namespace dm
