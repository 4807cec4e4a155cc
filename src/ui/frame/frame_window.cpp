#include "ui/frame/frame_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <set>

#include "addressing/network_message.h"
#include "compose/gateway.h"
#include "display/viewer_defs.h"
#include "netmodule/netmodule.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "startup/identify.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/settings_items.h"
#include "startup/shutdown.h"
#include "startup/startup_ui.h"
#include "startup/system_config.h"
#include "store/new_mail.h"
#include "store/store_messages.h"
#include "ui/frame/about_dialog.h"
#include "ui/kit/ansi_text.h"
#include "ui/frame/button_panel.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"
#include "ui/frame/desktop.h"
#include "ui/frame/dropped_files.h"
#include "ui/folders/folder_commands.h"
#include "ui/frame/main_menu.h"
#include "ui/frame/menu_help.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/frame/new_mail_alert.h"
#include "ui/frame/operation_dialog.h"
#include "ui/kit/pictures.h"
#include "ui/frame/telltale_window.h"
#include "ui/setup/user_admin_dialog.h"
#include "ui_STATBAR.h"

namespace dm::ui {
namespace {

constexpr const char* frame_title = "Dovrel Mail";
constexpr const char* help_prompt = "Press <F1> for help";
constexpr int poll_period_ms = 3000;
constexpr int many_waiting = 200;
constexpr int event_size_change = 10;
constexpr int event_settings_command = 13;
constexpr int event_mail_run = 15;
constexpr int str_new_count = 47;
constexpr int str_new_and_queued = 77;

std::int64_t last_activity = 0;

// In the message loop: a key press or a left or right button press
// is the user's activity, which the idle checks measure from.
class ActivityFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            last_activity = static_cast<std::int64_t>(tick_ms());
        } else if (e->type() == QEvent::MouseButtonPress) {
            auto b = static_cast<QMouseEvent*>(e)->button();
            if (b == Qt::LeftButton || b == Qt::RightButton)
                last_activity = static_cast<std::int64_t>(tick_ms());
        }
        return QObject::eventFilter(o, e);
    }
};

// The settings dialogs announce themselves to the extensions first
// (event 13 with this number); a veto cancels the command.
int settings_event_number(int id) {
    switch (id) {
        case cmd_general_settings: return 0;
        case cmd_advanced_settings: return 1;
        case cmd_mhs_settings: return 2;
        case cmd_home_mailbox: return 3;
        case cmd_extended_features: return 4;
        case cmd_button_panel_settings: return 6;
        case cmd_internet_settings: return 7;
    }
    if (id >= cmd_signature_first && id <= cmd_signature_last) return 5;
    return -1;
}

handle document_of(QMdiSubWindow* sub) {
    if (!sub) return no_window;
    if (handle h = window_handle(sub->widget()); h != no_window) return h;
    return window_handle(sub);
}

}  // namespace

frame_hooks& frame_services() {
    static frame_hooks h;
    return h;
}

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

int poll_threshold(int poll_time, int last_total) {
    return poll_time / 3 * (last_total > many_waiting ? 6 : 1);
}

