// dmrc compile OUT SOURCE...: the resource file from item sources.
//
// A source is a text file of items. Each item starts with a line
//
//   @item NUMBER FORM [KIND]
//
// and its body is every line up to the next "@item" line. Lines that begin
// with "@#" are comments anywhere. Trailing empty lines of a body are
// dropped. In bodies of text, list and message items the escapes \n, \t,
// \r, \\, \xHH and \0 are understood. Forms:
//
//   text      the body's lines joined by "\n", NUL-terminated   (kind 1)
//   list      one text per line                                  (kind 3)
//   message   first line the box title, the rest the text        (kind 10)
//   identity  a number; written as u16 followed by the body      (kind 115)
//   keytable  lines "NAME = FIELD": 50-byte name, u16 field      (kind 20)
//   font      "FACE,HEIGHT,STYLE": 36-byte font description      (kind 77)
//   bytes     hexadecimal bytes, blanks ignored                  (KIND)
//   u16, i16  decimal numbers, blank or comma separated          (KIND)
//   raw       the body's bytes as they stand, unescaped          (KIND)
//   helptable lines "ID TEXT": u16 id and an 80-byte text, ended   (kind 91)
//             by an entry with id 65535
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "platform/coding.h"
#include "resource_writer.h"

namespace dmrc {
namespace {

// A backslash consumes the character after it, while one at the very end of the string is kept. An
// unknown escape yields the bare character; that is how a doubled backslash gives one backslash,
// and how a body line "\@item" comes out as "@item" without read_source taking it for a new item.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            case 'x':
                // With fewer than two hexadecimal digits after it, the escape leaves a plain 'x'.
                // For "\x41" i stands on the 'x', "41" becomes the byte 0x41, and i skips two so
                // that the digits are not copied as text.
                if (i + 2 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                    out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    out += 'x';
                }
                break;
            default: out += c; break;
        }
    }
    return out;
}

// Escapes are resolved line by line before joining, so a backslash at the end of a line cannot
// swallow the line break.
std::string join(const std::vector<std::string>& lines, bool escape) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += escape ? unescape(lines[i]) : lines[i];
    }
    return out;
}

