// First-run setup: SETUP1 asks how the mail system is used; a single user
// names a mailbox directory in SA; several users (SETUP3, after the notice
// SETUP2 for a network) name the directory that holds every user's
// mailbox and then create the users in UADMIN1. The result is the system
// configuration file, written only when every step was completed.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QLineEdit;

namespace dm::ui {

// SETUP1's answers: its three buttons, or Cancel.
enum class setup_choice { cancel, single_user = 450, several_users = 451, network = 452 };

class SetupChoiceDialog : public QDialog {
public:
    explicit SetupChoiceDialog(QWidget* owner = nullptr);
    setup_choice choice() const { return choice_; }

private:
    setup_choice choice_ = setup_choice::cancel;
};

// SA and SETUP3: a path proposed in edit control 101. OK hands the typed
// path to `take`, which answers whether the dialog may close (it reports
// what is wrong itself). This is generic_button_proc's part.
class PathDialog : public QDialog {
public:
    PathDialog(const char* form, const std::string& proposal,
               std::function<bool(const std::string&)> take, QWidget* owner = nullptr);
    void accept() override;

private:
    template <class Form>
    void set_up(Form& form);

    std::function<bool(const std::string&)> take_;
    QLineEdit* edit_ = nullptr;
};

// SETUP2, the network notice: OK goes on, Cancel ends setup.
class NetworkNoticeDialog : public QDialog {
public:
    explicit NetworkNoticeDialog(QWidget* owner = nullptr);
};

// The whole setup; true when config_path was written.
bool run_first_run_setup(const std::string& config_path);

}  // namespace dm::ui
