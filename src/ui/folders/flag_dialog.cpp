#include "ui/folders/flag_dialog.h"

#include <QCheckBox>
#include <QPushButton>

#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_FLAG.h"

namespace dm::ui {

FlagDialog::FlagDialog(std::uint32_t flags, QWidget* parent) : QDialog(parent), original_(flags) {
    Ui::FLAG form;
    form.setupUi(this);
    for (std::size_t i = 0; i < message_flag_bits.size(); ++i)
        static_cast<QCheckBox*>(dialog_item(this, 101 + static_cast<int>(i)))
            ->setChecked((flags & message_flag_bits[i]) != 0);
    connect(static_cast<QPushButton*>(dialog_item(this, id_ok)), &QPushButton::clicked, this, &QDialog::accept);
    connect(static_cast<QPushButton*>(dialog_item(this, id_cancel)), &QPushButton::clicked, this, &QDialog::reject);
}

std::uint32_t FlagDialog::flags() const {
    std::uint32_t f = original_;
    for (std::size_t i = 0; i < message_flag_bits.size(); ++i) {
        bool on = static_cast<QCheckBox*>(dialog_item(this, 101 + static_cast<int>(i)))->isChecked();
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
