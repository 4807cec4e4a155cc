/*
 * Turns CSV text into book entries and entries back into CSV text. Reading first splits the whole
 * text into rows of raw cells, then maps each header cell to a field number through a synonym
 * table, then fills one entry per later row, bringing each cell to the OEM text and width its
 * stored field can hold. Writing walks the same field numbers in order and quotes cells where
 * needed. Those numbers tie the steps together: column names, synonyms and field_of must all
 * follow the order of entry_field.
 */
#include "addressing/book_csv.h"

#include <algorithm>

#include "addressing/book_charset.h"
#include "platform/fs.h"

namespace dm {
namespace {

// Indexed by entry_field number, so the order must follow that enum: format_csv writes field i
// under name i.
constexpr const char* column_names[entry_field_count] = {
    "Name", "Company", "Key", "Street", "Post", "Phone", "Fax", "Notes", "E-mail", "Picture",
};

struct synonym {
    const char* header;
    int field;  // entry_field, or -1 first name, -2 last name
};

// Headers are compared after trimming and lower-casing, so a name with a capital letter in this
// table would never match.
constexpr synonym synonyms[] = {
    {"name", 0}, {"display name", 0}, {"full name", 0}, {"fn", 0},
    {"first name", -1}, {"given name", -1}, {"last name", -2}, {"family name", -2}, {"surname", -2},
    {"company", 1}, {"organization", 1}, {"organisation", 1}, {"dept/company", 1}, {"department", 1},
    {"key", 2}, {"nickname", 2}, {"nick name", 2},
    {"street", 3}, {"street address", 3}, {"work address", 3}, {"business street", 3}, {"home address", 3},
    {"post", 4}, {"post address", 4}, {"work city", 4}, {"business city", 4}, {"city", 4},
    {"phone", 5}, {"telephone", 5}, {"work phone", 5}, {"business phone", 5}, {"home phone", 5},
    {"mobile number", 5}, {"mobile phone", 5},
    {"fax", 6}, {"fax number", 6}, {"business fax", 6},
    {"notes", 7}, {"note", 7},
    {"e-mail", 8}, {"email", 8}, {"e-mail address", 8}, {"email address", 8}, {"primary email", 8},
    {"e-mail 1 - value", 8}, {"mail", 8},
    {"picture", 9},
};

// Splits in one pass. Inside quotes, separators and line ends are plain text, so a cell may span
// lines. The flag any notes that the line held something, if only a separator or a pair of quotes,
// so blank lines give no row. Example: a,"b ""c""" gives the two cells a and b "c".
std::vector<std::vector<std::string>> rows_of(std::string_view text, char sep) {
    std::vector<std::vector<std::string>> rows;
    // Starting with one empty cell keeps row.back() valid from the first character on.
    std::vector<std::string> row(1);
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                row.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                row.back() += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = any = true;
        } else if (c == sep) {
            row.emplace_back();
            any = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF is one line end; a lone CR or a lone LF ends a row too.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any) rows.push_back(std::move(row));
            row.assign(1, {});
            any = false;
        } else {
            row.back() += c;
            any = true;
        }
    }
    // The last line may lack its line end. A quote that is still open ends here as well, with the
    // rest of the text in its cell.
    if (any) rows.push_back(std::move(row));
    return rows;
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t lead = 0;
    while (lead < s.size() && (s[lead] == ' ' || s[lead] == '\t')) ++lead;
    return s.substr(lead);
}

// The cut comes after the conversion because the width counts stored OEM bytes. It includes the
// closing NUL, so the 12-wide key keeps 11 characters.
std::string book_text(const std::string& cell, entry_field f) {
    std::string s = oem_from_ansi_or_utf8(trimmed(cell));
    std::replace(s.begin(), s.end(), '\n', ' ');
    std::replace(s.begin(), s.end(), '\r', ' ');
    if (f == entry_field::name) {
        // Dropping the comma of ", " first avoids a double blank: "Doe, Jane" becomes "Doe Jane".
        // Commas without a blank after them turn into blanks on the next line.
        for (std::size_t at; (at = s.find(", ")) != std::string::npos;) s.erase(at, 1);
        std::replace(s.begin(), s.end(), ',', ' ');
    }
    std::size_t width = field_layout(f).width;
    if (s.size() >= width) s.resize(width - 1);
    return s;
}

std::string quoted_cell(std::string_view oem) {
    std::string s = utf8_from_oem(oem);
    // The semicolon forces quotes too, since a reader may take it for the separator. Inner quotes
    // are doubled, which rows_of folds back into one.
    if (s.find_first_of(",;\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::optional<std::vector<book_entry>> parse_csv(std::string_view text, std::string& problem) {
    // Left in place, the UTF-8 byte order mark would stick to the first header and keep it from
    // matching a synonym.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string_view first = text.substr(0, text.find('\n'));
    // The header line alone decides. A tie gives the comma, for instance a single column with
    // neither character.
    char sep = std::count(first.begin(), first.end(), ';') > std::count(first.begin(), first.end(), ',') ? ';' : ',';
    auto rows = rows_of(text, sep);
    if (rows.empty()) {
        problem = "the file is empty";
        return std::nullopt;
    }
    std::vector<int> fields;
    bool named = false, addressed = false;
    for (const std::string& h : rows.front()) {
        // A column marked -100 is ignored but keeps its place, so that fields[c] still belongs to
        // cell c.
        int field = -100;
        std::string low = trimmed(h);
        // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative
        // values, which would be undefined.
        std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const synonym& s : synonyms)
            if (low == s.header) field = s.field;
        // A column of a field already found keeps the first one's value
        // ("Work Phone" before "Home Phone").
        if (field >= 0 && std::find(fields.begin(), fields.end(), field) != fields.end()) field = -100;
        named |= field == 0 || field == -1 || field == -2;
        addressed |= field == 8;
        fields.push_back(field);
    }
    if (!named && !addressed) {
        problem = "its header line names no Name or E-mail column";
        return std::nullopt;
    }
    std::vector<book_entry> out;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        book_entry e;
        std::string given, family;
        // Rows may be shorter or longer than the header: missing cells leave their fields empty,
        // surplus ones are dropped.
        for (std::size_t c = 0; c < rows[r].size() && c < fields.size(); ++c) {
            int f = fields[c];
            if (f == -1) given = trimmed(rows[r][c]);
            else if (f == -2) family = trimmed(rows[r][c]);
            else if (f >= 0) field_of(e, static_cast<entry_field>(f)) = book_text(rows[r][c], static_cast<entry_field>(f));
        }
        // A filled name column wins over first and last name. Trimming the joined text removes the
        // blank left when one part is missing.
        if (e.name.empty()) e.name = book_text(trimmed(given + " " + family), entry_field::name);
        // Without any name the e-mail address stands in, cut to the 39 characters of the name
        // field.
        if (e.name.empty()) e.name = book_text(e.email, entry_field::name);
        if (e.name.empty()) continue;
        out.push_back(e);
    }
    return out;
}

std::string format_csv(const std::vector<book_entry>& entries) {
    std::string out;
    for (int i = 0; i < entry_field_count; ++i) {
        if (i) out += ',';
        out += column_names[i];
    }
    out += "\r\n";
    for (const book_entry& e : entries) {
        // Each row gets all the cells, empty ones included, so that the columns stay in line with
        // the header.
        for (int i = 0; i < entry_field_count; ++i) {
            if (i) out += ',';
            out += quoted_cell(field_of(e, static_cast<entry_field>(i)));
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace dm
