// Menu help: while a menu item is highlighted, its help text from the
// resource file's menu help table (startup/menu_help_table.h) is shown on
// the status line, and an empty text for an item without one; when the
// menu closes, the status line shows its prompt again.
#pragma once

#include <QString>
#include <functional>

class QMenuBar;

namespace dm::ui {

// Connects every menu of bar (and the menus added later to it, when
// attach is called again) to show(help text) and closed().
void attach_menu_help(QMenuBar* bar, const std::function<void(const QString&)>& show,
                      const std::function<void()>& closed);

}  // namespace dm::ui
