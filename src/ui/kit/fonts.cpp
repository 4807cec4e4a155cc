/*
 * Builds QFonts from stored font descriptions. Raw bytes are decoded into a description and a
 * resource item goes through those bytes, so all three ways end in the same construction. The
 * selection dialog edits its own copy, written back only on acceptance.
 */
#include "ui/kit/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>

#include "platform/coding.h"
#include "startup/resource_file.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/font_dialog.h"

namespace dm::ui {

namespace {
constexpr int small_font_item = 279;
constexpr int sample_width_text = 48;
}  // namespace

QFont font_create(const font_description& d) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!d.face.empty() && d.face != "System") font.setFamily(from_ansi(d.face));
    // The sign of the height is dropped, so -16 and 16 both give 16 pixels; 0 keeps the general
    // font's own size.
    if (d.height != 0) font.setPixelSize(std::abs(d.height));
    font.setWeight(d.style & 0x01 ? QFont::Bold : QFont::Normal);
    font.setItalic(d.style & 0x02);
    font.setFixedPitch(d.style & 0x04);
    if (d.style & 0x04) font.setStyleHint(QFont::TypeWriter);
    return font;
}

std::optional<QFont> font_create(std::string_view bytes) {
    // 35 bytes reach through the style at offset 34; a missing 36th byte stays 0 in raw, and bytes
    // beyond the array are ignored.
    if (bytes.size() < 35) return std::nullopt;
    std::array<std::uint8_t, font_description_size> raw{};
    for (std::size_t i = 0; i < std::min(bytes.size(), raw.size()); ++i)
        raw[i] = static_cast<std::uint8_t>(bytes[i]);
    return font_create(decode_font(raw));
}

std::optional<QFont> resource_font(int number) {
    auto bytes = resources().read_item(number, item_any, font_description_size);
    if (!bytes) return std::nullopt;
    return font_create(*bytes);
}

const QFont* small_font() {
    // Looked up once, at the first call; a missing item is remembered too, so the resources must
    // be readable by then.
    static std::optional<QFont> font = resource_font(small_font_item);
    return font ? &*font : nullptr;
}

bool font_select(font_description& d, const printer_target* printer, QWidget* parent) {
    FontDialog dialog(d, printer != nullptr, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    d = dialog.working();
    return true;
}

int font_char_width(const QFont* font) {
    if (!font) return 0;
    std::string sample = string_table_text(sample_width_text)
                             .value_or("WIThe Quick Brown Fox Jumps Over The Lazy DogIW");
    if (sample.empty()) return 0;
    QFontMetrics m(*font);
    // 400 pixels over the 47 characters of the built-in sample give 8.
    return m.horizontalAdvance(from_ansi(sample)) / static_cast<int>(sample.size());
}

bool face_is_oem(const QString& family) {
    return family.compare(QStringLiteral("Terminal"), Qt::CaseInsensitive) == 0 ||
           family.contains(QStringLiteral("OEM"), Qt::CaseInsensitive) ||
           family.contains(QStringLiteral("437"));
}

}  // namespace dm::ui
