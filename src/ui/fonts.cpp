/*
 * Turns a packed font description into a QFont, starting from a system font and overriding only
 * what the description sets; resource_font reads the bytes and font_create decodes them.
 */
#include "ui/fonts.h"

#include <QFontDatabase>
#include <cstdint>
#include <cstdlib>

#include "startup/resource_file.h"
#include "ui/ansi_text.h"

namespace dm::ui {

std::optional<QFont> font_create(std::string_view d) {
    if (d.size() < 35) return std::nullopt;
    std::string_view face = d.substr(0, 32);
    face = face.substr(0, face.find('\0'));
    // Low byte first; the unsigned casts stop a byte of 0x80 or more from sign-extending. Bytes F4
    // FF give 0xFFF4, which is -12, so the font is 12 pixels high.
    auto height = static_cast<std::int16_t>(static_cast<unsigned char>(d[32]) |
                                            (static_cast<unsigned char>(d[33]) << 8));
    auto style = static_cast<unsigned char>(d[34]);

    QFont font = QFontDatabase::systemFont(style & 0x04 ? QFontDatabase::FixedFont
                                                        : QFontDatabase::GeneralFont);
    if (!face.empty() && face != "System") font.setFamily(from_ansi(face));
    if (height != 0) font.setPixelSize(std::abs(height));
    font.setBold(style & 0x01);
    font.setItalic(style & 0x02);
    if (style & 0x04) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    }
    return font;
}

std::optional<QFont> resource_font(int number) {
    auto bytes = resources().read_item(number, item_any, font_description_size);
    if (!bytes) return std::nullopt;
    return font_create(*bytes);
}

}  // namespace dm::ui