// Commas become blanks, then each line is split at white space. Base 0 makes strtol honour
// prefixes: "0x1F" gives 31 and "010" gives 8. A token that does not start with a number counts as
// 0.
std::vector<long> numbers(const std::vector<std::string>& lines) {
    std::vector<long> out;
    for (const auto& l : lines) {
        std::string s = l;
        for (char& c : s)
            if (c == ',') c = ' ';
        std::istringstream in(s);
        std::string tok;
        while (in >> tok) out.push_back(std::strtol(tok.c_str(), nullptr, 0));
    }
    return out;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// One item as read, not yet encoded. A kind of -1 means that the "@item" line gave none; file and
// line locate that line for error messages.
struct item_source {
    std::string file;
    int line = 0;
    int number = -1;
    std::string form;
    int kind = -1;
    std::vector<std::string> body;
};

// Sets kind and bytes for one item, or returns false with err set. err carries no position, since
// run_compile puts file, line and item number before it. bytes must come in empty because several
// forms append to it.
bool encode_item(const item_source& it, int& kind, std::string& bytes, std::string& err) {
    const auto& f = it.form;
    auto need_kind = [&](int dflt) {
        kind = it.kind >= 0 ? it.kind : dflt;
        if (kind < 0) err = "form '" + f + "' needs a kind";
        return kind >= 0;
    };
    if (f == "text") {
        kind = it.kind >= 0 ? it.kind : 1;
        bytes = join(it.body, true);
        bytes += '\0';
    } else if (f == "list") {
        // A list has a fixed kind, as message and identity do: a KIND on the "@item" line is
        // ignored for these three.
        kind = 3;
        std::vector<std::string> texts;
        for (const auto& l : it.body) texts.push_back(unescape(l));
        bytes = encode_list(texts);
    } else if (f == "message") {
        kind = 10;
        bytes = join(it.body, true);
        bytes += '\0';
    } else if (f == "identity") {
        kind = 115;
        auto n = numbers({it.body.empty() ? std::string("0") : it.body[0]});
        std::uint8_t head[2];
        dm::put_u16le(head, 0, static_cast<std::uint16_t>(n.empty() ? 0 : n[0]));
        bytes.assign(reinterpret_cast<char*>(head), 2);
        // The first line was used up by the number. An empty body has no such line, and stepping
        // past begin() would then be invalid.
        std::vector<std::string> rest(it.body.begin() + (it.body.empty() ? 0 : 1), it.body.end());
        bytes += join(rest, true);
        bytes += '\0';
    } else if (f == "keytable") {
        kind = it.kind >= 0 ? it.kind : 20;
        for (const auto& l : it.body) {
            auto eq = l.find('=');
            if (eq == std::string::npos) {
                err = "key table line without '=': " + l;
                return false;
            }
            std::string name = trim(l.substr(0, eq));
            // The limit leaves one byte of the 50-byte field for the terminator.
            if (name.size() >= 50) {
                err = "key name longer than 49 characters: " + name;
                return false;
            }
            std::uint8_t e[52];
            dm::put_text(e, 0, name, 50);
            dm::put_u16le(e, 50, static_cast<std::uint16_t>(std::strtol(l.c_str() + eq + 1, nullptr, 10)));
            bytes.append(reinterpret_cast<char*>(e), 52);
        }
    } else if (f == "font") {
        kind = it.kind >= 0 ? it.kind : 77;
        std::string s = it.body.empty() ? std::string() : it.body[0];
        auto c1 = s.find(',');
        std::string face = trim(s.substr(0, c1));
        auto rest = numbers({c1 == std::string::npos ? std::string() : s.substr(c1 + 1)});
        // Zeroed first because byte 35 is never set. "Sans,12,1" puts the face at 0, 12 as u16 at
        // 32 and 1 at 34; a missing height or style becomes 0.
        std::uint8_t e[36] = {};
        dm::put_text(e, 0, face, 32);
        dm::put_u16le(e, 32, static_cast<std::uint16_t>(rest.size() > 0 ? rest[0] : 0));
        e[34] = static_cast<std::uint8_t>(rest.size() > 1 ? rest[1] : 0);
        bytes.assign(reinterpret_cast<char*>(e), 36);
    } else if (f == "bytes") {
        if (!need_kind(-1)) return false;
        std::string hex;
        // Digits are collected across line ends before pairing, so a byte may be split over two
        // lines; only the total has to be even.
        for (const auto& l : it.body)
            for (char c : l)
                if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
        if (hex.size() % 2) {
            err = "odd number of hexadecimal digits";
            return false;
        }
        for (std::size_t i = 0; i < hex.size(); i += 2)
            bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    } else if (f == "u16" || f == "i16") {
        if (!need_kind(-1)) return false;
        for (long v : numbers(it.body)) {
            std::uint8_t e[2];
            // Signed and unsigned input share this cast: -1 becomes 65535 and is stored as FF FF.
            dm::put_u16le(e, 0, static_cast<std::uint16_t>(v));
            bytes.append(reinterpret_cast<char*>(e), 2);
        }
    } else if (f == "helptable") {
        kind = it.kind >= 0 ? it.kind : 91;
        auto entry = [&bytes](long id, const std::string& text) {
            std::uint8_t e[82];
            dm::put_u16le(e, 0, static_cast<std::uint16_t>(id));
            dm::put_text(e, 2, text, 80);
            bytes.append(reinterpret_cast<char*>(e), 82);
        };
        for (const auto& l : it.body) {
            std::string line = trim(l);
            if (line.empty()) continue;
            auto sp = line.find_first_of(" \t");
            long id = std::strtol(line.substr(0, sp).c_str(), nullptr, 10);
            std::string text = sp == std::string::npos ? std::string() : unescape(trim(line.substr(sp)));
            // strtol gives 0 for a line that does not start with a number, so such lines fail here
            // too. 65535 is refused because it marks the end of the table.
            if (id <= 0 || id >= 65535) {
                err = "help table line without a command number: " + l;
                return false;
            }
            // Measured after unescaping, so "\n" counts as one character.
            if (text.size() >= 80) {
                err = "help text longer than 79 characters: " + text;
                return false;
            }
            entry(id, text);
        }
        entry(65535, {});
    } else if (f == "raw") {
        if (!need_kind(-1)) return false;
        // Unlike the text forms, no NUL is appended.
        bytes = join(it.body, false);
    } else {
        err = "unknown form '" + f + "'";
        return false;
    }
    return true;
}

// Appends the items of one file to those already read, so several sources build up one list.
bool read_source(const std::string& path, std::vector<item_source>& items, std::string& err) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err = "cannot read " + path;
        return false;
    }
    std::string line;
    int lineno = 0;
    item_source* cur = nullptr;
    while (std::getline(in, line)) {
        ++lineno;
        // The file is opened in binary mode, so the CR of a CR LF line end has to be removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("@#", 0) == 0) continue;
        if (line.rfind("@item", 0) == 0) {
            item_source it;
            it.file = path;
            it.line = lineno;
            std::istringstream head(line.substr(5));
            std::string kind;
            head >> it.number >> it.form >> kind;
            // A missing number leaves -1. One that cannot be parsed puts the stream into a failed
            // state, so form stays empty and the second test catches it.
            if (it.number < 0 || it.form.empty()) {
                err = path + ":" + std::to_string(lineno) + ": bad @item line";
                return false;
            }
            if (!kind.empty()) it.kind = std::atoi(kind.c_str());
            items.push_back(std::move(it));
            // push_back may move the vector's elements, so cur is taken afresh after each one. It
            // starts as null for each file, which keeps leading text from joining the previous
            // file's last item.
            cur = &items.back();
            continue;
        }
        if (!cur) {
            if (!trim(line).empty()) {
                err = path + ":" + std::to_string(lineno) + ": text outside an item";
                return false;
            }
            continue;
        }
        cur->body.push_back(line);
    }
    // Lines of only blanks or tabs count as empty here, in raw items as well.
    for (auto& it : items)
        while (!it.body.empty() && trim(it.body.back()).empty()) it.body.pop_back();
    return true;
}

