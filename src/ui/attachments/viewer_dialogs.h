// The viewer definitions of VIEWER.DM in the home mailbox directory:
// VIEWL ("Attachment viewers", viewer_proc; main command 190) lists them
// and VIEW ("Define an attachment viewer", edit_viewer_proc) edits one.
//
// VIEWL: 101 the list (key in the first third, the command's program in
//   the rest, in the font of resource item 32), 170 "&Add", 171
//   "&Delete", a double click edits, 173 "&Close" writes VIEWER.DM back,
//   176 closes without writing.
// VIEW: 101 "Attachment's file e&xtension" (kind 1) with the extension
//   field 103; 102 "\"Attachment &type\" information" (kind 2) with the
//   combo box 104 of the types in resource item 253; 105 "&Command to
//   execute" with 106 "Bro&wse"; 107 "&Extension to use for temporary
//   file:". OK: kind 1 with an empty extension beeps and stays; a missing
//   leading dot is added; an empty temporary-file extension is stored as
//   "-". The temporary-file extension takes letters and digits only.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "display/viewer_defs.h"
#include "ui/kit/window.h"

class QTreeWidget;
namespace Ui {
class VIEW;
class VIEWL;
}

namespace dm::ui {

constexpr int id_viewer_list = 101;
constexpr int id_viewer_add = 170;
constexpr int id_viewer_delete = 171;
constexpr int id_viewer_close = 173;
constexpr int id_viewer_cancel = 176;

constexpr int id_view_by_extension = 101;
constexpr int id_view_by_type = 102;
constexpr int id_view_extension = 103;
constexpr int id_view_type = 104;
constexpr int id_view_command = 105;
constexpr int id_view_browse = 106;
constexpr int id_view_temp_extension = 107;

// Resource items: the list's font and the attachment types offered.
constexpr int item_viewer_list_font = 32;
constexpr int item_attachment_types = 253;

class ViewerDefinitionDialog : public QDialog {
public:
    explicit ViewerDefinitionDialog(const viewer_definition& d, QWidget* owner = nullptr);
    ~ViewerDefinitionDialog() override;
    // The definition after exec() answered Accepted.
    const viewer_definition& definition() const { return def_; }
    void accept() override;
    // Browse: a program chosen in the file dialog (open mode).
    void browse();

private:
    long edit_viewer_proc(handle h, unsigned msg, wparam w, lparam l);
    void show_kind();

    std::unique_ptr<Ui::VIEW> ui_;
    viewer_definition def_;
    handle handle_ = no_window;
};

class ViewerListDialog : public QDialog {
public:
    explicit ViewerListDialog(QWidget* owner = nullptr);
    ~ViewerListDialog() override;

    const std::vector<viewer_definition>& definitions() const { return defs_; }
    QTreeWidget* list() const;

    // The buttons, also reached as msg_command with their number.
    void add_viewer();
    void delete_viewer();
    void edit_viewer();
    // Close (173): writes VIEWER.DM; a failed write beeps and stays open.
    void close_list();

protected:
    // Keeps the key in the first third of the list.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    long viewer_proc(handle h, unsigned msg, wparam w, lparam l);
    void refill(int select);
    int selected() const;

    std::unique_ptr<Ui::VIEWL> ui_;
    std::vector<viewer_definition> defs_;
    handle handle_ = no_window;
};

// Main command 190.
void show_viewer_list();
// Makes the main window serve command 190 ("Attachment &viewers...").
void register_viewer_commands();

}  // namespace dm::ui
