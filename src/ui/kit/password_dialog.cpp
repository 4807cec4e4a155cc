/*
 * Runs the compiled PASSWORD form modally on a stack dialog and turns the outcome into an optional
 * string, so that an accepted empty field stays distinct from Cancel.
 */
#include "ui/kit/password_dialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include "startup/resource_file.h"
#include "ui/kit/ansi_text.h"
#include "ui_PASSWORD.h"

namespace dm::ui {

std::optional<std::string> ask_password(QWidget* owner, int title_string) {
    QDialog d(owner);
    Ui::PASSWORD form;
    form.setupUi(&d);
    // Zero, or a number whose lookup yields nothing, leaves the form's own title.
    if (title_string > 0)
        if (auto title = string_table_text(title_string)) d.setWindowTitle(from_ansi(*title));
    QObject::connect(form.id_1, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    form.id_101->setFocus();
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return form.id_101->text().toStdString();
}

}  // namespace dm::ui
