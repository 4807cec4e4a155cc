/*
 * Converts between vCard text and address book entries. Reading goes in stages: logical_lines
 * rebuilds whole lines, parse_property splits each into name, parameters and raw value, take
 * gathers the values into one card, and finish turns the completed card into entries. Values stay
 * raw until take asks for them, because the separator depends on the property. Writing runs the
 * other way: format_vcards groups neighbours with same_card, encodes field values with escaped and
 * passes lines to put_line. The ADR layout and the PREF mark it writes are what take and finish
 * read back.
 */
#include "addressing/vcard.h"

#include <algorithm>

#include "addressing/address_book.h"
#include "addressing/book_charset.h"
#include "mime/oem.h"
#include "mime/qp.h"
#include "platform/fs.h"

namespace dm {
namespace {

std::string oem_from_ansi(std::string s) {
    ansi_to_oem(s);
    return s;
}

struct property {
    std::string name;                 // upper case, group dropped
    std::vector<std::string> types;   // TYPE values, upper case
    bool quoted_printable = false;
    std::string charset;              // upper case, empty when not given
    std::string value;                // raw, escapes still in it
};

// The quotes stay in the pieces for unquote to remove later. There is at least one piece even for
// empty input, so callers may use the first without a check.
std::vector<std::string> split_unquoted(std::string_view s, char sep) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        if (c == sep && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

std::string unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// One logical line into a property; false when it has no colon.
bool parse_property(std::string_view line, property& p) {
    // The value starts at the first colon outside quotes, so a colon inside a quoted parameter
    // such as LABEL="Room: 4" does not end the name part.
    std::size_t colon = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos) return false;
    auto parts = split_unquoted(line.substr(0, colon), ';');
    std::string name = ascii_upper(parts[0]);
    // A group prefix is dropped: "item1.EMAIL" is handled as "EMAIL".
    if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    p = {};
    p.name = name;
    p.value = std::string(line.substr(colon + 1));
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string param = parts[i];
        std::size_t eq = param.find('=');
        std::string key = ascii_upper(param.substr(0, eq));
        // Quotes come off before a TYPE list is split below, so TYPE="work,voice" gives WORK and
        // VOICE. A bare word serves as its own value.
        std::string value = eq == std::string::npos ? key : unquote(param.substr(eq + 1));
        if (eq == std::string::npos) key = "TYPE";  // version 2.1's bare types: TEL;WORK;FAX
        if (key == "ENCODING" && ascii_upper(value) == "QUOTED-PRINTABLE") p.quoted_printable = true;
        else if (key == "QUOTED-PRINTABLE") p.quoted_printable = true;
        else if (key == "CHARSET") p.charset = ascii_upper(value);
        else if (key == "PREF") p.types.push_back("PREF");  // version 4.0: PREF=1
        else if (key == "TYPE")
            for (std::string& t : split_unquoted(value, ',')) p.types.push_back(ascii_upper(unquote(t)));
    }
    return true;
}

bool has_type(const property& p, std::string_view t) {
    return std::find(p.types.begin(), p.types.end(), t) != p.types.end();
}

// The components of a value split at unescaped separators, each with its
// escapes undone and turned into the book's text.
std::vector<std::string> components(const property& p, char sep) {
    std::string raw = p.value;
    // Decoding comes first, so escapes and separators are looked for in the decoded text.
    if (p.quoted_printable) {
        qp_decoder d;
        std::string decoded;
        d.feed(raw, decoded);
        d.finish(decoded);
        raw = decoded;
    }
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        // An escaped separator stays in its component: with ';' as separator, "A\;B;C" gives "A;B"
        // and "C". A backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < raw.size()) {
            char n = raw[++i];
            out.back() += (n == 'n' || n == 'N') ? '\n' : n;
        } else if (c == sep) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    for (std::string& s : out) {
        // UTF-8 unless the card names a single-byte set (version 2.1's
        // CHARSET), whose bytes are taken as ANSI.
        std::string text = p.charset.empty() || p.charset == "UTF-8" ? oem_from_ansi_or_utf8(s) : oem_from_ansi(s);
        // Stored fields are one line: line breaks become blanks.
        std::replace(text.begin(), text.end(), '\n', ' ');
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        while (!text.empty() && text.back() == ' ') text.pop_back();
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        s = text;
    }
    return out;
}

std::string text_of(const property& p) {
    // Splitting at NUL leaves commas and semicolons in the text, so a plain value comes back
    // whole.
    auto c = components(p, '\0');
    return c.front();
}

// Empty parts are skipped together with their separator, so missing components leave no doubled
// blanks or commas.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (const std::string& s : parts) {
        if (s.empty()) continue;
        if (!out.empty()) out += sep;
        out += s;
    }
    return out;
}

