// The selector: a modal dialog that lists the files of one kind (folders,
// distribution lists, address books, drafts, queued Internet messages,
// rule sets; store/selector_items.h) by title and answers the chosen
// file's path and title. SELECTOR serves most kinds, SELECTOR2 adds "Edit"
// for distribution lists, SELECTORF adds "Special" for folders. Buttons:
// Open (or a double click), New (NAMER, or NAMERF for folders, which also
// offers a filing tray), Rename, Delete, Cancel. Only one selector is open
// at a time.
//
// New is offered for folders, lists and rule sets; address books, drafts
// and queued messages are made by their own windows.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "store/selector_items.h"

class QMenu;
class QPushButton;
class QVBoxLayout;

namespace dm::ui {

class ItemListModel;
class ListControl;

constexpr int id_selector_list = 110;
constexpr int id_selector_new = 101;
constexpr int id_selector_rename = 102;
constexpr int id_selector_delete = 103;
constexpr int id_selector_edit = 104;
constexpr int id_selector_special = 105;

// The answer of NAMER / NAMERF.
struct namer_answer {
    std::string title;      // at most 48 characters
    std::string file_name;  // the stem, at most 8 characters; empty for a unique name
    bool tray = false;      // NAMERF: "Filing tray" chosen
};

// NAMERF when folder_kinds (folder or tray), else NAMER; title and
// file_name prefill the fields. nullopt for Cancel or an empty title.
std::optional<namer_answer> ask_name(bool folder_kinds, const std::string& title, const std::string& file_name,
                                     QWidget* parent = nullptr);

// What "Edit" of the list selector opens (the list editor); until it is
// set the button is disabled.
void set_list_edit_hook(std::function<void(const std::string& path)> edit);

class SelectorDialog : public QDialog {
    Q_OBJECT
public:
    SelectorDialog(selector_type type, const std::string& prompt, QWidget* parent = nullptr);
    ~SelectorDialog() override;

    selector_type type() const { return type_; }
    ListControl* list() const { return list_; }
    ItemListModel* model() const { return model_; }
    // After Accepted: the chosen file.
    const std::string& chosen_path() const { return path_; }
    const std::string& chosen_title() const { return title_; }

    void reload(const std::string& select_file_name = {});
    void open_current();
    void new_file();
    void rename_file();
    void delete_files();
    // SELECTORF's Special popup: reindex, compress, cut, paste.
    void special(int what);

    // True while a selector is open.
    static bool is_open();

private:
    long selector_proc(unsigned msg, std::uintptr_t w, std::intptr_t l);
    int current_row() const;

    selector_type type_;
    ListControl* list_ = nullptr;
    ItemListModel* model_ = nullptr;
    // The buttons of the form in use; edit and special only where the
    // form has them.
    struct controls {
        QPushButton* open = nullptr;
        QPushButton* cancel = nullptr;
        QPushButton* new_file = nullptr;
        QPushButton* rename = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* edit = nullptr;
        QPushButton* special = nullptr;
        QVBoxLayout* list_place = nullptr;
    };
    template <class Form>
    static controls set_up(Form& form, QDialog* d);

    controls ui_;
    QMenu* special_menu_ = nullptr;
    std::string path_, title_;
    unsigned handle_ = 0;
};

}  // namespace dm::ui
