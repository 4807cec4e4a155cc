// Fonts from the program's font descriptions (settings fields 45-48 and
// 81, resource items of kind 77; the record is font_description in
// startup/settings.h):
//
//   offset  width  meaning
//   0       32     face name, NUL-terminated; empty means "System"
//   32      2      height, signed: the pixel height of the font; for
//                  printer fonts twentieths of a point
//   34      1      style: 0x01 bold, 0x02 italic, 0x04 fixed pitch,
//                  0x08 OEM character set
//   35      1      0
//
// "System" is the desktop's general font. The OEM flag tells that texts
// shown in the font are in the OEM character set (code page 437); the
// callers convert such texts, since Qt fonts have no character set.
#pragma once

#include <QFont>
#include <optional>
#include <string>
#include <string_view>

#include "startup/settings.h"

class QWidget;

namespace dm::ui {

// Weight 700 when bold else 400, italic when flagged, fixed pitch when
// flagged else variable pitch, everything else the default (a height of
// 0 keeps the face's default size).
QFont font_create(const font_description& d);
// The same from the 36 stored bytes; nullopt when fewer than 35.
std::optional<QFont> font_create(std::string_view description);
// The font of resource-file item `number`, when the item is there.
std::optional<QFont> resource_font(int number);

// The program's small font (resource item 279): bitmap buttons without a
// font of their own and help popups draw in it. nullptr without the item
// (texts are then drawn in the widget's default font).
const QFont* small_font();

// A printer for font_select: heights are then in twentieths of a point
// and shown divided by 20. The names are those of the printer set-up.
struct printer_target {
    std::string driver;
    std::string device;
    std::string port;
};

// The font selection dialog SELFONT ("Font Selector") over a copy of d:
// true when the user pressed OK, which copies the face, height and style
// flags back into d; Cancel leaves d as it was.
bool font_select(font_description& d, const printer_target* printer = nullptr,
                 QWidget* parent = nullptr);

// The average character width of a font: the width of string-table text
// 48 divided by its length (integer division); 0 without a font.
int font_char_width(const QFont* font);

// Whether a face uses the OEM character set (the DOS terminal faces).
bool face_is_oem(const QString& family);

}  // namespace dm::ui
