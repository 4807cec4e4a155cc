// Menu help: while a menu item is highlighted, its help text from the
// resource file's menu help table (item 189, kind 91) is shown on the
// status line, and an empty text for an item without one; when the menu
// closes, the status line shows its prompt again. The table's entries
// are 82 bytes: a 16-bit command number and an 80-byte NUL-padded text,
// ended by a number of 65535.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <string>
#include <string_view>

class QMenuBar;

namespace dm::ui {

constexpr int menu_help_item = 189;

std::map<int, std::string> parse_menu_help(std::string_view table);
// The help text of command id (empty when it has none); the table is read
// from the resource file the first time.
std::string menu_help_text(int id);

// Connects every menu of bar (and the menus added later to it, when
// attach is called again) to show(help text) and closed().
void attach_menu_help(QMenuBar* bar, const std::function<void(const QString&)>& show,
                      const std::function<void()>& closed);

}  // namespace dm::ui
