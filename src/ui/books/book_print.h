// Printing address books and distribution lists: the dialog PRALIST
// ("Print address book or selected entries") chooses the abbreviated list
// or the full details, and the printed lines are laid out in columns (see
// addressing/book_print.h) by a line output routine of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "addressing/book_print.h"
#include "ui/kit/print_text.h"

class QWidget;

namespace dm {
struct list_contents;
}

namespace dm::ui {

constexpr int id_print_abbreviated = 101;
constexpr int id_print_full = 102;

// PRALIST: the form chosen, nullopt for "Cancel printing".
std::optional<book_print_form> choose_book_print_form(QWidget* parent);
// Draws a printed line of a book or list in its columns.
line_output book_line_output(book_print_form form);

// The job of printing entries of the book titled title (OEM), and of
// printing a distribution list.
print_job book_print_job(const std::string& title, const std::vector<book_entry>& entries, book_print_form form);
print_job list_print_job(const std::string& path, const list_contents& list);

}  // namespace dm::ui
