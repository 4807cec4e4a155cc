/*
 * Shows a distribution list in a window for editing, saving and printing. The constructor reads
 * the file together with its version and fills the fields; shown_list does the reverse, and both
 * saving and printing use it. Buttons send command messages to the window's own handle, so they
 * and the main window's commands meet in proc. The version read at the start goes back to
 * save_list, which uses it to notice a change made by someone else meanwhile.
 */
#include "ui/books/list_editor.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/fs.h"
#include "platform/host.h"
#include "ui/books/book_print.h"
#include "ui/books/book_text.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_windows.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui_DLIST.h"

namespace dm::ui {

ListEditor::ListEditor(std::string path, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::DLIST>()), path_(std::move(path)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("DLIST"));
    ui_->setupUi(this);
    // A list that cannot be read shows empty fields.
    if (auto l = read_list(path_, &version_)) list_ = *l;
    // Only the title is OEM; the sender, the reply address and the lines are ANSI, so they take a
    // different conversion here and in shown_list.
    ui_->id_101->setText(from_oem(list_.title));
    ui_->id_102->setText(from_ansi(list_.sender));
    ui_->id_103->setText(from_ansi(list_.reply_to));
    QString lines;
    for (const std::string& l : list_.lines) lines += from_ansi(l) + QChar('\n');
    ui_->id_104->setPlainText(lines);
    ui_->id_105->setChecked(list_.reading);
    ui_->id_106->setChecked(list_.delivery);
    ui_->id_107->setChecked(list_.urgent);
    ui_->id_108->setChecked(list_.signature != 0);
    // The "%c" in the label gives way to the signature number, or to "-" when it is 0.
    ui_->id_108->setText(ui_->id_108->text().replace(QStringLiteral("%c"),
                                                     list_.signature ? QString::number(list_.signature) : QStringLiteral("-")));
    // The signature-set chooser is not part of the program yet: the set
    // the file names is kept as it is.
    ui_->id_108->setEnabled(false);
    // A list without a title, which includes one that could not be read, is named after its file.
    setWindowTitle(ui_->id_101->text().isEmpty() ? QString::fromStdString(std::string(file_name_part(path_)))
                                                 : ui_->id_101->text());
    // handle_ is only set by register_window at the end of the constructor. The handlers read it
    // through this when clicked, so connecting them earlier does no harm.
    connect(ui_->id_151, &QPushButton::clicked, this, [this] { send_message(handle_, msg_command, id_dlist_save); });
    connect(ui_->id_152, &QPushButton::clicked, this, [this] { send_message(handle_, msg_command, id_dlist_cancel); });
    // "&Print..." of the main window prints the list while it is active.
    auto* print = new QAction(QStringLiteral("&Print..."), this);
    print->setObjectName(QStringLiteral("cmd_%1").arg(cmd_print));
    addAction(print);
    handle_ = register_window(this, "DLIST", [this](handle h, unsigned m, wparam w, lparam l) { return proc(h, m, w, l); });
}

ListEditor::~ListEditor() = default;

list_contents ListEditor::shown_list() const {
    // Starting from the list as read keeps what the window cannot change, such as the signature
    // set.
    list_contents l = list_;
    // The cut comes after the conversion, so the limit counts OEM bytes.
    l.title = to_oem(ui_->id_101->text()).substr(0, list_title_max);
    l.sender = to_ansi(ui_->id_102->text());
    l.reply_to = to_ansi(ui_->id_103->text());
    l.reading = ui_->id_105->isChecked();
    l.delivery = ui_->id_106->isChecked();
    l.urgent = ui_->id_107->isChecked();
    l.lines.clear();
    // The constructor ends every line with a newline, so splitting gives an empty last part. Empty
    // lines at the end are dropped below, while those between others stay: "a", "", "b", "", ""
    // becomes "a", "", "b".
    for (const QString& line : ui_->id_104->toPlainText().split(QChar('\n'))) {
        std::string s = to_ansi(line);
        if (!s.empty() && s.back() == '\r') s.pop_back();
        l.lines.push_back(s);
    }
    while (!l.lines.empty() && l.lines.back().empty()) l.lines.pop_back();
    return l;
}

bool ListEditor::save() {
    list_contents l = shown_list();
    save_outcome r = save_list(path_, l, version_);
    if (r == save_outcome::changed_meanwhile) {
        std::string text = "The list " + path_ +
                           " was changed by someone else since you opened it.\n\nReplace their version with yours?";
        // Answering no returns false, and proc then leaves the window open with the edits still in
        // it.
        if (text_box("Distribution list", text, box_buttons::yes_no) != id_yes) return false;
        // The last argument makes save_list write over the other version instead of reporting the
        // change again.
        r = save_list(path_, l, version_, true);
    }
    if (r == save_outcome::failed) current_host().beep();
    return true;
}

// Returns 1 for a message handled here and 0 for one that is not. Cancelling and closing both drop
// the edits without asking.
long ListEditor::proc(handle, unsigned msg, wparam w, lparam) {
    switch (msg) {
        case msg_command:
            if (w == id_dlist_save) {
                if (save()) close_document_window(this);
                return 1;
            }
            if (w == id_dlist_cancel) {
                close_document_window(this);
                return 1;
            }
            if (w == cmd_print) {
                // The list as the window shows it, edits included.
                print_text(list_print_job(path_, shown_list()), this);
                return 1;
            }
            return 0;
        case msg_close: close_document_window(this); return 1;
        default: return 0;
    }
}

// Without an MDI area the editor becomes a window of its own. It deletes itself when closed, so
// the returned pointer must not be used after that.
ListEditor* open_list_editor(QMdiArea* area, const std::string& path) {
    auto* w = new ListEditor(path);
    if (area) add_document_window(area, w);
    else w->show();
    return w;
}

}  // namespace dm::ui
