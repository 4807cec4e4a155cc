// dmrc charsets OUTDIR: the character files WDM-LMTT.RSC and WDM-CHAR.RSC,
// made from the system's iconv.
// dmrc charsets --replacement-source: the replacement table as an item
// source (for item 5 of the program's resource file).
//
// WDM-LMTT.RSC: one 128-byte kind-6 table per 8-bit character set (entry i
// is the ANSI character for the set's code 0x80 + i), then, as the last
// item, a kind-25 index of 22-byte entries (name, 20 bytes NUL-terminated;
// u16 item number; an entry with item number 0xFFFF ends it). Every name of
// a set, aliases included, has its own entry.
//
// WDM-CHAR.RSC: item 0 the replacement table (for each ANSI character from
// 0x80 up that plain ASCII lacks: the character, its ASCII replacement, a
// line feed); items 1, 2, ... of kind 6 the local text of Unicode characters
// that the ANSI set lacks: records of u32 code point, u8 length, the text.
//
// A code that has no exact ANSI character gets its transliteration (the
// letter without its accent, a plain quote), or "?" when there is none.
#include <errno.h>
#include <iconv.h>

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "resource_writer.h"

namespace dmrc {
namespace {

constexpr int kind_table = 6;
constexpr int kind_index = 25;
constexpr std::size_t index_name_width = 20;
constexpr std::size_t max_replacement = 9;
constexpr std::size_t max_item_bytes = 65535;

struct charset {
    std::string iconv_name;             // the name iconv knows it by
    std::vector<std::string> aliases;   // names mail uses; the first is the main one
    bool latin1_half = false;           // upper half taken as the ANSI set's own
};

std::vector<charset> charsets() {
    std::vector<charset> out;
    static const char* latin[] = {"", "LATIN1", "LATIN2", "LATIN3", "LATIN4", "", "", "", "",
                                  "LATIN5", "LATIN6", "", "", "LATIN7", "LATIN8", "LATIN9", "LATIN10"};
    static const char* script[] = {"", "", "", "", "", "CYRILLIC", "ARABIC", "GREEK", "HEBREW"};
    for (int n = 1; n <= 16; ++n) {
        if (n == 12) continue;  // never published
        std::string num = std::to_string(n);
        charset c{"ISO-8859-" + num, {"ISO-8859-" + num, "ISO_8859-" + num, "ISO8859-" + num}};
        if (*latin[n]) c.aliases.push_back(latin[n]);
        if (n < 9 && *script[n]) c.aliases.push_back(script[n]);
        // Mail labelled Latin-1 or ASCII is often written in the Windows set;
        // its upper half is read as the ANSI set's own characters.
        c.latin1_half = n == 1;
        out.push_back(c);
    }
    out.push_back({"WINDOWS-1252", {"US-ASCII", "ASCII", "ANSI_X3.4-1968"}, true});
    for (int n = 1250; n <= 1258; ++n) {
        std::string num = std::to_string(n);
        out.push_back({"WINDOWS-" + num, {"WINDOWS-" + num, "CP" + num, "X-CP" + num}});
    }
    out.push_back({"WINDOWS-874", {"WINDOWS-874", "CP874"}});
    out.push_back({"KOI8-R", {"KOI8-R"}});
    out.push_back({"KOI8-U", {"KOI8-U"}});
    out.push_back({"KOI8-RU", {"KOI8-RU"}});
    out.push_back({"KOI8-T", {"KOI8-T"}});
    for (int n : {437, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 865, 866, 869, 1125}) {
        std::string num = std::to_string(n);
        bool cp_only = n == 737 || n == 1125;  // names glibc knows these by
        out.push_back({(cp_only ? "CP" : "IBM") + num, {"IBM" + num, "CP" + num, "IBM-" + num}});
    }
    out.push_back({"MACINTOSH", {"MACINTOSH", "MAC", "X-MAC-ROMAN"}});
    out.push_back({"MAC-CYRILLIC", {"X-MAC-CYRILLIC", "MAC-CYRILLIC"}});
    out.push_back({"TIS-620", {"TIS-620", "TIS620"}});
    out.push_back({"VISCII", {"VISCII"}});
    out.push_back({"ARMSCII-8", {"ARMSCII-8"}});
    out.push_back({"GEORGIAN-PS", {"GEORGIAN-PS"}});
    out.push_back({"PT154", {"PT154"}});
    out.push_back({"HP-ROMAN8", {"HP-ROMAN8", "ROMAN8"}});
    return out;
}

class converter {
public:
    converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~converter() {
        if (ok()) ::iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts the whole input; nullopt when iconv refuses any of it.
    std::optional<std::string> run(const std::string& in) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[256];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = ::iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return std::nullopt;
        }
        char* dst = buf;
        std::size_t room = sizeof buf;
        ::iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return out;
    }

private:
    iconv_t cd_;
};

std::string utf32(char32_t c) {
    std::string s(4, '\0');
    dm::put_u32le({reinterpret_cast<std::uint8_t*>(s.data()), 4}, 0, c);
    return s;
}

// The Unicode characters of the ANSI set's upper half.
std::map<char32_t, std::uint8_t> ansi_characters() {
    std::map<char32_t, std::uint8_t> m;
    converter to_u("UTF-32LE", "WINDOWS-1252");
    for (int b = 0x80; b < 0x100; ++b) {
        auto u = to_u.run(std::string(1, static_cast<char>(b)));
        if (u && u->size() == 4) m.emplace(dm::get_u32le(dm::as_bytes(*u), 0), static_cast<std::uint8_t>(b));
    }
    return m;
}

// Cyrillic and Greek letters, which iconv does not transliterate: their
// usual Latin spelling (upper case for capitals).
std::optional<std::string> romanise(char32_t c) {
    static const char* cyrillic[] = {  // U+0410 to U+044F
        "A", "B", "V", "G", "D", "E", "Zh", "Z", "I", "J", "K", "L", "M", "N", "O", "P",
        "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "\"", "Y", "'", "E", "Yu", "Ya"};
    static const char* greek[] = {  // U+0391 to U+03A9
        "A", "B", "G", "D", "E", "Z", "I", "Th", "I", "K", "L", "M", "N", "X", "O", "P",
        "R", "",  "S", "T", "Y", "F", "Ch", "Ps", "O"};
    auto lower = [](std::string s) {
        for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    if (c >= 0x410 && c < 0x430) return std::string(cyrillic[c - 0x410]);
    if (c >= 0x430 && c < 0x450) return lower(cyrillic[c - 0x430]);
    if (c == 0x401) return std::string("Yo");
    if (c == 0x451) return std::string("yo");
    if (c == 0x404) return std::string("Ye");
    if (c == 0x454) return std::string("ye");
    if (c == 0x406) return std::string("I");
    if (c == 0x456) return std::string("i");
    if (c == 0x407) return std::string("Yi");
    if (c == 0x457) return std::string("yi");
    if (c == 0x490) return std::string("G");
    if (c == 0x491) return std::string("g");
    if (c == 0x40E) return std::string("U");
    if (c == 0x45E) return std::string("u");
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return std::string(greek[c - 0x391]);
    if (c >= 0x3B1 && c <= 0x3C9) {
        if (c == 0x3C2) return std::string("s");  // final sigma
        return lower(greek[c - 0x3B1]);
    }
    return std::nullopt;
}

// Transliteration of a Unicode character into the ANSI set (or plain ASCII);
// nullopt when there is none.
std::optional<std::string> translit(char32_t c, const char* target) {
    if (auto r = romanise(c)) return r;
    std::string to = std::string(target) + "//TRANSLIT";
    converter conv(to.c_str(), "UTF-32LE");
    if (!conv.ok()) return std::nullopt;
    auto r = conv.run(utf32(c));
    if (!r || *r == "?" || r->find('?') != std::string::npos) return std::nullopt;
    return r;
}

std::string trim_blanks(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool make_table(const charset& cs, const std::map<char32_t, std::uint8_t>& ansi, std::string& table) {
    table.assign(128, '?');
    if (cs.latin1_half) {
        for (int i = 0; i < 128; ++i) table[i] = static_cast<char>(0x80 + i);
        return true;
    }
    converter to_u("UTF-32LE", cs.iconv_name.c_str());
    if (!to_u.ok()) return false;
    // The lower half must be ASCII, or 128 entries cannot describe the set.
    for (int b = 0x20; b < 0x80; ++b) {
        auto u = to_u.run(std::string(1, static_cast<char>(b)));
        if (!u || u->size() != 4 || dm::get_u32le(dm::as_bytes(*u), 0) != char32_t(b)) return false;
    }
    std::vector<bool> exact(128, false);
    std::set<std::uint8_t> exact_values;
    std::vector<char32_t> code(128, 0);
    for (int i = 0; i < 128; ++i) {
        auto u = to_u.run(std::string(1, static_cast<char>(0x80 + i)));
        if (!u || u->size() != 4) continue;  // a code the set leaves undefined
        char32_t c = dm::get_u32le(dm::as_bytes(*u), 0);
        code[i] = c;
        if (c >= 0x80 && c < 0xA0) continue;  // C1 controls: no text
        if (auto it = ansi.find(c); it != ansi.end()) {
            table[i] = static_cast<char>(it->second);
            exact[i] = true;
            exact_values.insert(it->second);
        }
    }
    for (int i = 0; i < 128; ++i) {
        if (exact[i] || code[i] < 0xA0) continue;
        // An ANSI look-alike, unless the set has that very character elsewhere
        // (encoding searches the table and must find the exact one first).
        if (auto t = translit(code[i], "WINDOWS-1252"); t && t->size() == 1) {
            auto v = static_cast<std::uint8_t>((*t)[0]);
            if (v < 0x80 || !exact_values.count(v)) {
                table[i] = static_cast<char>(v);
                continue;
            }
        }
        // One byte holds only the first letter of a longer spelling ("Zh").
        if (auto t = translit(code[i], "ASCII")) {
            std::string s = trim_blanks(*t);
            if (s.size() == 1 || (s.size() > 1 && std::isalpha(static_cast<unsigned char>(s[0]))))
                table[i] = s[0];
        }
    }
    return true;
}

// The replacement table: ASCII text for each ANSI character from 0x80 up.
std::string replacement_table(const std::map<char32_t, std::uint8_t>& ansi) {
    std::string out;
    for (const auto& [c, b] : ansi) {
        if (c == 0xA0) continue;  // no-break space: the default blank is right
        std::string r;
        if (c == 0xAD) {
            r = "";  // soft hyphen: nothing
        } else {
            auto t = translit(c, "ASCII");
            if (!t) continue;
            r = trim_blanks(*t);
            for (char& ch : r)
                if (ch == ' ' || ch == '\t' || ch == '\n') ch = '_';
            if (r.empty() || r.size() > max_replacement) continue;
        }
        out += static_cast<char>(b);
        out += r;
        out += '\n';
    }
    return out;
}

// Local text for Unicode characters beyond the ANSI set, as item bodies of
// at most 65535 bytes each.
std::vector<std::string> unicode_items(const std::map<char32_t, std::uint8_t>& ansi) {
    std::vector<std::string> items(1);
    converter conv("WINDOWS-1252//TRANSLIT", "UTF-32LE");
    for (char32_t c = 0x100; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (ansi.count(c)) continue;
        auto r = romanise(c);
        if (!r) r = conv.run(utf32(c));
        if (!r || r->find('?') != std::string::npos || r->size() > max_replacement) continue;
        std::string rec(5, '\0');
        dm::put_u32le({reinterpret_cast<std::uint8_t*>(rec.data()), 5}, 0, c);
        rec[4] = static_cast<char>(r->size());
        rec += *r;
        if (items.back().size() + rec.size() > max_item_bytes) items.emplace_back();
        items.back() += rec;
    }
    return items;
}

std::string source_escape(const std::string& text) {
    std::string out;
    char buf[8];
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c >= 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

int run_charsets(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dmrc charsets OUTDIR | --replacement-source\n");
        return 2;
    }
    // Transliteration needs a UTF-8 locale's tables.
    if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "C.utf8");
    auto ansi = ansi_characters();
    if (ansi.size() < 100) {
        std::fprintf(stderr, "dmrc: the system's iconv does not know WINDOWS-1252\n");
        return 1;
    }
    std::string replacements = replacement_table(ansi);
    if (std::strcmp(argv[1], "--replacement-source") == 0) {
        // A message item is one text; lines are split where the table has its
        // line feeds, so the source stays readable.
        std::printf("@item 5 message 10\n");
        std::string line;
        for (char c : replacements) {
            if (c == '\n') {
                std::printf("%s\n", source_escape(line).c_str());
                line.clear();
            } else {
                line += c;
            }
        }
        return 0;
    }
    std::string dir = argv[1];
    std::string err;

    resource_writer tables;
    tables.set(0, 1, std::string("Dovrel Mail character set tables\0", 34));
    std::string index;
    int next = 1, sets = 0;
    for (const auto& cs : charsets()) {
        std::string table;
        if (!make_table(cs, ansi, table)) {
            std::fprintf(stderr, "dmrc: skipping %s (iconv lacks it or it is not 8-bit ASCII)\n",
                         cs.iconv_name.c_str());
            continue;
        }
        int number = next++;
        tables.set(number, kind_table, table);
        ++sets;
        for (const auto& name : cs.aliases) {
            std::uint8_t e[22];
            dm::put_text(e, 0, name, index_name_width);
            dm::put_u16le(e, 20, static_cast<std::uint16_t>(number));
            index.append(reinterpret_cast<char*>(e), sizeof e);
        }
    }
    std::uint8_t end[22] = {};
    dm::put_u16le(end, 20, 0xFFFF);
    index.append(reinterpret_cast<char*>(end), sizeof end);
    tables.set(next, kind_index, index);  // the last item: the index
    if (!tables.write(dm::path_join(dir, "WDM-LMTT.RSC"), err)) {
        std::fprintf(stderr, "dmrc: %s\n", err.c_str());
        return 1;
    }

    resource_writer chars;
    chars.set(0, 1, replacements + std::string(1, '\0'));
    int n = 1;
    for (auto& item : unicode_items(ansi)) chars.set(n++, kind_table, std::move(item));
    if (!chars.write(dm::path_join(dir, "WDM-CHAR.RSC"), err)) {
        std::fprintf(stderr, "dmrc: %s\n", err.c_str());
        return 1;
    }
    std::printf("dmrc: %d character sets, %d Unicode items\n", sets, n - 1);
    return 0;
}

registration reg({"charsets", "OUTDIR | --replacement-source", run_charsets});

}  // namespace
}  // namespace dmrc
