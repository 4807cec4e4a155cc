/*
 * Runs the main window: its menus, status bar, document area and orderly end. Menu items and the
 * offline button do not act themselves; they send msg_command to the window's own handle,
 * frame_window_proc passes it to run_command, and what the frame does not serve goes on to the
 * active document window. Status text, progress and counts end up in numbered items of the status
 * bar form. Closing runs through closeEvent and end_step, which closes the documents before it
 * stores the window's place in the settings.
 */
#include "ui/frame_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <set>

#include "platform/clock.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/settings_items.h"
#include "startup/system_config.h"
#include "startup/user_db.h"
#include "store/new_mail.h"
#include "ui/ansi_text.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/user_admin_dialog.h"
#include "ui_STATBAR.h"

namespace dm::ui {
namespace {

constexpr const char* frame_title = "Dovrel Mail";
constexpr const char* help_prompt = "Press <F1> for help";

// Shared by the filter, which writes it, and last_activity_tick(), which reads it; 0 until the
// first key or button press.
std::int64_t last_activity = 0;

// Step 23 of the message loop: a key press or a left or right button press
// is the user's activity, which the idle checks measure from.
class ActivityFilter : public QObject {
public:
    using QObject::QObject;
    // Watches without swallowing: the base class returns false, so the event goes on to its
    // receiver. One press may pass here several times as it travels up to parent widgets, which
    // merely stores the time again.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            last_activity = tick_ms();
        } else if (e->type() == QEvent::MouseButtonPress) {
            auto b = static_cast<QMouseEvent*>(e)->button();
            if (b == Qt::LeftButton || b == Qt::RightButton) last_activity = tick_ms();
        }
        return QObject::eventFilter(o, e);
    }
};

// Commands whose work exists; every other menu item stays disabled until
// the window or dialog that serves it is part of the program.
const std::set<int>& served_commands() {
    // add_menu enables the items listed here. A new command that run_command serves must be added
    // too, or its menu item stays grey.
    static const std::set<int> s = {cmd_exit,          cmd_tile,          cmd_cascade,
                                    cmd_arrange_icons, cmd_leave_offline, cmd_user_management};
    return s;
}

// User management is offered in module-less installations with per-user
// mailboxes to a user whom the user database lists as an administrator.
bool offers_user_management() {
    if (!program().module_less) return false;
    const mailbox_config& c = mailbox_configuration();
    if (!(c.flags & config_per_user)) return false;
    // The user database is searched last, after the two cheaper conditions hold. A user it does
    // not list gets no offer.
    auto me = find_user(identity().user_name, c.newmail_template);
    return me && me->administrator();
}

}  // namespace

// Shrinks a rectangle that is larger than the screen, in each direction on its own. A width of
// 2000 on a 1280 pixel screen becomes left 5, width 1270. The edge is set before the size because
// setLeft leaves the right edge where it is and so changes the width. A direction that fits keeps
// its position and size.
QRect fit_saved_rect(const QRect& saved, const QSize& screen) {
    QRect r = saved;
    if (r.width() > screen.width()) {
        r.setLeft(5);
        r.setWidth(screen.width() - 10);
    }
    if (r.height() > screen.height()) {
        r.setTop(5);
        r.setHeight(screen.height() - 10);
    }
    return r;
}