// Reads all sources, encodes every item and only then writes, so an error in any item leaves OUT
// untouched. Returns 2 for wrong usage, 1 for any other failure.
int run_compile(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dmrc compile OUT SOURCE...\n");
        return 2;
    }
    std::vector<item_source> items;
    std::string err;
    for (int i = 2; i < argc; ++i) {
        if (!read_source(argv[i], items, err)) {
            std::fprintf(stderr, "dmrc: %s\n", err.c_str());
            return 1;
        }
    }
    resource_writer out;
    for (const auto& it : items) {
        int kind = 0;
        std::string bytes;
        if (!encode_item(it, kind, bytes, err)) {
            std::fprintf(stderr, "dmrc: %s:%d: item %d: %s\n", it.file.c_str(), it.line, it.number,
                         err.c_str());
            return 1;
        }
        // Numbers are shared by all sources, so a clash between two files is caught as well.
        if (!out.set(it.number, kind, std::move(bytes))) {
            std::fprintf(stderr, "dmrc: %s:%d: item %d is defined twice\n", it.file.c_str(), it.line,
                         it.number);
            return 1;
        }
    }
    if (!out.has(0)) {
        std::fprintf(stderr, "dmrc: no identity item 0\n");
        return 1;
    }
    if (!out.write(argv[1], err)) {
        std::fprintf(stderr, "dmrc: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

// Nothing uses reg by name: its constructor adds the command to the list before main searches it.
registration reg({"compile", "OUT SOURCE...", run_compile});

}  // namespace
}  // namespace dmrc
