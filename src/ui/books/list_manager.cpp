/*
 * Shows the distribution lists as rows and carries out the commands on them. Buttons and menu
 * entries both send msg_command to the window's own handle, so proc and then command handle every
 * such action in one place. The vector lists_ and the rows of list_ run in parallel: fill builds
 * both, and insert and the delete command change both together, because a row number is used
 * directly as an index into lists_. Double clicks and drags skip the command path and work from
 * selected_references.
 */
#include "ui/books/list_manager.h"

#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "addressing/book_records.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/resource_file.h"
#include "ui/books/address_drag.h"
#include "ui/books/book_text.h"
#include "ui/books/list_editor.h"
#include "ui/books/paste_target.h"
#include "ui/books/window_placement.h"
#include "ui/controls/file_dialog.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/document_windows.h"
#include "ui/kit/messages.h"
#include "ui_DL.h"
#include "ui_NAMERL.h"

namespace dm::ui {

// The answer is set only in the OK handler, just before the dialog is accepted, so Cancel or
// closing the dialog leaves it nullopt and the result of exec is not needed. A title of blanks
// alone beeps and keeps the dialog open; the file name may be left empty.
std::optional<new_list_answer> ask_new_list(QWidget* parent) {
    QDialog d(parent);
    Ui::NAMERL form;
    form.setupUi(&d);
    std::optional<new_list_answer> answer;
    QObject::connect(form.id_1, &QPushButton::clicked, &d, [&] {
        if (form.id_101->text().trimmed().isEmpty()) {
            current_host().beep();
            return;
        }
        // The two texts leave in different encodings: the title as OEM, the file name as ANSI.
        answer = new_list_answer{to_oem(form.id_101->text().trimmed()), to_ansi(form.id_102->text().trimmed()),
                                 form.id_103->isChecked()};
        d.accept();
    });
    QObject::connect(form.id_2, &QPushButton::clicked, &d, &QDialog::reject);
    d.exec();
    return answer;
}

// The handlers connected here read handle_ when they fire, not when they are connected, so
// registering the window near the end is early enough. fill comes last because it needs list_ and
// its columns.
ListManager::ListManager(QMdiArea* area, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::DL>()), area_(area) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("DL"));
    ui_->setupUi(this);
    setWindowTitle(QString::fromStdString(string_table_text(63).value_or("Distribution Lists")));
    menu_ = new QMenuBar(this);
    layout()->setMenuBar(menu_);
    QMenu* m = menu_->addMenu(QStringLiteral("&Lists"));
    struct item {
        int id;
        const char* text;
    } items[] = {{cmd_list_add, "&Add new list..."}, {cmd_list_delete, "D&elete list"},
                 {cmd_list_edit, "&Edit list..."},  {cmd_list_duplicate, "&Duplicate list..."},
                 {cmd_list_export, "E&xport to text file..."}};
    for (const item& i : items) {
        QAction* a = m->addAction(QString::fromLatin1(i.text));
        a->setObjectName(QStringLiteral("cmd_%1").arg(i.id));
        // The id is copied for the lambda, since items is local to the constructor and is gone by
        // the time the action fires.
        int id = i.id;
        connect(a, &QAction::triggered, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    }
    auto* list = new AddressDragList(this);
    // Dragged rows give their list references.
    list->selected_items = [this] { return selected_references(); };
    list_ = list;
    list_->setObjectName(QStringLiteral("id_110"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("File")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->header()->resizeSection(0, 280);
    ui_->list_place->addWidget(list_);
    setFocusProxy(list_);
    for (QPushButton* b : {ui_->id_101, ui_->id_102, ui_->id_103, ui_->id_175, ui_->id_2}) {
        // The command number comes from the object name: "id_175" without its first three
        // characters is "175", so the button sends 175. A button added to this loop must be named
        // in that way.
        int id = b->objectName().mid(3).toInt();
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    }
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        std::vector<std::string> refs = selected_references();
        // With nothing selected the double click is ignored without a beep; the beep means that
        // the items found no field.
        if (!refs.empty() && !paste_items_or_new_message(this, refs)) current_host().beep();
    });
    handle_ = register_window(this, "DL", [this](handle h, unsigned m, wparam w, lparam l) { return proc(h, m, w, l); });
    fill();
}

ListManager::~ListManager() = default;

// Reads the lists afresh and adds one row for each entry in the same order, which makes row n
// stand for lists_[n]. The first row becomes current, and so selected, when there is one.
void ListManager::fill() {
    lists_ = all_lists();
    list_->clear();
    for (const list_entry& e : lists_) {
        auto* item = new QTreeWidgetItem(list_, {from_oem(e.title), QString::fromStdString(std::string(file_name_part(e.path)))});
        if (e.system_wide)
            for (int c = 0; c < 2; ++c) item->setForeground(c, QColor(0, 0, 128));
    }
    if (!lists_.empty()) list_->setCurrentItem(list_->topLevelItem(0));
}

