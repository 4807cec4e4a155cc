/*
 * Shows the attachments of a stored message in a modal list and extracts or views the selected
 * one. show_attachments gathers the records while the message stream is open, closes it, and runs
 * the dialog only if something was found. Button and double-click signals become msg_command
 * messages to attach_proc, which calls the matching method on the selected record. Files made for
 * viewing are collected in temporaries_ and released when the dialog ends or is destroyed.
 */
#include "ui/attachments/attachments_dialog.h"

#include <unistd.h>

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "display/attachment_extract.h"
#include "display/viewer_defs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "store/folder_table.h"
#include "store/message_stream.h"
#include "ui/kit/ansi_text.h"
#include "ui/controls/file_dialog.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui_ATTACH.h"

namespace dm::ui {
namespace {

constexpr int str_unknown = 13;
constexpr int str_no_attachments = 37;
constexpr int str_no_attachments_title = 38;
// Room for a chosen path.
constexpr std::size_t path_room = 4096;

// Asks for the file to save an attachment in, proposing its cleaned name
// in the directory last chosen.
target_chooser save_chooser() {
    // The returned function gives the chosen path, or nothing when the user cancels, and so can be
    // handed to attachment_extract as its target chooser.
    return [](std::string_view proposed) -> std::optional<std::string> {
        std::string path = local_file_name(proposed);
        if (!last_file_directory().empty()) path = last_file_directory() + "/" + path;
        if (!file_dialog(path, path_room, file_mode_save)) return std::nullopt;
        return path;
    };
}

}  // namespace

AttachmentsDialog::AttachmentsDialog(const message_summary& s, int folder,
                                     std::vector<attachment_record> attachments, QWidget* owner)
    : QDialog(owner),
      ui_(std::make_unique<Ui::ATTACH>()),
      summary_(s),
      folder_(folder),
      attachments_(std::move(attachments)) {
    ui_->setupUi(this);
    // The window is registered before the signals are connected, since their handlers send to
    // handle_.
    handle_ = register_window(this, "ATTACH", [this](handle h, unsigned msg, wparam w, lparam l) {
        return attach_proc(h, msg, w, l);
    });
    QTreeWidget* tree = list();
    const QString unknown = from_ansi(string_table_text(str_unknown).value_or("Unknown"));
    // Rows are added in the order of attachments_ and must stay so: selected() uses the row number
    // as an index into that vector.
    for (const auto& a : attachments_) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, from_ansi(a.name));
        item->setText(1, a.type_text.empty() ? unknown : from_ansi(a.type_text));
    }
    tree->header()->setStretchLastSection(true);
    // The viewport, not the tree, is watched, because its width is what the columns have to share.
    tree->viewport()->installEventFilter(this);
    connect(tree, &QTreeWidget::currentItemChanged, this, [this] { selection_changed(); });
    // A double click views the attachment when it can be viewed.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        // The View button's state stands for "a viewer exists", so a double click obeys the same
        // condition as the button.
        if (ui_->id_153->isEnabled()) send_message(handle_, msg_command, id_attach_view);
    });
    // The buttons reach attach_proc as the commands of their numbers.
    const std::pair<QPushButton*, int> commands[] = {{ui_->id_151, id_attach_save},
                                                     {ui_->id_153, id_attach_view},
                                                     {ui_->id_155, id_attach_save_edit},
                                                     {ui_->id_552, id_attach_close}};
    for (auto [b, id] : commands)
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    if (!attachments_.empty()) tree->setCurrentItem(tree->topLevelItem(0));
    // With an empty list no current-item signal comes, so this call is what disables the three
    // buttons.
    selection_changed();
}

// Covers a dialog destroyed without done(). After done() the list is already empty and nothing is
// released twice.
AttachmentsDialog::~AttachmentsDialog() { release_temporaries(); }

// Sets only the name column; the stretched last section takes the rest. A viewport 300 wide gives
// the name 200 and leaves 100 for the type. The event is still passed on to QDialog.
bool AttachmentsDialog::eventFilter(QObject* o, QEvent* e) {
    if (o == list()->viewport() && e->type() == QEvent::Resize)
        list()->setColumnWidth(0, list()->viewport()->width() * 2 / 3);
    return QDialog::eventFilter(o, e);
}

QTreeWidget* AttachmentsDialog::list() const { return ui_->id_101; }

std::vector<std::string> AttachmentsDialog::temporary_files() const {
    std::vector<std::string> out;
    for (const auto& t : temporaries_) out.push_back(t.path);
    return out;
}

