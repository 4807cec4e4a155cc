// Texts cross from the program's ANSI character set (Windows-1252) to
// Qt's Unicode here, at the edge of the windows, and back when a dialog
// hands a text to the core.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace dm::ui {

QString from_ansi(std::string_view text);
// Characters the ANSI set lacks become '?'.
std::string to_ansi(const QString& text);
// The text in the ANSI set, or nullopt when it holds a character the set
// lacks: for titles and names that are stored, which must not become '?'.
std::optional<std::string> to_ansi_exact(const QString& text);
// Error 944 ("cannot be stored in the program's character set") when
// to_ansi_exact would refuse the text; answers whether the text can be kept.
bool storable_or_say(const QString& text);

}  // namespace dm::ui