FrameWindow::FrameWindow() {
    setObjectName(QStringLiteral("FRAME"));
    setWindowTitle(QString::fromLatin1(frame_title));
    // An accepted close deletes the frame, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    handle_ = register_window(this, "FRAME", [this](handle h, unsigned msg, wparam w, lparam l) {
        return frame_window_proc(h, msg, w, l);
    });

    build_menus();

    statbar_ = new QWidget(this);
    Ui::STATBAR form;
    form.setupUi(statbar_);
    // The progress group and the offline button start hidden; show_progress and
    // show_offline_button bring them up.
    dialog_item(statbar_, 104)->hide();
    dialog_item(statbar_, 60)->hide();
    connect(static_cast<QPushButton*>(dialog_item(statbar_, 60)), &QPushButton::clicked, this,
            [this] { send_message(handle_, msg_command, cmd_leave_offline); });
    statusBar()->addWidget(statbar_, 1);
    statusBar()->setSizeGripEnabled(true);
    show_offline_button();

    // The rectangle saved at the last exit, unless the window was maximised
    // (then it opens maximised and the rectangle is only its normal size).
    const quad& g = settings().main_geometry;
    // The order is left, top, width, height, as end_step stores it. A width or height of zero or
    // less means nothing usable is saved and gives 800 x 600.
    QRect saved(g[0], g[1], g[2], g[3]);
    if (saved.width() > 0 && saved.height() > 0) {
        QScreen* screen = QGuiApplication::primaryScreen();
        setGeometry(screen ? fit_saved_rect(saved, screen->availableGeometry().size()) : saved);
    } else {
        resize(800, 600);
    }

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MDIClient"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);

    // Installed on the application, so it sees input for all windows, dialogs included. As the
    // frame's child it is deleted with the frame.
    qApp->installEventFilter(new ActivityFilter(this));
    if (QtHost* host = QtHost::instance()) host->set_status_display(this);
    // Fills in the user name and the mail count. This needs the registered handle and the status
    // bar, so it follows both.
    send_message(handle_, msg_show_user);
}

FrameWindow::~FrameWindow() {
    // end_step does this too; here it covers a frame deleted without being closed, so that the
    // host keeps no pointer to it.
    if (QtHost* host = QtHost::instance()) host->set_status_display(nullptr);
    unregister_window(handle_);
}

std::int64_t FrameWindow::last_activity_tick() { return last_activity; }

QAction* FrameWindow::command_action(int id) const {
    auto it = actions_.find(id);
    // Null means the item was not put in a menu, which run_command uses as its test for user
    // management.
    return it == actions_.end() ? nullptr : it->second;
}

QString FrameWindow::status_field(int id) const {
    // An item that is missing or is not a label gives an empty string.
    auto* label = qobject_cast<QLabel*>(dialog_item(statbar_, id));
    return label ? label->text() : QString();
}

void FrameWindow::show_status(const std::string& text) {
    // Label 50 is hidden while progress shows, so the text goes to 53 as well.
    static_cast<QLabel*>(dialog_item(statbar_, 50))->setText(from_ansi(text));
    static_cast<QLabel*>(dialog_item(statbar_, 53))->setText(from_ansi(text));
}

void FrameWindow::show_progress(long done, long total) {
    // A total of zero or less ends the progress display and brings the three text fields back.
    bool on = total > 0;
    for (int id : {50, 51, 52}) dialog_item(statbar_, id)->setVisible(!on);
    dialog_item(statbar_, 104)->setVisible(on);
    if (!on) return;
    auto* bar = statbar_->findChild<QProgressBar*>(QStringLiteral("progress"));
    // The bar counts in ints; scale large totals down.
    long scale = total > 1000000 ? total / 1000000 + 1 : 1;
    // For a total of 2,500,000 the scale is 3 and the range ends at 833,333; 1,200,000 done then
    // shows as 400,000. Adding 1 to the quotient keeps the range within a million.
    bar->setRange(0, static_cast<int>(total / scale));
    bar->setValue(static_cast<int>(std::min(done, total) / scale));
}

// Returns 1 for a message it handled and 0 otherwise; for msg_command the result tells whether
// somebody served the command.
long FrameWindow::frame_window_proc(handle, unsigned msg, wparam w, lparam l) {
    switch (msg) {
        case msg_command:
            return run_command(static_cast<int>(w)) ? 1 : 0;
        case msg_close_child: {
            QWidget* child = window_widget(static_cast<handle>(l));
            if (!child) return 0;
            // The handle may belong to the sub-window or to the widget inside it, so both are
            // compared. The list is a copy, so closing a window does not disturb the loop. The
            // child may still refuse to close; the result is 1 even so.
            for (QMdiSubWindow* sub : mdi_->subWindowList())
                if (sub == child || sub->widget() == child) sub->close();
            return 1;
        }
        case msg_show_user:
            static_cast<QLabel*>(dialog_item(statbar_, 51))->setText(from_ansi(identity().user_name));
            // Without a new-mail directory there is nothing to count, and the count label keeps
            // its text.
            if (!identity().newmail_dir.empty()) {
                count_new_mail();
                // The label is written in one place, the msg_refresh_count case, which shows the
                // last count without counting again.
                send_message(handle_, msg_refresh_count);
            }
            return 1;
        case msg_refresh_count: {
            // "%d new" (string-table text 47) with the last count.
            std::string format = string_table_text(47).value_or("%d new");
            std::string count = std::to_string(new_mail_state().waiting);
            static_cast<QLabel*>(dialog_item(statbar_, 52))
                ->setText(from_ansi(format_message(format, count, {})));
            return 1;
        }
        case msg_close:
            // This asks for the close; closeEvent can still put it off or refuse it.
            close();
            return 1;
    }
    return 0;
}

