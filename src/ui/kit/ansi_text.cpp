#include "ui/kit/ansi_text.h"

#include "mime/oem.h"

namespace dm::ui {

QString from_ansi(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) {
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

}  // namespace dm::ui
