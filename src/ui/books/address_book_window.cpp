/*
 * Shows one address book file as a sorted list with the details of the current entry, and lets the
 * user change, search, paste, print, import and export it. BookListModel holds index records in
 * name or key order; full entries are read from the file by entry number when needed. Buttons and
 * menu items send msg_command to the window's own handle, and proc() hands it to command().
 * Adding, editing and deleting write the file first and touch the rows only once that has worked.
 * Changed flags and placement stay in memory until the destructor writes them back.
 */
#include "ui/books/address_book_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstring>

#include "addressing/book_csv.h"
#include "addressing/book_from_message.h"
#include "addressing/book_text.h"
#include "addressing/vcard.h"
#include "parse/header.h"
#include "parse/wildcard.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "store/message_ops.h"
#include "ui/books/address_drag.h"
#include "ui/books/book_print.h"
#include "ui/books/book_text.h"
#include "ui/books/entry_dialog.h"
#include "ui/books/search_dialog.h"
#include "ui/books/paste_target.h"
#include "ui/controls/file_dialog.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"
#include "ui/kit/document_windows.h"
#include "ui/kit/messages.h"
#include "ui_ABOOK.h"

namespace dm::ui {
namespace {

// Sorting in memory below this many entries; above it the name index (or
// the key index) is read in its order.
constexpr std::size_t sort_in_memory_below = 500;

// Book text is kept in the OEM character set and goes out to fields as ANSI; the QString in
// between does the conversion.
std::string ansi_of(const std::string& oem) { return to_ansi(from_oem(oem)); }

// by_name must already be in name order. It comes straight back for the name order; for the key
// order the stable sort keeps entries with equal keys in name order. 499 rows are sorted here, 500
// go to key_order().
std::vector<index_record> ordered(const std::string& path, std::vector<index_record> by_name, bool by_key) {
    if (!by_key) return by_name;
    if (by_name.size() >= sort_in_memory_below) return key_order(path, std::move(by_name));
    std::stable_sort(by_name.begin(), by_name.end(),
                     [](const index_record& a, const index_record& b) { return book_compare(a.key, b.key) < 0; });
    return by_name;
}

// Finds the row where r keeps the list sorted, behind entries that compare equal: among Ann, Bob,
// Bob, Carl a new Bob gets row 3. The rows must already be in the order by_key names, as the
// search is binary.
int insert_place(const std::vector<index_record>& rows, const index_record& r, bool by_key) {
    auto it = std::upper_bound(rows.begin(), rows.end(), r, [by_key](const index_record& a, const index_record& b) {
        return book_compare(by_key ? a.key : a.name, by_key ? b.key : b.name) < 0;
    });
    return static_cast<int>(it - rows.begin());
}

}  // namespace

// A reset makes the view drop its selection and current index, so callers that want a row selected
// must choose it again afterwards.
void BookListModel::set_rows(std::vector<index_record> rows, bool by_key) {
    beginResetModel();
    rows_ = std::move(rows);
    by_key_ = by_key;
    endResetModel();
}

// Announcing a single row lets the view keep its other state, unlike the reset in set_rows(). row
// may equal rowCount(), which appends.
void BookListModel::insert_row(int row, const index_record& r) {
    beginInsertRows({}, row, row);
    rows_.insert(rows_.begin() + row, r);
    endInsertRows();
}

void BookListModel::remove_row(int row) {
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

// The table is flat. Without the check on parent a tree view would find the whole list again below
// each row.
int BookListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BookListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant BookListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
    const index_record& r = rows_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
        // The field the list is sorted by comes first, so name and key change places with the
        // order; headerData() must swap in step.
        case 0: return from_oem(by_key_ ? r.key : r.name);
        case 1: return from_oem(by_key_ ? r.name : r.key);
        default: return from_oem(r.phone);
    }
}

QVariant BookListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* by_name[] = {"Name", "Key", "Phone"};
    static const char* by_key[] = {"Key", "Name", "Phone"};
    return QString::fromLatin1((by_key_ ? by_key : by_name)[section]);
}

