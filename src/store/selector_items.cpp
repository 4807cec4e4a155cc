/*
 * Lists, titles, creates, renames and deletes the files behind the selector lists, where the
 * selector type decides extension, shared directory and title format. A listing gathers matching
 * names from the home and shared directories, reads each title from the file itself and sorts by
 * title. The changing calls first turn an item into a path through item_path, whose shared flag
 * picks the directory. After a home file is created, renamed or deleted, the trays and quick
 * folders that refer to it by name are brought into line, and this comes after the file change
 * because the file is what they describe.
 */
#include "store/selector_items.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "mime/oem.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_file.h"
#include "store/file_io.h"
#include "store/folder_table.h"
#include "store/queue_file.h"
#include "store/quick_folders.h"
#include "store/shared_dirs.h"
#include "store/tray.h"

namespace dm {
namespace {

constexpr int msg_folder_is_open = 45;
constexpr int msg_name_taken = 223;
constexpr std::size_t rule_header_size = 128;
constexpr std::size_t title_bytes = 52;

// The variable naming the shared directory of a kind: folders share the
// directory of directory folders.
std::string_view shared_variable(selector_type type) {
    // Dropping the dot turns an extension such as ".DML" into the variable name "DML".
    return type == selector_type::folder ? std::string_view("MAI") : selector_extension(type).substr(1);
}

std::string first_line(std::string_view text) {
    std::size_t end = text.find_first_of("\r\n");
    return std::string(text.substr(0, end));
}

// A title read from a file's first bytes: up to the first NUL or line end,
// control characters shown as blanks.
std::string title_of_bytes(std::string_view bytes) {
    bytes = bytes.substr(0, title_bytes);
    // The length 3 is needed because the set begins with a NUL, which would otherwise end the
    // literal at once.
    std::size_t end = bytes.find_first_of(std::string_view("\0\r\n", 3));
    std::string t(bytes.substr(0, end));
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return t.substr(0, item_title_capacity);
}

// An unreadable file gives an empty text, so a listing shows it without a title instead of
// failing.
std::string read_head(std::string_view path, std::size_t n) {
    auto bytes = read_file(path);
    if (!bytes) return {};
    if (bytes->size() > n) bytes->resize(n);
    return *bytes;
}

// Dots and slashes are refused, so a typed stem can neither carry its own extension nor lead into
// another directory. With the extension added, the name keeps to the DOS 8.3 form.
bool valid_stem(std::string_view stem) {
    if (stem.empty() || stem.size() > 8) return false;
    for (char c : stem) {
        // isalnum is undefined for negative values, which a plain char above 127 may have.
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '-' || c == '$' || c == '~' || c == '!' || c == '#' ||
              c == '%' || c == '&'))
            return false;
    }
    return true;
}

std::string_view prefix_of(selector_type type) {
    switch (type) {
        case selector_type::folder: return "FOLD";
        case selector_type::distribution_list: return "LIST";
        case selector_type::address_book: return "ADDR";
        case selector_type::rule_set: return "RULE";
        default: return "FILE";
    }
}

void add_matching(std::vector<item_record>& out, const std::string& dir, std::string_view pattern,
                  std::uint32_t flags, selector_type type) {
    if (dir.empty()) return;
    std::vector<std::string> names = list_directory(dir);
    // Directory order is arbitrary; sorting by name here gives the later stable sort by title a
    // fixed order for items with equal titles.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name.size() > member_name_length || !dos_match(pattern, name)) continue;
        std::string path = path_join(dir, name);
        if (file_kind(path) != 1) continue;
        item_record r;
        r.file_name = name;
        r.flags = flags;
        r.title = selector_title(type, path);
        out.push_back(std::move(r));
    }
}

// A rename of a file that trays or quick folders name follows into them.
void follow_rename(std::string_view old_name, std::string_view new_name) {
    // Call this after the file has its new name: a renamed tray is read below under new_name,
    // while the tray that holds the item is still searched by old_name.
    std::string tray = tray_holding(old_name);
    if (!tray.empty()) {
        std::vector<item_record> members;
        std::string path = home_path(tray);
        if (read_tray(path, members)) {
            for (auto& m : members)
                if (iequals(m.file_name, old_name)) m.file_name = std::string(new_name);
            (void)rewrite_tray(path, std::nullopt, std::nullopt, &members);  // reports its own failure
        }
    }
    // Trays inside a renamed tray name it on their second line.
    if (iequals(extension_of(new_name), ".DMT")) {
        // Each member that is itself a tray gets the new parent name; its title and members are
        // passed as absent and so are not part of the rewrite.
        std::vector<item_record> members;
        if (read_tray(home_path(new_name), members))
            for (const auto& m : members)
                if (m.is_tray())  // a failed write is reported by the tray write itself
                    (void)rewrite_tray(home_path(m.file_name), std::nullopt, std::string(new_name), nullptr);
    }
    // Slots marked shared are passed over, since a file of the same name in the shared directory
    // has not been renamed.
    for (auto& q : settings().quick_folders)
        if (!q.shared && iequals(q.file_name, old_name)) q.file_name = std::string(new_name);
}

