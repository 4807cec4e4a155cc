/*
 * Runs one message reader from construction to close: it loads the template its mode calls for
 * and, for plain and noticeboard readers, also builds the message's display lines for a line pane.
 * Menu actions, buttons and typed letters all arrive as msg_command at the window's own handle,
 * where command() carries them out or passes them to the template's procedure. Stepping, moving
 * and deleting go through the folder's window and list; show_entry then refills this reader or
 * opens another and closes this one. The pane only points at lines_, so whoever replaces lines_
 * has to call set_lines afterwards.
 */
#include "ui/readers/reader_window.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <cstring>

#include "display/viewer_defs.h"
#include "parse/header.h"
#include "addressing/distribution_list.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/message_ops.h"
#include "store/message_stream.h"
#include "store/folder_table.h"
#include "store/message_flags.h"
#include "store/quick_folders.h"
#include "ui/editor/reply_commands.h"
#include "ui/folders/annotation.h"
#include "ui/folders/folder_commands.h"
#include "ui/kit/ansi_text.h"
#include "ui/attachments/attachments_dialog.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"
#include "ui/controls/file_dialog.h"
#include "ui/kit/fonts.h"
#include "ui/kit/messages.h"
#include "display/part_lines.h"
#include "ui/readers/part_reader.h"
#include "ui/readers/reader_find.h"
#include "ui/readers/reader_open.h"
#include "ui/readers/reader_view.h"
#include "ui/readers/speech_keys.h"
#include "ui_READER.h"
#include "ui_READERD.h"
#include "ui_READERM.h"
#include "ui_READERN.h"
#include "ui_READERX.h"