FrameWindow::FrameWindow() {
    setObjectName(QStringLiteral("FRAME"));
    setWindowTitle(QString::fromLatin1(frame_title));
    setWindowIcon(window_icon_of(window_icon::application));
    // Dialogs and the telltale show the program's icon too.
    QApplication::setWindowIcon(windowIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    handle_ = register_window(this, "FRAME", [this](handle h, unsigned msg, wparam w, lparam l) {
        return frame_window_proc(h, msg, w, l);
    });

    auto dispatch = [this](int id) { send_message(handle_, msg_command, static_cast<wparam>(id)); };
    window_menu_ = build_frame_menu(menuBar(), dispatch, [this](int id) { return served(id); });
    window_list_start_ = window_menu_->addSeparator();
    connect(window_menu_, &QMenu::aboutToShow, this, [this] { fill_window_list(window_menu_); });
    for (QAction* top : menuBar()->actions())
        if (QMenu* m = top->menu()) connect(m, &QMenu::aboutToShow, this, [this] { refresh_menu(); });

    set_frame_commands_changed_hook([this] { refresh_menu(); });

    statbar_ = new QWidget(this);
    status_ = std::make_unique<Ui::STATBAR>();
    status_->setupUi(statbar_);
    status_->id_104->hide();
    status_->id_60->hide();
    connect(status_->id_60, &QPushButton::clicked, this,
            [this] { send_message(handle_, msg_command, cmd_leave_offline); });
    statusBar()->addWidget(statbar_, 1);
    statusBar()->setSizeGripEnabled(true);
    set_offline(program().offline);

    // While a menu item is highlighted its help shows in field 50.
    attach_menu_help(
        menuBar(), [this](const QString& t) { status_->id_50->setText(t); },
        [this] { status_->id_50->setText(help_prompt_text()); });

    // The rectangle saved at the last exit, unless the window was maximised
    // (then it opens maximised and the rectangle is only its normal size).
    const quad& g = settings().main_geometry;
    QRect saved(g[0], g[1], g[2], g[3]);
    if (saved.width() > 0 && saved.height() > 0) {
        QScreen* screen = QGuiApplication::primaryScreen();
        setGeometry(screen ? fit_saved_rect(saved, screen->availableGeometry().size()) : saved);
    } else {
        resize(800, 600);
    }
    setAcceptDrops(true);

    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("MDIClient"));
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setBackground(palette().color(QPalette::Dark));
    setCentralWidget(mdi_);
    set_document_area(mdi_);
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (!sub) send_message(handle_, msg_frame_menu_back);
        refresh_menu();
    });

    qApp->installEventFilter(new ActivityFilter(this));
    if (QtHost* host = QtHost::instance()) host->set_status_display(this);
    send_message(handle_, msg_show_user);
    set_timer(handle_, timer_main_poll, poll_period_ms);
    // A new user has no settings file yet.
    if (!identity().newmail_dir.empty() && !file_exists(newmail_path(user_settings_name)))
        post_message(handle_, msg_first_use);
}

FrameWindow::~FrameWindow() {
    // The document windows go with the frame: their last activations must
    // not reach a frame that is half gone.
    QObject::disconnect(mdi_, nullptr, this, nullptr);
    set_frame_commands_changed_hook(nullptr);
    release_main_window_keys();
    if (QtHost* host = QtHost::instance()) host->set_status_display(nullptr);
    if (telltale_) delete telltale_.data();
    if (document_area() == mdi_) set_document_area(nullptr);
    // The program has ended with its main window; a later one (tests) starts
    // afresh.
    set_program_closing(false);
    unregister_window(handle_);
}

std::int64_t FrameWindow::last_activity_tick() { return last_activity; }
void FrameWindow::set_last_activity_tick(std::int64_t t) { last_activity = t; }

QAction* FrameWindow::command_action(int id) const { return find_command(menuBar(), id); }

QString FrameWindow::status_field(int id) const {
    QLabel* label = nullptr;
    switch (id) {
        case 50: label = status_->id_50; break;
        case 51: label = status_->id_51; break;
        case 52: label = status_->id_52; break;
        case 53: label = status_->id_53; break;
    }
    return label ? label->text() : QString();
}

void FrameWindow::show_status(const std::string& text) {
    status_->id_50->setText(from_ansi(text));
    status_->id_53->setText(from_ansi(text));
}

void FrameWindow::show_progress(long done, long total) {
    // Compressing or rebuilding a folder shows its own dialog, with a
    // gauge and "Stop"; other progress goes to the status bar.
    const long_operation* op = operations().innermost();
    if (op && op->kind() != operation_kind::other && total > 0) {
        if (!operation_dialog_ || operation_dialog_->kind() != op->kind()) {
            delete operation_dialog_.data();
            operation_dialog_ = new OperationDialog(this, op->kind(), op->path());
        }
        operation_dialog_->set_progress(done, total);
        return;
    }
    if (total <= 0) delete operation_dialog_.data();
    bool on = total > 0;
    for (QLabel* field : {status_->id_50, status_->id_51, status_->id_52}) field->setVisible(!on);
    status_->id_104->setVisible(on);
    if (!on) return;
    QProgressBar* bar = status_->progress;
    // The bar counts in ints; scale large totals down.
    long scale = total > 1000000 ? total / 1000000 + 1 : 1;
    bar->setRange(0, static_cast<int>(total / scale));
    bar->setValue(static_cast<int>(std::min(done, total) / scale));
}

