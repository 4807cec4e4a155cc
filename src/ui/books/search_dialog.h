// ASRCH ("Search address book for..."): a search text of at most 19
// characters and "Select all matching entries".
#pragma once

#include <string>

class QWidget;

namespace dm::ui {

// text (OEM) is shown first and receives the search text.
bool search_dialog(std::string& text, bool& select_all, QWidget* parent);

}  // namespace dm::ui
