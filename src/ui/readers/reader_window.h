// The reader window (class READER, procedure reader_proc): an MDI child
// that shows one stored message. Its upper part is the template chosen for
// the message (READER plain, READERN noticeboard, READERM multipart,
// READERD digest, READERX data) with its buttons; below it a plain or
// noticeboard reader has its line pane (reader_view.h), and the multipart
// and digest templates hold their list (part_reader.h). The reader's own
// menu bar carries the reader menu.
//
// The reader record is the window's: a copy of the message's summary and
// its folder number, the display lines, the show-all-headers flag, the
// noticeboard flag, the mode, the parsed MIME structure (multipart, digest
// and data readers, and a plain reader of a multipart of another
// subtype), the temporary-copy flag and the wrap width.
//
// Messages it answers besides the commands: msg_reader_font (0x469, take
// the reader font of the settings again), msg_reader_reply_address
// (0x471), msg_reader_header (0x472), msg_reader_shows_folder (0x474),
// msg_reader_temporary_copy (0x6FF), msg_reader_setup (0x46D).
#pragma once

#include <QFont>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mime/mime_part.h"
#include "parse/message_summary.h"
#include "display/attachment_extract.h"
#include "display/part_lines.h"
#include "display/reader_lines.h"
#include "ui/kit/window.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;

namespace dm::ui {

class LineList;
class ReaderView;

// Buttons of the reader templates.
constexpr int id_rdr_open = 200;
constexpr int id_rdr_reply = 201;
constexpr int id_rdr_forward = 202;
constexpr int id_rdr_move = 203;
constexpr int id_rdr_digest_move = 204;
constexpr int id_rdr_delete = 205;
constexpr int id_rdr_attached = 206;
constexpr int id_rdr_digest_save = 208;
constexpr int id_rdr_print = 195;
constexpr int id_rdr_next = 261;
constexpr int id_rdr_previous = 262;
constexpr int id_rdr_nb_print = 221;
constexpr int id_rdr_nb_reply = 223;
constexpr int id_rdr_nb_delete = 225;
constexpr int id_rdr_followup = 226;
constexpr int id_rdr_data_save = 151;
constexpr int id_rdr_data_view = 153;
constexpr int id_rdr_data_save_edit = 155;
constexpr int id_rdr_data_open = 156;

// The column values of the digest list, in pixels.
struct digest_columns {
    int from_left = 23, from_width = 132, subject_left = 165, subject_width = 185, date_left = 360;
};

// The controls of the reader's template. The buttons send the commands of
// their numbers; the multipart and digest templates hold a place for the
// list and a row of column captions (those a template lacks stay null).
struct reader_form {
    std::map<int, QPushButton*> buttons;
    QWidget* placeholder = nullptr;
    QHBoxLayout* captions = nullptr;
    QLabel* caption_type = nullptr;  // multipart
    QLabel* caption_details = nullptr;
    QLabel* caption_from = nullptr;  // digest
    QLabel* caption_subject = nullptr;
    QLabel* caption_date = nullptr;
    QWidget* caption_strip = nullptr;  // made by the part reader from the captions
};

class ReaderWindow : public QWidget {
    Q_OBJECT
public:
    // A reader for message s of folder `folder` in the given mode; message
    // is its stored text (read once by the opener), part its parsed MIME
    // structure.
    ReaderWindow(const message_summary& s, int folder, reader_mode mode, mime_part part,
                 const std::string& message, QWidget* parent = nullptr);
    ~ReaderWindow() override;

    handle window() const { return handle_; }
    reader_mode mode() const { return mode_; }
    const message_summary& summary() const { return summary_; }
    int folder() const { return folder_; }
    bool noticeboard() const { return noticeboard_; }
    bool temporary_copy() const { return temporary_copy_; }
    bool show_all_headers() const { return show_all_; }
    int wrap_width() const { return wrap_width_; }
    const display_lines& lines() const { return lines_; }
    const mime_part& part() const { return part_; }
    ReaderView* line_pane() const { return view_; }
    LineList* part_list() const { return list_; }
    QWidget* dialog() const { return dialog_; }
    reader_form& form() { return form_; }
    QMenuBar* menu_bar() const { return menu_bar_; }
    QAction* command_action(int id) const;
    // The control of the template numbered id (a button), or nullptr.
    QPushButton* button(int id) const;

    // The digest reader's entries and columns.
    const std::vector<digest_entry>& digest_list() const { return digest_; }
    digest_columns& columns() { return columns_; }

