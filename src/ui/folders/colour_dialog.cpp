#include "ui/folders/colour_dialog.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include "ui/folders/folder_list_model.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_CLR.h"

namespace dm::ui {

ColourDialog::ColourDialog(int current, QWidget* parent) : QDialog(parent) {
    Ui::CLR form;
    form.setupUi(this);
    if (current < 0 || current >= colour_count) current = 0;
    for (int c = 0; c < colour_count; ++c) {
        auto* b = static_cast<QRadioButton*>(dialog_item(this, 100 + c));
        QColor shown = display_colour(c);
        if (shown.isValid()) {
            QPixmap swatch(14, 14);
            swatch.fill(shown);
            QPainter(&swatch).drawRect(0, 0, 13, 13);
            b->setIcon(swatch);
        }
        b->setChecked(c == current);
    }
    connect(static_cast<QPushButton*>(dialog_item(this, id_ok)), &QPushButton::clicked, this, &QDialog::accept);
    connect(static_cast<QPushButton*>(dialog_item(this, id_cancel)), &QPushButton::clicked, this, &QDialog::reject);
}

int ColourDialog::colour() const {
    for (int c = 0; c < colour_count; ++c)
        if (static_cast<QRadioButton*>(dialog_item(this, 100 + c))->isChecked()) return c;
    return 0;
}

std::optional<int> choose_colour(int current, QWidget* parent) {
    ColourDialog d(current, parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.colour();
}

}  // namespace dm::ui
