/*
 * Converts text one unit at a time between the stored byte set and Qt's UTF-16; a negative result
 * from unicode_to_ansi marks a character without a byte, which each caller handles in its own way.
 */
#include "ui/kit/ansi_text.h"

#include "mime/oem.h"
#include "platform/host.h"

namespace dm::ui {
namespace {

// A title or name holds a character the stored set lacks.
constexpr int msg_not_in_character_set = 944;

}  // namespace

QString from_ansi(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) {
        // Where char is signed, byte 0xE9 would arrive as -23; the cast makes it 233.
        char32_t u = ansi_to_unicode(static_cast<unsigned char>(c));
        out.append(QChar(static_cast<char16_t>(u)));  // the ANSI set lies in the BMP
    }
    return out;
}

std::string to_ansi(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar qc : text) {
        int b = unicode_to_ansi(qc.unicode());
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::optional<std::string> to_ansi_exact(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (QChar qc : text) {
        int b = unicode_to_ansi(qc.unicode());
        if (b < 0) return std::nullopt;
        out += static_cast<char>(b);
    }
    return out;
}

bool storable_or_say(const QString& text) {
    // Tests whether a value is present, not whether it has text, so an empty text passes.
    if (to_ansi_exact(text)) return true;
    current_host().error(msg_not_in_character_set);
    return false;
}

}  // namespace dm::ui