// The drop flag is also given for an invalid index, the empty space around the rows, since a drop
// adds to the book as a whole.
Qt::ItemFlags BookListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid()) f |= Qt::ItemIsDragEnabled;
    if (writable) f |= Qt::ItemIsDropEnabled;
    return f;
}

QStringList BookListModel::mimeTypes() const {
    return {QString::fromLatin1(book_entries_mime), QString::fromLatin1(address_items_mime)};
}

// Names come from the index records, but addresses need the full entry from the file. An entry
// that cannot be read is left out, so the result may be shorter than rows.
std::vector<std::string> BookListModel::paste_texts(const std::vector<int>& rows) const {
    std::vector<std::string> out;
    for (int row : rows) {
        const index_record& r = rows_[static_cast<std::size_t>(row)];
        if (!paste_addresses) {
            out.push_back(ansi_of(r.name));
            continue;
        }
        book_entry e;
        if (read_entry(path_, r.entry_number, e)) out.push_back(ansi_of(e.email));
    }
    return out;
}

QMimeData* BookListModel::mimeData(const QModelIndexList& indexes) const {
    std::vector<int> rows;
    // Selected rows bring an index for each column, so column 0 stands for the row. The indexes
    // may come in the order of selection, and sorting restores the order of the list.
    for (const QModelIndex& i : indexes)
        if (i.column() == 0) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    // The names or addresses for fields, and the entries for other books.
    QMimeData* m = address_items_data(paste_texts(rows));
    // The first line is the path of this book, followed by an entry number on each further line:
    // path, "3", "7". Entry numbers are sent instead of rows, because dropMimeData() reads the
    // entries from the source file itself.
    QString entries = QString::fromStdString(path_);
    for (int row : rows) entries += QStringLiteral("\n%1").arg(rows_[static_cast<std::size_t>(row)].entry_number);
    m->setData(QString::fromLatin1(book_entries_mime), entries.toUtf8());
    return m;
}

bool BookListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
    return writable && data->hasFormat(QString::fromLatin1(book_entries_mime));
}

// Also called directly by AddressBookWindow::paste() to copy between two books. The drop position
// is ignored, as the sort order decides where entries show. Entries that cannot be read are
// skipped together with their numbers, so numbers lists exactly what is being copied.
bool BookListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) {
    if (!canDropMimeData(data, Qt::CopyAction, 0, 0, {})) return false;
    QStringList lines = QString::fromUtf8(data->data(QString::fromLatin1(book_entries_mime))).split(QChar('\n'));
    std::string source = lines.value(0).toStdString();
    // Without this check a drag that ends in the list it began in would add the same entries a
    // second time.
    if (source == path_) {
        current_host().error(msg_dropped_on_own_book);
        return false;
    }
    std::vector<book_entry> entries;
    std::vector<std::uint32_t> numbers;
    for (int i = 1; i < lines.size(); ++i) {
        book_entry e;
        auto n = static_cast<std::uint32_t>(lines[i].toULong());
        if (read_entry(source, n, e)) {
            entries.push_back(e);
            numbers.push_back(n);
        }
    }
    // The copies must be in this book before anything is deleted from the source; if appending
    // fails, the source keeps its entries.
    if (entries.empty() || !append_entries(path_, entries)) return false;
    // Alt held at the drop: the entries move.
    if ((QApplication::keyboardModifiers() & Qt::AltModifier) && book_writable(source)) delete_entries(source, numbers);
    return true;
}

