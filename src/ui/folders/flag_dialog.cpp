/*
 * Edits a message's status bits through check boxes. Box and bit are paired by their index alone,
 * both when the boxes are set and when they are read back.
 */
#include "ui/folders/flag_dialog.h"

#include <QCheckBox>
#include <QPushButton>

#include "ui_FLAG.h"

namespace dm::ui {

FlagDialog::FlagDialog(std::uint32_t flags, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::FLAG>()), original_(flags) {
    ui_->setupUi(this);
    // This order must match message_flag_bits: a swapped pair would show and change the wrong
    // bits.
    boxes_ = {ui_->id_101, ui_->id_102, ui_->id_103, ui_->id_104, ui_->id_105, ui_->id_106,
              ui_->id_107, ui_->id_108, ui_->id_109, ui_->id_110, ui_->id_111, ui_->id_112,
              ui_->id_113, ui_->id_114, ui_->id_115, ui_->id_116, ui_->id_117};
    for (std::size_t i = 0; i < message_flag_bits.size(); ++i)
        boxes_[i]->setChecked((flags & message_flag_bits[i]) != 0);
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
}

FlagDialog::~FlagDialog() = default;

std::uint32_t FlagDialog::flags() const {
    // Starting from the original value keeps bits that have no box: 0x9 with the box for 0x1
    // cleared gives 0x8.
    std::uint32_t f = original_;
    for (std::size_t i = 0; i < message_flag_bits.size(); ++i) {
        bool on = boxes_[i]->isChecked();
        f = on ? (f | message_flag_bits[i]) : (f & ~message_flag_bits[i]);
    }
    return f;
}

std::optional<std::uint32_t> edit_flags(std::uint32_t flags, QWidget* parent) {
    FlagDialog d(flags, parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.flags();
}

}  // namespace dm::ui