// Tries the frame's own commands first, then the window list, then the active document window.
// True means the command was served, so an unknown id with no document open gives false.
bool FrameWindow::run_command(int id) {
    switch (id) {
        case cmd_exit:
            // With Ctrl held the settings are written even when unchanged.
            if (QApplication::keyboardModifiers() & Qt::ControlModifier) force_settings_save();
            // closeEvent runs inside this call and may refuse, in which case the program goes on
            // although the command counts as served.
            close();
            return true;
        case cmd_tile:
            mdi_->tileSubWindows();
            return true;
        case cmd_cascade:
            mdi_->cascadeSubWindows();
            return true;
        case cmd_arrange_icons:
            // Minimised children line up along the bottom of the client.
            for (QMdiSubWindow* sub : mdi_->subWindowList())
                if (sub->isMinimized()) sub->showMinimized();
            return true;
        case cmd_leave_offline:
            // The flag changes before the button is refreshed, because the button's visibility is
            // read from it.
            program().offline = false;
            show_offline_button();
            return true;
        case cmd_user_management: {
            // The command can arrive without the menu, so it is refused when build_menus did not
            // offer the item to this user.
            if (!command_action(cmd_user_management)) return false;
            UserAdminDialog d(false, mailbox_configuration().newmail_template,
                              identity().user_name, this);
            d.exec();
            return true;
        }
    }
    // Ids from here up are places in the window list: with 504 as the first, 506 is index 2, the
    // third window. An index past the end gives false and is not passed to a document, so document
    // commands must stay below this range.
    if (id >= cmd_first_child) {
        auto list = mdi_->subWindowList();
        std::size_t k = static_cast<std::size_t>(id - cmd_first_child);
        if (k >= static_cast<std::size_t>(list.size())) return false;
        mdi_->setActiveSubWindow(list[static_cast<qsizetype>(k)]);
        return true;
    }
    // Not the frame's own: the active document window may serve it.
    if (QMdiSubWindow* active = mdi_->activeSubWindow()) {
        // A document may have registered its inner widget or the sub-window itself; the inner one
        // is tried first. With neither registered, the command goes unserved.
        handle child = window_handle(active->widget());
        if (child == no_window) child = window_handle(active);
        if (child != no_window) return send_message(child, msg_command, static_cast<wparam>(id)) != 0;
    }
    return false;
}

// Builds one menu from pairs of command id and text. Id 0 makes a separator, and its text is not
// read. A tab splits the label from the shortcut: "Read ne&w mail\tCtrl+W" gives the label "Read
// ne&w mail" and the key Ctrl+W.
QMenu* FrameWindow::add_menu(const char* title,
                             std::initializer_list<std::pair<int, const char*>> items) {
    QMenu* menu = menuBar()->addMenu(QString::fromLatin1(title));
    for (const auto& [id, text] : items) {
        if (id == 0) {
            menu->addSeparator();
            continue;
        }
        QString t = QString::fromLatin1(text);
        QString keys = t.section(QChar('\t'), 1);
        QAction* a = menu->addAction(t.section(QChar('\t'), 0, 0));
        a->setObjectName(QStringLiteral("cmd_%1").arg(id));
        a->setData(id);
        if (!keys.isEmpty()) a->setShortcut(QKeySequence(keys));
        a->setEnabled(served_commands().count(id) > 0);
        connect(a, &QAction::triggered, this, [this, id] {
            send_message(handle_, msg_command, static_cast<wparam>(id));
        });
        // The map is what command_action searches, so an id used twice would keep its last item.
        actions_[id] = a;
    }
    return menu;
}