void FrameWindow::refresh_menu() {
    update_offline_items(menuBar(), program().offline);
    auto test = [this](int id) { return served(id); };
    refresh_menu_enabled(menuBar(), test);
    refresh_panel_buttons(test);
    // The status line offers F1 only while there is help to give.
    QLabel* field = status_->id_50;
    const QString prompt = QString::fromLatin1(help_prompt);
    if (field->text().isEmpty() || field->text() == prompt) field->setText(help_prompt_text());
}

QString FrameWindow::help_prompt_text() const {
    return served(cmd_specific_help) ? QString::fromLatin1(help_prompt) : QString();
}

// Commands whose work is part of the program: the frame's own, the
// folder side's, and those other windows registered.
bool FrameWindow::served(int id) const {
    static const std::set<int> own = {
        cmd_read_new_mail, cmd_mail_folders, cmd_quick_folders, cmd_exit,
        cmd_select_all,    cmd_button_panel_settings, cmd_about, cmd_enter_offline,
        cmd_leave_offline, cmd_tile,          cmd_cascade,       cmd_arrange_icons,
        cmd_button_panel,
    };
    if (own.count(id)) return true;
    if (id == cmd_user_management) return current_menu_conditions().user_management;
    if (id == cmd_file_servers) return !program().module_less;
    if (id >= cmd_first_child) return true;
    if (find_frame_command(id)) return true;
    // Any other command goes to the document window in use (specific help
    // too, as the program has no help file of its own): served when that
    // window's menu offers it.
    QMdiSubWindow* doc = document_in_use(mdi_);
    return doc && window_offers_command(doc, id);
}

long FrameWindow::frame_window_proc(handle, unsigned msg, wparam w, lparam l) {
    switch (msg) {
        case msg_command:
            return run_command(static_cast<int>(w), l) ? 1 : 0;
        case msg_timer:
            if (w == timer_main_poll) poll_timer();
            return 1;
        case msg_frame_menu_back:
            if (!mdi_->activeSubWindow()) refresh_menu();
            return 1;
        case msg_close_child: {
            if (l == 0) return 0;
            QWidget* child = window_widget(static_cast<handle>(l));
            if (!child) return 0;
            // A folder window whose folder a running operation works on
            // stays open until the operation is over.
            char path[256] = {};
            if (send_message(static_cast<handle>(l), msg_folder_path, sizeof path - 1,
                             reinterpret_cast<lparam>(path)) != 0 &&
                operations().in_use(path)) {
                current_host().error(msg_busy_with_folder, path);
                return 0;
            }
            for (QMdiSubWindow* sub : mdi_->subWindowList())
                if (sub == child || sub->widget() == child) sub->close();
            return 1;
        }
        case msg_show_user:
            status_->id_51->setText(from_ansi(identity().user_name));
            if (!identity().newmail_dir.empty()) {
                count_new_mail();
                polled_waiting_ = new_mail_state().waiting;
                last_total_ = new_mail_state().waiting + new_mail_state().pop3_waiting;
                ticks_ = 0;
                refresh_count(false);
            }
            return 1;
        case msg_refresh_count:
            refresh_count(w != 0);
            return 1;
        case 2023:
            add_lost_folders_and_reopen();
            return 1;
        case msg_first_use: {
            frame_hooks& hooks = frame_services();
            if (hooks.first_use) hooks.first_use();
            if (hooks.internet_unset && hooks.internet_unset() && internet_available() &&
                find_frame_command(cmd_internet_settings) &&
                text_box("Using WINSOCK.DLL?",
                         "Will you send and receive Internet mail through this computer's network "
                         "connection? You can set up the Internet mailer now.",
                         box_buttons::yes_no) == id_yes)
                send_message(handle_, msg_command, cmd_internet_settings);
            return 1;
        }
        case msg_adopt_form:
            if (frame_services().adopt_form) frame_services().adopt_form(static_cast<handle>(w));
            return 1;
        case msg_abort_request:
            operations().request_abort();
            return 1;
        case msg_close:
            close();
            return 1;
    }
    return 0;
}

