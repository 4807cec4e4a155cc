// Texts cross from the program's ANSI character set (Windows-1252) to
// Qt's Unicode here, at the edge of the windows, and back when a dialog
// hands a text to the core.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace dm::ui {

QString from_ansi(std::string_view text);
// Characters the ANSI set lacks become '?'.
std::string to_ansi(const QString& text);

}  // namespace dm::ui
