/*
 * Builds two list windows, one filled by a search on demand and one filled at construction, and
 * feeds the first column of the selected rows to the paste functions. Both take their list from
 * make_list, so dragging, type-ahead and pasting work from column 0. Each keeps the rows behind
 * its list in rows_, and a refill replaces rows_ and the list items together. The open functions
 * keep one window of each type per MDI area and pass on the settings field that holds its place.
 */
#include "ui/books/user_windows.h"

#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>
#include <unistd.h>

#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "ui/books/address_drag.h"
#include "ui/books/book_text.h"
#include "ui/books/list_type_ahead.h"
#include "ui/books/paste_target.h"
#include "ui/books/window_placement.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/document_windows.h"

namespace dm::ui {
namespace {

std::vector<std::string> selected_texts(QTreeWidget* l);

// The rows drag their first column (the name or address Paste gives) and
// answer type-ahead on it.
QTreeWidget* make_list(QWidget* parent, const QStringList& columns) {
    auto* l = new AddressDragList(parent);
    // The selection is read when the callback runs, not now, while the list is still empty.
    l->selected_items = [l] { return selected_texts(l); };
    add_type_ahead(l);
    l->setObjectName(QStringLiteral("list"));
    l->setColumnCount(columns.size());
    l->setHeaderLabels(columns);
    l->setRootIsDecorated(false);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->header()->resizeSection(0, 160);
    return l;
}

// Walks the rows from top to bottom, so the result follows the display order whatever order the
// rows were selected in; selectedItems() makes no such promise.
std::vector<std::string> selected_texts(QTreeWidget* l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        if (l->topLevelItem(i)->isSelected()) out.push_back(to_ansi(l->topLevelItem(i)->text(0)));
    return out;
}

// Finds an open window by its widget type, not by name. Without an area there is nothing to look
// through, so a new window is built on each call.
template <class W>
void open_single(QMdiArea* area, const char* name, quad& placement) {
    if (area)
        for (QMdiSubWindow* sub : area->subWindowList())
            if (auto* w = qobject_cast<W*>(sub->widget())) {
                area->setActiveSubWindow(sub);
                // A reused login list is read again because logins change; a new one fills itself
                // in its constructor. A reused user list keeps its last search.
                if constexpr (std::is_same_v<W, LoginList>) w->refresh();
                return;
            }
    auto* w = new W;
    w->setObjectName(QString::fromLatin1(name));
    add_placed_window(area, w, placement);
}

}  // namespace
}  // namespace dm::ui

#include "ui_LLIST.h"
#include "ui_ULIST.h"

namespace dm::ui {

UserList::UserList(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::ULIST>()) {
    // Qt deletes the widget once a close is accepted, so a pointer to it must not be kept beyond
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->setupUi(this);
    setWindowTitle(QString::fromStdString(string_table_text(43).value_or("User Lookup")));
    list_ = make_list(this, {QStringLiteral("User"), QStringLiteral("Name")});
    ui_->list_place->addWidget(list_);
    // Without a network module there are no servers to choose.
    ui_->id_102->setEnabled(!program().module_less);
    if (!program().module_less && !identity().file_server.empty())
        ui_->id_102->addItem(from_ansi(identity().file_server));
    connect(ui_->id_103, &QPushButton::clicked, this, &UserList::search);
    connect(ui_->id_101, &QLineEdit::returnPressed, this, &UserList::search);
    auto paste = [this] {
        if (!paste_items(this, selected_texts(list_))) current_host().beep();
    };
    connect(ui_->id_105, &QPushButton::clicked, this, paste);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!paste_items_or_new_message(this, selected_texts(list_))) current_host().beep();
    });
    connect(ui_->id_2, &QPushButton::clicked, this, [this] { close_document_window(this); });
}

UserList::~UserList() = default;

void UserList::search() {
    std::string typed = to_ansi(ui_->id_101->text());
    rows_ = search_users(typed);
    list_->clear();
    // The two columns arrive in different encodings, ANSI and OEM. Giving the list as parent
    // appends the item and hands over its ownership.
    for (const user_row& r : rows_) new QTreeWidgetItem(list_, {from_ansi(r.address), from_oem(r.description)});
    // typed was taken before this, so an empty field is searched as an empty string and the marker
    // appears only afterwards.
    if (typed.empty()) ui_->id_101->setText(QStringLiteral("<All>"));
}

LoginList::LoginList(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::LLIST>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->setupUi(this);
    setWindowTitle(QString::fromStdString(string_table_text(56).value_or("Current logins")));
    list_ = make_list(this, {QStringLiteral("User"), QStringLiteral("Full name"), QStringLiteral("Connection")});
    ui_->list_place->addWidget(list_);
    connect(ui_->id_102, &QPushButton::clicked, this, [this] {
        if (list_->selectedItems().isEmpty()) return;
        bool ok = false;
        QString prompt = QString::fromStdString(string_table_text(57).value_or("Enter message to send"));
        QString text = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal, {}, &ok);
        // Cancel and an empty text end quietly; the beep is kept for a message that reached
        // nobody.
        if (ok && !text.isEmpty() && !send(to_ansi(text))) current_host().beep();
    });
    auto paste = [this] {
        if (!paste_items(this, selected_texts(list_))) current_host().beep();
    };
    connect(ui_->id_103, &QPushButton::clicked, this, paste);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!paste_items_or_new_message(this, selected_texts(list_))) current_host().beep();
    });
    connect(ui_->id_2, &QPushButton::clicked, this, [this] { close_document_window(this); });
    refresh();
}

LoginList::~LoginList() = default;

// Item i of the list and rows_[i] describe the same login. send() looks users up by that index, so
// the list must not be sorted or filled in another order.
void LoginList::refresh() {
    rows_ = logged_in_users();
    list_->clear();
    for (const login_row& r : rows_)
        new QTreeWidgetItem(list_, {from_ansi(r.user), from_oem(r.full_name), QString::number(r.connection)});
}

bool LoginList::send(const std::string& text) {
    // The sender's connection: the first login of this user.
    int own = 0;
    // With this user on connections 3 and 7, in that order, own becomes 3; it stays 0 when the
    // user is not in the list.
    for (const login_row& r : rows_)
        if (r.user == identity().user_name) {
            own = r.connection;
            break;
        }
    std::string message = network_message_text(identity().user_name, own, text);
    bool any = false;
    // The |= does not short-circuit, so sending goes on after the first success, and true means
    // that at least one call succeeded. A user with two selected rows is sent the message twice.
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected())
            any |= send_network_message(rows_[static_cast<std::size_t>(i)].user, message);
    return any;
}

// The geometry field goes down by reference and is written when the window closes, so it must
// outlive the window.
void open_user_list(QMdiArea* area) { open_single<UserList>(area, "ULIST", settings().user_list_geometry); }
void open_login_list(QMdiArea* area) { open_single<LoginList>(area, "LLIST", settings().logged_in_geometry); }

}  // namespace dm::ui
