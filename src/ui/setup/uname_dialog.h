// The user-name dialogs UNAME and UNAME2 (UNAME2 adds that a gateway needs
// the name). Edit control 101 takes the name; check box 102 "&Save this
// username in WIN.INI" is enabled only when saving is allowed (network
// installations). OK with an empty name beeps and stays open.
#pragma once

#include <QDialog>
#include <optional>

#include "startup/startup_ui.h"

class QCheckBox;
class QLineEdit;

namespace dm::ui {

class UserNameDialog : public QDialog {
public:
    UserNameDialog(bool gateway_needs_name, bool save_allowed, std::size_t max_length,
                   QWidget* owner = nullptr);
    // The answer after exec() returned Accepted.
    user_name_answer answer() const;

    void accept() override;

private:
    template <class Form>
    void set_up(Form& form);

    QLineEdit* name_ = nullptr;
    QCheckBox* save_ = nullptr;
};

// Runs the dialog; nullopt for Cancel.
std::optional<user_name_answer> ask_user_name(bool gateway_needs_name, bool save_allowed,
                                              std::size_t max_length);

}  // namespace dm::ui