void FrameWindow::build_menus() {
    add_menu("&File", {{cmd_new_message, "&New message\tCtrl+N"},
                       {cmd_read_new_mail, "Read ne&w mail\tCtrl+W"},
                       {cmd_mail_folders, "&Mail folders...\tCtrl+L"},
                       {cmd_open_saved_message, "&Open saved message..."},
                       {0, nullptr},
                       {cmd_noticeboards, "Notice&boards"},
                       {0, nullptr},
                       {cmd_print, "&Print...\tCtrl+P"},
                       {cmd_printer_setup, "P&rinter setup..."},
                       {0, nullptr},
                       {cmd_exit, "E&xit"}});
    add_menu("&Edit", {{cmd_select_all, "Select &all\tCtrl+A"}});
    addresses_menu_ = add_menu("&Addresses", {{cmd_local_users, "&Local users...\tF2"},
                                              {cmd_address_books, "&Address books...\tF3"},
                                              {cmd_distribution_lists, "&Distribution lists...\tF6"},
                                              {cmd_logged_in_users, "Lo&gged-in users...\tF4"},
                                              {cmd_mhs_directory, "&MHS directory service..."}});
    // Decided once, when the frame is built; a later change of user does not add or remove the
    // item.
    if (offers_user_management()) {
        QAction* before = command_action(cmd_local_users);
        std::string text = string_table_text(101).value_or("User management");
        auto* a = new QAction(from_ansi(text), addresses_menu_);
        a->setObjectName(QStringLiteral("cmd_%1").arg(cmd_user_management));
        a->setData(cmd_user_management);
        connect(a, &QAction::triggered, this, [this] {
            send_message(handle_, msg_command, static_cast<wparam>(cmd_user_management));
        });
        // Both insertions go directly before "Local users", so the order becomes user management,
        // separator, local users.
        addresses_menu_->insertAction(before, a);
        addresses_menu_->insertSeparator(before);
        actions_[cmd_user_management] = a;
    }
    add_menu("Mail fi&ltering rules",
             {{cmd_rules_folder_opened, "Rules applied when folder is &opened..."},
              {cmd_rules_folder_closed, "Rules applied when folder is &closed..."},
              {cmd_copy_self_rules, "Edit &copy-self filtering rules..."},
              {cmd_general_rules, "Create/&edit general rule set..."}});
    QMenu* settings_menu = add_menu("&Settings", {{cmd_general_settings, "&General settings...\tShift+F10"},
                                                  {cmd_advanced_settings, "&Advanced settings..."},
                                                  {cmd_mhs_settings, "&NetWare MHS Settings..."},
                                                  {cmd_home_mailbox, "&Home mailbox location..."},
                                                  {cmd_extended_features, "E&xtended features..."},
                                                  {0, nullptr},
                                                  {cmd_button_panel_settings, "B&utton panel..."},
                                                  {cmd_viewers, "Attachment &viewers..."}});
    // Signature sets and the glossary as sub-menus of Settings.
    QMenu* signatures = settings_menu->addMenu(QStringLiteral("Si&gnatures"));
    for (int n = 1; n <= 9; ++n) {
        // Nine consecutive ids: set 1 has cmd_signature_first and set 9 has that plus 8.
        int id = cmd_signature_first + n - 1;
        QAction* a = signatures->addAction(QStringLiteral("Edit signature set &%1...").arg(n));
        a->setObjectName(QStringLiteral("cmd_%1").arg(id));
        a->setData(id);
        a->setEnabled(false);
        actions_[id] = a;
    }
    QMenu* glossary = settings_menu->addMenu(QStringLiteral("Gl&ossary"));
    QAction* g = glossary->addAction(QStringLiteral("&Create/edit..."));
    g->setObjectName(QStringLiteral("cmd_%1").arg(cmd_glossary));
    g->setEnabled(false);
    actions_[cmd_glossary] = g;

    add_menu("E&xtensions", {{cmd_extensions_manager, "Extensions &Manager..."}});
    window_menu_ = add_menu("&Window", {{cmd_tile, "&Tile"},
                                        {cmd_cascade, "&Cascade"},
                                        {cmd_arrange_icons, "&Arrange icons"},
                                        {cmd_button_panel, "&Button panel"}});
    // Marks the end of the fixed items. fill_window_list replaces whatever follows it, so new
    // fixed items belong above.
    window_list_start_ = window_menu_->addSeparator();
    // The list is rebuilt when the menu opens, so windows opened, closed or renamed since then
    // need no other update.
    connect(window_menu_, &QMenu::aboutToShow, this, [this] { fill_window_list(window_menu_); });
    add_menu("&Help", {{cmd_specific_help, "&Specific help\tF1"},
                       {cmd_using_help, "&Using help"},
                       {cmd_help_index, "Help &index"},
                       {0, nullptr},
                       {cmd_troubleshooting, "&Troubleshooting"},
                       {cmd_technical_support, "Technical su&pport"},
                       {cmd_help_drag_drop, "Help on &Drag and Drop"},
                       {cmd_help_command_line, "&Commandline options"},
                       {cmd_help_etiquette, "&Etiquette guidelines"},
                       {0, nullptr},
                       {cmd_about, "&About Dovrel Mail..."}});
}