void ListManager::insert(const list_entry& e) {
    auto at = std::upper_bound(lists_.begin(), lists_.end(), e, [](const list_entry& a, const list_entry& b) {
        return book_compare(a.title, b.title) < 0;
    });
    // The row number is worked out before the vector grows, because the insertion invalidates the
    // iterator.
    int row = static_cast<int>(at - lists_.begin());
    lists_.insert(at, e);
    // The item is created without a parent so that it can be placed at the computed row; giving it
    // list_ here would append it at the end.
    auto* item = new QTreeWidgetItem({from_oem(e.title), QString::fromStdString(std::string(file_name_part(e.path)))});
    if (e.system_wide)
        for (int c = 0; c < 2; ++c) item->setForeground(c, QColor(0, 0, 128));
    list_->insertTopLevelItem(row, item);
    // The old selection is dropped so that the new list alone is selected and the next command
    // applies to it.
    list_->clearSelection();
    list_->setCurrentItem(item);
}

// Qt does not promise selectedItems in row order, hence the sort. Delete relies on ascending rows,
// and Duplicate and Export take the first one as the topmost selected list.
std::vector<int> ListManager::selected_rows() const {
    std::vector<int> rows;
    for (QTreeWidgetItem* i : list_->selectedItems()) rows.push_back(list_->indexOfTopLevelItem(i));
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> ListManager::selected_references() const {
    std::vector<std::string> refs;
    for (int row : selected_rows()) refs.push_back(list_reference(lists_[static_cast<std::size_t>(row)]));
    return refs;
}

bool ListManager::add_list(const new_list_answer& a) {
    auto path = create_list(a.title, a.file_name, a.system_wide);
    if (!path) {
        current_host().beep();
        return false;
    }
    // The row gets the title cut to list_title_max characters, and the path create_list returned,
    // not the file name typed.
    insert({a.title.substr(0, list_title_max), *path, a.system_wide});
    return true;
}

// Answers 1 for a message it handled and 0 for others. A command that beeped or was cancelled
// still counts as handled.
long ListManager::proc(handle, unsigned msg, wparam w, lparam) {
    switch (msg) {
        case msg_command: return command(static_cast<int>(w)) ? 1 : 0;
        case msg_close: close(); return 1;
        default: return 0;
    }
}

// The selected rows are taken once, before the command runs. The button numbers 101, 102 and 103
// share their cases with the menu's add, delete and edit commands; an unknown id gives false.
bool ListManager::command(int id) {
    auto rows = selected_rows();
    switch (id) {
        case 101:
        case cmd_list_add:
            if (auto a = ask_new_list(this)) add_list(*a);
            return true;
        case 102:
        case cmd_list_delete: {
            if (rows.empty()) {
                current_host().beep();
                return true;
            }
            if (!current_host().question(msg_delete_lists)) return true;
            // Rows are removed from the bottom up so that the remaining numbers stay valid. With
            // rows 1 and 3 selected, 3 goes first and 1 is unaffected; the other way round,
            // removing 1 would turn row 3 into row 2.
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
                // The file goes first: when it can't be removed, its entry and row both stay, and
                // the loop carries on with the other lists.
                if (std::remove(lists_[static_cast<std::size_t>(*it)].path.c_str()) != 0) {
                    current_host().beep();
                    continue;
                }
                lists_.erase(lists_.begin() + *it);
                // takeTopLevelItem hands the item over to the caller, so it must be deleted here.
                delete list_->takeTopLevelItem(*it);
            }
            return true;
        }
        case 103:
        case cmd_list_edit:
            for (int row : rows) open_list_editor(area_, lists_[static_cast<std::size_t>(row)].path);
            return true;
        case cmd_list_duplicate: {
            if (rows.empty()) return true;
            auto a = ask_new_list(this);
            if (!a) return true;
            // Only the topmost selected list is copied, however many are selected.
            auto path = duplicate_list(lists_[static_cast<std::size_t>(rows.front())].path, a->title, a->file_name,
                                       a->system_wide);
            if (!path) current_host().beep();
            else insert({a->title, *path, a->system_wide});
            return true;
        }
        case cmd_list_export: {
            if (rows.empty()) return true;
            std::string file;
            if (!file_dialog(file, 260, file_mode_save, 65)) return true;
            // The export is the list file's content, byte for byte as read, again for the topmost
            // selected list only. A failed read and a failed write both end in the same beep.
            auto text = read_file(lists_[static_cast<std::size_t>(rows.front())].path);
            if (!text || !write_file_atomic(file, *text, 0644)) current_host().beep();
            return true;
        }
        case id_dl_paste: {
            // Unlike a double click, Paste never opens a new message; it beeps when the window
            // used before has no field to take the references.
            std::vector<std::string> refs = selected_references();
            if (!refs.empty() && !paste_items(this, refs)) current_host().beep();
            return true;
        }
        case 2:
            close_document_window(this);
            return true;
        default: return false;
    }
}

// Keeps to one list manager: a registered one is brought to the front and returned as it is,
// without reading the lists again.
ListManager* open_list_manager(QMdiArea* area) {
    for (handle h : windows_of_class("DL")) {
        if (auto* w = qobject_cast<ListManager*>(window_widget(h))) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()); sub && area) area->setActiveSubWindow(sub);
            return w;
        }
    }
    auto* w = new ListManager(area);
    add_placed_window(area, w, settings().list_manager_geometry);
    return w;
}

}  // namespace dm::ui
