/*
 * Finds the byte table of a named 8-bit character set, picks the label for outgoing text, and
 * supplies replacement texts and UTF-8 helpers. A table lookup takes the lock, refreshes the cache
 * of tables, then tries the table file, the program's resource file and, when there is neither a
 * table file nor a resource index, a built-in identity table. outgoing_charset searches such a
 * table backwards to learn which codes a text will use. Replacement texts sit in a second cache
 * under the same lock, filled on first use and kept until reset_charset_files.
 */
#include "mime/charset.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "mime/oem.h"
#include "platform/clock.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/resource_file.h"

namespace dm {
namespace {

// A whole small file in the resource-file format, held in memory. Unlike the
// program's resource file, the character files carry no identity item, so
// nothing but the header and directory is checked here.
struct resource_image {
    std::string bytes;
    // Holds one entry more than there are items: the last directory entry is not counted by
    // item_count().
    std::vector<resource_entry> entries;
    std::size_t data_offset = 0;

    bool load(const std::string& path) {
        auto data = read_file(path);
        if (!data || data->size() < 4) return false;
        auto b = as_bytes(*data);
        if (b[1] == 0) return false;
        std::size_t n = get_u16le(b, 2);
        // The whole directory must lie inside the file before any entry is read, since the
        // subspans below are not checked again.
        if (4 + n * resource_entry_size > data->size()) return false;
        entries.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            auto e = b.subspan(4 + i * resource_entry_size, resource_entry_size);
            entries[i] = {get_u32le(e, 0), get_u16le(e, 4), get_u8(e, 6)};
        }
        data_offset = 4 + n * resource_entry_size;
        // Moved only after the directory has been parsed, because b is a view of these bytes.
        bytes = std::move(*data);
        return true;
    }
    std::size_t item_count() const { return entries.empty() ? 0 : entries.size() - 1; }
    // The view points into bytes, so it is good only as long as this image lives and is not loaded
    // again. A wrong kind is answered like a missing item, unless the caller passes item_any.
    std::optional<std::string_view> item(std::size_t number, int kind) const {
        if (number >= item_count()) return std::nullopt;
        const auto& e = entries[number];
        if (kind != item_any && e.kind != kind) return std::nullopt;
        std::size_t off = data_offset + e.offset;
        // The length is compared with what is left after off rather than added to it, so a large
        // stored length cannot wrap past the check.
        if (off > bytes.size() || e.length > bytes.size() - off) return std::nullopt;
        return std::string_view(bytes).substr(off, e.length);
    }
};

std::string upper_name(std::string_view name) { return ascii_upper(name); }

// Reads a charset index (22-byte entries up to the 0xFFFF entry) and calls
// take(name, item number) for each.
template <class F>
void read_index(std::string_view index, F take) {
    auto b = as_bytes(index);
    // A cut entry at the end is ignored: an index of 50 bytes without an end mark gives the
    // entries at 0 and 22, and the last 6 bytes are not read.
    for (std::size_t off = 0; off + charset_index_entry_size <= index.size();
         off += charset_index_entry_size) {
        std::uint16_t item = get_u16le(b, off + charset_index_name_width);
        if (item == charset_index_end) break;
        take(upper_name(get_text(b, off, charset_index_name_width)), item);
    }
}

// The home mailbox directory's copy of a file, else the program directory's.
std::optional<std::string> locate(std::string_view name) {
    for (const std::string* dir : {&identity().home_dir, &program().program_dir}) {
        if (dir->empty()) continue;
        // A candidate whose kind is not 1 is passed over, so the search goes on to the next
        // directory.
        if (auto p = find_file(path_join(*dir, name)); p && file_kind(*p) == 1) return p;
    }
    return std::nullopt;
}

using table_map = std::unordered_map<std::string, charset_table>;

// The tables and replacements read from files are shared by every thread
// that decodes text (an index rebuild summarises on several): they are
// loaded, refreshed and looked up under this lock.
std::mutex cache_mutex;

// Files are looked up again at most once a second, so that summarising a
// folder does not search two directories for every encoded word.
constexpr std::uint64_t recheck_interval_ms = 1000;

// The strings record which directories and resource file the tables were read for; file_path and
// file_stat identify the table file. refresh_tables compares them to decide what must be read
// again. The caller holds cache_mutex.
struct table_cache {
    bool valid = false;
    std::uint64_t checked_at = 0;
    std::string home_dir, program_dir, resource_path;
    std::string file_path;
    struct stat file_stat {};
    bool have_file = false, have_resource_index = false;
    table_map from_file, from_resources;
};
table_cache& tables() {
    static table_cache c;
    return c;
}

// Inode and nanoseconds are compared too, so a file replaced by another of the same size within
// one second is still noticed.
bool same_stat(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

table_map load_file_tables(const std::string& path) {
    table_map out;
    resource_image img;
    if (!img.load(path) || img.item_count() == 0) return out;
    // The number of the last item: with 5 directory entries the items are 0 to 3 and the index is
    // item 3. The item_count() test above keeps the subtraction from going below zero.
    auto index = img.item(img.entries.size() - 2, item_index);
    if (!index) return out;
    read_index(*index, [&](std::string name, std::uint16_t number) {
        auto t = img.item(number, item_table);
        // A table that is too short is skipped, and of two entries with the same name the first
        // one is kept.
        if (!t || t->size() < charset_table_size || out.count(name)) return;
        charset_table table;
        for (std::size_t i = 0; i < charset_table_size; ++i)
            table[i] = static_cast<std::uint8_t>((*t)[i]);
        out.emplace(std::move(name), table);
    });
    return out;
}

table_map load_resource_tables(bool& found) {
    table_map out;
    found = false;
    auto& rf = resources();
    if (!rf.is_open()) return out;
    auto index = rf.read_item(charset_index_item, item_any);
    if (!index) return out;
    // Set once the index itself is read, even if none of its tables turns out usable; this alone
    // switches off the built-in names in mime_charset_table.
    found = true;
    read_index(*index, [&](std::string name, std::uint16_t number) {
        auto t = rf.read_item(number, item_table);
        if (!t || t->size() < charset_table_size || out.count(name)) return;
        charset_table table;
        for (std::size_t i = 0; i < charset_table_size; ++i)
            table[i] = static_cast<std::uint8_t>((*t)[i]);
        out.emplace(std::move(name), table);
    });
    return out;
}

void refresh_tables() {
    auto& c = tables();
    std::uint64_t now = tick_ms();
    bool dirs_changed = c.home_dir != identity().home_dir ||
                        c.program_dir != program().program_dir ||
                        c.resource_path != (resources().is_open() ? resources().path() : "");
    // With a check at 5000, a call at 5999 returns here and one at 6000 looks again. A change of
    // directory or resource file does not wait for the interval.
    if (c.valid && !dirs_changed && now - c.checked_at < recheck_interval_ms) return;
    c.checked_at = now;
    // The resource tables are read again only when one of these strings changes or after a reset;
    // the table file is also watched through its stat data.
    if (!c.valid || dirs_changed) {
        c.home_dir = identity().home_dir;
        c.program_dir = program().program_dir;
        c.resource_path = resources().is_open() ? resources().path() : "";
        c.from_resources = load_resource_tables(c.have_resource_index);
    }
    auto path = locate(charset_tables_file);
    struct stat st {};
    if (path && ::stat(path->c_str(), &st) == 0) {
        // Looking the file up is cheap beside parsing it, so the tables are rebuilt only when the
        // path or the stat data differ.
        if (!c.valid || !c.have_file || *path != c.file_path || !same_stat(st, c.file_stat)) {
            c.from_file = load_file_tables(*path);
            c.file_path = *path;
            c.file_stat = st;
            // Means that the file exists, not that it held any usable table.
            c.have_file = true;
        }
    } else {
        // When the file has gone its tables go too, so that names fall through to the resource
        // file's index.
        c.from_file.clear();
        c.have_file = false;
    }
    c.valid = true;
}

// With neither the charset file nor the resource file's index to go by,
// the Latin-1 names still decode: their upper half is the local set's own.
bool builtin_identity_name(const std::string& upper) {
    return upper == "ISO-8859-1" || upper == "ISO_8859-1" || upper == "LATIN1" ||
           upper == "US-ASCII" || upper == "WINDOWS-1252" || upper == "CP1252";
}

bool is_latin1_name(const std::string& upper) {
    return upper == "ISO-8859-1" || upper == "ISO_8859-1" || upper == "ISO8859-1" || upper == "LATIN1";
}

bool is_ascii_name(const std::string& upper) {
    return upper == "US-ASCII" || upper == "ASCII" || upper == "ANSI_X3.4-1968";
}

// The replacement table and the Unicode fallbacks, read once for the run.
struct replacement_cache {
    bool loaded = false;
    std::array<std::string, 256> text;
    std::unordered_map<char32_t, std::string> unicode;
};
replacement_cache& replacements() {
    static replacement_cache c;
    return c;
}

// Looks up all 256 byte values in the text and takes what follows the first match, up to a
// separator or max_replacement_length bytes. Byte 0x80 followed by "EUR" and a line feed gives
// "EUR" for 0x80. A byte that does not occur gets one blank.
void parse_replacements(std::string_view table, replacement_cache& c) {
    for (int ch = 0; ch < 256; ++ch) {
        auto pos = table.find(static_cast<char>(ch));
        if (pos == std::string_view::npos) {
            c.text[ch].assign(1, ' ');
            continue;
        }
        std::string r;
        for (std::size_t i = pos + 1; i < table.size() && r.size() < max_replacement_length; ++i) {
            char t = table[i];
            if (t == '\n' || t == '\t' || t == ' ') break;
            r += t;
        }
        c.text[ch] = r;
    }
}

void parse_unicode_items(const resource_image& img, replacement_cache& c) {
    // Item 0 is the replacement table, so the records start at item 1; the first item that is
    // missing or of another kind ends them.
    for (std::size_t n = 1; n < img.item_count(); ++n) {
        auto item = img.item(n, item_table);
        if (!item) break;
        auto b = as_bytes(*item);
        std::size_t off = 0;
        while (off + 5 <= b.size()) {
            char32_t cp = get_u32le(b, off);
            std::size_t len = b[off + 4];
            // A record whose text would run past the item ends that item. Otherwise off grows by
            // at least 5, so the loop ends even with empty texts; a text of 3 bytes takes 8 in
            // all.
            if (off + 5 + len > b.size()) break;
            c.unicode.emplace(cp, std::string(item->substr(off + 5, len)));
            off += 5 + len;
        }
    }
}

// Once loaded the cache is only read (until reset_charset_files).
replacement_cache& loaded_replacements() {
    // The mutex is not recursive, so this must not be called with it held. Callers go on using the
    // returned reference after the lock is released, which requires that no reset runs meanwhile.
    std::lock_guard lock(cache_mutex);
    auto& c = replacements();
    if (c.loaded) return c;
    // Set before reading, so that missing files are not searched for again on every character.
    c.loaded = true;
    resource_image img;
    std::optional<std::string_view> table;
    if (auto path = locate(replacements_file); path && img.load(*path)) {
        // table is a view of img here, or of from_resources below; both must outlive the parsing
        // at the end.
        table = img.item(0, item_any);
        parse_unicode_items(img, c);
    }
    std::optional<std::string> from_resources;
    if (!table && resources().is_open()) {
        from_resources = resources().read_item(replacement_text_item, item_message);
        if (from_resources) table = *from_resources;
    }
    if (table) {
        auto t = *table;
        // Cutting at the first NUL also means that character 0 is not found in the text and gets a
        // blank.
        if (auto nul = t.find('\0'); nul != std::string_view::npos) t = t.substr(0, nul);
        parse_replacements(t, c);
    } else {
        c.text.fill(" ");
    }
    return c;
}

}  // namespace

// Answers with a copy, so the caller can use the table after the lock is released and the cache
// has been refreshed.
std::optional<charset_table> mime_charset_table(std::string_view name) {
    std::lock_guard lock(cache_mutex);
    refresh_tables();
    auto& c = tables();
    std::string key = upper_name(name);
    if (auto it = c.from_file.find(key); it != c.from_file.end()) return it->second;
    if (auto it = c.from_resources.find(key); it != c.from_resources.end()) return it->second;
    if (!c.have_file && !c.have_resource_index && builtin_identity_name(key)) {
        charset_table t;
        // Each code maps to itself: entry 0x69 is 0xE9.
        for (std::size_t i = 0; i < charset_table_size; ++i) t[i] = static_cast<std::uint8_t>(0x80 + i);
        return t;
    }
    return std::nullopt;
}

std::string_view char_replacement(unsigned char c) { return loaded_replacements().text[c]; }

void append_unicode_as_ansi(char32_t c, std::string& out) {
    int a = unicode_to_ansi(c);
    // A negative code means that the local set lacks the character.
    if (a >= 0) {
        out += static_cast<char>(a);
        return;
    }
    auto& r = loaded_replacements();
    if (auto it = r.unicode.find(c); it != r.unicode.end()) {
        out += it->second;
        return;
    }
    out += '?';
}

void append_utf8(char32_t c, std::string& out) {
    // Replaced before the length is chosen, so U+FFFD is written in its own three bytes.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC: its top 4 bits, then two groups of 6 bits.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void reset_charset_files() {
    // The lock guards the assignments only; views from char_replacement point into the old cache
    // and must not be used afterwards.
    std::lock_guard lock(cache_mutex);
    tables() = table_cache{};
    replacements() = replacement_cache{};
}

std::string outgoing_charset(std::string_view configured, std::string_view text) {
    std::string name(configured.empty() ? std::string_view("ISO-8859-1") : configured);
    const std::string upper = ascii_upper(name);
    const bool latin1 = is_latin1_name(upper), ascii = is_ascii_name(upper);
    // Other configured names are returned in their own spelling, whatever the text holds.
    if (!latin1 && !ascii) return name;
    auto table = mime_charset_table(name);
    bool windows = false, eight_bit = false;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) continue;
        // Without a table the local code is taken as the code sent. With one, -1 stands for "not
        // found yet" and the search below runs backwards, from local character to code.
        int code = table ? -1 : c;
        for (std::size_t i = 0; table && i < table->size() && code < 0; ++i)
            if ((*table)[i] == c) code = static_cast<int>(0x80 + i);
        if (code < 0) continue;  // written as its replacement text
        eight_bit = true;
        windows |= code < 0xA0;
    }
    // Tested before the ASCII case, since windows-1252 covers the Latin-1 letters as well.
    if (windows) return "windows-1252";
    if (ascii && eight_bit) return "ISO-8859-1";
    return name;
}

std::size_t utf8_sequence_at(std::string_view s, std::size_t i) {
    if (i >= s.size()) return 0;
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned lead = b(0);
    // C0 and C1 could only start overlong forms, and F5 and up only values above U+10FFFF, so
    // neither counts as a first byte.
    std::size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(k) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
    if (lead == 0xE0 && b(1) < 0xA0) return 0;
    // ED A0 80 would be U+D800, the first surrogate; 9F as second byte still belongs to U+D7FF and
    // below.
    if (lead == 0xED && b(1) > 0x9F) return 0;
    if (lead == 0xF0 && b(1) < 0x90) return 0;
    // F4 90 80 80 would be U+110000, one past the last character.
    if (lead == 0xF4 && b(1) > 0x8F) return 0;
    return n;
}

bool is_multibyte_utf8(std::string_view s) {
    bool any = false;
    for (std::size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8_sequence_at(s, i);
        // One bad byte decides for the whole string: Latin-1 "ét" is E9 74, and 74 does not
        // continue a sequence.
        if (n == 0) return false;
        any = true;
        i += n;
    }
    return any;
}

}  // namespace dm
