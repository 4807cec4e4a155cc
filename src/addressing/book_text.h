// The address book's own text exchange format, written by "Export to text
// file..." and read by "Import from text file...": one line per field,
// "Keyword: value", an entry ending with a line "--"; blank lines and lines
// beginning with "#" are ignored. The text is stored as it stands (OEM),
// with no conversion.
//
// Failures: lines that cannot be read are reported here with their error or
// warning boxes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addressing/book_records.h"

namespace dm {

// The keyword of each field, in field order.
std::string_view field_keyword(entry_field f);

// The entries of an import file. Rejected entries (no name or no key) and
// lines without a keyword are reported with error 215, entries without an
// address with warning 216, each with the entry's number from 1.
struct text_import {
    std::vector<book_entry> entries;
    int rejected = 0;
};
text_import parse_book_text(std::string_view text);

// Every field of each entry in the export format, with CR LF line ends.
std::string format_book_text(const std::vector<book_entry>& entries);

}  // namespace dm
