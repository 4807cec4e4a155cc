/*
 * Lets the user edit the list of programs that open attachments, held as viewer_definition records
 * in the file home_viewer_file() names. ViewerListDialog reads that file into defs_ when it is
 * built, changes only the vector while it is open, and writes it back in close_list(); leaving by
 * Cancel drops the changes. Adding and editing run a nested ViewerDefinitionDialog on a copy,
 * whose definition() is taken over only when exec() answers Accepted. Buttons in both dialogs go
 * through send_message to the window procedure registered in the constructor.
 */
#include "ui/attachments/viewer_dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/process.h"
#include "startup/resource_file.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/commands.h"
#include "ui/controls/file_dialog.h"
#include "ui/kit/fonts.h"
#include "ui/frame/main_menu.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui_VIEW.h"
#include "ui_VIEWL.h"

namespace dm::ui {
namespace {

// "pdf" becomes ".pdf"; ".pdf" and the empty string come back as they are.
std::string with_dot(const std::string& s) {
    return !s.empty() && s[0] != '.' ? "." + s : s;
}

// The program a command runs, as the list shows it.
QString program_of(const std::string& command) {
    // An empty command has no words, so words[0] may only be read after the check. Arguments are
    // dropped: "/usr/bin/view -x" is listed as "view".
    auto words = split_command(command);
    return words.empty() ? QString() : from_ansi(file_name_part(words[0]));
}

}  // namespace

// ---------------------------------------------------------------------------
// VIEW

ViewerDefinitionDialog::ViewerDefinitionDialog(const viewer_definition& d, QWidget* owner)
    : QDialog(owner), ui_(std::make_unique<Ui::VIEW>()), def_(d) {
    ui_->setupUi(this);
    handle_ = register_window(this, "VIEW", [this](handle h, unsigned msg, wparam w, lparam l) {
        return edit_viewer_proc(h, msg, w, l);
    });
    // The combo box is editable, so a type that is not in the resource item can still be typed in.
    QComboBox* types = ui_->id_104;
    if (auto text = resources().read_text(item_attachment_types)) {
        for (const QString& line : from_ansi(*text).split(QChar('\n'), Qt::SkipEmptyParts))
            types->addItem(line.trimmed());
    }
    ui_->id_103->setMaxLength(static_cast<int>(viewer_key_width - 1));
    types->lineEdit()->setMaxLength(static_cast<int>(viewer_key_width - 1));
    ui_->id_105->setMaxLength(static_cast<int>(viewer_command_width - 1));
    // The temporary file's extension: "-", or a dot and letters and digits.
    QLineEdit* temp = ui_->id_107;
    temp->setMaxLength(static_cast<int>(viewer_extension_width - 1));
    temp->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-|\\.?[A-Za-z0-9]{0,8}")), temp));

    // Any kind other than viewer_kind_extension opens as a type.
    const bool by_type = def_.kind != viewer_kind_extension;
    (by_type ? ui_->id_102 : ui_->id_101)->setChecked(true);
    if (by_type) types->setEditText(from_ansi(def_.key));
    else ui_->id_103->setText(from_ansi(def_.key));
    ui_->id_105->setText(from_ansi(def_.command));
    // The stored "-" shows as an empty field; accept() turns an empty field back into "-".
    temp->setText(def_.temp_extension == "-" ? QString() : from_ansi(def_.temp_extension));

    for (QRadioButton* b : {ui_->id_101, ui_->id_102})
        connect(b, &QRadioButton::toggled, this, [this] { show_kind(); });
    // The buttons reach edit_viewer_proc as the commands of their numbers.
    const std::pair<QPushButton*, int> commands[] = {
        {ui_->id_1, id_ok}, {ui_->id_2, id_cancel}, {ui_->id_106, id_view_browse}};
    for (auto [b, id] : commands)
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    // The radio button was set before toggled was connected, so the key fields are matched to the
    // kind by hand this once.
    show_kind();
}

ViewerDefinitionDialog::~ViewerDefinitionDialog() = default;

// Answers 1 for a command it knows and 0 for anything else. id_ok ends in the overridden accept(),
// which may refuse to close.
long ViewerDefinitionDialog::edit_viewer_proc(handle, unsigned msg, wparam w, lparam) {
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_ok: accept(); return 1;
        case id_cancel: reject(); return 1;
        case id_view_browse: browse(); return 1;
    }
    return 0;
}

// Only one of the two key fields is visible. The hidden one keeps its text, so switching the kind
// back and forth loses nothing, and accept() reads just the visible one.
void ViewerDefinitionDialog::show_kind() {
    bool by_ext = ui_->id_101->isChecked();
    ui_->id_103->setVisible(by_ext);
    ui_->id_104->setVisible(!by_ext);
}

void ViewerDefinitionDialog::browse() {
    // Programs here have no extension of their own: every file is listed,
    // from the directory of the program named so far.
    std::string start = "/usr/bin/*";
    // A bare name such as "view" has no directory and leaves the start at /usr/bin;
    // "/opt/tools/view -x" starts in /opt/tools.
    auto words = split_command(to_ansi(ui_->id_105->text()));
    if (!words.empty() && words[0].find('/') != std::string::npos)
        start = local_file_name(directory_part(words[0])) + "/*";
    // start carries the pattern in and the chosen file out. A cancelled dialog leaves the command
    // field untouched.
    if (!file_dialog(start, viewer_command_width, file_mode_open | file_mode_title)) return;
    std::string program = ansi_path(start);
    // Quotes keep a path with blanks together as one word when split_command() takes the command
    // apart later.
    if (program.find_first_of(" \t") != std::string::npos) program = "\"" + program + "\"";
    ui_->id_105->setText(from_ansi(program));
}