AddressBookWindow::AddressBookWindow(std::string path, const std::string& title, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::ABOOK>()), path_(std::move(path)) {
    // Closing deletes the window, and with it runs the destructor that saves the flags and
    // placement.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ABOOK"));
    ui_->setupUi(this);
    menu_ = new QMenuBar(this);
    layout()->setMenuBar(menu_);
    // Asked once. The buttons, the menu, the drop handling and the destructor go by this value for
    // the life of the window.
    writable_ = book_writable(path_);
    setWindowTitle(from_oem(title) + (writable_ ? QString() : QStringLiteral(" (read-only)")));

    model_ = new BookListModel(path_, this);
    model_->writable = writable_;
    list_ = new QTreeView(this);
    list_->setObjectName(QStringLiteral("id_110"));
    list_->setRootIsDecorated(false);
    // The view need not measure each row, which matters for long books.
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(writable_);
    // No indicator is drawn, since the place of a drop has no effect.
    list_->setDropIndicatorShown(false);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    // With a move the view itself would try to remove the dragged rows. Whether entries move is
    // decided in dropMimeData() by the Alt key.
    list_->setDefaultDropAction(Qt::CopyAction);
    list_->setModel(model_);
    list_->header()->setStretchLastSection(true);
    list_->installEventFilter(this);
    ui_->list_place->addWidget(list_);
    setFocusProxy(list_);

    for (QPushButton* b : {ui_->id_101, ui_->id_102, ui_->id_103, ui_->id_104, ui_->id_2}) {
        // The command number is taken from the object name: "id_101" without its first three
        // characters gives 101.
        int id = b->objectName().mid(3).toInt();
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    }
    for (QPushButton* b : {ui_->id_101, ui_->id_102, ui_->id_103}) b->setEnabled(writable_);
    // The selection model exists only after setModel(). Any change of the current row ends the
    // typed search, also one made by type_ahead(), which therefore puts its text back.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        search_.clear();
        show_details();
    });
    connect(list_, &QTreeView::doubleClicked, this, [this] { paste(true); });
    handle_ = register_window(this, "ABOOK", [this](handle h, unsigned m, wparam w, lparam l) { return proc(h, m, w, l); });
    // The menu has to exist before reload(), which ticks its items.
    build_menu();
    reload();
    // Only the size is restored here. The position belongs to the surrounding sub window, and
    // open_address_book() sets it from stored_position().
    if (header_.left > 0 && header_.width > 0) resize(header_.width, header_.height);
}

AddressBookWindow::~AddressBookWindow() {
    // The flags and placement go back into books of the home directory.
    const std::string& home = identity().home_dir;
    QWidget* top = window();
    bool main_minimised = top && top != this && top->isMinimized();
    if (!writable_ || home.empty() || main_minimised || path_.size() < home.size() ||
        !iequals(std::string_view(path_).substr(0, home.size()), home))
        return;
    // The header is read again so that the fields not set below keep what the file holds now.
    // Paste mode and sort order live in the model and not in header_.
    auto h = read_book_header(path_);
    if (!h) return;
    h->exclude_from_aliases = header_.exclude_from_aliases;
    h->paste_mode = model_->paste_addresses ? book_paste_addresses : book_paste_names;
    h->sort_order = model_->by_key() ? book_sort_by_key : book_sort_by_name;
    // Inside the main window the parent is the sub window, and its position counts. The size is
    // that of this widget, because the constructor applies it to this widget too.
    QWidget* frame = parentWidget() ? parentWidget() : this;
    if (!frame->isMinimized()) {
        // A left edge of 0 or less means no stored place to stored_position(), so a window at -20
        // is saved as 1.
        h->left = static_cast<std::int16_t>(std::max(1, frame->x()));
        h->top = static_cast<std::int16_t>(frame->y());
        h->width = static_cast<std::int16_t>(width());
        h->height = static_cast<std::int16_t>(height());
    }
    write_book_header(path_, *h);
}

