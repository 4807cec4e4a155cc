// What is printed of an address book or of a distribution list: the text
// handed to the printer, and where each part of a printed line goes.
//
// An address book prints as the heading "Addresses from '<title>'." and a
// blank line, then one block per entry: the abbreviated list gives one
// line per entry, name, bare e-mail address, phone and fax separated by
// tabs; the full details give one "label<TAB>value" line per field. The
// line layouts put tab-separated parts in columns: the abbreviated list in
// four columns of 2/12, 5/12, 2/12 and 2/12 of the width, the full details
// (and a distribution list's settings) a label in the first quarter and
// its value in the other three. A line without a tab prints as it stands.
//
// Texts are OEM, as the books and lists store them.
//
// Failures: none; missing fields print empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "addressing/book_records.h"

namespace dm {

enum class book_print_form { abbreviated, full };

// String-table text of the heading, "Addresses from '%s'.".
constexpr int str_book_print_heading = 113;

// The text printed for these entries of the book titled title.
std::string book_print_text(std::string_view title, const std::vector<book_entry>& entries, book_print_form form);

struct list_contents;
// The text printed for the distribution list in file path: its settings,
// one "label<TAB>value" line each, then its other lines (the addresses),
// one per line. Printed with the full details' layout.
std::string list_print_text(std::string_view path, const list_contents& list);

// One part of a printed line: the text, clipped to the rectangle from left
// to left + width, from y to y + print_line_depth.
struct print_column {
    int left = 0;
    int width = 0;
    std::string text;
};
// How far below a line's top its columns reach, in printer units (0.1 mm).
constexpr int print_line_depth = 50;
// The gap between columns, in the same units.
constexpr int print_column_gap = 5;

// The columns of a printed line whose left edge is x on a page width units
// wide. A line without a tab is one column from x to the page's edge.
std::vector<print_column> book_print_columns(std::string_view line, int x, int page_width, book_print_form form);

}  // namespace dm
