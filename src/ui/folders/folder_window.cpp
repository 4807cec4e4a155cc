/*
 * Shows one mail folder, or the new mail folder, as a sortable list and carries out the commands
 * given on it. Buttons, menu items and list events arrive as messages in FolProc, which hands
 * commands to command(). The constructor only builds the widgets; open_and_load opens the folder
 * when the list reports itself created, and until then command() refuses its work. The methods
 * work on pointers to the list's own summaries, so moved or deleted entries are gathered first and
 * dropped together by remove_from_list. Code that changes the list ends with after_list_change,
 * after sort_list where the order matters.
 */
#include "ui/folders/folder_window.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "display/attachment_extract.h"
#include "display/folder_columns.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "platform/profile.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_check.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_search.h"
#include "store/message_ops.h"
#include "rules/rule_entry.h"
#include "rules/rule_text.h"
#include "store/new_mail.h"
#include "store/quick_folders.h"
#include "store/summary.h"
#include "ui/editor/reply_commands.h"
#include "ui/folders/annotation.h"
#include "ui/kit/ansi_text.h"
#include "ui/attachments/attachments_dialog.h"
#include "ui/folders/colour_dialog.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"
#include "ui/folders/extract_dialog.h"
#include "ui/folders/flag_dialog.h"
#include "ui/folders/folder_commands.h"
#include "ui/folders/folder_drag.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_list_view.h"
#include "store/folder_sort.h"
#include "ui/kit/fonts.h"
#include "ui/controls/gsbn_button.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/pictures.h"
#include "ui/readers/reader_open.h"
#include "ui_FOLDER.h"

namespace dm::ui {

namespace {

constexpr int msg_message_unreadable = 9;
constexpr int msg_folder_inconsistent = 271;
constexpr int msg_folder_not_opened = 280;
constexpr int msg_folder_in_use = 46;
constexpr int list_font_item = 227;
constexpr int str_select_folder = 16;
constexpr int str_title_one = 19;
constexpr int str_title_many = 20;
constexpr int str_delete_question = 23;
constexpr int str_delete_title = 24;
constexpr int str_command_letters = 40;
constexpr int str_expired_question = 50;
constexpr int str_sorting = 89;
constexpr int str_quick_moved = 94;
constexpr int str_quick_copied = 95;
constexpr int default_width = 640, default_height = 380;

// Climbs the parent chain to the nearest MDI sub-window. The result is null when w is null or
// stands outside an MDI area, so callers have to test it.
QMdiSubWindow* sub_window_of(QWidget* w) {
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* s = qobject_cast<QMdiSubWindow*>(p)) return s;
    return nullptr;
}

}  // namespace

FolderWindow* folder_window_of(handle h) { return qobject_cast<FolderWindow*>(window_widget(h)); }

