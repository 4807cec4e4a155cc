/*
 * Runs a modal prompt seeded with the caller's text, converted from OEM for display and back on
 * acceptance. Cancel or an empty field returns false and leaves both text and select_all as the
 * caller had them.
 */
#include "ui/books/search_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "ui/books/book_text.h"
#include "ui_ASRCH.h"

namespace dm::ui {

bool search_dialog(std::string& text, bool& select_all, QWidget* parent) {
    QDialog d(parent);
    Ui::ASRCH form;
    form.setupUi(&d);
    form.id_101->setText(from_oem(text));
    form.id_101->selectAll();
    QObject::connect(form.id_1, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted || form.id_101->text().isEmpty()) return false;
    text = to_oem(form.id_101->text());
    select_all = form.id_102->isChecked();
    return true;
}

}  // namespace dm::ui
