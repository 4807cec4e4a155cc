// Type-ahead in the user lists and the MHS directory: letters and digits
// extend a search of up to 14 characters, Backspace takes one back, any
// other printable key clears it; the first row whose text in the column
// begins with the search, case ignored, is selected, else the system beep
// sounds. Selecting a row by other means clears the search.
#pragma once

class QTreeWidget;

namespace dm::ui {

void add_type_ahead(QTreeWidget* list, int column = 0);

}  // namespace dm::ui
