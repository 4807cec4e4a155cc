#include "ui/setup/uname_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/host.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_UNAME.h"
#include "ui_UNAME2.h"

namespace dm::ui {

UserNameDialog::UserNameDialog(bool gateway_needs_name, bool save_allowed, std::size_t max_length,
                               QWidget* owner)
    : QDialog(owner) {
    if (gateway_needs_name) {
        Ui::UNAME2 form;
        form.setupUi(this);
    } else {
        Ui::UNAME form;
        form.setupUi(this);
    }
    auto* name = static_cast<QLineEdit*>(dialog_item(this, 101));
    name->setMaxLength(static_cast<int>(max_length));
    dialog_item(this, 102)->setEnabled(save_allowed);
    connect(static_cast<QPushButton*>(dialog_item(this, id_ok)), &QPushButton::clicked, this,
            &QDialog::accept);
    connect(static_cast<QPushButton*>(dialog_item(this, id_cancel)), &QPushButton::clicked, this,
            &QDialog::reject);
    name->setFocus();
}

user_name_answer UserNameDialog::answer() const {
    user_name_answer a;
    a.name = to_ansi(static_cast<QLineEdit*>(dialog_item(this, 101))->text());
    auto* save = static_cast<QCheckBox*>(dialog_item(this, 102));
    a.save_in_profile = save->isEnabled() && save->isChecked();
    return a;
}

void UserNameDialog::accept() {
    if (static_cast<QLineEdit*>(dialog_item(this, 101))->text().isEmpty()) {
        current_host().beep();
        return;
    }
    QDialog::accept();
}

std::optional<user_name_answer> ask_user_name(bool gateway_needs_name, bool save_allowed,
                                              std::size_t max_length) {
    UserNameDialog d(gateway_needs_name, save_allowed, max_length, dialog_owner());
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.answer();
}

}  // namespace dm::ui
