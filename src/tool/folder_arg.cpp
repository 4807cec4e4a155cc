/*
 * Turns the words of a command line into open folders, message bytes and terminal text. A folder
 * word is resolved to a path on disk, the path is opened as a tool_folder, and an entry taken from
 * it leads to the stored message, either loaded whole or read through a source. Summaries are held
 * here in the OEM set and converted to ANSI only when one is handed to the store. The text
 * functions at the end turn OEM bytes into UTF-8 through a table built once.
 */
#include "folder_arg.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "command.h"
#include "mime/oem.h"
#include "platform/byte_words.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_ops.h"

namespace dmtool {

// A program directory that is already set stays as it is, so repeated calls do no harm.
void prepare_store() {
    if (dm::program().program_dir.empty()) dm::program().program_dir = program_dir();
}

std::optional<std::string> resolve_folder(const std::string& arg, bool may_create, std::string& error) {
    if (arg.empty()) {
        error = "no folder named";
        return std::nullopt;
    }
    std::string p = dm::to_slashes(arg);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // A name that already has a folder extension is looked up as typed; the .DMM and .MAI guesses
    // below are only for names without an extension.
    if (dm::kind_of_folder(p) != dm::folder_kind::none) {
        if (auto found = dm::find_file(p)) return *found;
        if (may_create) return p;
        error = "no folder " + p;
        return std::nullopt;
    }
    if (!dm::extension_of(p).empty()) {
        error = p + " is not a folder name (a folder is F.DMM, F.MAI or F)";
        return std::nullopt;
    }
    // The order decides when both exist: for BOX, BOX.DMM wins over BOX.MAI. The path returned is
    // the one find_file gives, not the typed one.
    for (const char* ext : {".DMM", ".MAI"})
        if (auto found = dm::find_file(p + ext)) return *found;
    if (may_create) return p + ".DMM";
    error = "no folder " + p + ".DMM or " + p + ".MAI";
    return std::nullopt;
}

std::optional<message_arg> parse_message_arg(const std::string& arg, std::string& error) {
    // The last colon splits, so the folder part may hold colons itself: "a:b.DMM:3" is entry 3 of
    // "a:b.DMM". A word that ends in the colon is refused here, which leaves strtol at least one
    // character.
    auto colon = arg.rfind(':');
    if (colon == std::string::npos || colon + 1 >= arg.size()) {
        error = "'" + arg + "' names no message (use FOLDER:K, K counted from 0)";
        return std::nullopt;
    }
    std::string number = arg.substr(colon + 1);
    char* end = nullptr;
    long k = std::strtol(number.c_str(), &end, 10);
    // The whole rest must be digits: "3x" stops at the x and fails. A number too large for long
    // comes back from strtol as LONG_MAX and is turned down later by the range check in
    // tool_folder::entry.
    if (!end || *end != 0 || k < 0) {
        error = "'" + number + "' is not a message number";
        return std::nullopt;
    }
    auto folder = resolve_folder(arg.substr(0, colon), false, error);
    if (!folder) return std::nullopt;
    return message_arg{*folder, k};
}

tool_folder::~tool_folder() {
    // Zero means that no folder was opened. A folder whose index could not be read still has its
    // number and is released here.
    if (number_) dm::release_folder(number_);
}

// Open once per object, since number_ is overwritten. read_entries matters only for message files;
// a directory folder's list is loaded either way. With it false, entries_ stays empty and entry()
// finds nothing.
bool tool_folder::open(const std::string& path, std::string& error, bool read_entries) {
    directory_ = dm::kind_of_folder(path) == dm::folder_kind::directory;
    number_ = dm::open_folder(path);
    if (!number_) {
        error = "cannot open the folder " + path;
        return false;
    }
    if (directory_) {
        entries_ = dm::load_folder_list(number_);
        // The list holds ANSI texts; entries_ keeps the stored (OEM) form.
        for (auto& s : entries_) {
            std::string t(s.sender.view());
            dm::ansi_to_oem(t);
            s.sender.assign(t);
            t = s.subject.view();
            dm::ansi_to_oem(t);
            s.subject.assign(t);
        }
        return true;
    }
    if (read_entries && !dm::read_index(path, entries_)) {
        error = "cannot read the index of " + path;
        return false;
    }
    return true;
}

std::optional<dm::message_summary> tool_folder::entry(long k, std::string& error) const {
    // The sign is tested before the cast, because a negative k would become a huge unsigned index.
    if (k < 0 || static_cast<std::size_t>(k) >= entries_.size()) {
        error = "no entry " + std::to_string(k) + " (the folder has " + std::to_string(entries_.size()) + ")";
        return std::nullopt;
    }
    // The conversion works on a copy, so entries_ keeps its OEM form and the same entry can be
    // asked for again.
    dm::message_summary s = entries_[static_cast<std::size_t>(k)];
    std::string t(s.sender.view());
    dm::oem_to_ansi(t);
    s.sender.assign(t);
    t = s.subject.view();
    dm::oem_to_ansi(t);
    s.subject.assign(t);
    return s;
}

// The folder belongs to the caller because reading the message afterwards still needs its number;
// a tool_folder local to this function would be released on return.
std::optional<dm::message_summary> open_entry(const message_arg& m, tool_folder& folder,
                                              std::string& error) {
    if (!folder.open(m.folder, error)) return std::nullopt;
    return folder.entry(m.entry, error);
}

bool load_message(const std::string& arg, std::string& bytes, std::string& error) {
    // A file of that name is taken before the F:K form is tried, so a file whose own name contains
    // a colon can still be named.
    if (dm::file_kind(arg) == 1) {
        auto b = dm::read_file(arg);
        if (!b) {
            error = "cannot read " + arg;
            return false;
        }
        bytes = std::move(*b);
        return true;
    }
    if (arg.find(':') == std::string::npos) {
        error = "no such file: " + arg;
        return false;
    }
    prepare_store();
    auto m = parse_message_arg(arg, error);
    if (!m) return false;
    tool_folder folder;
    auto s = open_entry(*m, folder, error);
    if (!s) return false;
    auto text = dm::message_text(*s, folder.number());
    if (!text) {
        error = "cannot read entry " + std::to_string(m->entry) + " of " + m->folder;
        return false;
    }
    bytes = std::move(*text);
    return true;
}

std::unique_ptr<dm::message_source> open_message_source(const std::string& arg, std::string& bytes,
                                                        std::string& error) {
    if (dm::file_kind(arg) == 1) {
        auto file = std::make_unique<dm::file_source>();
        if (!file->open(arg)) {
            error = "cannot read " + arg;
            return nullptr;
        }
        return file;
    }
    if (arg.find(':') == std::string::npos) {
        error = "no such file: " + arg;
        return nullptr;
    }
    prepare_store();
    auto m = parse_message_arg(arg, error);
    if (!m) return nullptr;
    tool_folder folder;
    auto s = open_entry(*m, folder, error);
    if (!s) return nullptr;
    if (s->is_folder_entry()) {
        // The source opens the folder's file by path, offset and size, and does not use the folder
        // number, which is released when this function returns. If either step fails, control
        // drops to the error at the end.
        auto at = dm::folder_entry_bytes(*s, folder.number());
        auto file = std::make_unique<dm::file_source>();
        if (at && file->open(at->path, at->offset, static_cast<std::int64_t>(at->size))) return file;
    } else if (auto text = dm::message_text(*s, folder.number())) {
        // The text goes into the caller's string, not a local one, because the source reads from
        // there after the return. Keep bytes alive and unchanged as long as the source is used.
        bytes = std::move(*text);
        return std::make_unique<dm::memory_source>(bytes);
    }
    error = "cannot read entry " + std::to_string(m->entry) + " of " + m->folder;
    return nullptr;
}

namespace {

// Each character of the OEM set as UTF-8 for a terminal (tabs and line
// ends as blanks, other control characters as '?'), one to three bytes.
struct terminal_char {
    std::uint8_t size;
    char bytes[3];
};

const std::array<terminal_char, 256>& terminal_chars() {
    static const std::array<terminal_char, 256> table = [] {
        std::array<terminal_char, 256> t{};
        for (int c = 0; c < 256; ++c) {
            char32_t u = dm::oem_to_unicode(static_cast<unsigned char>(c));
            // Must come before the next test, which would turn tabs and line ends into '?' as
            // well.
            if (u == '\t' || u == '\n' || u == '\r') u = ' ';
            if (u < 0x20) u = '?';
            terminal_char& e = t[static_cast<std::size_t>(c)];
            if (u < 0x80) {
                e = {1, {static_cast<char>(u), 0, 0}};
            } else if (u < 0x800) {
                // For example U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
                // The three-byte case turns U+2500 into E2 94 80.
                e = {2, {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F)), 0}};
            } else {
                e = {3, {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (u & 0x3F))}};
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

char* put_terminal_text(char* out, std::string_view oem) {
    const auto& table = terminal_chars();
    const char* p = oem.data();
    const char* const end = p + oem.size();
    while (p < end) {
        // Eight bytes of printable ASCII at a time go over as they are.
        if (end - p >= 8) {
            const std::uint64_t w = dm::load_byte_word(p);
            if (!dm::not_plain_ascii_bytes(w)) {
                std::memcpy(out, &w, 8);
                out += 8;
                p += 8;
                continue;
            }
        }
        const terminal_char& e = table[static_cast<unsigned char>(*p++)];
        // Three bytes are copied whatever the size, and out moves only by the real size, so the
        // next character overwrites the surplus. This is why the buffer needs three bytes for each
        // input byte, even for plain ASCII.
        std::memcpy(out, e.bytes, 3);
        out += e.size;
    }
    return out;
}

std::string terminal_text(std::string_view oem) {
    std::string out;
    append_terminal_text(out, oem);
    return out;
}

void append_terminal_text(std::string& out, std::string_view oem) {
    const std::size_t start = out.size();
    // Grows to the worst case, then cuts back to what was written: 4 bytes after 10 give 22 first,
    // and 14 if all are ASCII. oem must not point into out, as the resize may move its storage.
    out.resize(start + 3 * oem.size());
    char* end = put_terminal_text(out.data() + start, oem);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace dmtool
