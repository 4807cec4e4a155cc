// Book, list and user texts are OEM in the core; the windows show Unicode.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace dm::ui {

QString from_oem(std::string_view oem);
std::string to_oem(const QString& text);

}  // namespace dm::ui
