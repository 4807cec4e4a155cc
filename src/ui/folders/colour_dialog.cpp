/*
 * Shows one radio button for each display colour and gives back the number of the ticked one. The
 * button array is indexed by colour number, which ties the ticking in the constructor to the
 * search in colour().
 */
#include "ui/folders/colour_dialog.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include "ui/folders/folder_list_model.h"
#include "ui_CLR.h"

namespace dm::ui {

ColourDialog::ColourDialog(int current, QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CLR>()) {
    ui_->setupUi(this);
    buttons_ = {ui_->id_100, ui_->id_101, ui_->id_102, ui_->id_103, ui_->id_104,
                ui_->id_105, ui_->id_106, ui_->id_107, ui_->id_108, ui_->id_109,
                ui_->id_110, ui_->id_111, ui_->id_112, ui_->id_113, ui_->id_114};
    // An unknown colour is shown as the default.
    if (current < 0 || current >= colour_count) current = 0;
    for (int c = 0; c < colour_count; ++c) {
        QRadioButton* b = buttons_[static_cast<std::size_t>(c)];
        QColor shown = display_colour(c);
        // A number without a valid display colour keeps its button but gets no swatch.
        if (shown.isValid()) {
            QPixmap swatch(14, 14);
            swatch.fill(shown);
            // A rectangle 13 wide reaches pixel 13, the last of the 14. The temporary painter ends
            // with this statement, before the pixmap becomes an icon.
            QPainter(&swatch).drawRect(0, 0, 13, 13);
            b->setIcon(swatch);
        }
        b->setChecked(c == current);
    }
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

ColourDialog::~ColourDialog() = default;

int ColourDialog::colour() const {
    for (int c = 0; c < colour_count; ++c)
        if (buttons_[static_cast<std::size_t>(c)]->isChecked()) return c;
    return 0;
}

std::optional<int> choose_colour(int current, QWidget* parent) {
    ColourDialog d(current, parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.colour();
}

}  // namespace dm::ui