// An empty path selects the new mail folder, and new_mail_ is settled here for the window's whole
// life. No folder is opened in the constructor: folder_ is filled by open_and_load when FolProc
// gets msg_list_created, so the announcement to the list comes last, after everything that loading
// touches has been made.
FolderWindow::FolderWindow(const std::string& path, const std::string& title, QWidget* parent)
    : QWidget(parent), path_(to_slashes(path)), title_(title), new_mail_(path.empty()) {
    setObjectName(QStringLiteral("FOLDER"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(window_icon_of(window_icon::folder));
    handle_ = register_window(this, "FOLDER", [this](handle h, unsigned msg, wparam w, lparam l) {
        return FolProc(h, msg, w, l);
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    build_menu();
    outer->setMenuBar(menu_);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("bordlg_fol"));
    Ui::FOLDER form;
    form.setupUi(client_);
    outer->addWidget(client_);
    auto* layout = static_cast<QVBoxLayout*>(client_->layout());
    // The ids double as command numbers and as keys for the letter lookup in FolProc, which uses
    // at() and so needs each of these seven to be present. There is no 206 in the sequence.
    buttons_ = {{200, form.id_200}, {201, form.id_201}, {202, form.id_202}, {203, form.id_203},
                {204, form.id_204}, {205, form.id_205}, {207, form.id_207}};
    for (auto [id, b] : buttons_) {
        // Without a focus policy a click leaves the keyboard focus in the list, so the list's
        // letter keys go on working after a button has been used.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    }
    QLabel* caption_places[] = {form.id_80, form.id_81, form.id_82};
    for (int i = 0; i < 3; ++i) {
        // The command number is formed by adding i, so the three caption commands must follow one
        // another in the order sender, subject, date. The same order is relied on by
        // show_sort_arrow, layout_columns and column_edge_at.
        GsbnButton* b = replace_with_gsbn(caption_places[i], cmd_caption_sender + i);
        // The captions' edges are dragged to resize the columns.
        b->setMouseTracking(true);
        b->installEventFilter(this);
        captions_.push_back(b);
    }

    model_ = new FolderListModel(this);
    delegate_ = new FolderLineDelegate(this);
    list_ = new ListControl(id_folder_list, list_multiple_selection | list_horizontal_scroll, true, client_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // Qt gives a view a new selection model in setModel, so the model can be attached to it only
    // after that call.
    model_->attach(list_->selectionModel());
    layout->addWidget(list_, 1);
    refresh_font();

    // Each move or resize of the frame restarts this timer, so a drag leads to one save, half a
    // second after the last movement, instead of a write for every step.
    rect_timer_.setSingleShot(true);
    rect_timer_.setInterval(500);
    connect(&rect_timer_, &QTimer::timeout, this, &FolderWindow::save_rect);
    // A zero interval runs the refresh once control is back in the event loop. Several notices
    // that arrive before then restart the same timer and cost one sort between them.
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setInterval(0);
    connect(&refresh_timer_, &QTimer::timeout, this, [this] {
        if (folder_) {
            sort_list();
            after_list_change();
        }
    });
    // Notices go to every listener, so the path in arg is compared with this window's own, with
    // slashes made alike and case ignored. The new mail window takes no part; it is brought up to
    // date through rescan.
    listener_ = add_folder_listener([this](host_notice what, std::string_view arg) {
        if (what != host_notice::list_must_reload || !folder_ || new_mail_) return;
        std::string mine = message_path();
        if (!mine.empty() && iequals(to_slashes(arg), mine)) schedule_refresh();
    });

    resize(default_width, default_height);
    list_->announce_created();
}

// closeEvent normally closes the folder and sets closed_; the close here serves a window destroyed
// without that event. The listener and the window handle hold callbacks that capture this, so both
// must be withdrawn before the object is gone.
FolderWindow::~FolderWindow() {
    remove_folder_listener(listener_);
    if (folder_ && !closed_) {
        close_folder(folder_);
        folder_ = 0;
    }
    // The sort's buffers are as large as the longest list sorted; the next
    // window to sort makes them again.
    release_sort_buffers();
    unregister_window(handle_);
}

// Gives an empty string while no folder is open, since folder_at then yields no record. Callers
// treat empty as having no file to work on.
std::string FolderWindow::message_path() const {
    const folder_record* f = folder_at(folder_);
    return f ? f->message_path : std::string();
}

// Fills the menus from tables in which id 0 stands for a separator and a null key text for no
// shortcut. Every action is named "cmd_" plus its id, and that name is how command() and the end
// of this method find an action again, so it must keep this form.
void FolderWindow::build_menu() {
    menu_ = new QMenuBar(this);
    menu_->setObjectName(QStringLiteral("FOLDER_menu"));
    struct item {
        int id;
        const char* text;
        const char* keys;
    };
    auto add = [this](QMenu* m, std::initializer_list<item> items) {
        for (const item& i : items) {
            if (i.id == 0) {
                m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(QString::fromLatin1(i.text));
            a->setObjectName(QStringLiteral("cmd_%1").arg(i.id));
            if (i.keys) {
                set_document_key(a, QString::fromLatin1(i.keys));
                // Qt matches a shortcut through the widgets its action belongs to. Adding the
                // action to the window as well ties the key to this window and not only to the
                // menu.
                addAction(a);
            }
            // The lambda outlives the table, so it needs its own copy of the id; capturing the
            // reference i would leave it pointing at an entry that no longer exists.
            int id = i.id;
            connect(a, &QAction::triggered, this, [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
        }
    };
    QMenu* folder = menu_->addMenu(QStringLiteral("&Folder"));
    add(folder, {{cmd_print, "&Print...", nullptr},
                 {cmd_extract, "Extract &messages...", nullptr},
                 {cmd_apply_rule_set, "&Apply general rule set to folder...", nullptr},
                 {cmd_delete_expired, "&Delete expired messages", nullptr},
                 {0, nullptr, nullptr},
                 {cmd_quick_folders, "Define quick folders...", nullptr},
                 {cmd_folder_font, "F&ont...", nullptr}});
    QMenu* messages = menu_->addMenu(QStringLiteral("&Messages"));
    add(messages, {{cmd_reply_all, "Reply to a&ll...", nullptr},
                   {0, nullptr, nullptr},
                   {cmd_find, "&Find...", "Ctrl+F"},
                   {cmd_find_again, "Find a&gain", "Ctrl+G"},
                   {0, nullptr, nullptr},
                   {cmd_mark_unread, "&Mark messages as unread", "Ctrl+U"},
                   {cmd_mark_read, "Mark messages as &read", "Ctrl+R"},
                   {cmd_message_flags, "&Edit message flags...", nullptr},
                   {cmd_set_colour, "Set co&lour...", "F11"},
                   {0, nullptr, nullptr},
                   {cmd_uudecode, "&UUdecode message...", nullptr},
                   {cmd_unbinhex, "Un-Binhe&x message...", nullptr},
                   {cmd_annotation, "Add/edit annotation...", "Ctrl+9"},
                   {cmd_delete_annotation, "Delete annotation", nullptr},
                   {cmd_verify_signature, "Find/&verify digital signature", nullptr},
                   {cmd_key_management, "&Key management...", nullptr},
                   {cmd_add_sender_to_list, "&Add sender to dist. list...", nullptr},
                   {cmd_remove_sender_from_list, "&Remove sender from dist. list...", nullptr}});
    QMenu* sort = menu_->addMenu(QStringLiteral("&Sort"));
    // command() gets the sort order by subtracting cmd_sort_first from the id, so these numbers
    // must stay consecutive and in the sequence of the sort orders. A new item in the middle would
    // shift the meaning of those after it.
    add(sort, {{270, "Sort by &date", nullptr},
               {271, "Sort by &reverse date", nullptr},
               {272, "Sort by &subject/reverse date", nullptr},
               {273, "Sort by s&ender", nullptr},
               {274, "Sort by &subject/date", nullptr},
               {275, "Sort by c&olour", nullptr},
               {0, nullptr, nullptr},
               {cmd_unread_first, "Sort &unread before read", nullptr}});
    QMenu* quick = menu_->addMenu(QStringLiteral("&Quick"));
    // Here too the position counts: command() subtracts cmd_quick_first and hands the rest to
    // quick_folder as an index starting at 0.
    add(quick, {{311, "Quick folder #&1", "Ctrl+1"}, {312, "Quick folder #&2", "Ctrl+2"},
                {313, "Quick folder #&3", "Ctrl+3"}, {314, "Quick folder #&4", "Ctrl+4"},
                {315, "Quick folder #&5", "Ctrl+5"}, {316, "Quick folder #&6", "Ctrl+6"}});
    // The check mark starts from the stored setting. Later changes go through cmd_unread_first in
    // command(), which flips the setting and then sets the mark from it.
    for (QAction* a : sort->actions())
        if (a->objectName() == QStringLiteral("cmd_%1").arg(cmd_unread_first)) {
            a->setCheckable(true);
            a->setChecked(unread_first_of(settings().folder_display));
        }
    // Commands whose work belongs to parts of the program still being built.
    for (int id : {cmd_print, cmd_verify_signature, cmd_key_management, cmd_add_sender_to_list,
                   cmd_remove_sender_from_list})
        if (auto* a = menu_->findChild<QAction*>(QStringLiteral("cmd_%1").arg(id))) a->setEnabled(false);
}

// The window's message entry. Several messages carry a pointer in l as an integer, and the sender
// must keep its target alive during the call. A result of 0 stands for an unknown message as well
// as for a request that could not be met.
long FolderWindow::FolProc(handle, unsigned msg, wparam w, lparam l) {
    switch (msg) {
        case msg_command:
            return command(static_cast<int>(w)) ? 1 : 0;
        case msg_list_created:
            open_and_load();
            return 1;
        // Here w is the typed character and l the keyboard modifiers. Keys with Ctrl or Alt are
        // handed back with 0, so they don't count as command letters.
        case msg_list_key: {
            auto mods = static_cast<Qt::KeyboardModifiers>(static_cast<int>(l));
            if (mods & (Qt::ControlModifier | Qt::AltModifier)) return 0;
            QChar c = QChar(static_cast<char16_t>(w)).toUpper();
            // The position of a letter picks the command: with the default text, m is raised to M,
            // found at index 3 and gives 203. A translated string must therefore keep the order of
            // ids. When the button is disabled the key is still used up, but nothing is run.
            std::string letters = string_table_text_or(str_command_letters, "ORFMCDI");
            static constexpr int ids[] = {200, 201, 202, 203, 204, 205, 207};
            for (std::size_t i = 0; i < letters.size() && i < 7; ++i)
                if (c == QChar(static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(letters[i]))))) {
                    if (buttons_.at(ids[i])->isEnabled()) command(ids[i]);
                    return 1;
                }
            if (c == QChar('.')) return command(cmd_folder_delete), 1;
            // The digits 1 to 6 become the indexes 0 to 5. With the setting off they fall through
            // to the 0 below, as keys this window did not use.
            if (c >= QChar('1') && c <= QChar('6') && quick_keys_without_ctrl()) {
                quick_folder(c.unicode() - '1');
                return 1;
            }
            return 0;
        }
        // Ctrl held during activation asks for the alternative opening, which open_summary turns
        // into a plain text view.
        case msg_list_activated: {
            auto mods = static_cast<Qt::KeyboardModifiers>(static_cast<int>(l));
            open_row(static_cast<int>(w), (mods & Qt::ControlModifier) != 0);
            return 1;
        }
        case msg_list_drag_cursor:
            // The result is the address of a string literal carried in a long. It stays valid for
            // the whole run, and the receiver must neither free nor change it.
            return reinterpret_cast<long>("ADRMADRC");
        case msg_list_drag_end: {
            // Alt at the moment of the drop makes it a copy; otherwise it is a move.
            bool copy = (list_->drop_modifiers() & Qt::AltModifier) != 0;
            drop_selected(*this, static_cast<handle>(w), list_->drop_widget(), unpack_point(l), copy);
            return 1;
        }
        case msg_folder_open_message: {
            auto* s = reinterpret_cast<message_summary*>(l);
            int row = row_of(s);
            if (row >= 0) open_row(row, false);
            return row >= 0;
        }
        // A null summary means the selected messages. A summary that is given but not found ends
        // with 0 instead of falling back to the selection, which would move messages nobody asked
        // about. The list's own entry is passed on, because the sender may hold a copy.
        case msg_folder_move: {
            auto* s = reinterpret_cast<message_summary*>(l);
            int row = s ? row_of(s) : -1;
            if (s && row < 0) return 0;
            return move_with_selector(false, row >= 0 ? model_->summary(row) : nullptr) ? 1 : 0;
        }
        case msg_folder_delete: {
            auto* s = reinterpret_cast<message_summary*>(l);
            int row = s ? row_of(s) : -1;
            if (s && row < 0) return 0;
            // delete_messages returns nothing, so success is read from the row count: it shrinks
            // only if an entry really went. A refused confirmation leaves it the same and gives 0.
            int before = model_->rowCount();
            delete_messages(true, row >= 0 ? model_->summary(row) : nullptr);
            return model_->rowCount() < before ? 1 : 0;
        }
        // Moves to a path named in the request, without a selector. Without a summary the
        // selection is moved and one success is enough for a true result. With one, just that
        // message is moved, and it leaves the list only after move_message has succeeded.
        case msg_folder_move_to: {
            auto* r = reinterpret_cast<reader_move_request*>(l);
            if (!r) return 0;
            if (!r->summary) return transfer_selected(r->path, false) > 0;
            int row = row_of(r->summary);
            if (row < 0) return 0;
            message_summary* s = model_->summary(row);
            if (!move_message(*s, folder_, r->path)) return 0;
            remove_from_list({s});
            return 1;
        }
        case msg_folder_reload:
            // For new mail, w chooses the work: 0 loads the whole list again, another value looks
            // for changes, and 2 marks that search as coming from a poll. Other folders are
            // reloaded whatever w is.
            if (new_mail_ && w != 0) rescan(w == 2);
            else reload();
            return 1;
        // w is the size of the buffer at l. At most w - 1 bytes are copied and the rest is zeroed,
        // so the text is terminated even when cut. A path of 10 bytes in a buffer of 8 gives 7
        // bytes and a zero, with the result 0 to report that it did not fit.
        case msg_folder_path: {
            std::string p = message_path();
            if (p.empty() && !new_mail_) p = path_;
            if (p.empty() || l == 0 || w == 0) return 0;
            auto* out = reinterpret_cast<char*>(l);
            std::size_t n = std::min<std::size_t>(p.size(), static_cast<std::size_t>(w) - 1);
            std::memcpy(out, p.data(), n);
            std::memset(out + n, 0, static_cast<std::size_t>(w) - n);
            return p.size() < static_cast<std::size_t>(w) ? 1 : 0;
        }
        // Hands out the address of the member itself: it is good only while this window exists,
        // and what it points to changes when refresh_font runs.
        case msg_list_font:
            return reinterpret_cast<long>(&font_);
        // The flags in the summaries decide what is selected, so the view's selection is rebuilt
        // from them before the message goes on to the list.
        case msg_list_redraw:
            model_->lines_changed();
            model_->sync_selection_from_flags();
            return send_message(list_->window(), msg_list_redraw, w, l);
        case msg_list_set_current: {
            int row = static_cast<int>(w);
            message_summary* s = model_->summary(row);
            if (!s) return 0;
            // Only one entry may stay selected, so the flag is cleared throughout before it is set
            // on the wanted row. The view follows from the flags, not the other way round.
            for (auto& e : *model_->list()) e.flags &= ~flag_selected;
            s->flags |= flag_selected;
            model_->sync_selection_from_flags();
            return send_message(list_->window(), msg_list_set_current, w, l);
        }
        case msg_close:
            close();
            return 1;
    }
    return 0;
}

// The current row comes first and the first selected row is the fallback; -1 means there is
// neither.
int FolderWindow::command_row() const {
    QModelIndex i = list_->currentIndex();
    if (i.isValid()) return i.row();
    std::vector<int> rows = model_->selected_rows();
    return rows.empty() ? -1 : rows.front();
}

// True tells that the id was taken up, not that the work succeeded: a move cancelled in the
// selector still gives true. With no folder open every command is refused, which lets the branches
// below use folder_ and the model's list.
bool FolderWindow::command(int id) {
    if (!folder_) return false;
    switch (id) {
        case cmd_folder_open: {
            int row = command_row();
            if (row >= 0) open_row(row, false);
            return true;
        }
        case cmd_folder_reply:
        case cmd_folder_forward:
        case cmd_reply_all: {
            int row = command_row();
            message_summary* s = row >= 0 ? model_->summary(row) : nullptr;
            if (!s) return false;
            if (id == cmd_folder_forward) {
                start_forward(*s, folder_, this);
            } else {
                reply_request request;
                request.all = id == cmd_reply_all;
                start_reply(*s, folder_, request, this);
            }
            return true;
        }
        case cmd_folder_move:
            move_with_selector(false);
            return true;
        case cmd_folder_copy:
            move_with_selector(true);
            return true;
        case cmd_folder_delete:
            delete_messages(true);
            return true;
        case cmd_folder_attachments: {
            // This works on the current row alone, without the fallback to the selection that
            // command_row offers.
            QModelIndex i = list_->currentIndex();
            if (!i.isValid()) return false;
            show_attachments(*model_->summary(i.row()), folder_, this);
            return true;
        }
        case cmd_select_all:
            list_->selectAll();
            return true;
        case cmd_caption_sender: caption_clicked(list_column::sender); return true;
        case cmd_caption_subject: caption_clicked(list_column::subject); return true;
        case cmd_caption_date: caption_clicked(list_column::date); return true;
        case cmd_find: find(false); return true;
        case cmd_find_again: find(true); return true;
        case cmd_extract: {
            std::vector<const message_summary*> chosen;
            for (message_summary* s : selected()) chosen.push_back(s);
            extract_messages(this, chosen, folder_);
            return true;
        }
        case cmd_mark_unread: mark(false); return true;
        case cmd_mark_read: mark(true); return true;
        case cmd_delete_expired: delete_expired(); return true;
        case cmd_quick_folders: quick_folders_dialog(this); return true;
        case cmd_unread_first:
            // The flag lives in the shared settings, so it also holds for folder windows that sort
            // later. The list is sorted here at once because sort_list reads the setting afresh.
            settings().folder_display ^= sort_unread_first;
            if (auto* a = menu_->findChild<QAction*>(QStringLiteral("cmd_%1").arg(cmd_unread_first)))
                a->setChecked(unread_first_of(settings().folder_display));
            sort_list();
            after_list_change();
            return true;
        case cmd_message_flags: edit_flags_of_current(); return true;
        case cmd_annotation:
        case cmd_delete_annotation: annotate(id == cmd_annotation); return true;
        case cmd_uudecode:
        case cmd_unbinhex: decode_current(id == cmd_unbinhex); return true;
        case cmd_set_colour: set_colour(); return true;
        case cmd_apply_rule_set: apply_rule_set_command(); return true;
        case cmd_folder_font:
            if (font_select(settings().folder_font, nullptr, this)) refresh_folder_fonts();
            return true;
    }
    // The distance from the first id is the sort order itself, so the second id of the range gives
    // order 1.
    if (id >= cmd_sort_first && id <= cmd_sort_last) {
        set_sort(id - cmd_sort_first);
        return true;
    }
    if (id >= cmd_quick_first && id <= cmd_quick_last) {
        quick_folder(id - cmd_quick_first);
        return true;
    }
    return false;
}

// Compares the index file with the record size: its length must be a whole number of summaries. A
// problem is only reported, and open_and_load goes on to load the folder either way. With no path
// there is nothing to check.
void FolderWindow::check_index() {
    std::string dmm = message_path();
    if (dmm.empty()) return;
    struct stat st{};
    std::string dmi = index_path_of(dmm);
    if (::stat(dmi.c_str(), &st) != 0) {
        current_host().error(msg_folder_inconsistent, check_text(check_index_unopenable));
        return;
    }
    if (st.st_size % static_cast<off_t>(summary_size) != 0)
        current_host().error(msg_folder_inconsistent, check_text(check_index_length));
}

// Runs in answer to msg_list_created; the test of folder_ makes a second such message harmless. On
// failure folder_ stays 0, the window remains empty and command() refuses everything.
void FolderWindow::open_and_load() {
    if (folder_) return;
    folder_ = open_folder(path_);
    if (!folder_) {
        // A folder under a long operation has been refused with its own box.
        if (!operations().in_use(path_))
            current_host().error(msg_folder_not_opened, path_.empty() ? identity().newmail_dir : path_);
        return;
    }
    // The title given to the constructor wins, then the one from the string table or the folder
    // itself. The file name is the last resort, so a folder without a title still has a caption.
    if (title_.empty()) title_ = new_mail_ ? string_table_text_or(15, "New mail folder") : read_title(path_);
    if (title_.empty()) title_ = std::string(file_name_part(path_));
    check_index();
    widths_ = load_column_widths();
    layout_columns();
    auto& loaded = load_folder_list(folder_, handle_);
    current_host().status({});
    if (new_mail_) {
        // New mail goes through the user's new-mail rules before it is
        // listed, and so does each message that arrives while it is open.
        apply_new_mail_rules(loaded);
        start_new_mail_rules();
    }
    // sort_list and after_list_change reach the entries through the model, so it must know the
    // folder before either is called.
    model_->set_folder(folder_);
    sort_list();
    after_list_change();
    if (!model_->list()->empty()) list_->setCurrentIndex(model_->index(0));
}

// Reads the list again for the same open folder and then repeats the sort, since the loaded order
// need not be the chosen one.
void FolderWindow::reload() {
    if (!folder_) return;
    load_folder_list(folder_, handle_);
    current_host().status({});
    sort_list();
    after_list_change();
}

// Works on the existing list instead of loading it anew, and leaves the display alone when
// rescan_new_mail reports no change. No sort follows, so entries stay where that call puts them.
void FolderWindow::rescan(bool from_poll) {
    if (!folder_ || !new_mail_) return;
    if (rescan_new_mail(*model_->list(), from_poll) > 0) after_list_change();
}

// Sorts the summaries in place but doesn't tell the view; after_list_change has to follow.
// Pointers and row numbers taken before the sort may then refer to other messages.
void FolderWindow::sort_list() {
    auto* l = model_->list();
    if (!l) return;
    current_host().status(string_table_text_or(str_sorting, "Sorting..."));
    const std::int32_t display = settings().folder_display;
    const int order = sort_order_of(display);
    sort_summaries(*l, order, unread_first_of(display));
    // The date column has orders of its own for both directions, so the reversed flag is applied
    // only to the other sorted columns. Reversing a date order here would turn it round a second
    // time.
    if (reversed_ && sorted_column(order) != list_column::date && sorted_column(order) != list_column::none)
        reverse_sorted(*l, unread_first_of(display));
    show_sort_arrow();
    current_host().status({});
    // The row found last means nothing in the new order, so the next "Find again" starts from the
    // top.
    last_found_ = -1;
}

// Brings the view and the title into line with the list after entries were added, removed or
// reordered. It does not sort.
void FolderWindow::after_list_change() {
    model_->reset();
    refresh_title();
    list_->viewport()->update();
}

// One message has a format of its own, while zero uses the plural. With the default texts, a
// folder Work holding 3 messages reads "Work (3 messages)". The MDI sub-window is given the same
// title where there is one.
void FolderWindow::refresh_title() {
    std::size_t n = model_->list() ? model_->list()->size() : 0;
    std::string format = n == 1 ? string_table_text_or(str_title_one, "%s (%d message)") : string_table_text_or(str_title_many, "%s (%d messages)");
    QString t = from_ansi(format_message(format, title_, std::to_string(n)));
    setWindowTitle(t);
    if (QMdiSubWindow* sub = sub_window_of(this)) sub->setWindowTitle(t);
}

// caption_click works out the next state from the present order and direction; this method only
// supplies the first and applies the second through set_sort.
void FolderWindow::caption_clicked(list_column c) {
    column_sort now{sort_order_of(settings().folder_display), reversed_};
    column_sort next = caption_click(now, c);
    set_sort(next.order, next.reversed);
}

// Caption positions are compared with the numeric values of list_column, so the enumeration must
// number sender, subject and date as the captions are stored. The sorted caption gets 1 for
// ascending or -1 for descending, the others 0.
void FolderWindow::show_sort_arrow() {
    column_sort now{sort_order_of(settings().folder_display), reversed_};
    const list_column sorted = sorted_column(now.order);
    const bool up = sorted_ascending(now);
    for (std::size_t i = 0; i < captions_.size(); ++i)
        captions_[i]->set_sort_arrow(static_cast<int>(i) == static_cast<int>(sorted) ? (up ? 1 : -1) : 0);
}

// The order is shared by folder windows through the settings, while the direction belongs to this
// window. Both must be set before sort_list, which reads them. Afterwards the view scrolls to the
// first selected row, which may have moved far away.
void FolderWindow::set_sort(int order, bool reversed) {
    reversed_ = reversed;
    // Only the low byte holds the order; the higher bits are kept. For example, 0x0102 with order
    // 3 becomes 0x0103.
    settings().folder_display = (settings().folder_display & ~0xFF) | (order & 0xFF);
    sort_list();
    after_list_change();
    std::vector<int> rows = model_->selected_rows();
    if (!rows.empty()) list_->scrollTo(model_->index(rows.front()));
}

// The font chosen in the settings comes first, then the one from the resources, then the
// application's. The list and the line delegate must both exist already, so the constructor calls
// this after making them.
void FolderWindow::refresh_font() {
    const font_description& d = settings().folder_font;
    if (!d.face.empty() || d.height != 0) font_ = font_create(d);
    else if (auto f = resource_font(list_font_item)) font_ = *f;
    else font_ = QApplication::font();
    list_->setFont(font_);
    // A line is two pixels taller than the font but at least 18: a font height of 14 gives 18, and
    // one of 20 gives 22.
    delegate_->set_line_height(std::max(18, QFontMetrics(font_).height() + 2));
    for (GsbnButton* b : captions_) b->update();
    model_->reset();
}

void FolderWindow::layout_columns() {
    // The captions sit over their columns: pictures, then sender, subject
    // and date; the date column keeps the room of a whole date text.
    int width = std::max(list_->viewport()->width(), 300);
    // A sample date text is measured in the current font, with 12 pixels added as a margin, so the
    // date column grows and shrinks with the font.
    const int date_width = QFontMetrics(font_).horizontalAdvance(QStringLiteral("30 Dec 24 23:59")) + 12;
    column_edges e = lay_out_columns(width, 4 * 17 + 2, date_width, widths_);
    line_layout l;
    l.pictures = 2;
    l.sender = e.sender;
    l.subject = e.subject;
    l.date = e.date;
    l.end = e.end;
    delegate_->set_layout(l);
    // The delegate has just been given new column edges, and the view must lay its items out again
    // before it uses them.
    list_->doItemsLayout();
    QWidget* bar = captions_.empty() ? nullptr : captions_[0]->parentWidget();
    // The captions are placed relative to their bar, the columns relative to the list's viewport.
    // Both left edges are mapped to client_ and subtracted: a viewport at 3 and a bar at 1 shift
    // the captions by 2.
    int offset = bar ? list_->viewport()->mapTo(client_, QPoint(0, 0)).x() - bar->mapTo(client_, QPoint(0, 0)).x() : 0;
    int h = bar ? bar->height() : 20;
    if (captions_.size() == 3) {
        captions_[0]->setGeometry(offset + l.sender, 0, l.subject - l.sender, h);
        captions_[1]->setGeometry(offset + l.subject, 0, l.date - l.subject, h);
        captions_[2]->setGeometry(offset + l.date, 0, l.end - l.date, h);
    }
    list_->viewport()->update();
}

void FolderWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layout_columns();
}

// The parent sub-window may not exist while the constructor runs, so it is looked up on showing.
// The comparison with frame_widget_ limits the setup to once per frame; later showings only lay
// out the columns.
void FolderWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (QMdiSubWindow* sub = sub_window_of(this); sub && frame_widget_ != sub) {
        frame_widget_ = sub;
        // The place is restored before the event filter is installed, so this move does not start
        // the timer that would save it again.
        restore_rect();
        sub->installEventFilter(this);
        refresh_title();
    }
    layout_columns();
}

// Watches two kinds of object: the frame, whose moves and size changes are only noted, and the
// captions, whose mouse events are swallowed when caption_mouse has used them.
bool FolderWindow::eventFilter(QObject* o, QEvent* e) {
    if (o == frame_widget_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) rect_timer_.start();
    auto* caption = qobject_cast<GsbnButton*>(o);
    if (caption && std::find(captions_.begin(), captions_.end(), caption) != captions_.end() &&
        caption_mouse(caption, e))
        return true;
    return QWidget::eventFilter(o, e);
}

// An edge can be grabbed from the caption on either side of it. With captions 100 wide, x from 96
// on the sender or below 4 on the subject gives edge 0. The outer edges of the sender and the date
// give -1. The caption must be one of captions_, which eventFilter has checked.
int FolderWindow::column_edge_at(GsbnButton* caption, const QPoint& at) const {
    // The edge between sender and subject (0) or subject and date (1),
    // grabbed within a few pixels on either side.
    constexpr int grip = 4;
    const int i = static_cast<int>(std::find(captions_.begin(), captions_.end(), caption) - captions_.begin());
    if (at.x() >= caption->width() - grip && i <= 1) return i;
    if (at.x() < grip && i >= 1) return i - 1;
    return -1;
}

// Returns true when the event belongs to a column resize and must not reach the button, which
// would otherwise take it for a click and sort the list.
bool FolderWindow::caption_mouse(GsbnButton* caption, QEvent* e) {
    if (e->type() != QEvent::MouseMove && e->type() != QEvent::MouseButtonPress &&
        e->type() != QEvent::MouseButtonRelease && e->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* m = static_cast<QMouseEvent*>(e);
    const QPoint in_list = list_->viewport()->mapFromGlobal(m->globalPosition().toPoint());
    // The pointer is turned into the list's own coordinates, scrolled distance included, because
    // the column edges in the layout are measured that way. A position within the caption would
    // not do, as the caption itself moves during the drag.
    const int x = in_list.x() + list_->horizontalScrollBar()->value();
    // While an edge is held, mouse events are handled here without asking where the pointer is, so
    // a fast drag that leaves the edge behind still moves it.
    if (resizing_ >= 0) {
        const line_layout& l = delegate_->layout();
        column_widths w{l.subject - l.sender, l.date - l.subject};
        // With the sender column starting at 72 and its edge at 200, a press at 198 stores a grab
        // of 2. Moving to 248 puts the edge at 250 and makes the column 178 wide, unless
        // min_column_width is larger.
        const int edge_x = x + resize_grab_;
        if (resizing_ == 0) w.sender = std::max(min_column_width, edge_x - l.sender);
        else w.subject = std::max(min_column_width, edge_x - l.subject);
        widths_ = w;
        layout_columns();
        // The columns follow each movement, but the widths are written to the profile once, on
        // release.
        if (e->type() == QEvent::MouseButtonRelease) {
            resizing_ = -1;
            save_column_widths();
        }
        return true;
    }
    const int edge = column_edge_at(caption, m->position().toPoint());
    // Without a held edge a movement only changes the cursor, and it is passed on so the button
    // still sees it.
    if (e->type() == QEvent::MouseMove) {
        if (edge >= 0) caption->setCursor(Qt::SplitHCursor);
        else caption->unsetCursor();
        return false;
    }
    if (edge < 0 || m->button() != Qt::LeftButton) return false;
    // A press on an edge starts a resize instead of a click; a double
    // click there gives the columns back their shared widths.
    if (e->type() == QEvent::MouseButtonDblClick) {
        // The first click of the pair has already passed through press and release, which stored
        // fixed widths. Clearing widths_ makes save_column_widths erase that entry again.
        widths_.reset();
        layout_columns();
        save_column_widths();
        return true;
    }
    if (e->type() == QEvent::MouseButtonPress) {
        // The edge keeps its distance from the pointer while dragged.
        const line_layout& l = delegate_->layout();
        resize_grab_ = (edge == 0 ? l.subject : l.date) - x;
        resizing_ = edge;
    }
    return true;
}

// Without a stored value the result is empty, and lay_out_columns is then called without widths of
// the user's own. The key must be built just as in save_column_widths, or stored widths would not
// be found.
std::optional<column_widths> FolderWindow::load_column_widths() const {
    auto v = profile_read(column_section, column_key(new_mail_ ? std::string() : message_path()));
    return v ? decode_column_widths(*v) : std::nullopt;
}

void FolderWindow::save_column_widths() {
    const std::string key = column_key(new_mail_ ? std::string() : message_path());
    // The profile is a convenience: a width that cannot be kept only
    // means the next window starts with the shared widths.
    bool kept = widths_ ? profile_write(column_section, key, encode(*widths_)) : profile_erase(column_section, key);
    (void)kept;
}

// Finds the row of a summary that is either an entry of this list or a copy held by another
// window. An entry is placed by pointer distance; a copy is matched by offset, file name and size
// together, and the first match wins. The pointer must still be valid, since its fields are read.
// Null gives -1.
int FolderWindow::row_of(const message_summary* s) const {
    auto* l = model_->list();
    if (!l || !s) return -1;
    if (s >= l->data() && s < l->data() + l->size()) return static_cast<int>(s - l->data());
    for (std::size_t i = 0; i < l->size(); ++i) {
        const message_summary& e = (*l)[i];
        if (e.offset == s->offset && e.file_name.view() == s->file_name.view() && e.size == s->size)
            return static_cast<int>(i);
    }
    return -1;
}

// The pointers lead into the list itself, so they hold only until it is sorted, reloaded or
// shortened. Callers finish with them before they remove anything.
std::vector<message_summary*> FolderWindow::selected() {
    std::vector<message_summary*> out;
    for (int row : model_->selected_rows()) out.push_back(model_->summary(row));
    return out;
}

void FolderWindow::open_row(int row, bool alternative) {
    message_summary* s = model_->summary(row);
    if (s) open_summary(*s, alternative);
}

void FolderWindow::open_summary(message_summary& s, bool alternative) {
    // The request must be made before reader_open, because the reader is opened by that call.
    if (alternative) reader_set_open_as_plain_text(true);
    reader_open(s, folder_);
    model_->lines_changed();
}

// All rows are looked up before an entry is moved, as closing the gaps changes what the pointers
// in gone refer to. Dropping rows 1 and 3 of five moves 2 and 4 up, leaves three entries and
// returns 2. An entry named twice is counted once, and one not found is skipped.
int FolderWindow::remove_from_list(const std::vector<message_summary*>& gone) {
    auto* l = model_->list();
    if (!l || gone.empty()) return 0;
    std::vector<char> drop(l->size(), 0);
    for (message_summary* s : gone) {
        int row = row_of(s);
        if (row >= 0) drop[static_cast<std::size_t>(row)] = 1;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < l->size(); ++i)
        if (!drop[i]) (*l)[out++] = (*l)[i];
    int removed = static_cast<int>(l->size() - out);
    l->resize(out);
    after_list_change();
    // Only the new mail window feeds the count shown by the frames, so other folders need no
    // notice.
    if (new_mail_) notify_frame_count();
    return removed;
}

// Returns how many messages got through. A failure doesn't stop the rest, and that message stays
// listed. Moved entries are collected and removed after the loop, since removing them inside it
// would shift the entries the remaining pointers lead to.
int FolderWindow::transfer_selected(const std::string& dest, bool copy) {
    std::vector<message_summary*> chosen = selected();
    std::vector<message_summary*> moved;
    int done = 0;
    for (message_summary* s : chosen) {
        bool ok = copy ? add_message(*s, folder_, dest) : move_message(*s, folder_, dest);
        if (!ok) continue;
        ++done;
        if (!copy) moved.push_back(s);
    }
    if (!moved.empty()) remove_from_list(moved);
    return done;
}

// Without a single message in only, the whole selection is transferred. An empty path from the
// selector means there is no destination, and nothing is touched. A copy leaves the list as it is.
bool FolderWindow::move_with_selector(bool copy, message_summary* only) {
    std::string dest = select_folder(this);
    if (dest.empty()) return false;
    if (!only) return transfer_selected(dest, copy) > 0;
    bool ok = copy ? add_message(*only, folder_, dest) : move_message(*only, folder_, dest);
    if (ok && !copy) remove_from_list({only});
    return ok;
}

// The question is put only if the caller asks for it and the settings have not switched it off. An
// answer other than yes ends the method before anything is deleted.
void FolderWindow::delete_messages(bool ask, message_summary* only) {
    std::vector<message_summary*> chosen = only ? std::vector<message_summary*>{only} : selected();
    if (chosen.empty()) return;
    if (ask && !settings().no_delete_confirm &&
        text_box(string_table_text_or(str_delete_title, "Delete messages"),
                 string_table_text_or(str_delete_question, "Are you sure you want to delete the marked messages?"),
                 box_buttons::yes_no) != id_yes)
        return;
    // With deleted messages preserved, their attachment files stay for
    // the copy in DELETED.DMM (they go when that folder is deleted).
    const bool attachments = !settings().preserve_deleted;
    // Only messages whose deletion succeeded leave the list, so an entry that could not be deleted
    // remains visible.
    std::vector<message_summary*> gone;
    for (message_summary* s : chosen)
        if (delete_message(*s, folder_, attachments, true, true)) gone.push_back(s);
    remove_from_list(gone);
}

// Messages already in the wanted state are passed over and not written. The flag is changed in
// memory first, because the entries themselves are handed to save_statuses.
void FolderWindow::mark(bool read) {
    std::vector<message_summary*> changed;
    for (message_summary* s : selected()) {
        bool is_read = (s->flags & flag_read) != 0;
        if (is_read == read) continue;
        s->flags = read ? (s->flags | flag_read) : (s->flags & ~flag_read);
        changed.push_back(s);
    }
    // The results stand in the same order as changed. Every entry there had its read bit flipped
    // once, so flipping that bit again restores the ones that could not be saved.
    std::vector<bool> saved = save_statuses(changed, folder_);
    for (std::size_t i = 0; i < changed.size(); ++i)
        if (!saved[i]) changed[i]->flags ^= flag_read;
    model_->lines_changed();
}

void FolderWindow::edit_flags_of_current() {
    QModelIndex i = list_->currentIndex();
    message_summary* s = i.isValid() ? model_->summary(i.row()) : nullptr;
    if (!s) return;
    // An empty result leaves the message untouched. If the new flags cannot be saved, the old ones
    // return, so the list doesn't show a state that was not stored.
    auto flags = edit_flags(s->flags, this);
    if (!flags) return;
    std::uint32_t old = s->flags;
    s->flags = *flags;
    if (!save_status(*s, folder_)) s->flags = old;
    model_->lines_changed();
}

// The note of the current message ("A" + its file name from the second
// character, .DMN, in the home directory): edited, or deleted; the
// message's annotated flag follows.
void FolderWindow::annotate(bool edit) {
    QModelIndex i = list_->currentIndex();
    message_summary* s = i.isValid() ? model_->summary(i.row()) : nullptr;
    if (!s) return;
    std::string path = annotation_path(s->file_name.view());
    if (path.empty()) {
        current_host().beep();
        return;
    }
    std::uint32_t old = s->flags;
    if (edit) {
        if (!annotate_message(path, this)) return;
        s->flags |= flag_annotated;
    } else {
        ::unlink(path.c_str());
        s->flags &= ~flag_annotated;
    }
    // Editing the note of a message already marked as annotated changes no flag, and then no
    // status is written. The note's file is not restored if the save fails; only the flag goes
    // back.
    if (s->flags != old && !save_status(*s, folder_)) s->flags = old;
    model_->lines_changed();
}

// Decodes the uuencoded or BinHex data of the current message into a file
// the user chooses; the name stored with the data is proposed.
void FolderWindow::decode_current(bool binhex) {
    QModelIndex i = list_->currentIndex();
    message_summary* s = i.isValid() ? model_->summary(i.row()) : nullptr;
    // A missing current message and a text that cannot be had both end in the same beep, before a
    // file name is asked for.
    auto text = s ? message_text(*s, folder_) : std::nullopt;
    if (!text) {
        current_host().beep();
        return;
    }
    const encoded_block kind = binhex ? encoded_block::binhex : encoded_block::uuencoded;
    std::string path = ask_save_file_name(proposed_block_name(*text, kind));
    if (!path.empty()) decode_block_to_file(*text, kind, path);
}

// The chooser starts from the colour of the first selected message, and the choice is given to the
// whole selection.
void FolderWindow::set_colour() {
    std::vector<message_summary*> chosen = selected();
    if (chosen.empty()) return;
    auto colour = choose_colour(chosen.front()->colour, this);
    if (!colour) return;
    // The messages may have had different colours, so each old one is kept by position. A failed
    // save can then put back exactly the colour that entry had.
    std::vector<std::uint8_t> old;
    for (message_summary* s : chosen) {
        old.push_back(s->colour);
        s->colour = static_cast<std::uint8_t>(*colour);
    }
    std::vector<bool> saved = save_statuses(chosen, folder_);
    for (std::size_t i = 0; i < chosen.size(); ++i)
        if (!saved[i]) chosen[i]->colour = old[i];
    model_->lines_changed();
}

// Goes through the whole list, whatever is selected. The question is put every time; the setting
// that silences it in delete_messages is not consulted here.
void FolderWindow::delete_expired() {
    if (text_box(string_table_text_or(str_delete_title, "Delete messages"),
                 string_table_text_or(str_expired_question, "Are you sure you want to delete all expired messages?"),
                 box_buttons::yes_no) != id_yes)
        return;
    const bool attachments = !settings().preserve_deleted;
    // The entries stay in place during the loop and are removed together afterwards, because
    // removal would shift the list while it is being walked.
    std::vector<message_summary*> gone;
    for (auto& s : *model_->list())
        if ((s.flags & flag_expired) && delete_message(s, folder_, attachments, true, true)) gone.push_back(&s);
    remove_from_list(gone);
}

// n counts from 0, so menu item 1 arrives as 0. A slot with no path, or whose file no longer
// exists, gives a beep and moves nothing. The mode stored with the slot decides between copy and
// move.
void FolderWindow::quick_folder(int n) {
    std::string dest = quick_folder_path(n);
    if (dest.empty() || !file_exists(dest)) {
        current_host().beep();
        return;
    }
    bool copy = settings().quick_folders[static_cast<std::size_t>(n)].mode == quick_mode_copy;
    // The status line reports only a transfer in which at least one message got through.
    if (transfer_selected(dest, copy) == 0) return;
    std::string title = read_title(dest);
    std::string format = copy ? string_table_text_or(str_quick_copied, "Quick-copied to '%s'.")
                              : string_table_text_or(str_quick_moved, "Quick-moved to '%s'.");
    current_host().status(format_message(format, title, {}));
}

// The search runs from the row after last_found_, so -1 starts it at row 0. "Find again" with no
// earlier text opens the question as a new search does. In mark-all mode every match is collected;
// otherwise the first one ends the loop.
void FolderWindow::find(bool again) {
    // A new search starts at the top; "Find again" after the entry found last.
    if (!again || last_find_.text.empty()) {
        auto r = ask_find(last_find_, this);
        if (!r) return;
        last_find_ = *r;
        last_found_ = -1;
    }
    auto* l = model_->list();
    if (!l) return;
    const std::string prepared = prepare_find_text(last_find_.text);
    std::vector<int> matches;
    for (std::size_t row = static_cast<std::size_t>(last_found_ + 1); row < l->size(); ++row) {
        // Every 64th row, starting with row 63, pending messages are let through so that a long
        // search doesn't freeze the program. A false result stops the search, and the matches
        // found so far are still used.
        if ((row & 63) == 63 && !current_host().yield_messages()) break;
        // The messages just handled may have changed the list, so it is fetched again and the row
        // checked against its present length.
        l = model_->list();
        if (!l || row >= l->size()) break;
        if (!message_matches((*l)[row], folder_, prepared, last_find_.headers_only)) continue;
        matches.push_back(static_cast<int>(row));
        if (!last_find_.mark_all) break;
    }
    if (matches.empty()) {
        // After a miss the next "Find again" begins at the top, which lets the search wrap round.
        last_found_ = -1;
        current_host().beep();
        return;
    }
    last_found_ = matches.back();
    // The old selection is replaced in the flags first, and the view then takes it over from them.
    for (auto& s : *model_->list()) s.flags &= ~flag_selected;
    for (int row : matches) (*model_->list())[static_cast<std::size_t>(row)].flags |= flag_selected;
    model_->sync_selection_from_flags();
    // NoUpdate moves only the current row. Another mode could disturb the selection just set from
    // the flags, which matters when many matches are marked.
    list_->selectionModel()->setCurrentIndex(model_->index(matches.front()), QItemSelectionModel::NoUpdate);
    list_->scrollTo(model_->index(matches.front()));
    // A single match is opened at once; in mark-all mode the messages are only selected.
    if (!last_find_.mark_all) open_row(matches.front(), false);
}

// Stores the frame's place, or the window's own when it has no frame. A minimized or maximized
// frame is left out, so the last normal place is kept. New mail uses the settings, other folders
// the header of their own file.
void FolderWindow::save_rect() {
    QWidget* w = frame_widget_ ? frame_widget_.data() : this;
    if (!folder_ || w->isMinimized() || w->isMaximized()) return;
    QRect r = w->geometry();
    // QRect counts its right and bottom edges as inside, while the stored values lie one past
    // them. A window at left 10 and 640 wide has right() 649 and is stored as 650; restore_rect
    // takes the 1 off again.
    std::array<std::int16_t, 4> rect = {static_cast<std::int16_t>(r.left()), static_cast<std::int16_t>(r.top()),
                                        static_cast<std::int16_t>(r.right() + 1),
                                        static_cast<std::int16_t>(r.bottom() + 1)};
    if (new_mail_) {
        settings().folder_geometry = {rect[0], rect[1], rect[2], rect[3]};
        return;
    }
    std::string dmm = message_path();
    folder_header h;
    // The header is read first so its other fields survive the rewrite, and an unchanged place
    // causes no write.
    if (dmm.empty() || !read_header(dmm, h) || h.window == rect) return;
    h.window = rect;
    (void)write_header(dmm, h);  // only the window's place: it opens where it was before
}

void FolderWindow::restore_rect() {
    QWidget* w = frame_widget_ ? frame_widget_.data() : this;
    std::array<int, 4> r{};
    if (new_mail_) {
        const quad& g = settings().folder_geometry;
        r = {g[0], g[1], g[2], g[3]};
    } else if (std::string dmm = message_path(); !dmm.empty()) {
        folder_header h;
        if (read_header(dmm, h)) r = {h.window[0], h.window[1], h.window[2], h.window[3]};
    }
    // All zeros, or a right or bottom edge not beyond its opposite, means no usable place was
    // stored, and the window keeps its present size.
    if (r == std::array<int, 4>{} || r[2] <= r[0] || r[3] <= r[1]) return;
    QRect rect(QPoint(r[0], r[1]), QPoint(r[2] - 1, r[3] - 1));
    QSize screen = w->parentWidget() ? w->parentWidget()->size() : QSize(1024, 768);
    // A window starting too near or past the right or bottom border is brought back so it can be
    // reached. In an area 1000 wide, a left edge of 989 stays and one of 990 becomes 50.
    if (rect.left() >= screen.width() - 10) rect.moveLeft(50);
    if (rect.top() >= screen.height() - 10) rect.moveTop(50);
    w->setGeometry(rect);
}

// The count is refreshed before the frames are notified, so they find the new figure when they
// handle the message.
void FolderWindow::notify_frame_count() {
    count_new_mail();
    for (handle f : windows_of_class("FRAME")) post_message(f, msg_refresh_count);
}

void FolderWindow::schedule_refresh() { refresh_timer_.start(); }

void FolderWindow::apply_rule_set_command() {
    std::string path, title;
    if (!select_file(selector_type::rule_set, string_table_text_or(string_select_rule_set, "Select a filtering rule set"), path,
                     title, this))
        return;
    // The rules run over the whole list and not just the selection. They may change entries, so
    // the view and the title are brought up to date afterwards.
    apply_rule_set(*model_->list(), folder_, path);
    after_list_change();
}

// A folder shown in an open reader can't be closed, since the reader still uses it; only the end
// of the program overrides this. The event is then ignored and the window stays as it was.
void FolderWindow::closeEvent(QCloseEvent* e) {
    if (folder_ && reader_shows_folder(folder_) && !program_closing()) {
        current_host().error(msg_folder_in_use);
        e->ignore();
        return;
    }
    rect_timer_.stop();
    // The place has to be saved while the folder is open: save_rect does nothing once folder_ is
    // 0, and the path of the file comes from the open folder. The timer is stopped first, as this
    // save replaces the pending one.
    save_rect();
    if (folder_ && !closed_) {
        // Marks the folder as dealt with, so neither a second close event nor the destructor
        // closes it again.
        closed_ = true;
        if (new_mail_) {
            stop_new_mail_rules();
            // The closing rules need the loaded list, so they run before close_folder, and after
            // the rules for arriving mail have been stopped.
            apply_closing_rules(*model_->list());
        }
        close_folder(folder_);
        folder_ = 0;
        model_->set_folder(0);
        // The frames are told last, when the closing rules have run and the folder is closed, so
        // the count reflects what is left.
        if (new_mail_) notify_frame_count();
    }
    e->accept();
}

}  // namespace dm::ui