// The Window menu lists the document windows as commands 504 and up.
void FrameWindow::fill_window_list(QMenu* menu) {
    bool after = false;
    // Removes last time's entries, which are those after the marker; the marker itself stays. The
    // loop runs over a copy of the action list, so removing from the menu does not upset it.
    for (QAction* a : menu->actions()) {
        if (after) {
            menu->removeAction(a);
            a->deleteLater();
        }
        if (a == window_list_start_) after = true;
    }
    auto list = mdi_->subWindowList();
    window_list_start_->setVisible(!list.isEmpty());
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The id holds the window's index in subWindowList(), the same list that run_command looks
        // in, so both must use the same order.
        int id = cmd_first_child + static_cast<int>(i);
        // The title is filled in last, so a "%1" inside a title stays as it is.
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(list[i]->windowTitle()));
        a->setCheckable(true);
        a->setChecked(list[i] == mdi_->activeSubWindow());
        connect(a, &QAction::triggered, this,
                [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    }
}

void FrameWindow::show_offline_button() {
    // Shows the button while the program is offline. Nothing watches the flag, so code that
    // changes it has to call this afterwards.
    dialog_item(statbar_, 60)->setVisible(program().offline);
}

void FrameWindow::closeEvent(QCloseEvent* e) {
    QtHost* host = QtHost::instance();
    if (host && host->yielding()) {
        // A long operation is pumping events: make it give up, and close
        // once it has returned to the message loop.
        host->request_abort();
        e->ignore();
        // Closing is tried again every 50 ms until the operation has returned. The timer is bound
        // to this window, so it lapses if the window is deleted first.
        QTimer::singleShot(50, this, [this] { close(); });
        return;
    }
    if (!end_step()) {
        e->ignore();
        return;
    }
    e->accept();
}

// Ends the window's work and returns false when a document stays open. Nothing is stored in that
// case and closing_ stays false, so the next attempt asks the documents again. Once it has
// succeeded, further calls return true without repeating the steps.
bool FrameWindow::end_step() {
    if (closing_) return true;
    // Documents may refuse to close below, and by then the frame is back on the screen.
    if (isMinimized()) showNormal();
    mdi_->closeAllSubWindows();
    if (!mdi_->subWindowList().isEmpty()) return false;  // a window refused
    closing_ = true;
    // Polling stops after the last possible refusal, so a cancelled close leaves it running.
    kill_timer(handle_, timer_main_poll);
    settings_record& s = settings();
    s.main_maximised = isMaximized();
    // For a maximised or full-screen window the normal rectangle is stored, so that restoring it
    // after the next start gives a sensible size.
    QRect r = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    s.main_geometry = {r.left(), r.top(), r.width(), r.height()};
    // The frame is deleted after an accepted close, so the host must stop sending it status text
    // now.
    if (QtHost* host = QtHost::instance()) host->set_status_display(nullptr);
    return true;
}

}  // namespace dm::ui
