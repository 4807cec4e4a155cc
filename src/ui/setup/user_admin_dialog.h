// User management of module-less multi-user installations: UADMIN ("Dovrel
// Mail Users", main command 322) and its first-run variant UADMIN1 with
// mu_proc, and the user details dialog USER with ud_proc. The dialogs only
// show and collect; the user database (startup/user_db.h) checks the
// details, creates, moves and removes mailbox directories and saves
// DMAIL.USR after every change.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "startup/user_db.h"
#include "ui/kit/window.h"

class QLabel;
class QListWidget;
class QPushButton;
namespace Ui {
class USER;
}

namespace dm::ui {

// USER: " &Username" (101, at most 8 characters), " &Personal name" (102,
// at most 49), "&Administrator privileges" (103). OK with details that
// break the rules shows message 265 or 266 and stays.
class UserDetailsDialog : public QDialog {
public:
    explicit UserDetailsDialog(const user_record& r, QWidget* owner = nullptr);
    ~UserDetailsDialog() override;
    user_record record() const;
    void accept() override;

private:
    std::unique_ptr<Ui::USER> ui_;
    user_record record_;
};

class UserAdminDialog : public QDialog {
public:
    // first_run selects UADMIN1. current_user may not delete itself.
    UserAdminDialog(bool first_run, std::string newmail_template, std::string current_user,
                    QWidget* owner = nullptr);

    const std::vector<user_record>& users() const { return users_; }
    QListWidget* user_list() const;

    // The buttons, also reached as msg_command with their number.
    void add_user();
    void rename_user();
    void delete_user();
    // Close (173): refused with 268 or 262 while the list breaks the rules.
    void close_list();

    void reject() override { close_list(); }

private:
    // The controls of UADMIN and UADMIN1 alike.
    struct controls {
        QLabel* root = nullptr;
        QListWidget* users = nullptr;
        QPushButton* add = nullptr;
        QPushButton* rename = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* close = nullptr;
    };
    template <class Form>
    void set_up(Form& form);

    long mu_proc(handle h, unsigned msg, wparam w, lparam l);
    void refill(int select = -1);
    int selected() const;

    controls ui_;
    bool first_run_;
    std::string template_;
    std::string current_user_;
    std::vector<user_record> users_;
    handle handle_ = no_window;
};

// The text of one line of the user list: the name padded to eight
// characters, then the personal name.
std::string user_list_line(const user_record& r);

}  // namespace dm::ui
