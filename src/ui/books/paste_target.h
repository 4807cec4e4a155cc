// Where Paste and a double click in the address book, the list manager and
// the user lists put their texts: the input field that had the focus in
// the document window used before this one (a message editor's address
// field or its text).
#pragma once

#include <string>
#include <vector>

class QMdiSubWindow;
class QWidget;

namespace dm::ui {

// The document window used before own_window (in the MDI area's order of
// activation), or nullptr.
QWidget* window_used_before(QWidget* own_window);
// The field, or nullptr when the window used before has no text field in
// focus.
QWidget* paste_target(QWidget* own_window);
// Pastes the items into the field (see addressing/paste_text.h); warning
// 17 when a single-line field would pass 179 characters. False when there
// is no field.
bool paste_items(QWidget* own_window, const std::vector<std::string>& items);
// A double click: when the window used before is no message editor, a
// new message is opened first and takes the items.
bool paste_items_or_new_message(QWidget* own_window, const std::vector<std::string>& items);
// The same into a given field (a drop); false when it is no text field.
bool paste_into(QWidget* target, const std::vector<std::string>& items);

}  // namespace dm::ui
