// The folder manager (MDI window FOLMAN, procedure folman_proc, title
// string-table text 83 "Folders"): the tray tree of the home mailbox
// directory, one line per tray or folder, indented 10 pixels per depth,
// with a picture (open tray, closed tray, folder), the title and, when
// the count is not 0, "%d/%d" (messages/unread) at the right. Folders with
// unread messages are drawn green, directory folders navy.
//
// Buttons: 101 Open (a tray opens or closes, a folder gets its window),
// 102 New (NAMERF: a folder or a tray in the current tray), 103 Rename
// (NAMER), 104 Delete, 105 Check (the OK dialog, or error 271 with the
// problem), 106 Special (the popup of resource list 180: reindex, compress
// now, cut, paste, close). A tray given to a folder operation gives error
// 278. Message 1792 refreshes the line of one folder, 1135 the whole list.
//
// The same item model and line drawing serve the selector.
#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/item_record.h"
#include "ui/kit/window.h"

class QMenu;
namespace Ui {
class FOLMAN;
}

namespace dm::ui {

class ListControl;

constexpr int id_folman_list = 110;
constexpr int id_folman_open = 101;
constexpr int id_folman_new = 102;
constexpr int id_folman_rename = 103;
constexpr int id_folman_delete = 104;
constexpr int id_folman_check = 105;
constexpr int id_folman_special = 106;

// The Special popup's entries (list item 180), in order.
enum class folman_special { reindex = 0, compress = 1, cut = 2, paste = 3, close = 4 };

// A list of item records (the folder manager's tree, the selector's list).
class ItemListModel : public QAbstractListModel {
public:
    explicit ItemListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    std::vector<item_record>& items() { return items_; }
    const std::vector<item_record>& items() const { return items_; }
    void set_items(std::vector<item_record> items);
    void changed(int row);
    void reset();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<item_record> items_;
};

class ItemLineDelegate : public QStyledItemDelegate {
public:
    explicit ItemLineDelegate(bool tree, QObject* parent = nullptr) : QStyledItemDelegate(parent), tree_(tree) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool tree_;
};

class FolderManager : public QWidget {
    Q_OBJECT
public:
    explicit FolderManager(QWidget* parent = nullptr);
    ~FolderManager() override;

    handle window() const { return handle_; }
    ListControl* list() const { return list_; }
    const std::vector<item_record>& items() const;
    // The item under a screen point.
    std::optional<item_record> item_at(const QPoint& global) const;
    int current_row() const;
    void set_current_row(int row);

    // The commands (also reached through the buttons).
    void open_item(int row);
    void new_item();
    void rename_item();
    void delete_items();
    void check_item();
    void special(folman_special what);
    void reload();
    void refresh_line(const std::string& path);

    // True once the window was closed (it goes at the next turn of the
    // event loop).
    bool closed() const { return closed_; }

    // The tray file that holds the item of row (MAIN.DMT for depth 0).
    std::string holding_tray(int row) const;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    long folman_proc(handle h, unsigned msg, wparam w, lparam l);
    // The tray new items and pastes go into: an open tray at the current
    // row, else the tray holding it; with its row (-1 for the main tray).
    std::pair<std::string, int> current_tray() const;
    void insert_item(item_record item, int tray_row);
    void expand(int row, bool open);
    int subtree_end(int row) const;
    std::vector<int> chosen_rows() const;
    bool refuse_trays(const std::vector<int>& rows);

    std::unique_ptr<Ui::FOLMAN> ui_;
    handle handle_ = no_window;
    ListControl* list_ = nullptr;
    ItemListModel* model_ = nullptr;
    QMenu* special_menu_ = nullptr;
    int listener_ = 0;
    bool closed_ = false;
};

FolderManager* folder_manager_of(handle h);

}  // namespace dm::ui
