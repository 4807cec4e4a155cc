// The folder window (class FOLDER, procedure FolProc): an MDI child that
// shows one open folder, the new-mail folder or a directory folder as a
// list of message summaries, one line per message, and offers the
// operations on the selected messages. Its client is the dialog FOLDER:
// buttons 200 "Open" ... 207 "Attachmt", the column captions 80-82 turned
// into GSBN buttons 40-42 (a click sorts by that column), and the list
// control 210 (LDUwin, folder_list_view.h) over a model of the folder's
// own list (folder_list_model.h).
//
// The window's title is the folder's title followed by "%s (%d message)"
// or "%s (%d messages)" (string-table texts 19, 20). Its rectangle is
// kept in the folder's header (for the new-mail folder in settings field
// 38) whenever it is moved or sized.
#pragma once

#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "display/folder_columns.h"
#include "parse/message_summary.h"
#include "ui/folders/find_dialog.h"
#include "ui/kit/window.h"

class QMenuBar;
class QPushButton;

namespace dm::ui {

class FolderListModel;
class FolderLineDelegate;
class GsbnButton;
class ListControl;

constexpr int id_folder_list = 210;

class FolderWindow : public QWidget {
    Q_OBJECT
public:
    // Opens the folder at path (.DMM, .MAI, or empty for the new-mail
    // folder) titled title (the folder's own title when empty). When the
    // folder cannot be opened the window reports it and folder() is 0.
    explicit FolderWindow(const std::string& path, const std::string& title = {}, QWidget* parent = nullptr);
    ~FolderWindow() override;

    handle window() const { return handle_; }
    int folder() const { return folder_; }
    bool is_new_mail() const { return new_mail_; }
    // The path the window was opened with ("" for the new-mail folder) and
    // the message file of an open .DMM folder.
    const std::string& path() const { return path_; }
    std::string message_path() const;
    const std::string& folder_title() const { return title_; }
    ListControl* list() const { return list_; }
    FolderListModel* model() const { return model_; }
    const QFont& list_font() const { return font_; }

    // Moves or copies the selected messages into the folder at dest;
    // handled messages leave the list when moved. Answers the number done.
    int transfer_selected(const std::string& dest, bool copy);
    // The selected summaries, in list order.
    std::vector<message_summary*> selected();
    // Reloads the list from the folder, sorted.
    void reload();
    // The new-mail folder: adds the files not yet listed at the head.
    void rescan(bool from_poll);
    // Takes the folder-list font again (settings field 47, item 227).
    void refresh_font();

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    long FolProc(handle h, unsigned msg, wparam w, lparam l);
    bool command(int id);
    void build_menu();
    void open_and_load();
    void check_index();
    void sort_list();
    void refresh_title();
    void layout_columns();
    void after_list_change();
    void open_row(int row, bool alternative);
    // The row Open, Reply and Forward act on: the current one, else the
    // first selected; -1 for none.
    int command_row() const;
    void open_summary(message_summary& s, bool alternative);
    int row_of(const message_summary* s) const;
    bool move_with_selector(bool copy, message_summary* only = nullptr);
    void delete_messages(bool ask, message_summary* only = nullptr);
    int remove_from_list(const std::vector<message_summary*>& gone);
    void mark(bool read);
    void edit_flags_of_current();
    void set_colour();
    void annotate(bool edit);
    void decode_current(bool binhex);
    void delete_expired();
    void quick_folder(int n);
    void find(bool again);
    void set_sort(int order, bool reversed = false);
    void caption_clicked(list_column c);
    void show_sort_arrow();
    int column_edge_at(GsbnButton* caption, const QPoint& at) const;
    bool caption_mouse(GsbnButton* caption, QEvent* e);
    std::optional<column_widths> load_column_widths() const;
    void save_column_widths();
    void save_rect();
    void restore_rect();
    void notify_frame_count();
    void schedule_refresh();
    // Command 114: a general rule set chosen in the selector, applied to
    // the folder's list.
    void apply_rule_set_command();

    handle handle_ = no_window;
    std::string path_;
    std::string title_;
    int folder_ = 0;
    bool new_mail_ = false;
    bool closed_ = false;
    QWidget* client_ = nullptr;
    std::map<int, QPushButton*> buttons_;  // the buttons of FOLDER by command number
    QMenuBar* menu_ = nullptr;
    ListControl* list_ = nullptr;
    FolderListModel* model_ = nullptr;
    FolderLineDelegate* delegate_ = nullptr;
    std::vector<GsbnButton*> captions_;
    bool reversed_ = false;                 // the sender or subject order shown backwards
    std::optional<column_widths> widths_;   // set by dragging a caption's edge
    int resizing_ = -1;                     // the column edge being dragged
    int resize_grab_ = 0;                   // the edge's distance from the pointer
    QFont font_;
    int last_found_ = -1;
    find_request last_find_;
    QTimer rect_timer_;
    QTimer refresh_timer_;
    QPointer<QWidget> frame_widget_;  // the MDI sub-window watched for moves
    int listener_ = 0;
};

// The folder window of a handle, or nullptr.
FolderWindow* folder_window_of(handle h);

}  // namespace dm::ui
