/*
 * Lists the matches in a modal dialog and returns the index of the chosen one, or nullopt when the
 * user cancels. The row number serves as the index into the caller's vector, so the rows must stay
 * in the order they were added.
 */
#include "ui/books/duplicate_dialog.h"

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/books/book_text.h"
#include "ui/kit/message_box.h"
#include "ui_DUP.h"

namespace dm::ui {

std::optional<std::size_t> choose_duplicate(const std::vector<alias_match>& matches) {
    QDialog d(dialog_owner());
    Ui::DUP form;
    form.setupUi(&d);
    for (const alias_match& m : matches)
        new QTreeWidgetItem(form.id_101, {from_oem(m.address), from_oem(m.book_title)});
    QObject::connect(form.id_1, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    QObject::connect(form.id_101, &QTreeWidget::itemDoubleClicked, &d, &QDialog::accept);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    // With no current item the index is -1, which counts as no choice even though the dialog was
    // accepted.
    int row = form.id_101->indexOfTopLevelItem(form.id_101->currentItem());
    if (row < 0) return std::nullopt;
    return static_cast<std::size_t>(row);
}

}  // namespace dm::ui
