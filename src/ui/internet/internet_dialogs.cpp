/*
 * Lets the user edit the mail server settings in two nested modal dialogs and stores the result.
 * edit_internet_settings hands the first dialog a copy of the record, and the second works by
 * reference on that copy, so its OK reaches only the first dialog. The program's own record and
 * settings change after the first dialog's OK, so cancelling that one also drops what the advanced
 * dialog accepted.
 */
#include "ui/internet/internet_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "inet/connection.h"
#include "inet/mail_run.h"
#include "platform/host.h"
#include "startup/settings.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/message_box.h"
#include "ui_TCPC.h"
#include "ui_TCPS.h"

namespace dm::ui {

namespace {

constexpr int message_user_has_at = 259;

// The TLS choices in the order of the combo boxes: the stored values.
constexpr std::uint8_t tls_order[] = {tcp_tls_required, tcp_tls_offered, tcp_tls_none, tcp_tls_implicit};

// A stored value that is not in the table gives index 0, so the box shows tcp_tls_required and OK
// then stores that.
int tls_index(std::uint8_t stored) {
    for (int i = 0; i < 4; ++i)
        if (tls_order[i] == stored) return i;
    return 0;
}

// The Internet flags the advanced dialog's boxes stand for.
struct flag_box {
    // A pointer to member, since the table is built before any form exists: form_->*f.box finds
    // the box in the open dialog.
    QCheckBox* Ui::TCPC::*box;
    std::int32_t flag;
};
constexpr flag_box flag_boxes[] = {
    {&Ui::TCPC::id_109, inet_send_at_once},   {&Ui::TCPC::id_110, inet_prefer_over_lan},
    {&Ui::TCPC::id_116, inet_all_outgoing},   {&Ui::TCPC::id_118, inet_send_when_idle},
    {&Ui::TCPC::id_113, inet_count_only},     {&Ui::TCPC::id_114, inet_check_minimised},
    {&Ui::TCPC::id_107, inet_check_on_open},
};

}  // namespace

InternetSettingsDialog::InternetSettingsDialog(const tcp_settings& t, QWidget* owner)
    : QDialog(owner), form_(new Ui::TCPS), t_(t), flags_(settings().internet_flags), idle_(settings().idle_interval) {
    form_->setupUi(this);
    form_->id_101->setText(from_ansi(t_.pop3_host));
    form_->id_102->setText(from_ansi(t_.user_name));
    form_->id_103->setText(from_ansi(t_.password));
    form_->id_104->setText(from_ansi(t_.smtp_host));
    form_->id_130->setCurrentIndex(tls_index(t_.pop3_tls));
    form_->id_131->setCurrentIndex(tls_index(t_.smtp_tls));
    form_->id_132->setValue(t_.smtp_port);
    connect(form_->id_121, &QPushButton::clicked, this, &InternetSettingsDialog::advanced);
    connect(form_->id_1, &QPushButton::clicked, this, &InternetSettingsDialog::accept);
    connect(form_->id_2, &QPushButton::clicked, this, &QDialog::reject);
    // Help topics (this dialog's is 9) come with the help viewer, as for
    // the program's other dialogs.
    form_->id_3->setEnabled(false);
}

// The form object only points to the widgets, which are children of the dialog and go with it, so
// it is deleted separately.
InternetSettingsDialog::~InternetSettingsDialog() { delete form_; }

// The advanced dialog writes t_, flags_ and idle_ itself on its OK, so the result of exec is not
// needed. The accept of this dialog later sets only the fields its own widgets show, which leaves
// the advanced ones intact.
void InternetSettingsDialog::advanced() {
    InternetAdvancedDialog d(t_, flags_, idle_, this);
    d.exec();
}

void InternetSettingsDialog::accept() {
    std::string user = to_ansi(form_->id_102->text());
    // A user name with the server's name in it is taken as typed, after a word.
    if (user.find('@') != std::string::npos) current_host().warning(message_user_has_at);
    // to_ansi gives one byte per UTF-16 unit, so cutting at 78 or 46 bytes never splits a
    // character.
    t_.pop3_host = to_ansi(form_->id_101->text()).substr(0, 78);
    t_.user_name = user.substr(0, 46);
    t_.password = to_ansi(form_->id_103->text()).substr(0, 46);
    t_.smtp_host = to_ansi(form_->id_104->text()).substr(0, 78);
    // A combo box without a selection has index -1; max makes it 0, the first entry, before the
    // table is read.
    t_.pop3_tls = tls_order[std::max(0, form_->id_130->currentIndex())];
    t_.smtp_tls = tls_order[std::max(0, form_->id_131->currentIndex())];
    t_.smtp_port = static_cast<std::uint16_t>(form_->id_132->value());
    QDialog::accept();
}

InternetAdvancedDialog::InternetAdvancedDialog(tcp_settings& t, std::int32_t& flags, std::int32_t& idle,
                                               QWidget* owner)
    : QDialog(owner), form_(new Ui::TCPC), t_(t), flags_(flags), idle_(idle), flags_at_open_(flags) {
    form_->setupUi(this);
    form_->id_100->setText(QString::fromLatin1(tcp_library_description().c_str()));
    // A stored time-out of 0 is shown as 30, and OK then stores the number shown.
    form_->id_115->setValue(t_.timeout ? t_.timeout : 30);
    form_->id_111->setText(from_ansi(t_.from_field));
    form_->id_120->setChecked(t_.option_flags & tcp_option_envelope_from);
    for (auto& f : flag_boxes) (form_->*f.box)->setChecked(flags_ & f.flag);
    form_->id_119->setValue(t_.pop3_port ? t_.pop3_port : 110);
    form_->id_105->setValue(static_cast<int>(t_.size_limit / 1024));
    form_->id_112->setValue(idle_);
    form_->id_106->setChecked(t_.delete_retrieved != 0);
    form_->id_117->setChecked(t_.option_flags & tcp_option_unread_only);
    form_->id_133->setText(QString::fromLocal8Bit(t_.ca_file.c_str()));
    connect(form_->id_1, &QPushButton::clicked, this, &InternetAdvancedDialog::accept);
    connect(form_->id_2, &QPushButton::clicked, this, &QDialog::reject);
    // Help topic 25 comes with the help viewer.
    form_->id_3->setEnabled(false);
}

InternetAdvancedDialog::~InternetAdvancedDialog() { delete form_; }

void InternetAdvancedDialog::accept() {
    t_.timeout = static_cast<std::uint16_t>(form_->id_115->value());
    t_.from_field = to_ansi(form_->id_111->text()).substr(0, 78);
    // Clears just the two bits that have boxes here and sets them anew, so the other option bits
    // stay.
    t_.option_flags = (t_.option_flags & ~(tcp_option_envelope_from | tcp_option_unread_only)) |
                      (form_->id_120->isChecked() ? tcp_option_envelope_from : 0) |
                      (form_->id_117->isChecked() ? tcp_option_unread_only : 0);
    // The whole field is rebuilt from the boxes; only the on-demand bit
    // survives as it was.
    std::int32_t f = flags_at_open_ & inet_on_demand;
    for (auto& b : flag_boxes)
        if ((form_->*b.box)->isChecked()) f |= b.flag;
    flags_ = f;
    int port = form_->id_119->value();
    // 110 is kept as 0, which the constructor shows as 110 again; 995 is stored as 995.
    t_.pop3_port = static_cast<std::uint16_t>(port == 110 ? 0 : port);
    // The box counts units of 1024 bytes: 50 is stored as 51200, and the constructor divides it
    // back.
    t_.size_limit = static_cast<std::uint32_t>(form_->id_105->value()) * 1024u;
    idle_ = form_->id_112->value();
    t_.delete_retrieved = form_->id_106->isChecked() ? 1 : 0;
    t_.ca_file = form_->id_133->text().toLocal8Bit().toStdString();
    QDialog::accept();
}

// Cancel returns before anything is assigned or saved. After OK the values go into memory first,
// because save_settings is handed settings() itself.
bool edit_internet_settings() {
    InternetSettingsDialog d(internet_settings(), dialog_owner());
    if (d.exec() != QDialog::Accepted) return false;
    internet_settings() = d.edited();
    settings().internet_flags = d.internet_flags();
    settings().idle_interval = d.idle_interval();
    save_internet_record();
    save_settings(settings());
    forget_login();
    return true;
}

}  // namespace dm::ui
