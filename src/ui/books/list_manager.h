// The list manager (DL, dlm_proc and mdi_dlm_proc, caption string 63
// "Distribution Lists"): the personal lists, then the shared ones (drawn
// dark blue), by title, with Add (NAMERL), Delete (question 42), Edit,
// Paste (list references) and Close, and the commands 191-196 of its menu.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressing/distribution_list.h"
#include "ui/kit/window.h"

class QMdiArea;
class QTreeWidget;
class QMenuBar;
namespace Ui {
class DL;
}

namespace dm::ui {

constexpr int cmd_list_add = 191;
constexpr int cmd_list_delete = 192;
constexpr int cmd_list_edit = 193;
constexpr int cmd_list_duplicate = 194;
constexpr int cmd_list_export = 196;
constexpr int id_dl_paste = 175;

struct new_list_answer {
    std::string title;  // OEM
    std::string file_name;
    bool system_wide = false;
};
// NAMERL ("Enter details for distribution list"); nullopt for Cancel.
std::optional<new_list_answer> ask_new_list(QWidget* parent);

class ListManager : public QWidget {
    Q_OBJECT
public:
    explicit ListManager(QMdiArea* area, QWidget* parent = nullptr);
    ~ListManager() override;
    QTreeWidget* list() const { return list_; }
    // The references of the selected lists, as Paste puts them in.
    std::vector<std::string> selected_references() const;
    const std::vector<list_entry>& lists() const { return lists_; }
    std::vector<int> selected_rows() const;
    // Creates a list from the answer and shows it selected; false (a beep)
    // when it could not be made.
    bool add_list(const new_list_answer& a);

private:
    long proc(handle h, unsigned msg, wparam w, lparam l);
    bool command(int id);
    void fill();
    void insert(const list_entry& e);

    std::unique_ptr<Ui::DL> ui_;
    QMdiArea* area_;
    QTreeWidget* list_ = nullptr;
    QMenuBar* menu_ = nullptr;
    std::vector<list_entry> lists_;
    handle handle_ = no_window;
};

ListManager* open_list_manager(QMdiArea* area);

}  // namespace dm::ui