// Answers 1 for a command it handled and 0 for any other message. The result of a save or view is
// dropped here, so the dialog stays open either way.
long AttachmentsDialog::attach_proc(handle, unsigned msg, wparam w, lparam) {
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_attach_save: save_selected(); return 1;
        case id_attach_view: view_selected(); return 1;
        case id_attach_save_edit: save_edit_selected(); return 1;
        case id_attach_close:
        case id_cancel: done(QDialog::Accepted); return 1;
    }
    return 0;
}

// Without a current item the index is -1 and the answer is nullptr, which each caller tests. The
// pointer refers into attachments_, so that vector must not change while it is in use.
const attachment_record* AttachmentsDialog::selected() const {
    int row = list()->indexOfTopLevelItem(list()->currentItem());
    if (row < 0 || row >= static_cast<int>(attachments_.size())) return nullptr;
    return &attachments_[static_cast<std::size_t>(row)];
}

void AttachmentsDialog::selection_changed() {
    const attachment_record* a = selected();
    // Save needs only a selection, but View and Save/Edit also need a viewer for this record.
    bool viewer = a && viewer_find(*a, nullptr, nullptr);
    ui_->id_151->setEnabled(a != nullptr);
    ui_->id_153->setEnabled(viewer);
    ui_->id_155->setEnabled(viewer);
}

bool AttachmentsDialog::save_selected() {
    const attachment_record* a = selected();
    if (!a) return false;
    // The empty path leaves the target to the chooser.
    return attachment_extract(*a, summary_, folder_, {}, save_chooser());
}

bool AttachmentsDialog::view_selected() {
    const attachment_record* a = selected();
    if (!a) return false;
    // The viewer is looked up again because this method is public and can be called without the
    // button being enabled.
    auto v = find_viewer(*a);
    if (!v) return false;
    unique_fd fd;
    auto path = create_viewing_file(v->extension, fd);
    if (!path) {
        current_host().error(msg_cannot_extract, a->name);
        return false;
    }
    fd.reset();  // the extraction writes the file by its name
    // The file already exists at this point, so a failed extraction has to delete it here; it is
    // not yet in temporaries_.
    if (!attachment_extract(*a, summary_, folder_, *path)) {
        ::unlink(path->c_str());
        return false;
    }
    pid_t pid = start_viewer(*v, *path);
    // Recorded even when the viewer did not start, so that the file is still released on closing.
    // The process id and the desktop flag go along for release_viewing_file.
    temporaries_.push_back({*path, pid, v->desktop});
    return pid > 0;
}

bool AttachmentsDialog::save_edit_selected() {
    const attachment_record* a = selected();
    if (!a) return false;
    auto v = find_viewer(*a);
    if (!v) return false;
    std::string chosen;
    auto choose = save_chooser();
    // attachment_extract answers only true or false, so this wrapper keeps the path the user chose
    // for starting the viewer on it. The file is the user's own and is not added to temporaries_.
    auto remember = [&](std::string_view proposed) {
        auto p = choose(proposed);
        if (p) chosen = *p;
        return p;
    };
    if (!attachment_extract(*a, summary_, folder_, {}, remember)) return false;
    return start_viewer(*v, chosen) > 0;
}

void AttachmentsDialog::release_temporaries() {
    for (const auto& t : temporaries_) release_viewing_file(t.path, t.viewer, t.desktop);
    // Clearing makes a second call harmless, as when done() is followed by the destructor.
    temporaries_.clear();
}

// Files are released before QDialog::done ends the modal loop, whatever the result code.
void AttachmentsDialog::done(int r) {
    release_temporaries();
    QDialog::done(r);
}

bool show_attachments(const message_summary& s, int folder, QWidget* owner) {
    std::vector<attachment_record> found;
    int stream = open_message(s, folder);
    // Stream 0 means the message could not be opened; there is nothing to close then.
    if (!stream) {
        current_host().beep();
        return false;
    }
    // Files delivered with new mail lie beside it; once filed, in the home
    // mailbox directory.
    const folder_record* f = folder_at(folder);
    bool new_mail = folder == new_mail_directory || (f && f->is_new_mail);
    gather_place where{new_mail ? identity().newmail_dir : identity().home_dir};
    // Gathering reads through the stream's source and so has to happen before close_message.
    found = gather_attachments(*stream_source(stream), where);
    close_message(stream);
    if (found.empty()) {
        text_box(string_table_text(str_no_attachments_title).value_or("No attachments"),
                 string_table_text(str_no_attachments)
                     .value_or("This message has no attachments to display."),
                 box_buttons::ok);
        return false;
    }
    // The records move into the dialog, so found is not to be used after this.
    AttachmentsDialog d(s, folder, std::move(found), owner ? owner : dialog_owner());
    d.exec();
    return true;
}

}  // namespace dm::ui
