// The Internet mailer's configuration dialogs: TCPS ("Configuration for
// Built-in Internet Mailer": servers, user, password, how each connection
// is protected) and TCPC ("Advanced Configuration ...": time-out, From
// field, the sending and checking options), opened from it.
#pragma once

#include <QDialog>

#include "startup/settings_internet.h"

namespace Ui {
class TCPS;
class TCPC;
}

namespace dm::ui {

class InternetSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Edits a copy of t; the program's record changes only on OK.
    InternetSettingsDialog(const tcp_settings& t, QWidget* owner);
    ~InternetSettingsDialog() override;
    const tcp_settings& edited() const { return t_; }
    std::int32_t internet_flags() const { return flags_; }
    std::int32_t idle_interval() const { return idle_; }

    void accept() override;

private:
    void advanced();
    Ui::TCPS* form_;
    tcp_settings t_;
    std::int32_t flags_;
    std::int32_t idle_;
};

class InternetAdvancedDialog : public QDialog {
    Q_OBJECT
public:
    InternetAdvancedDialog(tcp_settings& t, std::int32_t& flags, std::int32_t& idle, QWidget* owner);
    ~InternetAdvancedDialog() override;
    void accept() override;

private:
    Ui::TCPC* form_;
    tcp_settings& t_;
    std::int32_t& flags_;
    std::int32_t& idle_;
    std::int32_t flags_at_open_;
};

// TCPS for the program's settings: OK stores them (the Internet mailer's
// section and the user's settings) and forgets the POP3 login. Answers
// whether OK was pressed.
bool edit_internet_settings();

}  // namespace dm::ui
