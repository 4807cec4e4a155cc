/*
 * Runs the modal selector over the items that selector_items gives for one type. The constructor
 * picks the form, builds list and model, and leaves loading to reload, which runs when the list's
 * created message reaches selector_proc. The buttons and a double click then act on the current or
 * selected rows, and operations that change files reload the list afterwards. Opening a row stores
 * its path and title before the dialog is accepted, so the caller can read them once it closes.
 * New and Rename get their names from the NAMER dialogs through ask_name.
 */
#include "ui/folders/selector_dialog.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "addressing/address_book.h"
#include "mime/oem.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "store/folder_check.h"
#include "store/folder_file.h"
#include "store/tray.h"
#include "ui/kit/ansi_text.h"
#include "ui/folders/folder_commands.h"
#include "ui/folders/folder_list_view.h"
#include "ui/folders/folder_manager.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_NAMER.h"
#include "ui_NAMERF.h"
#include "ui_SELECTOR.h"
#include "ui_SELECTOR2.h"
#include "ui_SELECTORF.h"

namespace dm::ui {
namespace {
// A static inside the function is constructed on first use, so the hook can be set at any point of
// program start.
std::function<void(const std::string&)>& list_edit_hook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}
}  // namespace

// The Edit button is enabled or disabled when a selector is constructed, so a change here shows in
// the next one opened.
void set_list_edit_hook(std::function<void(const std::string& path)> edit) { list_edit_hook() = std::move(edit); }

namespace {

constexpr int msg_item_cut_selector = 185;
constexpr int msg_delete_folder = 286;
constexpr int msg_delete_file = 288;
constexpr int list_special = 180;
constexpr int event_selector_new = 3;
// Follows the lifetime of the dialog object: set in its constructor and cleared in its destructor,
// not when it is shown or hidden.
bool selector_open = false;

// One class serves both naming forms. The form objects are locals of the constructor, but the
// widgets they create belong to the dialog, so the pointers kept here stay valid. tray_ stays null
// for NAMER, which makes its answer never a tray.
class NamerDialog : public QDialog {
public:
    NamerDialog(bool folder_kinds, QWidget* parent) : QDialog(parent) {
        if (folder_kinds) {
            Ui::NAMERF form;
            form.setupUi(this);
            set_up(form);
            tray_ = form.id_104;
        } else {
            Ui::NAMER form;
            form.setupUi(this);
            set_up(form);
        }
    }
    namer_answer answer() const {
        namer_answer a;
        // Trimming comes before the cut, so leading blanks use up none of the 48 characters and a
        // title of blanks comes out empty, which ask_name treats as Cancel.
        a.title = to_ansi(title_->text().trimmed()).substr(0, 48);
        a.file_name = to_ansi(file_name_->text().trimmed()).substr(0, 8);
        a.tray = tray_ && tray_->isChecked();
        return a;
    }
    // A title or file name the stored set cannot hold is refused before
    // anything is stored; the dialog stays.
    void accept() override {
        // The file name is tested only once the title has passed, so one refusal is dealt with at
        // a time.
        if (!storable_or_say(title_->text()) || !storable_or_say(file_name_->text())) return;
        QDialog::accept();
    }
    void fill(const std::string& title, const std::string& file_name) {
        title_->setText(from_ansi(title));
        file_name_->setText(from_ansi(file_name));
    }

private:
    // A template because the generated form classes share member names but no base class.
    template <class Form>
    void set_up(Form& form) {
        title_ = form.id_101;
        file_name_ = form.id_102;
        connect(form.id_1, &QPushButton::clicked, this, &QDialog::accept);
        connect(form.id_2, &QPushButton::clicked, this, &QDialog::reject);
    }

    QLineEdit* title_ = nullptr;
    QLineEdit* file_name_ = nullptr;
    QRadioButton* tray_ = nullptr;  // NAMERF only
};

}  // namespace

std::optional<namer_answer> ask_name(bool folder_kinds, const std::string& title, const std::string& file_name,
                                     QWidget* parent) {
    NamerDialog d(folder_kinds, parent);
    d.fill(title, file_name);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    namer_answer a = d.answer();
    if (a.title.empty()) return std::nullopt;
    return a;
}

bool SelectorDialog::is_open() { return selector_open; }

// setupUi must run first, since it creates the widgets whose pointers are copied here. edit and
// special stay null, and the constructor fills them for the forms that have them.
template <class Form>
SelectorDialog::controls SelectorDialog::set_up(Form& form, QDialog* d) {
    form.setupUi(d);
    controls c;
    c.open = form.id_1;
    c.cancel = form.id_2;
    c.new_file = form.id_101;
    c.rename = form.id_102;
    c.remove = form.id_103;
    c.list_place = form.list_place;
    return c;
}