void FrameWindow::refresh_count(bool recompute) {
    int waiting = new_mail_state().waiting;
    int queued = frame_services().queued_count ? frame_services().queued_count(recompute) : 0;
    std::string text;
    if (queued != 0) {
        std::string format = string_table_text(str_new_and_queued).value_or("%d new; %d queued");
        text = format_message(format, std::to_string(waiting), std::to_string(queued));
    } else {
        std::string format = string_table_text(str_new_count).value_or("%d new");
        text = format_message(format, std::to_string(waiting), {});
    }
    status_->id_52->setText(from_ansi(text));
}

void FrameWindow::poll_timer() {
    // Polling never runs inside a long operation that pumps messages.
    QtHost* host = QtHost::instance();
    if (operations().running() || (host && host->yielding())) return;
    // An operation that ended without saying so leaves no dialog behind.
    delete operation_dialog_.data();
    // Back in the message loop with nothing running: an abort request has
    // been seen by every wait it was meant for.
    if (host && !closing_) host->clear_abort();
    reap_viewers();
    settings_record& s = settings();

    if (s.idle_interval != 0 && frame_services().idle_check &&
        (static_cast<std::int64_t>(tick_ms()) - last_activity) / 1000 > s.idle_interval) {
        frame_services().idle_check(s.internet_flags & inet_send_when_idle);
        last_activity = static_cast<std::int64_t>(tick_ms());
    }

    if (s.poll_time == -1) return;
    if (++ticks_ <= poll_threshold(s.poll_time, last_total_)) return;
    if (isMinimized() && telltale_) telltale_->update();
    if (!identity().newmail_dir.empty()) {
        // The gateways' incoming programs fetch; what they left is
        // collected by the count.
        run_gateway_programs();
        count_new_mail();
        // Network messages and delivery notices left for this user.
        for (const std::string& notice : take_notices(identity().newmail_dir))
            text_box(network_message_title, notice, box_buttons::ok);
    }
    // The open new-mail folder's window takes in what arrived: at every
    // poll while it is the active window, and whenever the poll found new
    // mail (also when it was restored with the desktop and is not active).
    handle newmail = find_folder_window(std::string());
    if (newmail != no_window &&
        (newmail == active_document(mdi_) || new_mail_state().waiting > polled_waiting_)) {
        rescan_new_mail_folder(true);
        if (!identity().newmail_dir.empty()) count_new_mail();  // rules may have filed some
    }
    polled_waiting_ = new_mail_state().waiting;
    int total = new_mail_state().waiting + new_mail_state().pop3_waiting;
    if (total > last_total_) {
        bool sound = isMinimized() ? (s.minimised_options & 0x4) != 0
                                   : (program().debug_flags & debug_sound_rule) != 0;
        if (sound) play_alert_sound(s.alert_sound);
    }
    last_total_ = total;
    ticks_ = 0;
    if (telltale_) telltale_->update();
    refresh_count(false);
}

bool FrameWindow::pass_to_document(int id) {
    // A command that comes back here while it is being passed on is served
    // by nobody: it ends instead of going round again.
    if (passing_.count(id)) return false;
    handle child = document_of(document_in_use(mdi_));
    if (child == no_window) return false;
    passing_.insert(id);
    const bool done = send_message(child, msg_command, static_cast<wparam>(id)) != 0;
    passing_.erase(id);
    return done;
}

