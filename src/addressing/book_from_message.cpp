/*
 * Builds a book entry from a message by reading header lines until an empty one or a -1 from the
 * reader, keeping the sender and organization values, and cutting them to their stored widths less
 * the closing NUL.
 */
#include "addressing/book_from_message.h"

#include <string>

#include "parse/address.h"
#include "parse/header.h"
#include "parse/text_source.h"

namespace dm {

book_entry entry_of_sender(std::string_view message) {
    std::string from, organization, line;
    text_source in(message);
    while (read_header_line(in, line) != -1 && !line.empty()) {
        auto f = split_header_line(line);
        if (!f) continue;
        // The length test turns the prefix match into a match of the whole name. A later line of
        // the same name replaces the earlier value.
        if (starts_with_nocase(f->name, "From") && f->name.size() == 4) from = std::string(f->value);
        else if (starts_with_nocase(f->name, "Organization") && f->name.size() == 12)
            organization = std::string(f->value);
    }
    book_entry e;
    e.company = organization.substr(0, field_layout(entry_field::company).width - 1);
    e.email = from.substr(0, field_layout(entry_field::email).width - 1);
    for (char c : personal_name(from, field_layout(entry_field::name).width))
        if (c != ',' && c != '"' && c != '\'' && c != ':' && c != ';' && c != '\t' && c != '@') e.name += c;
    return e;
}

}  // namespace dm
