/*
 * Turns the address book's entries into keyword text and back. parse_book_text walks the text line
 * by line, fills one book_entry at a time and closes it at a "--" line, reporting problems through
 * the current host as it goes. format_book_text writes the same keywords from the shared table, so
 * its output can be read back. The order of fields matters only for writing, since the reader
 * finds each field by its keyword.
 */
#include "addressing/book_text.h"

#include <string>

#include "addressing/address_book.h"
#include "platform/fs.h"
#include "platform/host.h"

namespace dm {
namespace {

// Field order of the export: name, company, key, street, post, e-mail,
// phone, fax, notes, picture.
constexpr entry_field export_order[] = {
    entry_field::name,  entry_field::company, entry_field::key, entry_field::street, entry_field::post,
    entry_field::email, entry_field::phone,   entry_field::fax, entry_field::notes,  entry_field::picture,
};

// Indexed by the numeric value of entry_field, unlike export_order, so a change to that enum must
// be matched here.
constexpr std::string_view keywords[entry_field_count] = {
    "Name:", "Company:", "Key:", "Street:", "Post:", "Phone:", "Fax:", "Notes:", "E-mail:", "Picture:",
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string_view field_keyword(entry_field f) { return keywords[static_cast<int>(f)]; }

text_import parse_book_text(std::string_view text) {
    text_import out;
    book_entry e;
    bool any_field = false;
    int number = 1;
    // Closes the current entry. The number goes up for a rejected entry too, so messages count
    // entries as they stand in the text. A "--" with no fields before it counts as a rejected
    // entry.
    auto finish = [&] {
        if (e.name.empty() || e.key.empty()) {
            current_host().error(msg_import_rejected, std::to_string(number));
            ++out.rejected;
        } else {
            if (e.email.empty()) current_host().warning(msg_import_no_address, std::to_string(number));
            out.entries.push_back(e);
        }
        ++number;
        e = {};
        any_field = false;
    };
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        line = line.substr(0, 255);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        // Only the test for blank and "#" lines ignores leading blanks. The keyword and "--" are
        // looked for in line itself and must start in its first column.
        std::string_view lead = line;
        while (!lead.empty() && blank(lead.front())) lead.remove_prefix(1);
        if (lead.empty() || lead.front() == '#') continue;
        if (line == "--") {
            finish();
            continue;
        }
        bool known = false;
        for (int i = 0; i < entry_field_count && !known; ++i) {
            std::string_view k = keywords[i];
            if (line.size() < k.size() || !iequals(line.substr(0, k.size()), k)) continue;
            std::string_view value = line.substr(k.size());
            while (!value.empty() && blank(value.front())) value.remove_prefix(1);
            auto f = static_cast<entry_field>(i);
            // A repeated keyword replaces the earlier value, and a value is cut to one less than
            // the field's width.
            field_of(e, f) = std::string(value.substr(0, field_layout(f).width - 1));
            known = any_field = true;
        }
        // An unknown line is reported but does not reject the entry around it.
        if (!known) current_host().error(msg_import_rejected, std::to_string(number));
    }
    // A last entry without its "--" is taken rather than lost.
    if (any_field) finish();
    return out;
}

std::string format_book_text(const std::vector<book_entry>& entries) {
    std::string out;
    for (const book_entry& e : entries) {
        for (entry_field f : export_order) {
            out += field_keyword(f);
            out += ' ';
            // Empty fields are written too; the reader takes "Fax:" alone as an empty value.
            out += field_of(e, f);
            out += "\r\n";
        }
        out += "--\r\n";
    }
    return out;
}

}  // namespace dm
