/*
 * Leads a new installation from the choice of use to a written configuration file. The dialogs run
 * one after the other, and cancelling the choice, the notice or a path ends setup before that file
 * is written. A path dialog knows nothing of setup: it hands the typed path to a callback, which
 * works on the one config shared by all steps, and closes only when the callback answers true.
 */
#include "ui/setup/setup_dialogs.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "platform/host.h"
#include "startup/system_config.h"
#include "ui/kit/message_box.h"
#include "ui/setup/user_admin_dialog.h"
#include "ui_SA.h"
#include "ui_SETUP1.h"
#include "ui_SETUP2.h"
#include "ui_SETUP3.h"

namespace dm::ui {
namespace {

constexpr int msg_cannot_create_directory = 940;
constexpr int msg_cannot_write_config = 941;
constexpr int msg_no_path = 942;
constexpr int msg_path_too_long = 943;

// Reports what setup made of a typed path; true when it was taken. A path
// longer than its template field can hold is refused whole, never cut.
bool path_taken(setup_path_result r, const std::string& path, std::size_t longest) {
    switch (r) {
        case setup_path_result::ok: return true;
        case setup_path_result::empty: current_host().error(msg_no_path); return false;
        case setup_path_result::too_long:
            current_host().error(msg_path_too_long, path, std::to_string(longest));
            return false;
        case setup_path_result::cannot_create:
            current_host().error(msg_cannot_create_directory, path);
            return false;
    }
    // Reached only when r is none of the four values above; the path then counts as refused,
    // without a message.
    return false;
}

}  // namespace

SetupChoiceDialog::SetupChoiceDialog(QWidget* owner) : QDialog(owner) {
    // The form holds only pointers. setupUi() makes the widgets children of the dialog, so they
    // outlive this local.
    Ui::SETUP1 form;
    form.setupUi(this);
    const std::pair<QPushButton*, setup_choice> choices[] = {{form.id_450, setup_choice::single_user},
                                                             {form.id_451, setup_choice::several_users},
                                                             {form.id_452, setup_choice::network}};
    for (auto [b, c] : choices) {
        // c is captured by value because choices is gone when a button is clicked. choice_ is set
        // before accept() so that it is ready when exec() returns.
        connect(b, &QPushButton::clicked, this, [this, c] {
            choice_ = c;
            accept();
        });
    }
    connect(form.id_2, &QPushButton::clicked, this, &QDialog::reject);
    // Help topics come with the help viewer.
    form.help->setEnabled(false);
}

template <class Form>
void PathDialog::set_up(Form& form) {
    form.setupUi(this);
    edit_ = form.id_101;
    // accept() is virtual, so this connection reaches PathDialog::accept() and its check instead
    // of closing at once.
    connect(form.id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(form.id_2, &QPushButton::clicked, this, &QDialog::reject);
}

PathDialog::PathDialog(const char* form, const std::string& proposal,
                       std::function<bool(const std::string&)> take, QWidget* owner)
    : QDialog(owner), take_(std::move(take)) {
    // Compared as text, since == on two char pointers would compare addresses. Any name other than
    // SA gets SETUP3.
    if (std::string_view(form) == "SA") {
        Ui::SA f;
        set_up(f);
    } else {
        Ui::SETUP3 f;
        set_up(f);
    }
    // The path is a file name: it goes to and from the file system's own
    // encoding, so the directory made is the one the user typed.
    edit_->setText(QFile::decodeName(QByteArray::fromStdString(proposal)));
    edit_->selectAll();
}

void PathDialog::accept() {
    // Blanks at both ends are dropped, so "  /mail " is passed on as "/mail" and a field of blanks
    // only as an empty path.
    std::string path = QFile::encodeName(edit_->text().trimmed()).toStdString();
    if (take_(path)) QDialog::accept();
}

NetworkNoticeDialog::NetworkNoticeDialog(QWidget* owner) : QDialog(owner) {
    Ui::SETUP2 form;
    form.setupUi(this);
    connect(form.id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(form.id_2, &QPushButton::clicked, this, &QDialog::reject);
}

bool run_first_run_setup(const std::string& config_path) {
    SetupChoiceDialog choose;
    if (choose.exec() != QDialog::Accepted) return false;
    setup_choice choice = choose.choice();

    // The callbacks below capture this by reference, so it must outlive the path dialogs.
    mailbox_config config;
    if (choice == setup_choice::single_user) {
        PathDialog sa("SA", default_mailbox_proposal(false), [&](const std::string& path) {
            return path_taken(setup_single_user(path, config), path, setup_single_path_max);
        });
        if (sa.exec() != QDialog::Accepted) return false;
    } else {
        bool network = choice == setup_choice::network;
        // The notice is created and shown only for a network; several users on one machine go
        // straight to the path.
        if (network && NetworkNoticeDialog().exec() != QDialog::Accepted) return false;
        PathDialog setup3("SETUP3", default_mailbox_proposal(true), [&](const std::string& path) {
            return path_taken(setup_several_users(path, network, config), path, setup_root_path_max);
        });
        if (setup3.exec() != QDialog::Accepted) return false;
        // At least one administrator before the installation is usable.
        UserAdminDialog users(true, config.newmail_template, std::string());
        // Must follow SETUP3, whose callback passes config to setup_several_users(). The result is
        // not needed: dismissing this dialog also goes through its list check, so it stays open
        // until the list is accepted.
        users.exec();
    }

    if (!write_config(config_path, config)) {
        current_host().error(msg_cannot_write_config, config_path);
        return false;
    }
    return true;
}

}  // namespace dm::ui
