/*
 * Shows the users of an installation and passes each change on to the user database functions. The
 * buttons send their numbers to mu_proc, which calls the matching method; the details dialog
 * collects the fields, the database function works on users_, and refill() rebuilds the rows from
 * it. Row n of the list is element n of users_, so a change to users_ needs a refill() before a
 * selection is read again. Close and a dismissed dialog both end in close_list().
 */
#include "ui/setup/user_admin_dialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/host.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/messages.h"
#include "ui_UADMIN.h"
#include "ui_UADMIN1.h"
#include "ui_USER.h"

namespace dm::ui {
namespace {

constexpr int id_add = 170;
constexpr int id_delete = 171;
constexpr int id_close = 173;
constexpr int id_rename = 177;

// The list row of the user called name, or -1.
int row_of(const std::vector<user_record>& users, const std::string& name) {
    // Names are compared exactly and the first match counts.
    for (std::size_t i = 0; i < users.size(); ++i)
        if (users[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

std::string user_list_line(const user_record& r) {
    std::string line = r.name;
    // Guarded because resize() would cut a longer name. "ann" gets five blanks here and two more
    // below, so the personal name starts at column 10, counted from 0.
    if (line.size() < 8) line.resize(8, ' ');
    return line + "  " + r.personal_name;
}

UserDetailsDialog::UserDetailsDialog(const user_record& r, QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::USER>()), record_(r) {
    ui_->setupUi(this);
    ui_->id_101->setText(from_ansi(r.name));
    ui_->id_102->setText(from_ansi(r.personal_name));
    ui_->id_103->setChecked(r.administrator());
    connect(ui_->id_1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->id_2, &QPushButton::clicked, this, &QDialog::reject);
    // Help topics come with the help viewer.
    ui_->help->setEnabled(false);
}

UserDetailsDialog::~UserDetailsDialog() = default;

user_record UserDetailsDialog::record() const {
    // Starts from the record given to the constructor, so that fields and flag bits the dialog
    // does not show survive an edit.
    user_record r = record_;
    r.name = to_ansi(ui_->id_101->text());
    r.personal_name = to_ansi(ui_->id_102->text());
    if (ui_->id_103->isChecked())
        r.flags |= user_administrator;
    else
        r.flags &= ~user_administrator;
    return r;
}

void UserDetailsDialog::accept() {
    // DMAIL.USR holds names in the program's set: a name it cannot hold is
    // refused, never stored as '?'.
    if (!storable_or_say(ui_->id_101->text()) || !storable_or_say(ui_->id_102->text())) return;
    user_record r = record();
    // 0 means the details are good; any other result is the number of the message to show, and the
    // typed text stays for correction.
    if (int n = check_user_details(r.name, r.personal_name)) {
        current_host().error(n);
        return;
    }
    QDialog::accept();
}

template <class Form>
void UserAdminDialog::set_up(Form& form) {
    // The two forms are unrelated classes with equal member names. Their pointers are copied to
    // ui_, so the other methods need not know which form is shown, and the form object itself may
    // go.
    form.setupUi(this);
    ui_.root = form.id_101;
    ui_.users = form.id_102;
    ui_.add = form.id_170;
    ui_.remove = form.id_171;
    ui_.close = form.id_173;
    ui_.rename = form.id_177;
}

UserAdminDialog::UserAdminDialog(bool first_run, std::string newmail_template,
                                 std::string current_user, QWidget* owner)
    : QDialog(owner),
      first_run_(first_run),
      template_(std::move(newmail_template)),
      current_user_(std::move(current_user)) {
    if (first_run) {
        Ui::UADMIN1 form;
        set_up(form);
        form.help->setEnabled(false);
    } else {
        Ui::UADMIN form;
        set_up(form);
    }
    // handle_ must be set before a button can be clicked, as the click handlers below read it at
    // that moment.
    handle_ = register_window(this, first_run ? "UADMIN1" : "UADMIN",
                              [this](handle h, unsigned msg, wparam w, lparam l) {
                                  return mu_proc(h, msg, w, l);
                              });
    auto root = mailbox_root(template_);
    ui_.root->setText(root ? from_ansi(*root) : QStringLiteral("???"));
    QListWidget* list = user_list();
    // A fixed pitch makes the padding of user_list_line() line up as columns.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { rename_user(); });
    // The buttons reach mu_proc as the commands of their numbers.
    const std::pair<QPushButton*, int> commands[] = {
        {ui_.add, id_add}, {ui_.remove, id_delete}, {ui_.close, id_close}, {ui_.rename, id_rename}};
    for (auto [b, id] : commands)
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });

    users_ = list_users(template_);
    // Sorted before the rows are built, since they follow the order of users_.
    sort_users(users_);
    refill(users_.empty() ? -1 : 0);
}

QListWidget* UserAdminDialog::user_list() const { return ui_.users; }

long UserAdminDialog::mu_proc(handle, unsigned msg, wparam w, lparam) {
    // 1 tells the sender that the command was handled; other messages and unknown numbers give 0
    // and change nothing.
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_add: add_user(); return 1;
        case id_rename: rename_user(); return 1;
        case id_delete: delete_user(); return 1;
        case id_close: close_list(); return 1;
    }
    return 0;
}

void UserAdminDialog::refill(int select) {
    QListWidget* list = user_list();
    // clear() also loses the current row, so callers pass the row to select. A number outside the
    // list, such as -1, is ignored.
    list->clear();
    for (const auto& u : users_) list->addItem(from_ansi(user_list_line(u)));
    if (select >= 0 && select < list->count()) list->setCurrentRow(select);
    bool any = !users_.empty();
    ui_.rename->setEnabled(any);
    ui_.remove->setEnabled(any);
}

int UserAdminDialog::selected() const {
    int row = user_list()->currentRow();
    // currentRow() is -1 when there is no current item. The callers index users_ with the result,
    // so anything outside it becomes -1.
    return row >= 0 && row < static_cast<int>(users_.size()) ? row : -1;
}

void UserAdminDialog::add_user() {
    UserDetailsDialog d(user_record{}, this);
    if (d.exec() != QDialog::Accepted) return;
    user_record r = d.record();
    // dm:: is needed: inside the class, the plain name would find the member function.
    dm::add_user(users_, r, template_);
    // Looked up by name, as the record need not stand last. If the name is not in the list, no row
    // is selected.
    refill(row_of(users_, r.name));
}

void UserAdminDialog::rename_user() {
    int row = selected();
    if (row < 0) return;
    // exec() is modal, so the user cannot change the list meanwhile and row still names the same
    // user afterwards.
    UserDetailsDialog d(users_[static_cast<std::size_t>(row)], this);
    if (d.exec() != QDialog::Accepted) return;
    user_record r = d.record();
    dm::rename_user(users_, static_cast<std::size_t>(row), r, template_);
    refill(row_of(users_, r.name));
}

void UserAdminDialog::delete_user() {
    int row = selected();
    if (row < 0) return;
    // After deleting row 4 of five users, min(4, 3) selects the new last row; after row 1, the
    // user who moved up to 1. Deleting the only user gives -1, no selection. On false the rows
    // stay as they are.
    if (dm::delete_user(users_, static_cast<std::size_t>(row), current_user_, template_))
        refill(std::min(row, static_cast<int>(users_.size()) - 1));
}

void UserAdminDialog::close_list() {
    // reject() comes here too, so Escape cannot get past a list that the check refuses.
    if (int n = check_user_list(users_, first_run_)) {
        current_host().error(n);
        return;
    }
    // An empty list leaves no DMAIL.USR: the mailbox directories count.
    if (users_.empty()) save_users(template_, users_);
    // done() closes the dialog directly; reject() would lead back into this method.
    done(QDialog::Accepted);
}

}  // namespace dm::ui