bool FrameWindow::run_command(int id, lparam l) {
    int event = settings_event_number(id);
    if (event >= 0 && extension_event_vetoed(event_settings_command, event)) return true;
    if ((id == cmd_check_and_send || id == cmd_send_queued) && extension_event_vetoed(event_mail_run, id))
        return true;
    switch (id) {
        case cmd_read_new_mail:
            run_gateway_programs();
            if (frame_services().new_mail_folder_opening) frame_services().new_mail_folder_opening(static_cast<long>(l));
            open_new_mail_folder(static_cast<long>(l));
            return true;
        case cmd_mail_folders:
            open_folder_manager();
            return true;
        case cmd_quick_folders:
            quick_folders_dialog(this);
            return true;
        case cmd_exit:
            // With Ctrl held the settings are written even when unchanged.
            if (QApplication::keyboardModifiers() & Qt::ControlModifier) force_settings_save();
            close();
            return true;
        case cmd_select_all:
            return select_all() || pass_to_document(id);
        case cmd_specific_help:
            return pass_to_document(id);
        case cmd_button_panel_settings:
            button_panel_settings(this);
            return true;
        case cmd_about:
            about_box(this);
            return true;
        case cmd_enter_offline:
        case cmd_leave_offline:
            set_offline(id == cmd_enter_offline);
            return true;
        case cmd_file_servers:
            return check_identity_change();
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
        case cmd_button_panel:
            show_button_panel(this, QApplication::keyboardModifiers() & Qt::ControlModifier
                                        ? panel_bring_forward
                                        : 0);
            return true;
        case cmd_user_management: {
            if (!served(cmd_user_management)) return false;
            UserAdminDialog d(false, mailbox_configuration().newmail_template, identity().user_name,
                              this);
            d.exec();
            return true;
        }
    }
    if (const frame_command* handler = find_frame_command(id)) return (*handler)(id);
    if (id >= cmd_first_child) {
        auto list = mdi_->subWindowList();
        std::size_t k = static_cast<std::size_t>(id - cmd_first_child);
        if (k >= static_cast<std::size_t>(list.size())) return false;
        mdi_->setActiveSubWindow(list[static_cast<qsizetype>(k)]);
        return true;
    }
    // Not the frame's own: the active document window may serve it.
    return pass_to_document(id);
}

// Select all in the edit control that has the focus.
bool FrameWindow::select_all() {
    QWidget* f = QApplication::focusWidget();
    if (auto* e = qobject_cast<QLineEdit*>(f)) e->selectAll();
    else if (auto* t = qobject_cast<QTextEdit*>(f)) t->selectAll();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(f)) p->selectAll();
    else return false;
    return true;
}

void FrameWindow::set_offline(bool on) {
    program().offline = on;
    status_->id_60->setVisible(on);
    refresh_menu();
}

// The Window menu lists the document windows as commands 504 and up.
void FrameWindow::fill_window_list(QMenu* menu) {
    bool after = false;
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
        int id = cmd_first_child + static_cast<int>(i);
        QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(list[i]->windowTitle()));
        a->setCheckable(true);
        a->setChecked(list[i] == mdi_->activeSubWindow());
        connect(a, &QAction::triggered, this,
                [this, id] { send_message(handle_, msg_command, static_cast<wparam>(id)); });
    }
}

void FrameWindow::minimised() {
    if (settings().minimised_options & 0x1) return;  // the telltale is switched off
    if (!telltale_) telltale_ = new TelltaleWindow([this] {
        showNormal();
        activateWindow();
    });
    telltale_->set_counts_at_minimise(new_mail_state().waiting, new_mail_state().pop3_waiting);
    telltale_->show();
}

void FrameWindow::restored() {
    if (telltale_) telltale_->hide();
}

void FrameWindow::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange) {
        bool now = isMinimized();
        if (now != was_minimised_) {
            // Extensions may keep the window as it was.
            if (extension_event_vetoed(event_size_change, now ? 1 : 0)) {
                QTimer::singleShot(0, this, [this, now] { now ? showNormal() : showMinimized(); });
            } else {
                was_minimised_ = now;
                now ? minimised() : restored();
            }
        }
    } else if (e->type() == QEvent::ActivationChange && !closing_) {
        if (!isActiveWindow()) {
            active_at_deactivation_ = mdi_->activeSubWindow();
            QWidget* f = QApplication::focusWidget();
            focus_at_deactivation_ = f && isAncestorOf(f) ? f : nullptr;
        } else {
            if (active_at_deactivation_ && mdi_->subWindowList().contains(active_at_deactivation_))
                mdi_->setActiveSubWindow(active_at_deactivation_);
            if (focus_at_deactivation_) focus_at_deactivation_->setFocus();
        }
    }
    QMainWindow::changeEvent(e);
}

