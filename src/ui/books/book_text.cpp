/*
 * Converts between OEM bytes and Qt strings, going through ANSI in both directions.
 */
#include "ui/books/book_text.h"

#include "mime/oem.h"
#include "ui/kit/ansi_text.h"

namespace dm::ui {

QString from_oem(std::string_view oem) {
    std::string s(oem);
    oem_to_ansi(s);
    return from_ansi(s);
}

std::string to_oem(const QString& text) {
    std::string s = to_ansi(text);
    ansi_to_oem(s);
    return s;
}

}  // namespace dm::ui