void AddressBookWindow::build_menu() {
    QMenu* m = menu_->addMenu(QStringLiteral("Address&book"));
    // An id of 0 makes a separator, the text behind the tab is the shortcut, and changes marks an
    // item that is disabled in a read-only book.
    struct item {
        int id;
        const char* text;
        bool changes;
    } items[] = {
        {cmd_book_find, "&Find...\tCtrl+F", false},        {cmd_book_find_again, "Find a&gain\tCtrl+G", false},
        {0, nullptr, false},                                {cmd_book_sort_key, "Sort by &key", false},
        {cmd_book_sort_name, "Sort by &name", false},      {0, nullptr, false},
        {cmd_book_export, "Export to text file...", false}, {cmd_book_import, "Import from text file...", true},
        {0, nullptr, false},                                {cmd_book_paste_names, "Paste na&mes", false},
        {cmd_book_paste_addresses, "Paste &addresses", false}, {cmd_book_resolve_aliases, "&Resolve aliases", false},
    };
    for (const item& i : items) {
        if (!i.id) {
            m->addSeparator();
            continue;
        }
        QString t = QString::fromLatin1(i.text);
        QAction* a = m->addAction(t.section(QChar('\t'), 0, 0));
        // update_ticks() finds the actions by this name.
        a->setObjectName(QStringLiteral("cmd_%1").arg(i.id));
        a->setData(i.id);
        if (t.contains(QChar('\t'))) {
            a->setShortcut(QKeySequence(t.section(QChar('\t'), 1)));
            // The key works only while the book or a child of it has the focus. For that the
            // action must belong to this widget as well as to the menu.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        a->setEnabled(!i.changes || writable_);
        if (i.id != cmd_book_find && i.id != cmd_book_find_again && i.id != cmd_book_export && i.id != cmd_book_import)
            a->setCheckable(true);
        int id = i.id;
        connect(a, &QAction::triggered, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    }
    // Ctrl+P is the main window's key: it passes the command on to the
    // active book.
    m->addSeparator();
    QAction* print = m->addAction(QStringLiteral("&Print..."));
    print->setObjectName(QStringLiteral("cmd_%1").arg(cmd_print));
    print->setData(cmd_print);
    set_document_key(print, QStringLiteral("Ctrl+P"));
    connect(print, &QAction::triggered, this, [this] { send_message(handle_, msg_command, cmd_print); });
}

// Choosing a checkable item flips its tick by itself, so the ticks are set from the real state
// after the command. Otherwise choosing "Sort by key" twice would leave it unticked.
void AddressBookWindow::update_ticks() {
    auto tick = [this](int id, bool on) {
        if (auto* a = menu_->findChild<QAction*>(QStringLiteral("cmd_%1").arg(id))) a->setChecked(on);
    };
    tick(cmd_book_sort_key, model_->by_key());
    tick(cmd_book_sort_name, !model_->by_key());
    tick(cmd_book_paste_names, !model_->paste_addresses);
    tick(cmd_book_paste_addresses, model_->paste_addresses);
    tick(cmd_book_resolve_aliases, !header_.exclude_from_aliases);
}

// Flags, paste mode and sort order are taken from the file only while the list is empty, as on the
// first load. Later reloads keep what was changed in this window, which the file does not have
// until the destructor runs.
void AddressBookWindow::reload() {
    auto view = load_book(path_);
    if (!view) return;  // the list is simply not refreshed
    if (model_->rowCount() == 0 && list_->model()) {
        header_ = view->header;
        model_->paste_addresses = header_.paste_mode == book_paste_addresses;
    }
    // A damaged book still shows the entries load_book() returned; the status line only tells of
    // the problem.
    if (!view->problem.empty())
        current_host().status("The address book " + path_ + " is damaged: " + view->problem);
    bool by_key = model_->rowCount() == 0 ? header_.sort_order == book_sort_by_key : model_->by_key();
    model_->set_rows(ordered(path_, std::move(view->index), by_key), by_key);
    update_ticks();
    // set_rows() has reset the model and dropped the current index, so the first row becomes
    // current.
    if (model_->rowCount() > 0 && !list_->currentIndex().isValid()) list_->setCurrentIndex(model_->index(0, 0));
    // An empty list has no current row to change to, so the labels are brought up to date by hand.
    show_details();
}

// Only left decides whether a place is stored; top may be 0 or negative.
std::optional<QPoint> AddressBookWindow::stored_position() const {
    if (header_.left <= 0) return std::nullopt;
    return QPoint(header_.left, header_.top);
}

// Sorted, so that front() is the topmost selected row for edit() and remove(), and entries are
// pasted, printed and exported in list order.
std::vector<int> AddressBookWindow::selected_rows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : list_->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Making another row current raises currentChanged, which clears search_ and refreshes the
// details.
void AddressBookWindow::select_row(int row) {
    QModelIndex i = model_->index(row, 0);
    list_->setCurrentIndex(i);
    list_->selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->scrollTo(i);
}

// pane indexes the three labels and must be 0 to 2.
QString AddressBookWindow::details_text(int pane) const {
    QLabel* labels[] = {ui_->id_201, ui_->id_202, ui_->id_203};
    return labels[pane]->text();
}

// The entry is read from the file at every call. With no current row, or an entry that cannot be
// read, the labels are emptied so that they do not go on showing the previous one.
void AddressBookWindow::show_details() {
    QModelIndex i = list_->currentIndex();
    book_entry e;
    if (!i.isValid() || !read_entry(path_, model_->rows()[static_cast<std::size_t>(i.row())].entry_number, e)) {
        for (QLabel* l : {ui_->id_201, ui_->id_202, ui_->id_203}) l->clear();
        return;
    }
    auto q = [](const std::string& s) { return from_oem(s); };
    ui_->id_201->setText(q(e.name) + QChar('\n') + q(e.company));
    ui_->id_202->setText(q(e.phone) + QStringLiteral("\nFax: ") + q(e.fax));
    ui_->id_203->setText(q(e.street) + QChar('\n') + q(e.post) + QChar('\n') + q(e.email) + QChar('\n') + q(e.notes));
}

long AddressBookWindow::proc(handle, unsigned msg, wparam w, lparam l) {
    switch (msg) {
        case msg_command: return command(static_cast<int>(w)) ? 1 : 0;
        case msg_close: close(); return 1;
        // w is the folder and l the address of a message_summary, which must stay valid until the
        // call returns. A zero l does nothing but still answers 1.
        case msg_book_add_sender:
            // A message dropped from a folder window: its sender, edited
            // in ABEDIT, becomes a new entry.
            if (l) add_sender(*reinterpret_cast<const message_summary*>(l), static_cast<int>(w));
            return 1;
        default: return 0;
    }
}

// Answers whether the id is known, not whether anything was done: add() in a read-only book does
// nothing and still gives true.
bool AddressBookWindow::command(int id) {
    switch (id) {
        case id_abook_add: add(); return true;
        case id_abook_edit: edit(); return true;
        case id_abook_delete: remove(); return true;
        case id_abook_paste: paste(); return true;
        case id_abook_close:
            close_document_window(this);
            return true;
        case cmd_book_find: find(false); return true;
        case cmd_book_find_again: find(true); return true;
        case cmd_book_sort_key:
        case cmd_book_sort_name: {
            bool by_key = id == cmd_book_sort_key;
            // The copy is put in name order first, because ordered() expects that whichever order
            // is wanted.
            std::vector<index_record> rows = model_->rows();
            std::stable_sort(rows.begin(), rows.end(), [](const index_record& a, const index_record& b) {
                return book_compare(a.name, b.name) < 0;
            });
            model_->set_rows(ordered(path_, std::move(rows), by_key), by_key);
            update_ticks();
            return true;
        }
        case cmd_book_paste_names:
        case cmd_book_paste_addresses:
            model_->paste_addresses = id == cmd_book_paste_addresses;
            update_ticks();
            return true;
        case cmd_book_resolve_aliases:
            // This changes the flag in memory alone. The menu shows the opposite sense: the item
            // is ticked while the book is not excluded.
            header_.exclude_from_aliases = !header_.exclude_from_aliases;
            update_ticks();
            return true;
        case cmd_book_export: export_entries(); return true;
        case cmd_book_import: import_entries(); return true;
        case cmd_print: print(); return true;
        default: return false;
    }
}

// Writes the entry, then inserts its row in place instead of loading the book again. The row is
// made from the stored form, with the number write_entry() put in n.
bool AddressBookWindow::add_entry(const book_entry& e) {
    std::uint32_t n = 0;
    if (write_entry(path_, e, n) == write_result::failed) {
        current_host().beep();
        return false;
    }
    index_record r = index_of(stored_form(e), n);
    int row = insert_place(model_->rows(), r, model_->by_key());
    model_->insert_row(row, r);
    select_row(row);
    return true;
}

void AddressBookWindow::add_sender(const message_summary& s, int folder) {
    // A read-only book is treated like a message whose text cannot be had: both end in the beep.
    auto text = writable_ ? message_text(s, folder) : std::nullopt;
    if (!text) {
        current_host().beep();
        return;
    }
    book_entry e = entry_of_sender(*text);
    if (!edit_entry_dialog(e, directory_part(path_), this)) return;
    add_entry(e);
}

namespace {

// The sender of the message a reader used before the book shows: its
// reply address, the name of its From line and its Organization line.
book_entry sender_of_reader(QWidget* w) {
    handle h = w ? window_handle(w) : no_window;
    // If the window used before is not a reader, the empty entry lets add() start from a blank
    // form.
    if (h == no_window || window_class(h) != "READER") return {};
    // The buffer takes the header name in and brings the answer out. It starts as zeros and at
    // most size - 1 bytes are copied, so the name stays terminated. An answer of 0 gives an empty
    // string.
    auto ask = [h](unsigned msg, const char* name) {
        std::array<char, header_line_size> buffer{};
        if (name) std::strncpy(buffer.data(), name, buffer.size() - 1);
        if (!send_message(h, msg, buffer.size(), reinterpret_cast<lparam>(buffer.data()))) return std::string();
        return std::string(buffer.data());
    };
    std::string from = ask(msg_reader_header, "From:");
    std::string organization = ask(msg_reader_header, "Organization:");
    // The two lines are put back into the form of a message head, so that entry_of_sender() can
    // parse them as it does in add_sender(). The reply address then replaces the address it found,
    // cut to one less than the field width.
    book_entry e = entry_of_sender("From: " + from + "\nOrganization: " + organization + "\n\n");
    e.email = ask(msg_reader_reply_address, nullptr).substr(0, field_layout(entry_field::email).width - 1);
    return e;
}

}  // namespace

void AddressBookWindow::add() {
    if (!writable_) return;
    // Add while a message is being read starts from its sender.
    book_entry e = sender_of_reader(window_used_before(this));
    if (!edit_entry_dialog(e, directory_part(path_), this)) return;
    add_entry(e);
}

void AddressBookWindow::edit() {
    auto rows = selected_rows();
    if (!writable_ || rows.empty()) return;
    // Only the topmost selected row is edited. The record is copied, because remove_row() below
    // takes the original out of the model.
    index_record r = model_->rows()[static_cast<std::size_t>(rows.front())];
    book_entry e;
    if (!read_entry(path_, r.entry_number, e)) return;
    // The dialog may change the name, so the old one is kept for write_entry().
    std::string old = e.name;
    if (!edit_entry_dialog(e, directory_part(path_), this)) return;
    std::uint32_t n = r.entry_number;
    if (write_entry(path_, e, n, &old) == write_result::failed) {
        current_host().beep();
        return;
    }
    // The old row goes first, so that insert_place() searches rows without the outdated record. An
    // entry renamed from Ann to Zed moves from its old place to the new one.
    model_->remove_row(rows.front());
    index_record now = index_of(stored_form(e), n);
    int row = insert_place(model_->rows(), now, model_->by_key());
    model_->insert_row(row, now);
    select_row(row);
}

void AddressBookWindow::remove() {
    auto rows = selected_rows();
    if (!writable_ || rows.empty()) return;
    std::vector<std::uint32_t> numbers;
    for (int row : rows) numbers.push_back(model_->rows()[static_cast<std::size_t>(row)].entry_number);
    if (!delete_entries(path_, numbers)) {
        current_host().error(msg_book_operation_failed, "1");
        return;
    }
    list_->setCurrentIndex({});
    // The list is emptied before loading, so deleted entries do not stay visible if load_book()
    // fails. reload() would not do here: it takes an empty list for a first load and would replace
    // the flags and sort order of this window with those of the file.
    model_->set_rows({}, model_->by_key());
    auto view = load_book(path_);
    if (!view) {
        current_host().error(msg_book_operation_failed, "2");
        return;
    }
    model_->set_rows(ordered(path_, std::move(view->index), model_->by_key()), model_->by_key());
    // The row that moved up is selected, or the last one: deleting rows 3 and 4 of five leaves
    // three, and min(3, 2) selects row 2.
    if (model_->rowCount() > 0) select_row(std::min(rows.front(), model_->rowCount() - 1));
    show_details();
}

// A double click goes to an address field or a new message and never into another book.
void AddressBookWindow::paste(bool double_click) {
    auto rows = selected_rows();
    if (rows.empty()) return;
    // Into another book used before this one: the entries are added there.
    if (auto* other = qobject_cast<AddressBookWindow*>(window_used_before(this)); other && !double_click) {
        // Uses the same data as a drag, so the rules of dropMimeData() hold here too, the Alt key
        // included. The unique_ptr frees the data, which no drag object takes over.
        QModelIndexList indexes;
        for (int row : rows) indexes << model_->index(row, 0);
        std::unique_ptr<QMimeData> data(model_->mimeData(indexes));
        if (!other->model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, {})) current_host().beep();
        // dropMimeData() writes to the file and leaves the rows alone, so the other window has to
        // load its book again.
        other->reload();
        return;
    }
    auto texts = model_->paste_texts(rows);
    if (!(double_click ? paste_items_or_new_message(this, texts) : paste_items(this, texts))) current_host().beep();
}

// A repeated search with a remembered text skips the dialog and goes on behind found_; a new one
// sets found_ to -1 and so starts at row 0. The search does not wrap: after the last match it
// beeps and found_ stays.
void AddressBookWindow::find(bool again) {
    if (!again || find_text_.empty()) {
        bool all = false;
        std::string text = find_text_;
        if (!search_dialog(text, all, this)) return;
        find_text_ = text;
        found_ = -1;
        if (all) {
            // Plain text matches anywhere in the name or key: "smith" becomes "*smith*". Text with
            // wildcards of its own is used as typed.
            std::string pattern = is_wildcard_text(text) ? text : "*" + text + "*";
            bool any = false;
            for (int row = 0; row < model_->rowCount(); ++row) {
                const index_record& r = model_->rows()[static_cast<std::size_t>(row)];
                if (wildcard_match(pattern, r.name) || wildcard_match(pattern, r.key)) {
                    // Without a clear flag the matches are added to the rows already selected.
                    // found_ stays -1, so a following "Find again" goes to the first match.
                    list_->selectionModel()->select(model_->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
                    any = true;
                }
            }
            if (!any) current_host().beep();
            return;
        }
    }
    std::string pattern = is_wildcard_text(find_text_) ? find_text_ : "*" + find_text_ + "*";
    for (int row = found_ + 1; row < model_->rowCount(); ++row) {
        const index_record& r = model_->rows()[static_cast<std::size_t>(row)];
        if (wildcard_match(pattern, r.name) || wildcard_match(pattern, r.key)) {
            found_ = row;
            select_row(row);
            return;
        }
    }
    current_host().beep();
}

// With nothing selected the whole book is meant, in list order. Entries that cannot be read are
// left out.
std::vector<book_entry> AddressBookWindow::chosen_entries() const {
    auto rows = selected_rows();
    if (rows.empty())
        for (int i = 0; i < model_->rowCount(); ++i) rows.push_back(i);
    std::vector<book_entry> entries;
    for (int row : rows) {
        book_entry e;
        if (read_entry(path_, model_->rows()[static_cast<std::size_t>(row)].entry_number, e)) entries.push_back(e);
    }
    return entries;
}

void AddressBookWindow::print() {
    auto form = choose_book_print_form(this);
    if (!form) return;
    print_text(book_print_job(header_.title, chosen_entries(), *form), this);
}

void AddressBookWindow::export_entries() {
    std::string file;
    if (!file_dialog(file, 260, file_mode_save, 65)) return;
    std::vector<book_entry> entries = chosen_entries();
    // The extension chooses the format without regard to case, so "friends.CSV" is written as CSV.
    // Any other extension, or none, gives the book's text format.
    std::string_view ext = extension_of(file_name_part(file));
    std::string text = iequals(ext, ".vcf")   ? format_vcards(entries)
                       : iequals(ext, ".csv") ? format_csv(entries)
                                              : format_book_text(entries);
    if (!write_file_atomic(file, text, 0644)) current_host().beep();
}

void AddressBookWindow::import_entries() {
    if (!writable_) return;
    std::string file;
    if (!file_dialog(file, 260, file_mode_open, 64)) return;
    auto text = read_file(file);
    if (!text) {
        current_host().beep();
        return;
    }
    std::vector<book_entry> entries;
    std::string_view ext = extension_of(file_name_part(file));
    if (iequals(ext, ".vcf")) {
        entries = parse_vcards(*text);
    } else if (iequals(ext, ".csv")) {
        std::string problem;
        // A CSV file that cannot be parsed leaves entries empty, so after the status line the
        // method returns below with the book unchanged.
        if (auto rows = parse_csv(*text, problem)) entries = std::move(*rows);
        else current_host().status(file + ": " + problem);
    } else {
        entries = parse_book_text(*text).entries;
    }
    if (entries.empty()) return;
    if (!append_entries(path_, entries)) current_host().beep();
    // Appending changes only the file; loading the book again puts the new entries in their sorted
    // places.
    reload();
}

// Collects typed characters in search_, up to 14, and selects the first row whose sorted field
// begins with them: "s" and then "m" goes to the first entry in "sm". Backspace shortens the text
// and searches again from the top; once it is empty, the list just scrolls to its start.
void AddressBookWindow::type_ahead(const QString& text, bool backspace) {
    if (backspace) {
        if (!search_.empty()) search_.pop_back();
    } else {
        if (search_.size() >= 14) return;
        search_ += to_oem(text);
    }
    std::string keep = search_;
    if (search_.empty()) {
        list_->scrollToTop();
        return;
    }
    for (int row = 0; row < model_->rowCount(); ++row) {
        const index_record& r = model_->rows()[static_cast<std::size_t>(row)];
        if (book_prefix(model_->by_key() ? r.key : r.name, search_)) {
            select_row(row);
            search_ = keep;  // selecting clears it
            return;
        }
    }
    current_host().beep();
}

bool AddressBookWindow::eventFilter(QObject* o, QEvent* e) {
    if (o == list_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Keys with Ctrl or Alt are left to the shortcuts and the list and do not touch the typed
        // search.
        if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        if (k->key() == Qt::Key_Backspace) {
            type_ahead({}, true);
            return true;
        }
        QString t = k->text();
        if (t.size() == 1 && t[0].isLetterOrNumber()) {
            type_ahead(t, false);
            return true;
        }
        // Another printable character, such as a blank, ends the typed search and still reaches
        // the list. Arrow keys carry no printable text; they end it by changing the current row.
        if (!t.isEmpty() && t[0].isPrint()) search_.clear();
    }
    return QWidget::eventFilter(o, e);
}

AddressBookWindow* open_address_book(QMdiArea* area, const std::string& path, const std::string& title) {
    // A book that is already open is brought forward, with its path compared without regard to
    // case. Two windows on one file would hold separate rows and each write its own flags back on
    // closing.
    for (handle h : windows_of_class("ABOOK")) {
        auto* w = qobject_cast<AddressBookWindow*>(window_widget(h));
        if (w && iequals(w->path(), path)) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) area->setActiveSubWindow(sub);
            w->setFocus();
            return w;
        }
    }
    auto* w = new AddressBookWindow(path, title);
    // Without an area the book is a window of its own, with its stored size but not its stored
    // position.
    if (!area) {
        w->show();
        return w;
    }
    QMdiSubWindow* sub = add_document_window(area, w);
    // Where the book was when it was last closed, else the next cascade place.
    if (auto at = w->stored_position()) sub->move(*at);
    return w;
}

}  // namespace dm::ui
