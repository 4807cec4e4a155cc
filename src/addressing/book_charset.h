// Book texts are OEM; the exchange formats (vCard, CSV) carry UTF-8. A
// character the OEM set lacks becomes its plain look-alike, as received
// mail's text does.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

std::string oem_from_utf8(std::string_view utf8);
// Bytes that are not UTF-8 are taken as ANSI (Windows-1252), as older
// programs write their exports.
std::string oem_from_ansi_or_utf8(std::string_view text);
std::string utf8_from_oem(std::string_view oem);

}  // namespace dm