// The logical lines of the text: folded lines joined, and quoted-printable
// values continued after a soft line break.
std::vector<std::string> logical_lines(std::string_view text) {
    std::vector<std::string> physical;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        physical.emplace_back(line);
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < physical.size(); ++i) {
        const std::string& line = physical[i];
        // Only the one folding character is removed; further blanks belong to the text. An
        // indented line with nothing before it is kept as a line of its own.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !out.empty()) {
            out.back() += line.substr(1);
            continue;
        }
        out.push_back(line);
        // Only the part before the first colon is searched, so a value that merely mentions the
        // encoding does not cause joining.
        std::string upper = ascii_upper(out.back().substr(0, out.back().find(':')));
        bool qp = upper.find("QUOTED-PRINTABLE") != std::string::npos;
        // Each joined line can itself end in "=", so the test repeats: "ab=", "cd=", "ef" become
        // "abcdef". The index moves along with it, so a joined line is not read again as a
        // property.
        while (qp && !out.back().empty() && out.back().back() == '=' && i + 1 < physical.size()) {
            out.back().pop_back();
            out.back() += physical[++i];
        }
    }
    return out;
}

std::string no_commas(std::string s) {
    // Only the comma of ", " goes, its blank stays; other commas turn into blanks. "Lee, Ann" and
    // "Lee,Ann" both give "Lee Ann".
    for (std::size_t at; (at = s.find(", ")) != std::string::npos;) s.erase(at, 1);
    std::replace(s.begin(), s.end(), ',', ' ');
    return s;
}

void cut(std::string& s, entry_field f) {
    std::size_t width = field_layout(f).width;
    // The longest text kept is one less than the layout width: with a width of 30, a text of 30 or
    // more is cut to 29.
    if (s.size() >= width) s.resize(width - 1);
}

// Collects a card's properties until its END, since they may come in any order and the entries
// need all of them.
struct card {
    std::string fn, n, nickname, org, note, phone, fax, street, post;
    std::vector<std::pair<bool, std::string>> emails;  // preferred, address
    bool phone_preferred = false;
};

// Adds one property to the card. A repeated FN, N, NICKNAME, ORG or NOTE replaces the earlier one;
// the first non-empty fax stays, and so does the first address that has a street.
void take(card& c, const property& p) {
    if (p.name == "FN") c.fn = text_of(p);
    else if (p.name == "N") {
        auto parts = components(p, ';');
        // Pads short values so the indexes below exist. The order is prefix, given, additional,
        // family, suffix: "Lee;Ann;;Dr.;" becomes "Dr. Ann Lee".
        parts.resize(5);
        c.n = join({parts[3], parts[1], parts[2], parts[0], parts[4]}, " ");
    } else if (p.name == "NICKNAME") c.nickname = components(p, ',').front();
    else if (p.name == "ORG") c.org = join(components(p, ';'), ", ");
    else if (p.name == "NOTE") c.note = text_of(p);
    else if (p.name == "EMAIL") {
        std::string a = text_of(p);
        if (a.rfind("mailto:", 0) == 0) a = a.substr(7);
        // Empty addresses are left out, so finish can take an empty list to mean that the card has
        // no address.
        if (!a.empty()) c.emails.push_back({has_type(p, "PREF"), a});
    } else if (p.name == "TEL") {
        std::string t = text_of(p);
        if (t.rfind("tel:", 0) == 0) t = t.substr(4);
        // Fax is tested before phone, so a preferred fax number does not become the phone number.
        if (has_type(p, "FAX")) {
            if (c.fax.empty()) c.fax = t;
        } else if (c.phone.empty() || (has_type(p, "PREF") && !c.phone_preferred)) {
            c.phone = t;
            c.phone_preferred = has_type(p, "PREF");
        }
    } else if (p.name == "ADR" && c.street.empty()) {
        auto parts = components(p, ';');
        // Padding again guards the indexes. ";;1 Main St;Springfield;IL;62701;USA" gives street "1
        // Main St" and post "Springfield IL 62701, USA".
        parts.resize(7);
        c.street = join({parts[2], parts[1], parts[0]}, ", ");
        c.post = join({join({parts[3], parts[4], parts[5]}, " "), parts[6]}, ", ");
    }
}

void finish(const card& c, std::vector<book_entry>& out, int* skipped) {
    book_entry e;
    e.name = no_commas(!c.fn.empty() ? c.fn : c.n);
    // With neither FN nor N, the first address in card order stands in as the name, so a card with
    // an address is not lost for want of a name.
    if (e.name.empty() && !c.emails.empty()) e.name = no_commas(c.emails.front().second);
    if (e.name.empty() || c.emails.empty()) {
        if (skipped) ++*skipped;
        return;
    }
    e.key = c.nickname;
    e.company = c.org;
    e.street = c.street;
    e.post = c.post;
    e.phone = c.phone;
    e.fax = c.fax;
    e.notes = c.note;
    // The address is still empty at this point, so it gets its own cut below.
    for (int i = 0; i < entry_field_count; ++i) cut(field_of(e, static_cast<entry_field>(i)), static_cast<entry_field>(i));
    auto emails = c.emails;
    // Preferred addresses move to the front, and the card's order is kept within both groups. This
    // works on a copy because the card is const.
    std::stable_partition(emails.begin(), emails.end(), [](const auto& m) { return m.first; });
    for (const auto& m : emails) {
        book_entry one = e;
        one.email = m.second;
        cut(one.email, entry_field::email);
        out.push_back(one);
    }
}