void FrameWindow::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void FrameWindow::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
    if (paths.empty()) return;
    e->acceptProposedAction();
    if (isMinimized()) showNormal();
    attach_dropped_files(handle_, mdi_, paths);
}

void FrameWindow::close_document_classes(std::initializer_list<const char*> classes) {
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        std::string cls = window_class(document_of(sub));
        for (const char* c : classes)
            if (cls == c) sub->close();
    }
}

// Command 138: the network module tells whether another user logged in;
// then the program takes the new user's mailbox as at start-up.
bool FrameWindow::check_identity_change() {
    if (program().module_less || !netmodule().loaded()) return false;
    // A module without the entry (-1) knows of no change.
    if (netmodule().identity_changed() <= 0) return true;
    close_document_classes({"READER", "EDMAIL", "FORM", "FORWARD"});
    bool keep = settings().save_desktop;
    if (keep) save_desktop(mdi_, desktop_path());
    close_document_classes({"FOLDER", "DLIST", "ABOOK", "FOLMAN", "FM"});
    shutdown(false);
    netmodule().reattach();
    if (startup_ui_) identify_user(false, *startup_ui_);
    if (settings().save_desktop) restore_desktop(desktop_path());
    send_message(handle_, msg_show_user);
    return true;
}

void FrameWindow::closeEvent(QCloseEvent* e) {
    QtHost* host = QtHost::instance();
    if (operations().running() || (host && host->yielding())) {
        // A long operation is pumping events: make it give up, and close
        // once it has returned to the message loop.
        operations().request_abort();
        if (host) host->request_abort();
        e->ignore();
        QTimer::singleShot(50, this, [this] { close(); });
        return;
    }
    if (!closing_ && frame_services().may_close && !frame_services().may_close()) {
        e->ignore();
        return;
    }
    if (!end_step()) {
        e->ignore();
        return;
    }
    e->accept();
}

bool FrameWindow::end_step() {
    if (closing_) return true;
    // Every document window is asked first; one refusal keeps them all.
    std::vector<handle> asked;
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        handle h = document_of(sub);
        if (h == no_window) continue;
        asked.push_back(h);
        if (send_message(h, msg_query_end) == query_end_refused) {
            for (handle a : asked) send_message(a, msg_end_session, 0);
            return false;
        }
    }
    if (settings().save_desktop) save_desktop(mdi_, desktop_path());
    if (isMinimized()) showNormal();
    for (handle h : asked) send_message(h, msg_end_session, 1);
    bool panel_open = floating_panel() || panel_toolbar();
    close_button_panel();
    // The whole program is closing: a folder window now closes even while a
    // reader shows one of its messages. Readers and editors go first, then
    // the windows over folders, books and lists, then whatever is left.
    set_program_closing(true);
    close_document_classes({"READER", "EDMAIL", "FORM", "FORWARD"});
    close_document_classes({"FOLDER", "DLIST", "ABOOK", "FOLMAN", "FM"});
    mdi_->closeAllSubWindows();
    if (!mdi_->subWindowList().isEmpty()) {
        // A window refused after all (it asked its user): nothing ends.
        set_program_closing(false);
        for (handle h : asked)
            if (is_window(h)) send_message(h, msg_end_session, 0);
        if (panel_open) show_button_panel(this, 0);
        return false;
    }
    closing_ = true;
    kill_timer(handle_, timer_main_poll);
    settings_record& s = settings();
    s.main_maximised = isMaximized();
    QRect r = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    s.main_geometry = {r.left(), r.top(), r.width(), r.height()};
    if (telltale_) {
        s.notifier_position = {telltale_->x(), telltale_->y()};
        delete telltale_.data();
    }
    if (QtHost* host = QtHost::instance()) host->set_status_display(nullptr);
    return true;
}

}  // namespace dm::ui