    // What stands for the reader on screen: its MDI sub-window, or the
    // window itself when it is a top-level window.
    QWidget* frame_widget() const;
    // Asks the main window to close the reader (message 0x466), or closes
    // it when there is none.
    void close_reader();

    // Sends the command of button id when the template has it enabled.
    bool press(int id);
    // A letter typed in the line pane or a list: string-table text 41
    // ("RFMAD-+P"; text 73 for noticeboard messages) names the button.
    void key_typed(const QString& text);
    // Stepping to the next or previous message of the folder window's list
    // (Shift adds the present message to the list's selection, Ctrl goes
    // on to the next unread one).
    void step(bool forward, Qt::KeyboardModifiers mods);
    // Rebuilds the display lines with the present flags; false (the old
    // lines stay) when the message cannot be read.
    bool rebuild_lines();

    // The stored text of the message, or nothing when it cannot be read.
    std::optional<std::string> message_text() const;
    void sender_to_list(bool add);

    long reader_proc(handle h, unsigned msg, wparam w, lparam l);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    long RdrProc(unsigned msg, wparam w, lparam l);
    bool command(int id);
    void build_template(const std::string& message);
    void build_menu();
    // The keys held for a step: Shift (which gathers the selection) only
    // when it was held with Next or Previous, not to type "+".
    Qt::KeyboardModifiers step_modifiers() const;
    void connect_buttons();
    void enable_buttons();
    void apply_reader_font();
    void show_message_here(const message_summary& s, display_lines lines, std::string title);
    void show_entry(const message_summary& next);
    void show_following(int position);
    int list_position() const;
    void set_title();
    void mark_temporary_copy();
    void copy_selection();
    void extract_to_file();
    void uudecode_message();
    void unbinhex_message();
    void decode_message(encoded_block kind);
    void annotate();
    void delete_annotation();
    void find(bool again);
    void quick_folder(int n);
    void move_or_delete(bool remove);
    void speak();
    void choose_font();

    handle handle_ = no_window;
    message_summary summary_;
    int folder_ = 0;
    reader_mode mode_ = reader_mode::plain;
    bool noticeboard_ = false;
    bool show_all_ = false;
    bool temporary_copy_ = false;
    std::string temporary_path_;  // the temporary copy's file
    int wrap_width_ = 0;
    std::string title_;  // UTF-8; the summary's sender text when empty
    display_lines lines_;
    mime_part part_;
    std::vector<digest_entry> digest_;
    digest_columns columns_;
    QFont font_;

    QWidget* dialog_ = nullptr;
    reader_form form_;
    ReaderView* view_ = nullptr;
    LineList* list_ = nullptr;
    QMenuBar* menu_bar_ = nullptr;
    bool stepping_by_key_ = false;
    QMenu* menu_ = nullptr;
    std::map<int, QAction*> actions_;
    bool closed_ = false;
};

// The reader of a handle, or nullptr.
ReaderWindow* reader_of(handle h);

// Creates a reader window for the message without looking for one that
// shows it already (reader_open does that first): the template is chosen
// (the open-as-plain-text flag is consumed), the window placed in the main
// window's MDI area with the saved reader size. no_window when the message
// cannot be read.
handle reader_create(const message_summary& s, int folder);

// Copies part of the message s (folder `folder`, stored text `message`)
// into a temporary message file in the private directory and registers it
// as a message; fills copy with its summary (made from its own header
// lines, read). False when the copy cannot be made.
bool make_temporary_copy(const message_summary& s, std::string_view message, const mime_part& part,
                         message_summary& copy, std::string& path);
// Opens such a copy in a reader marked as a temporary copy, which deletes
// the file when it closes (the copy is deleted at once when no reader
// opens).
handle open_temporary_copy(const message_summary& copy, const std::string& path);
// Opens a message file from outside the mailbox (an .eml file the desktop
// or the command line names) in a reader, through a temporary copy; an
// unreadable file is reported.
handle open_message_file(const std::string& path);
// Releases and deletes a temporary copy that no reader took.
void discard_temporary_copy(message_summary& copy, const std::string& path);

// Sets and clears status flags of message s (folder `folder`) in the
// reader's copy and in the folder's list (store/message_flags.h), saves
// the status (not for a noticeboard message) and has the folder window
// redraw.
void update_message_flags(message_summary& s, int folder, std::uint32_t set, std::uint32_t clear);

}  // namespace dm::ui
