// The message editor (class EDMAIL, procedure edmail_proc): an MDI child
// in which the user writes a new message, a reply or a forward. It holds
// the button column (EDMAILM) and one of three panes: the message pane
// (EDMAIL: To, Subject, Cc, the six option boxes and the message text),
// the attachments pane (AATTACH) and the special options (EDMAIL2, made
// the first time it is shown). Its menu bar carries the commands of
// compose/editor_commands.h with their keys.
//
// The text operations are the core's (compose/editor_text.h); the window
// only hands them the text and applies the edit they answer. Send turns
// the fields into an outgoing record (compose/editor_fields.h), asks
// about an empty To or subject, validates the addresses and hands the
// record to delivery; a failure keeps the window with its text.
//
// Messages it answers besides the commands: msg_add_attachment (2374,
// lparam a const char* path: added with encoding 0 and no type),
// msg_editor_font (take the editor font of the settings again),
// msg_close and msg_query_end (closing an edited message asks first),
// msg_end_session (the program ends: the answer stands for the closing).
#pragma once

#include <QFont>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compose/editor_commands.h"
#include "compose/editor_fields.h"
#include "compose/editor_text.h"
#include "ui/kit/window.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QStackedWidget;
class QMimeData;

namespace Ui {
class EDMAIL;
class EDMAIL2;
class EDMAILM;
class AATTACH;
}  // namespace Ui

namespace dm::ui {

class MessageTextControl;

constexpr unsigned msg_editor_font = 0x469;  // 1129: take the editor font of the settings again

// String-table texts and messages of the editor.
constexpr int str_discard = 22;
constexpr int str_not_found = 35;
constexpr int str_sent = 80;
constexpr int str_queued = 93;
constexpr int msg_send_without_to = 225;
constexpr int msg_send_without_subject = 226;
constexpr int msg_turn_mime_on = 260;
constexpr int item_file_types = 253;
constexpr int item_encoding_names = 106;

// Extension events of opening an editor.
constexpr int event_editor_opening = 11;  // vetoable; data 0
constexpr int event_editor_shown = 12;    // data the window's handle

// What the window was opened on: a draft it came from is deleted once the
// message is sent; stationery is not.
struct editor_origin {
    std::string draft_path;
    bool stationery = false;
};

class EditorWindow : public QWidget {
    Q_OBJECT
public:
    explicit EditorWindow(const editor_fields& fields, editor_origin origin = {}, QWidget* parent = nullptr);
    ~EditorWindow() override;

    handle window() const { return handle_; }
    long edmail_proc(handle h, unsigned msg, wparam w, lparam l);

    // The controls, for the window's tests.
    QLineEdit* to_field() const;
    QLineEdit* subject_field() const;
    QLineEdit* cc_field() const;
    MessageTextControl* text() const { return text_; }
    QCheckBox* option_box(int id) const;
    QPushButton* column_button(int id) const;
    QAction* command_action(int id) const;
    editor_pane pane() const { return pane_; }
    QWidget* pane_widget(editor_pane p) const;
    bool header_hidden() const { return header_hidden_; }
    int message_width() const { return width_; }
    const std::vector<attachment_entry>& attachments() const { return attachments_; }
    bool sent() const { return sent_; }

    // What the fields hold now.
    editor_fields fields() const;
    // Whether closing would ask first: not sent, and the To field or the
    // text was changed.
    bool edited() const;

    // Adds a file as an attachment (step of the attachments pane and of
    // dropped files); false when it is not added.
    bool add_attachment(const std::string& path, attachment_encoding encoding, const std::string& type);
    // The checks Send makes before delivery: the questions about an empty
    // To field and subject, then the addresses. Fills record when they pass.
    bool ready_to_send(outgoing_record& record);
    // Send (139): delivers and closes, or keeps the window after a failure.
    bool send();

    // The record the window was opened on (a reply, a forward, a draft):
    // what the fields do not show (extra header lines such as In-Reply-To,
    // the forwarded message, the tag name, the key) goes out with it.
    void set_base_record(const outgoing_record& r);

    // Puts text in at the caret as it is (no re-wrapping, no word wrap).
    void insert_at_caret(const QString& text);

    void show_pane(editor_pane p);
    // Closes without asking (after sending) or asking first.
    void close_editor();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool command(int id);
    void build_menu();
    void build_column();
    void build_message_pane(const editor_fields& f);
    void build_attachments_pane();
    void build_special_pane();
    void enable_commands();
    void apply_editor_font();
    void apply_tab_width();
    void leave_special_pane();
    void set_title();
    bool ask_discard();

    // The message text as the core sees it, and applying an edit.
    edit_text text_utf16() const;
    void apply(const text_edit& e);
    void wrap_after_typing();
    bool insert_text(const QMimeData* m);
    void insert_lines(const QString& text);

    void find(bool replace, bool again);
    void reformat(bool with_indent);
    void delete_range(text_range r);
    void import_file();
    // Saves the message as a draft (RD or SAVMSG ask how).
    void save_as_draft();
    // The glossary key in the control that has the focus.
    void expand_glossary();
    void quick_lookup();
    void enlarge();
    void toggle_header();
    void choose_font();
    void edit_command(int id);

    // The attachments pane.
    void browse(const QString& dir);
    void attachments_add();
    void attachments_remove();
    void refresh_attachment_list();
    bool mime_for_message() const;

    handle handle_ = no_window;
    editor_origin origin_;
    // The draft the message was last saved as (or loaded from), which
    // saving offers to replace, and whether it is stationery.
    std::string current_draft_;
    bool draft_stationery_ = false;
    editor_pane pane_ = editor_pane::message;
    int width_ = default_message_width;
    int tab_width_ = 0;
    bool loading_ = false;  // text is being put in by the window: no word wrap
    bool typed_ = false;    // the text changed by typing since the last wrap
    bool sent_ = false;
    bool header_hidden_ = false;
    bool closed_ = false;
    bool discard_answered_ = false;  // asked at the program's end already
    bool mime_ = false;      // MIME for this message (the special pane's box, or a yes to 260)
    bool last_was_replace_ = false;
    editor_fields start_;    // what the window opened with (the special pane starts from it)
    std::unique_ptr<outgoing_record> base_;  // the record it was opened on, or none
    std::vector<attachment_entry> attachments_;
    QString browse_dir_;
    QFont font_;

    QMenuBar* menu_bar_ = nullptr;
    std::map<int, QAction*> actions_;
    QStackedWidget* panes_ = nullptr;
    std::unique_ptr<Ui::EDMAILM> column_;
    std::unique_ptr<Ui::EDMAIL> message_;
    std::unique_ptr<Ui::AATTACH> attach_;
    std::unique_ptr<Ui::EDMAIL2> special_;
    QWidget* message_page_ = nullptr;
    QWidget* attach_page_ = nullptr;
    QWidget* special_page_ = nullptr;
    MessageTextControl* text_ = nullptr;
};

// The editor of a handle, or nullptr.
EditorWindow* editor_of(handle h);

}  // namespace dm::ui