namespace dm::ui {
namespace {

// Numbers of the two key strings in the string table. key_typed has built-in letters to fall back
// on when a string is absent.
constexpr int str_reader_keys = 41;
constexpr int str_noticeboard_keys = 73;
// Tested before a line is added, so a copy may pass it by one line: with 31990 bytes gathered, a
// line of 200 still goes in whole and the one after it is left out.
constexpr std::size_t copy_limit = 32000;
constexpr std::size_t path_room = 260;
constexpr int default_width = 640, default_height = 460;

// The buttons the letters of the key strings name, in their order.
constexpr int reader_key_buttons[] = {id_rdr_reply,  id_rdr_forward,  id_rdr_move, id_rdr_attached,
                                      id_rdr_delete, id_rdr_previous, id_rdr_next, id_rdr_print};
// Differs from the reader's row in the third place alone, where Followup stands instead of Move.
// key_typed picks by position, so the order has to match the string: in "RFWAD-+P" the W is at 2
// and gives id_rdr_followup.
constexpr int noticeboard_key_buttons[] = {id_rdr_reply,  id_rdr_forward,  id_rdr_followup, id_rdr_attached,
                                           id_rdr_delete, id_rdr_previous, id_rdr_next,     id_rdr_print};

// Work that belongs to windows and services not yet in the program: their
// buttons stay disabled rather than pretend.
// Followup waits for the noticeboards in the same way: its button is
// enabled only once they fill noticeboard_followup.
constexpr int later_buttons[] = {id_rdr_nb_reply, id_rdr_print, id_rdr_nb_print};

// The commands that work on display lines, greyed in readers without them.
constexpr int line_commands[] = {cmd_find, cmd_find_again, cmd_save_window_size, cmd_show_all_headers,
                                 cmd_extract, cmd_wrap_long_lines, cmd_reader_font, cmd_copy,
                                 cmd_select_all};

// Built from the settings at each call, which is how a reader picks up a newly chosen font when
// msg_reader_font reaches it.
QFont reader_font() { return font_create(settings().reader_font); }

// Keeps the order of the rows, because speak() uses the number of a text as the row to make
// current.
std::vector<std::string> line_texts(const display_lines& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const auto& l : lines) out.push_back(l.text);
    return out;
}

// Copies text into a caller's buffer of `room` bytes, NUL-terminated.
void copy_out(const std::string& text, wparam room, lparam buffer) {
    // Without room or buffer nothing is written, not even the NUL. The test also keeps room - 1
    // below from wrapping round to a huge value.
    if (room == 0 || buffer == 0) return;
    char* out = reinterpret_cast<char*>(buffer);
    // Longer text is cut to leave a byte for the NUL: ten bytes into a room of 8 copies seven and
    // puts the NUL at index 7.
    std::size_t n = std::min<std::size_t>(text.size(), room - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// Both the registered class and the widget's real type must fit; otherwise the result is null,
// which callers have to expect.
ReaderWindow* reader_of(handle h) {
    if (window_class(h) != "READER") return nullptr;
    return qobject_cast<ReaderWindow*>(window_widget(h));
}

// Changes the flags through set_message_flags, whose last argument is false for noticeboard
// messages alone, and then asks the folder's window, if one is open, to redraw its list so that
// the change shows there too.
void update_message_flags(message_summary& s, int folder, std::uint32_t set, std::uint32_t clear) {
    set_message_flags(s, folder, set, clear, folder != folder_noticeboard);
    const folder_record* f = folder > 0 ? folder_at(folder) : nullptr;
    // A folder record may hold no window, or a handle whose window has gone, so both are tested
    // before anything is sent.
    if (f && f->window && is_window(static_cast<handle>(f->window)))
        send_message(static_cast<handle>(f->window), msg_list_redraw, 1);
}

// The order of the steps matters. The font comes before the template, since the wrap width is
// measured with it; the template fills form_.buttons before connect_buttons and enable_buttons
// walk it; and title_ is set before set_title uses it.
ReaderWindow::ReaderWindow(const message_summary& s, int folder, reader_mode mode, mime_part part,
                           const std::string& message, QWidget* parent)
    : QWidget(parent), summary_(s), folder_(folder), mode_(mode), part_(std::move(part)) {
    setObjectName(QStringLiteral("reader"));
    noticeboard_ = folder == folder_noticeboard;
    // Menu actions and buttons send their commands to this handle, so the window is registered
    // before either is built.
    handle_ = register_window(this, "READER",
                              [this](handle h, unsigned msg, wparam w, lparam l) { return reader_proc(h, msg, w, l); });
    font_ = reader_font();
    show_all_ = false;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menu_bar_ = new QMenuBar(this);
    layout->setMenuBar(menu_bar_);
    build_menu();
    title_ = sender_title(message, summary_.flags & flag_mime);
    build_template(message);
    connect_buttons();
    enable_buttons();
    set_title();

    // Escape works only while the focus is in this reader or one of its children, so other readers
    // side by side are not closed by it.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] { close_reader(); });

    // Sent last, when buttons and title are in place; reader_proc passes it on to RdrProcX.
    if (mode_ == reader_mode::data) send_message(handle_, msg_reader_setup);
}

// A reader destroyed without having been closed still goes through closeEvent, so its files are
// released in one place only. The handle is given up after that.
ReaderWindow::~ReaderWindow() {
    if (!closed_) {
        QCloseEvent e;
        closeEvent(&e);
    }
    unregister_window(handle_);
}

// Inside the main window the reader sits in an MDI subwindow, and size, title and closing concern
// that frame; a reader standing alone is its own frame. The const_cast is there because the method
// is const but hands out a widget that callers change.
QWidget* ReaderWindow::frame_widget() const {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub;
    return const_cast<ReaderWindow*>(this);
}

// The frame windows are told first, so that one of them can close its child. closed_, set in
// closeEvent, then shows whether that has happened; if not, the reader closes its own frame.
void ReaderWindow::close_reader() {
    for (handle frame : windows_of_class("FRAME")) send_message(frame, msg_close_child, 0, static_cast<lparam>(handle_));
    if (!closed_) frame_widget()->close();
}

// The cleanup runs once: closed_ is set before any of it, and a second call, from the destructor
// or another close, returns before touching a file.
void ReaderWindow::closeEvent(QCloseEvent* e) {
    if (closed_) return;
    closed_ = true;
    // A temporary copy goes with its reader.
    if (temporary_copy_) {
        // The file is released before it is deleted. Its path was recorded in mark_temporary_copy,
        // so the unlink does not have to ask the summary for it after the release.
        if (summary_.is_registered()) release_file(summary_);
        if (!temporary_path_.empty()) ::unlink(temporary_path_.c_str());
    } else if (noticeboard_ && summary_.is_registered()) {
        // A noticeboard message was reached through the registered files.
        release_file(summary_);
    }
    delete_temporary_viewing_files();
    e->accept();
}

// Null for an id that has no menu action. command() lets such ids through, since only a disabled
// action refuses a command.
QAction* ReaderWindow::command_action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Null when the present template lacks the button, so callers can name the ids of several
// templates and skip those that are missing.
QPushButton* ReaderWindow::button(int id) const {
    auto it = form_.buttons.find(id);
    return it == form_.buttons.end() ? nullptr : it->second;
}

// The reader keeps no copy of the text; each call asks for that of the present summary_, so after
// a step it is the new message's. Callers have to handle an empty result.
std::optional<std::string> ReaderWindow::message_text() const { return dm::message_text(summary_, folder_); }

// "Add sender to dist. list..." and "Remove sender...": a list chosen in
// the selector gains or loses the message's sender.
void ReaderWindow::sender_to_list(bool add) {
    // A message that cannot be read and one without a sender end alike: a beep, before the list
    // selector is opened.
    auto text = message_text();
    std::string sender = text ? sender_of_message(*text) : std::string();
    if (sender.empty()) {
        current_host().beep();
        return;
    }
    std::string path, title;
    std::string prompt = string_table_text(18).value_or("Select a distribution list");
    // Leaving the selector without a choice is silent; only a list that could not be changed
    // beeps.
    if (!select_file(selector_type::distribution_list, prompt, path, title, this)) return;
    bool ok = add ? add_address_to_list(path, sender) : remove_address_from_list(path, sender);
    if (!ok) current_host().beep();
}

// Creates the template's widgets and fills form_ with them, keyed by the control ids that
// command() receives. Each Ui object is a local that merely hands out pointers: the widgets belong
// to dialog_ and live on after it. Line readers then get their pane and return early; the others
// get their part list and setup_part_reader.
void ReaderWindow::build_template(const std::string& message) {
    dialog_ = new QWidget(this);
    switch (mode_) {
        case reader_mode::plain: {
            Ui::READER f;
            f.setupUi(dialog_);
            form_.buttons = {{201, f.id_201}, {202, f.id_202}, {203, f.id_203}, {205, f.id_205}, {206, f.id_206},
                             {195, f.id_195}, {262, f.id_262}, {261, f.id_261}, {2, f.id_2}};
            break;
        }
        case reader_mode::noticeboard: {
            Ui::READERN f;
            f.setupUi(dialog_);
            form_.buttons = {{223, f.id_223}, {202, f.id_202}, {226, f.id_226}, {206, f.id_206}, {225, f.id_225},
                             {221, f.id_221}, {262, f.id_262}, {261, f.id_261}, {2, f.id_2}};
            break;
        }
        case reader_mode::multipart: {
            Ui::READERM f;
            f.setupUi(dialog_);
            form_.buttons = {{200, f.id_200}, {262, f.id_262}, {261, f.id_261}, {1, f.id_1}, {2, f.id_2}};
            form_.placeholder = f.placeholder;
            form_.captions = f.captions;
            form_.caption_type = f.caption_type;
            form_.caption_details = f.caption_details;
            break;
        }
        case reader_mode::digest: {
            Ui::READERD f;
            f.setupUi(dialog_);
            form_.buttons = {{200, f.id_200}, {201, f.id_201}, {202, f.id_202}, {204, f.id_204}, {195, f.id_195},
                             {208, f.id_208}, {262, f.id_262}, {261, f.id_261}, {1, f.id_1},     {2, f.id_2}};
            form_.placeholder = f.placeholder;
            form_.captions = f.captions;
            form_.caption_from = f.caption_from;
            form_.caption_subject = f.caption_subject;
            form_.caption_date = f.caption_date;
            break;
        }
        case reader_mode::data: {
            Ui::READERX f;
            f.setupUi(dialog_);
            form_.buttons = {{201, f.id_201}, {202, f.id_202}, {203, f.id_203}, {205, f.id_205},
                             {262, f.id_262}, {261, f.id_261}, {2, f.id_2},     {151, f.id_151},
                             {153, f.id_153}, {155, f.id_155}, {156, f.id_156}};
            break;
        }
    }
    // The cast relies on the constructor having installed a QVBoxLayout before it calls this
    // method.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    bool has_lines = mode_ == reader_mode::plain || mode_ == reader_mode::noticeboard;
    // Over a line pane the button row keeps its own height and the pane takes the rest; without a
    // pane the template fills the window.
    layout->addWidget(dialog_, has_lines ? 0 : 1);
    if (has_lines) {
        // The wrap width is worked out once, from the width the reader
        // opens with.
        const pair& saved = settings().reader_size;
        // A saved width of 0 means none was saved. With the default 640 and characters 8 pixels
        // wide, (640 - 30) / 8 - 4 gives 72 columns. A width of 0 from the font gives 0, the value
        // also used for no wrapping, and the max keeps a very narrow window from going negative.
        int width = saved[0] > 0 ? saved[0] : default_width;
        int cw = font_char_width(&font_);
        wrap_width_ = cw > 0 ? std::max(0, (width - 30) / cw - 4) : 0;

        view_ = new ReaderView(this);
        view_->set_reader_font(font_);
        // Letters typed in the pane come back here, because the buttons they stand for belong to
        // the reader.
        view_->typed = [this](const QString& t) { key_typed(t); };
        layout->addWidget(view_, 1);
        // Override cursors stack up, so each set needs its restore; a way out between the two
        // would leave the wait cursor on.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        line_options o;
        o.wrap_width = settings().wrap_readers ? wrap_width_ : 0;
        lines_ = build_display_lines(message, summary_, o, header_display_table());
        QApplication::restoreOverrideCursor();
        // The pane receives a pointer to the member, not a copy, so lines_ has to stay in place
        // for as long as the pane shows it.
        view_->set_lines(&lines_);
        // Focus given to the reader lands in the pane, where typed letters are received.
        setFocusProxy(view_);
        return;
    }
    // The digest's entries are gathered first, so that they are ready when setup_part_reader runs.
    if (mode_ == reader_mode::digest) digest_ = digest_entries(message, part_);
    if (mode_ != reader_mode::data) {
        list_ = make_part_list(dialog_);
        setFocusProxy(list_);
    }
    setup_part_reader(*this);
}

// Builds the menu from one table, in which id 0 is a separator and the text after a tab is the
// key. What is enabled here depends on the mode, the message and the settings; command() refuses
// disabled actions, so greying an item also blocks its id when it comes another way.
void ReaderWindow::build_menu() {
    menu_ = menu_bar_->addMenu(QStringLiteral("&Reader"));
    const std::pair<int, const char*> items[] = {
        {cmd_reply_all, "Reply to a&ll..."},
        {0, nullptr},
        {cmd_copy, "&Copy\tCtrl+C"},
        {cmd_select_all, "Select &all\tCtrl+A"},
        {0, nullptr},
        {cmd_find, "&Find text...\tCtrl+F"},
        {cmd_find_again, "Find text a&gain\tCtrl+G"},
        {0, nullptr},
        {cmd_show_all_headers, "Show all &headers\tCtrl+H"},
        {cmd_wrap_long_lines, "&Wrap long lines"},
        {cmd_reader_font, "&Font..."},
        {cmd_save_window_size, "&Save window size"},
        {0, nullptr},
        {cmd_extract, "E&xtract message to file"},
        {cmd_uudecode, "&UUdecode message..."},
        {cmd_unbinhex, "Un-Binhe&x message..."},
        {0, nullptr},
        {cmd_annotation, "Add/edit annotation...\tCtrl+9"},
        {cmd_delete_annotation, "Delete annotation"},
        {0, nullptr},
        {cmd_quick_first, "Quick folder #&1\tCtrl+1"},
        {cmd_quick_first + 1, "Quick folder #&2\tCtrl+2"},
        {cmd_quick_first + 2, "Quick folder #&3\tCtrl+3"},
        {cmd_quick_first + 3, "Quick folder #&4\tCtrl+4"},
        {cmd_quick_first + 4, "Quick folder #&5\tCtrl+5"},
        {cmd_quick_first + 5, "Quick folder #&6\tCtrl+6"},
        {0, nullptr},
        {cmd_add_sender_to_list, "&Add sender to dist. list..."},
        {cmd_remove_sender_from_list, "&Remove sender from dist. list..."},
        {0, nullptr},
        {cmd_verify_signature, "Find/&verify digital signature"},
        {cmd_key_management, "&Key management..."},
        {0, nullptr},
        {cmd_print, "&Print...\tCtrl+P"},
    };
    // The id serves as object name, data and key of actions_, and is what the action sends when
    // triggered. addAction ties the action to the reader itself, which the speak action needs for
    // its key, being in no menu.
    auto add = [this](QAction* a, int id) {
        a->setObjectName(QStringLiteral("cmd_%1").arg(id));
        a->setData(id);
        addAction(a);
        connect(a, &QAction::triggered, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
        actions_[id] = a;
    };
    for (const auto& [id, text] : items) {
        if (id == 0) {
            menu_->addSeparator();
            continue;
        }
        QString t = QString::fromLatin1(text);
        // "&Copy\tCtrl+C" splits into the label "&Copy" and the key "Ctrl+C"; an item without a
        // tab yields an empty key.
        QAction* a = menu_->addAction(t.section(QChar('\t'), 0, 0));
        // Each reader's keys work while it has the focus, so that several
        // readers side by side do not compete for them; the keys of the
        // main window's menu stay the main window's.
        set_document_key(a, t.section(QChar('\t'), 1));
        add(a, id);
    }
    // Reading aloud has only its key.
    auto* speak = new QAction(this);
    set_document_key(speak, QStringLiteral("Ctrl+F11"));
    add(speak, cmd_speak);

    actions_[cmd_show_all_headers]->setCheckable(true);
    actions_[cmd_wrap_long_lines]->setCheckable(true);
    // Wrapping is a saved setting, so its mark starts from there; showing all headers belongs to
    // the single reader and starts off.
    actions_[cmd_wrap_long_lines]->setChecked(settings().wrap_readers);

    bool lines = mode_ == reader_mode::plain || mode_ == reader_mode::noticeboard;
    for (int id : line_commands) actions_[id]->setEnabled(lines);
    for (int id : {cmd_verify_signature, cmd_key_management, cmd_print})
        actions_[id]->setEnabled(false);
    // An annotation is stored under a path made from the message's file name, so a message without
    // one cannot have any. show_message_here repeats this test when the reader goes on to another
    // message.
    actions_[cmd_annotation]->setEnabled(!noticeboard_ && !summary_.file_name.empty());
    actions_[cmd_delete_annotation]->setEnabled(!noticeboard_ && !summary_.file_name.empty());
    actions_[cmd_speak]->setEnabled(lines && speech_available());
    // A quick folder's item works only if its slot names a file. Slots count from 0 and the menu
    // from 1, so slot 2 belongs to "Quick folder #3".
    const auto& quick = settings().quick_folders;
    for (int n = 0; n < quick_folder_slots; ++n)
        actions_[cmd_quick_first + n]->setEnabled(!quick[static_cast<std::size_t>(n)].file_name.empty());
}

// Has to run after build_template, which fills form_.buttons. A click takes the same way as a menu
// choice.
void ReaderWindow::connect_buttons() {
    for (auto [id, b] : form_.buttons)
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
}

void ReaderWindow::enable_buttons() {
    for (int id : later_buttons)
        if (QPushButton* b = button(id)) b->setEnabled(false);
    // Looked up once, when the reader is built; command() tests the hook again before calling it.
    if (QPushButton* b = button(id_rdr_followup)) b->setEnabled(static_cast<bool>(noticeboard_followup()));
    // Saving an embedded message has no action in the digest reader.
    if (mode_ == reader_mode::digest)
        if (QPushButton* b = button(id_rdr_digest_save)) b->setEnabled(false);
    // Data readers keep these buttons in their template but do not offer the actions.
    if (mode_ == reader_mode::data) {
        for (int id : {id_rdr_move, id_rdr_delete, id_rdr_forward})
            if (QPushButton* b = button(id)) b->setEnabled(false);
    }
}

// Without a title from the message the summary's sender is used, converted from its ANSI form. In
// a subwindow the frame is given the same title, since that is the one displayed.
void ReaderWindow::set_title() {
    QString t = title_.empty() ? from_ansi(summary_.sender.view()) : QString::fromStdString(title_);
    setWindowTitle(t);
    if (frame_widget() != this) frame_widget()->setWindowTitle(t);
}

// A temporary copy has no place in a folder list, so moving, deleting and stepping are shut off.
// Typed letters follow, because press() refuses a disabled button; move_or_delete and quick_folder
// test temporary_copy_ themselves.
void ReaderWindow::mark_temporary_copy() {
    temporary_copy_ = true;
    temporary_path_ = registered_path(summary_);
    for (int id : {id_rdr_delete, id_rdr_nb_delete, id_rdr_move, id_rdr_digest_move, id_rdr_previous, id_rdr_next})
        if (QPushButton* b = button(id)) b->setEnabled(false);
}

// Does what a click would do, and so refuses a missing or disabled button. True says that the
// command was sent, not that it succeeded.
bool ReaderWindow::press(int id) {
    QPushButton* b = button(id);
    if (!b || !b->isEnabled()) return false;
    send_message(handle_, msg_command, static_cast<wparam>(id));
    return true;
}

// Turns the first character typed into a button press by its position in the key string. With
// "RFMAD-+P", a typed d becomes D, found at 4, which is id_rdr_delete.
void ReaderWindow::key_typed(const QString& text) {
    if (text.isEmpty()) return;
    bool nb = noticeboard_ && mode_ == reader_mode::noticeboard;
    std::string keys = string_table_text(nb ? str_noticeboard_keys : str_reader_keys).value_or(nb ? "RFWAD-+P" : "RFMAD-+P");
    QChar c = text[0].toUpper();
    // Characters beyond ASCII are dropped before the narrowing to char, which could otherwise turn
    // them into some other letter.
    if (c.unicode() > 0x7F) return;
    auto pos = keys.find(static_cast<char>(c.unicode()));
    // The button tables have eight entries, so a match further along a longer string must not be
    // used as an index.
    if (pos == std::string::npos || pos >= 8) return;
    // "+" needs Shift on the main keyboard: a typed key steps without
    // gathering the folder's selection, which only Shift with Next does.
    stepping_by_key_ = true;
    // The mark holds just for the time of this call; the command is handled inside it, and
    // step_modifiers reads the mark there.
    press(nb ? noticeboard_key_buttons[pos] : reader_key_buttons[pos]);
    stepping_by_key_ = false;
}

// Takes away Shift alone: Control still counts with a typed key, so skipping read messages works
// both ways.
Qt::KeyboardModifiers ReaderWindow::step_modifiers() const {
    Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
    return stepping_by_key_ ? m & ~Qt::ShiftModifier : m;
}

// Messages common to all readers are answered here; the rest go to the procedure of the template,
// with plain and noticeboard readers sharing RdrProc. The mode is fixed by the template, so it
// alone decides.
long ReaderWindow::reader_proc(handle, unsigned msg, wparam w, lparam l) {
    switch (msg) {
        case msg_command:
            return command(static_cast<int>(w)) ? 1 : 0;
        case msg_close:
            close_reader();
            return 1;
        case msg_reader_font:
            font_ = reader_font();
            apply_reader_font();
            return 1;
        case msg_reader_reply_address: {
            // w is the size of the caller's buffer and also the limit for the search. An empty
            // Reply-To counts as missing and From is tried instead. With w at 0 nothing is copied,
            // yet the result still tells whether an address was found.
            auto v = find_header(summary_, folder_, "Reply-To:", w ? w : 1);
            if (!v || v->empty()) v = find_header(summary_, folder_, "From:", w ? w : 1);
            if (!v) return 0;
            copy_out(*v, w, l);
            return 1;
        }
        case msg_reader_header: {
            if (!l || w == 0) return 0;
            // The same buffer brings the header's name and takes its value, so the name is copied
            // out before it is overwritten. strnlen stops at w in case the name has no NUL.
            std::string name(reinterpret_cast<const char*>(l), ::strnlen(reinterpret_cast<const char*>(l), w));
            auto v = find_header(summary_, folder_, name, w);
            if (!v) return 0;
            copy_out(*v, w, l);
            return 1;
        }
        case msg_reader_shows_folder:
            return static_cast<long>(static_cast<int>(w)) == folder_ ? 1 : 0;
        case msg_reader_temporary_copy:
            if (w == 1) mark_temporary_copy();
            return 1;
    }
    switch (mode_) {
        case reader_mode::multipart: return RdrProcM(*this, msg, w, l);
        case reader_mode::digest: return RdrProcD(*this, msg, w, l);
        case reader_mode::data: return RdrProcX(*this, msg, w, l);
        default: return RdrProc(msg, w, l);
    }
}

// Carries out a command and returns false if it was refused. The order of the tests counts: the
// data reader's own buttons first, then disabled menu actions, then commands common to all
// readers, and last whatever the template handles itself.
bool ReaderWindow::command(int id) {
    // The data reader's own buttons share numbers with menu commands that
    // it greys.
    if (mode_ == reader_mode::data && (id == id_rdr_data_save || id == id_rdr_data_view ||
                                       id == id_rdr_data_save_edit || id == id_rdr_data_open))
        return RdrProcX(*this, msg_command, static_cast<wparam>(id), 0) != 0;
    // Ids without a menu action, such as plain buttons, pass this test and are checked further
    // down or by the template.
    if (QAction* a = command_action(id); a && !a->isEnabled()) return false;
    switch (id) {
        case id_cancel:
            close_reader();
            return true;
        case cmd_copy: copy_selection(); return true;
        case cmd_select_all:
            if (view_) view_->select_all();
            return true;
        case cmd_find: find(false); return true;
        case cmd_find_again: find(true); return true;
        case cmd_save_window_size: {
            QWidget* f = frame_widget();
            // The frame's size is stored, not the reader's own; build_template takes its width
            // from here when the next reader opens.
            settings().reader_size = {f->width(), f->height()};
            return true;
        }
        case cmd_show_all_headers: {
            show_all_ = !show_all_;
            // Qt has already flipped the mark when the item was chosen from the menu. Setting it
            // from show_all_ keeps the two in step however the command arrived.
            actions_[cmd_show_all_headers]->setChecked(show_all_);
            rebuild_lines();
            return true;
        }
        case cmd_wrap_long_lines:
            settings().wrap_readers = !settings().wrap_readers;
            actions_[cmd_wrap_long_lines]->setChecked(settings().wrap_readers);
            rebuild_lines();
            return true;
        case cmd_extract: extract_to_file(); return true;
        case cmd_uudecode: uudecode_message(); return true;
        case cmd_unbinhex: unbinhex_message(); return true;
        case cmd_annotation: annotate(); return true;
        case cmd_add_sender_to_list:
        case cmd_remove_sender_from_list: sender_to_list(id == cmd_add_sender_to_list); return true;
        case cmd_delete_annotation: delete_annotation(); return true;
        case cmd_speak: speak(); return true;
        case cmd_reader_font: choose_font(); return true;
    }
    if (id >= cmd_quick_first && id <= cmd_quick_last) {
        // quick_folder counts from 1: cmd_quick_first + 2 becomes 3.
        quick_folder(id - cmd_quick_first + 1);
        return true;
    }
    // Replies and forwards work the same from every template; a data
    // reader's reply starts with an empty text.
    if (id == id_rdr_reply || id == cmd_reply_all || id == id_rdr_forward) {
        QPushButton* b = button(id);
        // A missing button does not refuse the command, since Reply to all can come from the menu
        // alone. Noticeboard messages are refused here even though that menu item stays enabled.
        if (noticeboard_ || (b && !b->isEnabled())) return false;
        // A digest replies to and forwards the embedded message chosen.
        if (mode_ == reader_mode::digest) return RdrProcD(*this, msg_command, static_cast<wparam>(id), 0) != 0;
    }
    if (id == id_rdr_followup) {
        QPushButton* b = button(id);
        if (!b || !b->isEnabled() || !noticeboard_followup()) return false;
        noticeboard_followup()(summary_, folder_);
        return true;
    }
    if (id == id_rdr_reply || id == cmd_reply_all) {
        reply_request request;
        request.all = id == cmd_reply_all;
        request.from_data_reader = mode_ == reader_mode::data;
        start_reply(summary_, folder_, request, this);
        return true;
    }
    if (id == id_rdr_forward) {
        start_forward(summary_, folder_, this, mode_ == reader_mode::data);
        return true;
    }
    // Buttons and everything else: the template's procedure.
    switch (mode_) {
        case reader_mode::multipart: return RdrProcM(*this, msg_command, static_cast<wparam>(id), 0) != 0;
        case reader_mode::digest: return RdrProcD(*this, msg_command, static_cast<wparam>(id), 0) != 0;
        case reader_mode::data: return RdrProcX(*this, msg_command, static_cast<wparam>(id), 0) != 0;
        default: return RdrProc(msg_command, static_cast<wparam>(id), 0) != 0;
    }
}

// Serves plain and noticeboard readers. A result of 1 means that the command belongs here, even if
// the action then found nothing to do; 0 means an unknown id.
long ReaderWindow::RdrProc(unsigned msg, wparam w, lparam) {
    if (msg != msg_command) return 0;
    switch (static_cast<int>(w)) {
        case id_rdr_move: move_or_delete(false); return 1;
        case id_rdr_delete:
        case id_rdr_nb_delete: move_or_delete(true); return 1;
        case id_rdr_attached: show_attachments(summary_, folder_, this); return 1;
        case id_rdr_next: step(true, step_modifiers()); return 1;
        case id_rdr_previous: step(false, step_modifiers()); return 1;
    }
    return 0;
}

// The lines are not rebuilt, and wrap_width_ keeps the value measured with the first font. Handing
// the lines over again also puts the current line and the selection back at the top.
void ReaderWindow::apply_reader_font() {
    if (view_) {
        view_->set_reader_font(font_);
        view_->set_lines(&lines_);
    }
    if (list_) set_part_list_font(*list_, font_);
}

// Builds the present message's lines again after a change of headers or wrapping. On failure, or
// with no lines, it returns false and the old ones stay on show, which is why the result is moved
// into lines_ only after the test.
bool ReaderWindow::rebuild_lines() {
    if (!view_) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto lines = reader_build_lines(summary_, folder_, show_all_, wrap_width_);
    QApplication::restoreOverrideCursor();
    if (!lines || lines->empty()) return false;
    lines_ = std::move(*lines);
    // lines_ keeps its address, but its rows and their flags are new, so the pane has to start
    // afresh.
    view_->set_lines(&lines_);
    return true;
}

// Puts another message in this reader. It needs a reader with a pane, as view_ is not tested.
// summary_ is replaced first, because the title may fall back on its sender and the annotation
// items depend on its file name.
void ReaderWindow::show_message_here(const message_summary& s, display_lines lines, std::string title) {
    summary_ = s;
    title_ = std::move(title);
    lines_ = std::move(lines);
    view_->set_lines(&lines_);
    set_title();
    // Annotations follow the message shown.
    actions_[cmd_annotation]->setEnabled(!noticeboard_ && !summary_.file_name.empty());
    actions_[cmd_delete_annotation]->setEnabled(!noticeboard_ && !summary_.file_name.empty());
}

// Goes to the next or previous message in the order of the folder's list. Shift adds the present
// message to the list's selection, and Control passes over messages already read. At either end it
// beeps and the present message stays.
void ReaderWindow::step(bool forward, Qt::KeyboardModifiers mods) {
    const folder_record* f = folder_ > 0 ? folder_at(folder_) : nullptr;
    if (noticeboard_ || !f || !f->window || !is_window(static_cast<handle>(f->window))) {
        current_host().beep();
        return;
    }
    handle folder_window = static_cast<handle>(f->window);
    // The folder window's list, whose selection Shift gathers.
    auto& list = *folder_window_list(folder_);
    const int n = static_cast<int>(list.size());
    int i = list_position();
    // With five entries, Previous then goes to 4, the last one, while Next reaches 5 and beeps.
    if (i < 0) i = n;  // not in the list: the step starts after its end
    if ((mods & Qt::ShiftModifier) && i < n) {
        // The selection flag is set first, so that the redraw asked for by update_message_flags
        // shows it together with the read flag.
        list[static_cast<std::size_t>(i)].flags |= flag_selected;
        update_message_flags(summary_, folder_, flag_read, 0);
    }
    int j = i;
    do {
        // The bounds are tested before the entry's flags are read. With entries 0 and 1 read and 2
        // unread, Control and Next from 0 pass over 1 and stop at 2.
        j += forward ? 1 : -1;
        if (j < 0 || j >= n) {
            current_host().beep();
            return;
        }
    } while ((mods & Qt::ControlModifier) && (list[static_cast<std::size_t>(j)].flags & flag_read));
    // A copy, so that it stays valid should the folder window change its list while handling the
    // message below.
    message_summary next = list[static_cast<std::size_t>(j)];
    // The folder's list follows the reader, unless its selection is being
    // gathered with Shift.
    if (!(mods & Qt::ShiftModifier)) send_message(folder_window, msg_list_set_current, static_cast<wparam>(j));

    show_entry(next);
}

void ReaderWindow::show_entry(const message_summary& next) {
    // A multipart, digest or data reader, or a message that needs another
    // template, goes to a reader of its own; this one closes.
    const bool has_lines = mode_ == reader_mode::plain || mode_ == reader_mode::noticeboard;
    // Only a reader with a pane needs the text here. For the other modes it stays empty, which
    // sends them to reader_open below.
    auto text = has_lines ? dm::message_text(next, folder_) : std::nullopt;
    if (has_lines && !text) {
        current_host().beep();  // the present message stays
        return;
    }
    mime_part p;
    // The part found goes into a local and reaches part_ only once it is certain that this reader
    // will show the message.
    if (!text || choose_reader_mode(next, folder_, false, *text, &p) != mode_) {
        // The new reader is opened before this one closes. If none could be opened there is a
        // beep, and this one closes all the same.
        if (reader_open(next, folder_) == no_window) current_host().beep();
        close_reader();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    line_options o;
    // The choice to show all headers carries over to the next message.
    o.show_all_headers = show_all_;
    o.wrap_width = settings().wrap_readers ? wrap_width_ : 0;
    display_lines lines = build_display_lines(*text, next, o, header_display_table());
    QApplication::restoreOverrideCursor();
    // The entry passed in is const, so marking it read is done on a copy, which then becomes
    // summary_ with its new flags.
    message_summary shown = next;
    mark_shown_read(shown, folder_);
    part_ = std::move(p);
    show_message_here(shown, std::move(lines), sender_title(*text, shown.flags & flag_mime));
}

// The entry of the reader's message in its folder's list, or -1.
int ReaderWindow::list_position() const {
    const folder_record* f = folder_ > 0 ? folder_at(folder_) : nullptr;
    if (!f) return -1;
    for (std::size_t k = 0; k < f->list.size(); ++k)
        if (same_message(f->list[k], summary_)) return static_cast<int>(k);
    return -1;
}

// After the folder window moved or deleted the message: the one that
// followed it now stands where it stood.
void ReaderWindow::show_following(int position) {
    const folder_record* f = folder_ > 0 ? folder_at(folder_) : nullptr;
    // The position dates from before the removal: with A, B, C and B gone from 1, C now stands at
    // 1. If the last message went, the position equals the list's size and the reader closes, as
    // it does for -1.
    if (!f || position < 0 || static_cast<std::size_t>(position) >= f->list.size()) {
        close_reader();
        return;
    }
    show_entry(f->list[static_cast<std::size_t>(position)]);
}

void ReaderWindow::move_or_delete(bool remove) {
    const folder_record* f = folder_ > 0 ? folder_at(folder_) : nullptr;
    if (temporary_copy_ || !f || !f->window || !is_window(static_cast<handle>(f->window))) return;
    // Has to be found before the folder window acts, for afterwards the message is no longer in
    // the list.
    int position = list_position();
    // The folder window gets a pointer to this copy, which is valid only during the call; summary_
    // is left as it is.
    message_summary s = summary_;
    // Zero means that the folder window did not do it, so the reader stays on its message.
    if (!send_message(static_cast<handle>(f->window), remove ? msg_folder_delete : msg_folder_move,
                      static_cast<wparam>(folder_), reinterpret_cast<lparam>(&s)))
        return;
    show_following(position);
}

// n counts from 1, as in the menu, and the slots from 0. Copying needs no folder window and leaves
// the reader where it is; moving needs the window and goes on to the following message as
// move_or_delete does.
void ReaderWindow::quick_folder(int n) {
    // The same folder the folder window's quick keys file into.
    std::string path = quick_folder_path(n - 1);
    if (path.empty()) return;
    if (settings().quick_folders[static_cast<std::size_t>(n - 1)].mode == quick_mode_copy) {
        (void)add_message(summary_, folder_, path);  // a failure is reported by the copy itself
        return;
    }
    const folder_record* f = folder_ > 0 ? folder_at(folder_) : nullptr;
    if (temporary_copy_ || !f || !f->window || !is_window(static_cast<handle>(f->window))) return;
    int position = list_position();
    // Points straight at summary_, which must not change until send_message has returned;
    // show_following replaces it only after that.
    reader_move_request request{&summary_, path};
    if (!send_message(static_cast<handle>(f->window), msg_folder_move_to, static_cast<wparam>(folder_),
                      reinterpret_cast<lparam>(&request)))
        return;
    show_following(position);
}

void ReaderWindow::copy_selection() {
    if (!view_) return;
    std::string text;
    for (int row : view_->selected_rows()) {
        if (text.size() > copy_limit) break;
        text += lines_[static_cast<std::size_t>(row)].text;
        text += "\r\n";
    }
    // With nothing selected the clipboard keeps what it had.
    if (text.empty()) return;
    QApplication::clipboard()->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void ReaderWindow::find(bool again) {
    if (!view_) return;
    // Find again without a remembered text asks for one, just as Find does. Leaving the dialog
    // without an answer changes nothing.
    if (!again || remembered_text_find().text.isEmpty()) {
        if (!ask_text_find(this)) return;
    }
    int row = find_in_lines(lines_, remembered_text_find());
    if (row < 0) {
        current_host().beep();
        return;
    }
    // The old selection is cleared before the found line is marked, or the new mark would go with
    // it. The pane reads the selection from the lines' flags, so setting the flag is enough to
    // select the row.
    view_->clear_selection();
    lines_[static_cast<std::size_t>(row)].flags |= line_selected;
    view_->set_current(row);
}

// Writes the lines as they are displayed, so the headers shown and the present wrapping decide
// what is in the file. Each line ends in CR LF.
void ReaderWindow::extract_to_file() {
    std::string path;
    if (!file_dialog(path, path_room, file_mode_save)) return;
    std::string text;
    for (const auto& l : lines_) {
        text += l.text;
        text += "\r\n";
    }
    // Mode 0600 lets only the file's owner read and write it.
    if (!write_file_atomic(path, text, 0600)) current_host().beep();
}

void ReaderWindow::uudecode_message() { decode_message(encoded_block::uuencoded); }

void ReaderWindow::unbinhex_message() { decode_message(encoded_block::binhex); }

// Shared by both decoding commands; kind says which encoding to look for, in the message's own
// text and not in the displayed lines.
void ReaderWindow::decode_message(encoded_block kind) {
    auto text = message_text();
    if (!text) {
        current_host().beep();
        return;
    }
    // The path goes into the dialog as the proposed name and comes back as the one chosen.
    std::string path = local_file_name(proposed_block_name(*text, kind));
    if (file_dialog(path, path_room, file_mode_save)) decode_block_to_file(*text, kind, path);
}

void ReaderWindow::annotate() {
    if (noticeboard_) return;
    std::string path = annotation_path(summary_.file_name.view());
    if (path.empty()) return;
    // The flag is set only when annotate_message reports success; the folder's list is then
    // redrawn with it.
    if (annotate_message(path, this)) update_message_flags(summary_, folder_, flag_annotated, 0);
}

void ReaderWindow::delete_annotation() {
    if (noticeboard_) return;
    std::string path = annotation_path(summary_.file_name.view());
    if (path.empty()) return;
    ::unlink(path.c_str());
    // The flag is cleared even if there was no annotation file to delete.
    update_message_flags(summary_, folder_, 0, flag_annotated);
}

// Reads from copies of the lines, while the hook moves the pane's current line along with the
// reading.
void ReaderWindow::speak() {
    if (!view_) return;
    speech_hooks hooks;
    hooks.make_current = [this](std::size_t n) { view_->set_current(static_cast<int>(n)); };
    speak_until_key(line_texts(lines_), hooks);
}

// The new font is in the settings once font_select succeeds. Each reader open, this one included,
// then gets msg_reader_font and fetches it from there, so nothing is applied directly here.
void ReaderWindow::choose_font() {
    if (!font_select(settings().reader_font, nullptr, this)) return;
    for (handle h : windows_of_class("READER")) send_message(h, msg_reader_font);
}

}  // namespace dm::ui