std::string with_ext(std::string_view stem, std::string_view ext) {
    return ascii_upper(stem) + std::string(ext);
}

}  // namespace

std::string_view selector_extension(selector_type type) {
    // The enumerator's value is the index here, so this order must follow selector_type. A value
    // outside the range gets the folder extension.
    static constexpr std::array<std::string_view, selector_type_count> ext = {".DMM", ".DML", ".DMR",
                                                                               ".DMO", ".DMW", ".DMV"};
    int n = static_cast<int>(type);
    return n >= 0 && n < selector_type_count ? ext[static_cast<std::size_t>(n)] : std::string_view(".DMM");
}

std::string selector_title(selector_type type, std::string_view path) {
    // The extension decides before the type does, because a .DMX file begins with an envelope and
    // not with a title.
    if (iequals(extension_of(file_name_part(path)), ".DMX")) {
        // A queued message in its final form, titled with its first
        // recipient (the line after the envelope sender's).
        auto text = read_file(path);
        queue_file q;
        std::string to;
        if (text && decode(*text, q) == queue_decode::ok && !q.recipients.empty()) to = q.recipients.front().address;
        if (to.empty()) to = "Unknown";
        // The format comes from the string table, with a built-in text if that has none. With the
        // built-in one, a recipient of 40 characters is cut to its first 30.
        std::string format = string_table_text(90).value_or("");
        if (format.empty()) format = "(Final form) To: %.30s";
        return title_of_bytes(format_message(format, to, {}));
    }
    std::string head = read_head(path, 512);
    if (type == selector_type::distribution_list) {
        std::string line = first_line(head);
        // The mark is six characters with its backslash, in either case: "\title  Friends" gives
        // "Friends". A list whose first line lacks it has no title.
        if (line.size() >= 6 && iequals(std::string_view(line).substr(0, 6), "\\TITLE")) {
            std::string_view rest = std::string_view(line).substr(6);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
            return title_of_bytes(rest);
        }
        return {};
    }
    std::string t = title_of_bytes(head);
    // Rule sets store their title in the OEM character set; the calls that write it convert the
    // other way with ansi_to_oem.
    if (type == selector_type::rule_set) oem_to_ansi(t);
    // A message record file pads its description line with blanks.
    if (type == selector_type::draft || type == selector_type::queued_message)
        while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

std::vector<item_record> selector_items(selector_type type) {
    std::vector<item_record> out;
    std::string pattern = "*" + std::string(selector_extension(type));
    add_matching(out, identity().home_dir, pattern, 0, type);
    std::string shared = shared_directory(shared_variable(type));
    // When both names lead to the same directory, a second pass would list every file twice.
    if (!shared.empty() && !same_path(shared, identity().home_dir))
        add_matching(out, shared, pattern, item_shared, type);
    // Queued messages in final form have another extension and are looked for in the home
    // directory alone.
    if (type == selector_type::queued_message) add_matching(out, identity().home_dir, "*.DMX", 0, type);
    // Titles compare without regard to ASCII case. Being stable, the sort leaves equal titles as
    // they were gathered: home before shared, then by file name.
    std::stable_sort(out.begin(), out.end(), [](const item_record& a, const item_record& b) {
        std::string x = ascii_upper(shown_title(a)), y = ascii_upper(shown_title(b));
        return x < y;
    });
    return out;
}

std::string item_path(selector_type type, const item_record& item) {
    if (item.flags & item_shared) return shared_path(shared_variable(type), item.file_name);
    std::string p = home_path(item.file_name);
    // If nothing is found, the built path is returned, and the caller's own file operation then
    // fails on it.
    return find_file(p).value_or(p);
}

std::optional<std::string> create_selector_file(selector_type type, std::string_view title,
                                                std::string_view file_name) {
    std::string_view ext = selector_extension(type);
    // These types are not created through this call; they get an empty answer and no message.
    if (type == selector_type::address_book || type == selector_type::draft ||
        type == selector_type::queued_message)
        return std::nullopt;
    std::string name;
    if (file_name.empty()) {
        // Without a typed name, one is generated from the type's prefix and checked against the
        // home directory, where all new items go.
        auto n = new_item_name(identity().home_dir, prefix_of(type), ext);
        if (!n) return std::nullopt;
        name = *n;
    } else {
        if (!valid_stem(file_name)) {
            current_host().error(msg_name_taken, file_name);
            return std::nullopt;
        }
        name = with_ext(file_name, ext);
    }
    std::string path = home_path(name);
    if (find_file(path)) {
        current_host().error(msg_name_taken, name);
        return std::nullopt;
    }
    bool ok = false;
    switch (type) {
        case selector_type::folder:
            ok = create_folder(path, title);
            // The folder is made; a tray that cannot take it reports that itself.
            if (ok) (void)append_to_tray(home_path(main_tray_name), name);
            break;
        case selector_type::distribution_list:
            ok = write_new_file(path, "\\title " + std::string(title.substr(0, item_title_capacity)) + "\r\n");
            break;
        case selector_type::rule_set: {
            // A new rule set is just its header: 128 zero bytes with the title in the first 52,
            // and no rules after it.
            std::array<std::uint8_t, rule_header_size> header{};
            std::string t(title.substr(0, item_title_capacity));
            ansi_to_oem(t);
            put_text(header, 0, t, title_bytes);
            ok = write_new_file(path, std::string(reinterpret_cast<const char*>(header.data()), header.size()));
            break;
        }
        default: break;
    }
    if (!ok) {
        current_host().error(msg_name_taken, name);
        return std::nullopt;
    }
    return path;
}

// The title is written first and the name changed afterwards, except for plain folders, where
// retitle_folder does both. A false answer can therefore mean that the title changed but the name
// did not.
bool retitle_selector_file(selector_type type, const item_record& item, std::string_view title,
                           std::string_view new_stem) {
    std::string path = item_path(type, item);
    std::string ext = ascii_upper(extension_of(file_name_part(path)));
    std::string new_name;
    if (!new_stem.empty()) {
        if (!valid_stem(new_stem)) {
            current_host().error(msg_name_taken, new_stem);
            return false;
        }
        new_name = with_ext(new_stem, ext);
        // Typing the present name, in whatever case, asks for no rename. Left in place, it would
        // collide with the file itself further down.
        if (iequals(new_name, item.file_name)) new_name.clear();
    }
    if (type == selector_type::folder) {
        if (ext == ".DMT") {
            if (!rewrite_tray(path, std::string(title.substr(0, tray_title_read)), std::nullopt, nullptr))
                return false;
        } else {
            // A plain folder returns from this branch with its rename done, while a tray falls
            // through to the link and unlink below.
            std::optional<std::string_view> n;
            if (!new_name.empty()) n = new_name;
            if (!retitle_folder(path, n, title)) return false;
            if (!new_name.empty() && !(item.flags & item_shared)) follow_rename(item.file_name, new_name);
            return true;
        }
    } else if (type == selector_type::distribution_list) {
        auto text = read_file(path);
        if (!text) return false;
        std::string line = first_line(*text);
        std::string rest = *text;
        // An old title line is dropped up to its LF. If the first line is not a title it is an
        // entry, and stays below the new title line.
        if (line.size() >= 6 && iequals(std::string_view(line).substr(0, 6), "\\TITLE")) {
            std::size_t lf = text->find('\n');
            rest = lf == std::string::npos ? std::string() : text->substr(lf + 1);
        }
        if (!write_file_atomic(path, "\\title " + std::string(title.substr(0, item_title_capacity)) + "\r\n" + rest,
                               0600))
            return false;
    } else if (type == selector_type::rule_set) {
        auto text = read_file(path);
        // A file shorter than the header is refused before anything is written.
        if (!text || text->size() < rule_header_size) return false;
        std::string t(title.substr(0, item_title_capacity));
        ansi_to_oem(t);
        // The field starts as zeros and replaces exactly 52 bytes, so a shorter title leaves no
        // tail of the old one and the rules behind it keep their offsets.
        std::array<std::uint8_t, title_bytes> field{};
        put_text(field, 0, t, title_bytes);
        text->replace(0, title_bytes, reinterpret_cast<const char*>(field.data()), title_bytes);
        if (!write_file_atomic(path, *text, 0600)) return false;
    } else {
        return false;
    }
    if (new_name.empty()) return true;
    std::string target = path_join(directory_part(path), new_name);
    // link fails when the target exists, where rename would replace it, so a file that appears
    // after the find_file test is not overwritten.
    if (find_file(target) || ::link(path.c_str(), target.c_str()) != 0) {
        current_host().error(192, new_name);
        return false;
    }
    ::unlink(path.c_str());
    // The directory is synced once both name changes are made, so that the rename itself reaches
    // the disk.
    sync_directory_or_say(directory_part(path));
    if (!(item.flags & item_shared)) follow_rename(item.file_name, new_name);
    return true;
}

bool delete_selector_file(selector_type type, const item_record& item) {
    std::string path = item_path(type, item);
    // A message folder goes through delete_folder, and is refused while open; trays, other kinds
    // of folder and the remaining types are single files to unlink.
    if (type == selector_type::folder && !item.is_tray() && kind_of_folder(path) == folder_kind::message_file) {
        if (find_open_folder(path)) {
            current_host().error(msg_folder_is_open, path);
            return false;
        }
        if (!delete_folder(path)) return false;
    } else if (::unlink(path.c_str()) != 0) {
        return false;
    }
    // The tray entry goes last, so a failed delete leaves the item listed where it was. Shared
    // items are not looked up in trays.
    if (!(item.flags & item_shared)) {
        std::string tray = tray_holding(item.file_name);
        // The item is gone; a tray that cannot drop it reports that itself.
        if (!tray.empty()) (void)remove_from_tray(home_path(tray), item.file_name);
    }
    return true;
}

}  // namespace dm