// The new definition is built in d and copied to def_ only after the checks, so a refused OK
// leaves def_ as it was.
void ViewerDefinitionDialog::accept() {
    viewer_definition d;
    bool by_ext = ui_->id_101->isChecked();
    d.kind = by_ext ? viewer_kind_extension : viewer_kind_type;
    QString key = by_ext ? ui_->id_103->text() : ui_->id_104->currentText();
    d.key = to_ansi(key.trimmed());
    d.command = to_ansi(ui_->id_105->text().trimmed());
    std::string temp = to_ansi(ui_->id_107->text().trimmed());
    // A key with ";" would break the line it is stored in.
    if (d.key.empty() || d.key.find(';') != std::string::npos || d.command.empty() ||
        (by_ext && d.key == ".")) {
        // Returning without QDialog::accept() keeps the dialog open with what was typed. A lone
        // "." is refused because it names no extension.
        current_host().beep();
        return;
    }
    if (by_ext) d.key = with_dot(d.key);
    // Empty (or "-"): the attachment's own extension.
    std::string clean = clean_extension(temp);
    d.temp_extension = clean.empty() ? std::string(1, '-') : "." + clean;
    def_ = d;
    QDialog::accept();
}

// ---------------------------------------------------------------------------
// VIEWL

ViewerListDialog::ViewerListDialog(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::VIEWL>()) {
    ui_->setupUi(this);
    handle_ = register_window(this, "VIEWL", [this](handle h, unsigned msg, wparam w, lparam l) {
        return viewer_proc(h, msg, w, l);
    });
    QTreeWidget* tree = list();
    if (auto f = resource_font(item_viewer_list_font)) tree->setFont(*f);
    tree->header()->setStretchLastSection(true);
    // The viewport is watched rather than the tree, because its width leaves out the frame and the
    // scroll bar.
    tree->viewport()->installEventFilter(this);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] { edit_viewer(); });
    // The buttons reach viewer_proc as the commands of their numbers.
    const std::pair<QPushButton*, int> commands[] = {{ui_->id_170, id_viewer_add},
                                                     {ui_->id_171, id_viewer_delete},
                                                     {ui_->id_173, id_viewer_close},
                                                     {ui_->id_176, id_viewer_cancel}};
    for (auto [b, id] : commands)
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    read_viewer_file(home_viewer_file(), defs_);
    // -1 selects nothing, for an empty list.
    refill(defs_.empty() ? -1 : 0);
}

ViewerListDialog::~ViewerListDialog() = default;

bool ViewerListDialog::eventFilter(QObject* o, QEvent* e) {
    // A viewport 600 wide gives the key column 200, and the stretched last section takes the other
    // 400.
    if (o == list()->viewport() && e->type() == QEvent::Resize)
        list()->setColumnWidth(0, list()->viewport()->width() / 3);
    return QDialog::eventFilter(o, e);
}

QTreeWidget* ViewerListDialog::list() const { return ui_->id_101; }

long ViewerListDialog::viewer_proc(handle, unsigned msg, wparam w, lparam) {
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_viewer_add: add_viewer(); return 1;
        case id_viewer_delete: delete_viewer(); return 1;
        case id_viewer_close: close_list(); return 1;
        case id_viewer_cancel:
        case id_cancel: reject(); return 1;
    }
    return 0;
}

// Row n must show defs_[n], as selected() uses the row as an index into defs_. clear() loses the
// current item, so the caller names the row to select; one out of range selects nothing.
void ViewerListDialog::refill(int select) {
    QTreeWidget* tree = list();
    tree->clear();
    for (const auto& d : defs_) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, from_ansi(d.key));
        item->setText(1, program_of(d.command));
    }
    if (select >= 0 && select < tree->topLevelItemCount()) tree->setCurrentItem(tree->topLevelItem(select));
    ui_->id_171->setEnabled(!defs_.empty());
}

// Without a current item indexOfTopLevelItem() gives -1, which callers take as nothing to do.
int ViewerListDialog::selected() const {
    int row = list()->indexOfTopLevelItem(list()->currentItem());
    return row >= 0 && row < static_cast<int>(defs_.size()) ? row : -1;
}

void ViewerListDialog::add_viewer() {
    ViewerDefinitionDialog d(viewer_definition{}, this);
    if (d.exec() != QDialog::Accepted) return;
    defs_.push_back(d.definition());
    refill(static_cast<int>(defs_.size()) - 1);
}

void ViewerListDialog::delete_viewer() {
    int row = selected();
    if (row < 0) return;
    defs_.erase(defs_.begin() + row);
    // The row that moved up is selected next. Deleting row 2 of three selects row 1; deleting the
    // only row gives -1.
    refill(std::min(row, static_cast<int>(defs_.size()) - 1));
}

void ViewerListDialog::edit_viewer() {
    int row = selected();
    if (row < 0) return;
    ViewerDefinitionDialog d(defs_[static_cast<std::size_t>(row)], this);
    if (d.exec() != QDialog::Accepted) return;
    defs_[static_cast<std::size_t>(row)] = d.definition();
    refill(row);
}

void ViewerListDialog::close_list() {
    if (!write_viewer_file(home_viewer_file(), defs_)) {
        current_host().beep();
        return;
    }
    accept();
}

void show_viewer_list() {
    ViewerListDialog d(dialog_owner());
    d.exec();
}

void register_viewer_commands() {
    register_frame_command(cmd_viewers, [](int) {
        show_viewer_list();
        return true;
    });
}

}  // namespace dm::ui
