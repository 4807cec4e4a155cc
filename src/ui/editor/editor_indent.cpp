/*
 * Asks for an indent and keeps the dialog open until the number fits the message width given to
 * the constructor or the user cancels.
 */
#include "ui/editor/editor_indent.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "platform/host.h"
#include "ui_IDT.h"

namespace dm::ui {

IndentDialog::IndentDialog(int width, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::IDT>()), width_(width) {
    ui_->setupUi(this);
    ui_->id_101->setValue(default_indent);
    // The number is checked at OK, not while it is typed, so after accept() spaces() is one that
    // indent_allowed() has passed.
    connect(ui_->id_1, &QPushButton::clicked, this, [this] {
        if (!indent_allowed(spaces(), width_)) {
            current_host().beep();
            return;
        }
        accept();
    });
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

IndentDialog::~IndentDialog() = default;

int IndentDialog::spaces() const { return ui_->id_101->value(); }

indent_kind IndentDialog::kind() const {
    if (ui_->id_103->isChecked()) return indent_kind::left_right;
    if (ui_->id_104->isChecked()) return indent_kind::hanging_left;
    if (ui_->id_105->isChecked()) return indent_kind::hanging_left_right;
    // Left only is the fallback, so button 102 need not be read.
    return indent_kind::left;
}

}  // namespace dm::ui
