/*
 * Asks for a user name in one of two forms with the same control numbers, so one template connects
 * both. accept() lets the dialog close only on a name that is not empty and passes
 * storable_or_say(); ask_user_name() then reads the answer while the dialog still exists.
 */
#include "ui/setup/uname_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/host.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/message_box.h"
#include "ui_UNAME.h"
#include "ui_UNAME2.h"

namespace dm::ui {

template <class Form>
void UserNameDialog::set_up(Form& form) {
    form.setupUi(this);
    name_ = form.id_101;
    save_ = form.id_102;
    connect(form.id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(form.id_2, &QPushButton::clicked, this, &QDialog::reject);
}

UserNameDialog::UserNameDialog(bool gateway_needs_name, bool save_allowed, std::size_t max_length,
                               QWidget* owner)
    : QDialog(owner) {
    if (gateway_needs_name) {
        Ui::UNAME2 form;
        set_up(form);
    } else {
        Ui::UNAME form;
        set_up(form);
    }
    name_->setMaxLength(static_cast<int>(max_length));
    save_->setEnabled(save_allowed);
    name_->setFocus();
}

user_name_answer UserNameDialog::answer() const {
    user_name_answer a;
    a.name = to_ansi(name_->text());
    // The isEnabled() test keeps a check mark from counting where saving is not allowed.
    a.save_in_profile = save_->isEnabled() && save_->isChecked();
    return a;
}

void UserNameDialog::accept() {
    if (name_->text().isEmpty()) {
        current_host().beep();
        return;
    }
    // Tested before closing because answer() converts the name with to_ansi().
    if (!storable_or_say(name_->text())) return;
    QDialog::accept();
}

std::optional<user_name_answer> ask_user_name(bool gateway_needs_name, bool save_allowed,
                                              std::size_t max_length) {
    UserNameDialog d(gateway_needs_name, save_allowed, max_length, dialog_owner());
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.answer();
}

}  // namespace dm::ui
