// Fonts from the program's 36-byte font descriptions (settings fields and
// resource items):
//
//   offset  width  meaning
//   0       32     face name, NUL-terminated; empty means the system font
//   32      2      height, signed: the size in pixels (its absolute value)
//   34      1      style: 0x01 bold, 0x02 italic, 0x04 fixed pitch,
//                  0x08 OEM character set
//   35      1      0
#pragma once

#include <QFont>
#include <optional>
#include <string_view>

namespace dm::ui {

constexpr std::size_t font_description_size = 36;

// nullopt when the description is shorter than its 35 meaningful bytes.
std::optional<QFont> font_create(std::string_view description);
// The font of resource-file item `number`, when the item is there.
std::optional<QFont> resource_font(int number);

}  // namespace dm::ui