// The order matters: the form supplies list_place for the list, and the window handle, model and
// connections are in place before the list announces itself.
SelectorDialog::SelectorDialog(selector_type type, const std::string& prompt, QWidget* parent)
    : QDialog(parent), type_(type) {
    switch (type) {
        case selector_type::distribution_list: {
            Ui::SELECTOR2 form;
            ui_ = set_up(form, this);
            ui_.edit = form.id_104;
            ui_.edit->setEnabled(static_cast<bool>(list_edit_hook()));
            connect(ui_.edit, &QPushButton::clicked, this, [this] {
                int row = current_row();
                // The hook is tested again at the click, as it may have been cleared since the
                // button was enabled.
                if (row < 0 || !list_edit_hook()) return;
                // The path is worked out while the row is at hand. The selector then ends as
                // rejected, so its caller gets no chosen file, and the editor opens after that.
                std::string path = item_path(type_, model_->items()[static_cast<std::size_t>(row)]);
                reject();
                list_edit_hook()(path);
            });
            break;
        }
        case selector_type::folder: {
            Ui::SELECTORF form;
            ui_ = set_up(form, this);
            ui_.special = form.id_105;
            break;
        }
        default: {
            Ui::SELECTOR form;
            ui_ = set_up(form, this);
        }
    }
    selector_open = true;
    setWindowTitle(from_ansi(prompt));
    handle_ = register_window(this, "SELECTOR", [this](handle, unsigned msg, wparam w, lparam l) {
        return selector_proc(msg, w, l);
    });
    model_ = new ItemListModel(this);
    // Multiple selection is there for Delete, which takes all selected rows; Open and Rename use a
    // single row.
    list_ = new ListControl(id_selector_list, list_multiple_selection, false, this);
    list_->setModel(model_);
    list_->setItemDelegate(new ItemLineDelegate(false, this));
    ui_.list_place->addWidget(list_);
    connect(ui_.open, &QPushButton::clicked, this, &SelectorDialog::open_current);
    connect(ui_.new_file, &QPushButton::clicked, this, &SelectorDialog::new_file);
    connect(ui_.rename, &QPushButton::clicked, this, &SelectorDialog::rename_file);
    connect(ui_.remove, &QPushButton::clicked, this, &SelectorDialog::delete_files);
    connect(ui_.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Folders, distribution lists and rule sets can be both created and renamed here. Address
    // books can only be created, and the remaining types offer neither.
    const bool makes_files = type == selector_type::folder || type == selector_type::distribution_list ||
                             type == selector_type::rule_set;
    ui_.new_file->setEnabled(makes_files || type == selector_type::address_book);
    ui_.rename->setEnabled(makes_files);
    if (QPushButton* b = ui_.special) {
        special_menu_ = new QMenu(this);
        special_menu_->setObjectName(QStringLiteral("special_menu"));
        auto texts = resources().read_list(list_special).value_or(std::vector<std::string>{});
        const char* fallback[] = {"&Reindex selected folders", "&Compress selected folders now", "Cu&t selected item",
                                  "&Paste item into this tray"};
        // The fallback replaces a text that is missing or empty, item by item: a resource list
        // with two texts supplies items 0 and 1, and items 2 and 3 come from the fallback. The
        // index is also the number passed to special, so the order must match its cases.
        for (int i = 0; i < 4; ++i) {
            std::string t = static_cast<std::size_t>(i) < texts.size() && !texts[static_cast<std::size_t>(i)].empty()
                                ? texts[static_cast<std::size_t>(i)]
                                : fallback[i];
            QAction* a = special_menu_->addAction(from_ansi(t));
            a->setObjectName(QStringLiteral("special_%1").arg(i));
            connect(a, &QAction::triggered, this, [this, i] { special(i); });
        }
        connect(b, &QPushButton::clicked, this,
                [this, b] { special_menu_->popup(b->mapToGlobal(QPoint(0, b->height()))); });
    }
    resize(460, 340);
    // Comes last because the message it leads to loads the list, which needs everything set up
    // above.
    list_->announce_created();
}

SelectorDialog::~SelectorDialog() {
    selector_open = false;
    // The registered procedure captures this, so the handle must not outlive the dialog.
    unregister_window(handle_);
}

// Answers 1 for a message it handled and 0 otherwise. For msg_list_activated, w is the row number.
long SelectorDialog::selector_proc(unsigned msg, std::uintptr_t w, std::intptr_t) {
    switch (msg) {
        case msg_list_created:
            reload();
            return 1;
        case msg_list_activated:
            // The activated row is made current first, because open_current takes its row from
            // there.
            list_->setCurrentIndex(model_->index(static_cast<int>(w)));
            open_current();
            return 1;
    }
    return 0;
}

// Prefers the current row, then the first selected one, and answers -1 when there is neither.
int SelectorDialog::current_row() const {
    QModelIndex i = list_->currentIndex();
    if (i.isValid()) return i.row();
    std::vector<int> rows = list_->selected_rows();
    return rows.empty() ? -1 : rows.front();
}

// Loads the items afresh and leaves exactly one row selected. The name is compared without regard
// to case; with no name, or one that is not in the list, row 0 is taken. An empty list gets no
// selection.
void SelectorDialog::reload(const std::string& select_file_name) {
    model_->set_items(selector_items(type_));
    int row = 0;
    for (std::size_t i = 0; i < model_->items().size(); ++i)
        if (!select_file_name.empty() && iequals(model_->items()[i].file_name, select_file_name)) row = static_cast<int>(i);
    if (model_->rowCount() > 0) {
        list_->setCurrentIndex(model_->index(row));
        list_->selectionModel()->select(model_->index(row), QItemSelectionModel::ClearAndSelect);
    }
}

// With no row to open it beeps and the dialog stays open.
void SelectorDialog::open_current() {
    int row = current_row();
    if (row < 0) {
        current_host().beep();
        return;
    }
    const item_record& r = model_->items()[static_cast<std::size_t>(row)];
    path_ = item_path(type_, r);
    title_ = shown_title(r);
    accept();
}

// An extension can veto the operation before any name is asked for.
void SelectorDialog::new_file() {
    if (extension_event_vetoed(event_selector_new, static_cast<long>(type_))) return;
    auto a = ask_name(type_ == selector_type::folder, {}, {}, this);
    if (!a) return;
    if (a->tray) {
        // A new tray is also entered in the main tray, but only if its creation succeeded.
        auto name = create_tray(a->title, main_tray_name, a->file_name);
        if (name) (void)append_to_tray(home_path(main_tray_name), *name);  // reports its own failure
        return;  // trays are not chosen here; the folder manager shows them
    }
    std::string title = a->title;
    // Address-book titles are converted to the OEM character set, in a copy; the other types are
    // created with the ANSI title.
    if (type_ == selector_type::address_book) ansi_to_oem(title);
    auto path = type_ == selector_type::address_book ? create_new_book(title, a->file_name)
                                                     : create_selector_file(type_, a->title, a->file_name);
    if (path) reload(std::string(file_name_part(*path)));
    else if (type_ == selector_type::address_book) current_host().beep();
}

// Works on one row. The file name field starts empty, and leaving it empty keeps the present file
// name.
void SelectorDialog::rename_file() {
    int row = current_row();
    if (row < 0) return;
    item_record r = model_->items()[static_cast<std::size_t>(row)];
    auto a = ask_name(false, shown_title(r), {}, this);
    if (!a) return;
    if (!retitle_selector_file(type_, r, a->title, a->file_name)) return;
    // The name to select again after the reload: a new stem is put in capitals and keeps the old
    // extension, so "notes" typed for LIST.MAI gives NOTES.MAI.
    std::string name = a->file_name.empty() ? r.file_name : ascii_upper(a->file_name) + ascii_upper(extension_of(r.file_name));
    reload(name);
}

// Takes all selected rows, or the current one when none is selected. The reload waits until the
// loop is done, because the row numbers refer to the items as they are now.
void SelectorDialog::delete_files() {
    std::vector<int> rows = list_->selected_rows();
    if (rows.empty() && current_row() >= 0) rows.push_back(current_row());
    bool changed = false;
    for (int row : rows) {
        item_record r = model_->items()[static_cast<std::size_t>(row)];
        // Asked for each item by title; a refusal skips that item and goes on with the next.
        if (!current_host().question(type_ == selector_type::folder ? msg_delete_folder : msg_delete_file,
                                     shown_title(r)))
            continue;
        std::string path = item_path(type_, r);
        if (type_ == selector_type::folder) {
            // A window showing the folder is closed before its files are deleted.
            if (handle open = find_folder_window(path); open != no_window) send_message(open, msg_close);
        }
        // The call stands on the left of || so that it runs even after an earlier deletion has set
        // changed.
        changed = delete_selector_file(type_, r) || changed;
    }
    if (changed) reload();
}

void SelectorDialog::special(int what) {
    int row = current_row();
    if (row < 0) return;
    item_record r = model_->items()[static_cast<std::size_t>(row)];
    std::string path = item_path(type_, r);
    switch (what) {
        case 0:
        case 1:
            // Reindexing and compressing apply to message-file folders; other kinds are passed
            // over without a message.
            if (kind_of_folder(path) != folder_kind::message_file) return;
            if (what == 0) {
                // An open window on this folder is closed before the index is rebuilt.
                if (handle open = find_folder_window(path); open != no_window) send_message(open, msg_close);
                (void)rebuild_index(path);  // reports its own failure
            } else {
                (void)compress_folder(path, true);  // reports its own failure
            }
            // Reloads with the same folder selected again.
            reload(r.file_name);
            return;
        case 2: {
            std::string tray = tray_holding(r.file_name);
            // The tests run in order, so cut_item is reached only for an item that some tray holds
            // and that is not shared. A failure of any of the three beeps.
            if (tray.empty() || (r.flags & item_shared) || !cut_item(r, home_path(tray))) {
                current_host().beep();
                return;
            }
            current_host().warning(msg_item_cut_selector, shown_title(r));
            return;
        }
        case 3:
            if (!paste_item(home_path(main_tray_name))) current_host().beep();
            return;
    }
}

}  // namespace dm::ui
