// Shared pieces of the address book window tests: an entry with the fields
// the tests set, and a desk whose "message" window Paste aims at.
#pragma once

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QWidget>

#include "addressing/book_records.h"

namespace dm::test {

inline book_entry entry(const char* name, const char* key, const char* email, const char* phone = "") {
    book_entry e;
    e.name = name;
    e.key = key;
    e.email = email;
    e.phone = phone;
    return e;
}

// An MDI area with a "message" window whose address field has the focus,
// the window Paste and drops aim at.
struct desk {
    QMdiArea area;
    QWidget* message = new QWidget;
    QLineEdit* field = new QLineEdit(message);
    QPlainTextEdit* text = new QPlainTextEdit(message);
    desk() {
        area.resize(900, 600);
        area.show();
        message->setObjectName(QStringLiteral("EDMAIL"));
        text->move(0, 40);
        area.addSubWindow(message)->show();
        area.setActiveSubWindow(area.subWindowList().front());
        field->setFocus();
    }
};

}  // namespace dm::test
