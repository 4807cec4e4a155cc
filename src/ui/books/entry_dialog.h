// ABEDIT ("Edit address book entry", edit_address_proc): the fields of an
// entry with their limits and its picture. OK needs a name (error 18)
// without a comma (error 19); an empty e-mail address only warns (20).
// "Set picture..." takes a .BMP, copied into the book's directory when it
// is not there yet (question 276).
#pragma once

#include <string>

#include "addressing/book_records.h"

class QWidget;

namespace dm::ui {

// True when the user chose OK; e holds the entry as typed (OEM).
bool edit_entry_dialog(book_entry& e, const std::string& book_dir, QWidget* parent);

}  // namespace dm::ui