// Escapes a text value of vCard 3.0.
std::string escaped(std::string_view oem) {
    std::string s = utf8_from_oem(oem), out;
    // Testing single bytes is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or
    // above and cannot equal these three.
    for (char c : s) {
        if (c == '\\' || c == ',' || c == ';') out += '\\';
        out += c;
    }
    return out;
}

// Folds a line at 75 octets without cutting a UTF-8 sequence.
void put_line(std::string& out, std::string_view line) {
    // Later pieces get 74 because their leading blank counts towards the 75: 160 ASCII characters
    // are split into 75, 74 and 11.
    std::size_t room = 75;
    while (line.size() > room) {
        // line[n] is the first byte of the next piece; while it is a UTF-8 continuation byte, the
        // cut moves back to the start of that character.
        std::size_t n = room;
        while (n > 1 && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) --n;
        out.append(line.substr(0, n));
        out += "\r\n ";
        line.remove_prefix(n);
        room = 74;
    }
    out.append(line);
    out += "\r\n";
}

// Compares everything but the address. A field added to book_entry must be added here too, or
// entries differing in it would be merged into one card.
bool same_card(const book_entry& a, const book_entry& b) {
    return a.name == b.name && a.company == b.company && a.key == b.key && a.street == b.street &&
           a.post == b.post && a.phone == b.phone && a.fax == b.fax && a.notes == b.notes;
}

}  // namespace

std::vector<book_entry> parse_vcards(std::string_view text, int* skipped) {
    // A UTF-8 byte order mark would otherwise stick to the first BEGIN, and that card would not be
    // recognised.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<book_entry> out;
    if (skipped) *skipped = 0;
    card c;
    bool inside = false;
    for (const std::string& line : logical_lines(text)) {
        property p;
        if (!parse_property(line, p)) continue;
        std::string value = ascii_upper(p.value);
        if (p.name == "BEGIN" && value == "VCARD") {
            // A BEGIN inside an open card starts afresh and drops what was gathered. A card that
            // never reaches its END gives no entry and is not counted as skipped.
            c = {};
            inside = true;
        } else if (p.name == "END" && value == "VCARD") {
            if (inside) finish(c, out, skipped);
            inside = false;
        } else if (inside) {
            take(c, p);
        }
    }
    return out;
}

std::string format_vcards(const std::vector<book_entry>& entries) {
    std::string out;
    for (std::size_t i = 0; i < entries.size();) {
        const book_entry& e = entries[i];
        put_line(out, "BEGIN:VCARD");
        put_line(out, "VERSION:3.0");
        put_line(out, "FN:" + escaped(e.name));
        // The last blank separates the family name: "Mary Ann Lee" is written as "N:Lee;Mary
        // Ann;;;". A name of one word is all family name.
        std::size_t space = e.name.rfind(' ');
        std::string family = space == std::string::npos ? e.name : e.name.substr(space + 1);
        std::string given = space == std::string::npos ? std::string() : e.name.substr(0, space);
        put_line(out, "N:" + escaped(family) + ";" + escaped(given) + ";;;");
        if (!e.key.empty()) put_line(out, "NICKNAME:" + escaped(e.key));
        if (!e.company.empty()) put_line(out, "ORG:" + escaped(e.company));
        // The post text goes whole into the fourth of the seven ADR components, where take picks
        // it up again as the start of the post line.
        if (!e.street.empty() || !e.post.empty())
            put_line(out, "ADR;TYPE=WORK:;;" + escaped(e.street) + ";" + escaped(e.post) + ";;;");
        if (!e.phone.empty()) put_line(out, "TEL;TYPE=VOICE:" + escaped(e.phone));
        if (!e.fax.empty()) put_line(out, "TEL;TYPE=FAX:" + escaped(e.fax));
        std::size_t j = i;
        // Takes in the run of neighbours that share a card; equal entries further apart get cards
        // of their own. PREF goes on the first entry's address, so finish puts it first again on
        // reading.
        for (; j < entries.size() && (j == i || same_card(entries[j], e)); ++j)
            if (!entries[j].email.empty())
                put_line(out, std::string("EMAIL;TYPE=INTERNET") + (j == i ? ",PREF" : "") + ":" + escaped(entries[j].email));
        if (!e.notes.empty()) put_line(out, "NOTE:" + escaped(e.notes));
        put_line(out, "END:VCARD");
        i = j;
    }
    return out;
}

}  // namespace dm
