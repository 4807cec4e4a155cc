// The password prompt PASSWORD ("Enter password"): one hidden edit field
// (control 101) of at most 78 characters, OK and Cancel. Its title is the
// string-table text given, when one is given.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace dm::ui {

// The typed password in UTF-8 (as the system's account database takes it),
// or nullopt for Cancel.
std::optional<std::string> ask_password(QWidget* owner, int title_string = 0);

}  // namespace dm::ui
