// The address book window (ABOOK, procedures mdi_ab_proc and abook_proc):
// the book's entries in name or key order, three columns (name, key and
// phone, or key, name and phone), a details pane, the buttons Add, Delete,
// Edit, Paste and Close, and the menu "Address&book". A book the user may
// not write opens read-only: nothing that changes it is offered.
//
// Rows are the book's name index records; an entry is read from the file
// when it is shown, edited or pasted. Dragging rows gives their names or
// addresses (the paste mode) to a text field, or their entries to another
// book (Alt: moved).
#pragma once

#include <QAbstractTableModel>
#include <QPoint>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressing/address_book.h"
#include "ui/kit/window.h"

class QMenuBar;
class QTreeView;
class QMdiArea;

namespace Ui {
class ABOOK;
}

namespace dm {
struct message_summary;
}

namespace dm::ui {

constexpr int id_abook_add = 101;
constexpr int id_abook_delete = 102;
constexpr int id_abook_edit = 103;
constexpr int id_abook_paste = 104;
constexpr int id_abook_close = 2;

constexpr int cmd_book_sort_key = 144;
constexpr int cmd_book_sort_name = 145;
constexpr int cmd_book_find = 146;
constexpr int cmd_book_find_again = 147;
constexpr int cmd_book_paste_names = 148;
constexpr int cmd_book_paste_addresses = 149;
constexpr int cmd_book_resolve_aliases = 157;
constexpr int cmd_book_export = 177;
constexpr int cmd_book_import = 178;

// The mime type of dragged entries: the book's path, then the entry
// numbers, one per line.
constexpr const char* book_entries_mime = "application/x-dovrel-book-entries";

class BookListModel : public QAbstractTableModel {
public:
    BookListModel(std::string path, QObject* parent) : QAbstractTableModel(parent), path_(std::move(path)) {}
    std::vector<index_record>& rows() { return rows_; }
    void set_rows(std::vector<index_record> rows, bool by_key);
    void insert_row(int row, const index_record& r);
    void remove_row(int row);
    bool by_key() const { return by_key_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&) override;

    // The texts dragged or pasted for rows: names or addresses (ANSI).
    std::vector<std::string> paste_texts(const std::vector<int>& rows) const;
    bool paste_addresses = false;
    bool writable = true;

private:
    std::string path_;
    std::vector<index_record> rows_;
    bool by_key_ = false;
};

class AddressBookWindow : public QWidget {
    Q_OBJECT
public:
    AddressBookWindow(std::string path, const std::string& title, QWidget* parent = nullptr);
    ~AddressBookWindow() override;

    handle window_id() const { return handle_; }
    const std::string& path() const { return path_; }
    BookListModel* model() const { return model_; }
    QTreeView* list() const { return list_; }
    bool read_only() const { return !writable_; }
    std::vector<int> selected_rows() const;
    // Reloads the rows from the book (after a change by anyone).
    void reload();
    // Adds an entry as the Add button does after its dialog (extension
    // modules, drops): appended, shown at its place and selected.
    bool add_entry(const book_entry& e);
    void select_row(int row);
    QString details_text(int pane) const;
    // The window's place in the MDI area kept in the book's header.
    std::optional<QPoint> stored_position() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    long proc(handle h, unsigned msg, wparam w, lparam l);
    bool command(int id);
    void build_menu();
    void update_ticks();
    void show_details();
    void add();
    void add_sender(const message_summary& s, int folder);
    void edit();
    void remove();
    void paste(bool double_click = false);
    void find(bool again);
    // The selected entries, or every entry when none is selected.
    std::vector<book_entry> chosen_entries() const;
    void print();
    void export_entries();
    void import_entries();
    void type_ahead(const QString& text, bool backspace);

    std::unique_ptr<Ui::ABOOK> ui_;
    std::string path_;
    book_header header_;
    bool writable_ = true;
    BookListModel* model_ = nullptr;
    QTreeView* list_ = nullptr;
    QMenuBar* menu_ = nullptr;
    handle handle_ = no_window;
    std::string search_;      // type-ahead
    std::string find_text_;   // the last Find
    int found_ = -1;
};

// Opens the book's window, or activates the one open for it.
AddressBookWindow* open_address_book(QMdiArea* area, const std::string& path, const std::string& title);

}  // namespace dm::ui
