/*
 * Serves start-up's requests for windows and creates the Qt application on the first one that
 * needs it. Each method that shows something new first passes through ensure_application, and on
 * failure gives its caller a neutral answer such as Cancel or no value. Once create_main_window
 * has made the frame, the later steps reach it through a shared guarded pointer and do nothing
 * when it is gone. run_message_loop comes last and returns after the frame is destroyed.
 */
#include "ui/frame/qt_startup_ui.h"

#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstdlib>

#include "ui/frame/button_panel.h"
#include "ui/kit/close_on_signal.h"
#include "ui/frame/desktop.h"
#include "ui/kit/commands.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/password_dialog.h"
#include "ui/kit/qt_host.h"
#include "ui/setup/setup_dialogs.h"
#include "ui/frame/splash_window.h"
#include "ui/setup/uname_dialog.h"

namespace dm::ui {
namespace {

// A variable that is set but empty counts as not set.
bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The guarded pointer turns null when the frame is deleted, also when closing the window deletes
// it, so the checks below need no extra flag.
QPointer<FrameWindow> the_frame;

}  // namespace

const char* const no_display_text =
    "windmail: Dovrel Mail needs a graphical display, and there is none (DISPLAY,\n"
    "WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set). Start it from a desktop\n"
    "session, or on a virtual display: xvfb-run scripts/demo\n"
    "(or without any display: QT_QPA_PLATFORM=offscreen windmail).\n";

bool display_available() {
    return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY") || env_set("QT_QPA_PLATFORM");
}

QtStartupUi::QtStartupUi(const char* argv0) : argv0_(argv0 ? argv0 : "windmail") {
    // Qt keeps using argc and argv as long as the application lives, so this points into the
    // member string, which must not change afterwards.
    qt_argv_[0] = argv0_.data();
    forget_termination_request();
    // A box due before the first window (the resource file is missing)
    // opens the display itself when there is one.
    if (QtHost* host = QtHost::instance())
        host->set_window_starter([this] { return ensure_application(false); });
}

QtStartupUi::~QtStartupUi() {
    if (QtHost* host = QtHost::instance()) host->set_window_starter(nullptr);
    // Widgets must be gone before the QApplication is. A frame that was already closed reads as
    // null here and is not deleted twice.
    splash_.reset();
    if (the_frame) delete the_frame.data();
    if (owns_app_) app_.reset();
}

// Tells whether a window may be shown now. With window_needed false a missing display fails
// silently; with true it is also reported on standard error, once, and recorded for
// display_missing().
bool QtStartupUi::ensure_application(bool window_needed) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // A termination request during start-up answers its boxes Cancel.
        close_main_window_on_signals();
        return !window_needed || !termination_requested();
    }
    if (!display_available()) {
        if (window_needed && !display_missing_) {
            std::fputs(no_display_text, stderr);
            display_missing_ = true;
        }
        return false;
    }
    app_ = std::make_unique<QApplication>(qt_argc_, qt_argv_);
    owns_app_ = true;
    // Only the end of the main window ends the message loop; a splash or a
    // dialog closing before the frame exists must not.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Dovrel Mail"));
    close_main_window_on_signals();
    return true;
}

FrameWindow* QtStartupUi::frame() const { return the_frame.data(); }

bool QtStartupUi::interrupted_before_window() const { return termination_requested() && !frame_created_; }

void QtStartupUi::show_splash(splash_kind kind) {
    // The send mode goes on without a display: the splash is only shown.
    if (!ensure_application(false)) return;
    splash_ = std::make_unique<SplashWindow>(kind);
}

void QtStartupUi::destroy_splash() { splash_.reset(); }

bool QtStartupUi::run_first_run_setup(const std::string& config_path) {
    if (!ensure_application(true)) return false;
    destroy_splash();
    // The ui:: prefix picks the free function; the bare name would call this member again without
    // end.
    return ui::run_first_run_setup(config_path);
}

std::optional<user_name_answer> QtStartupUi::ask_user_name(bool gateway_needs_name,
                                                           bool save_allowed,
                                                           std::size_t max_length) {
    if (!ensure_application(true)) return std::nullopt;
    return ui::ask_user_name(gateway_needs_name, save_allowed, max_length);
}

yes_no_cancel QtStartupUi::ask_yes_no_cancel(std::string_view title, std::string_view text) {
    if (!ensure_application(true)) return yes_no_cancel::cancel;
    switch (text_box(title, text, box_buttons::yes_no_cancel)) {
        case id_yes: return yes_no_cancel::yes;
        case id_no: return yes_no_cancel::no;
        // Any result other than the two ids above counts as Cancel.
        default: return yes_no_cancel::cancel;
    }
}

std::optional<std::string> QtStartupUi::ask_password() {
    if (!ensure_application(true)) return std::nullopt;
    return ui::ask_password(dialog_owner());
}

bool QtStartupUi::create_main_window(const main_window_options& options) {
    if (!ensure_application(true)) return false;
    the_frame = new FrameWindow();
    // Stays true after the frame is gone, so a termination request during the message loop does
    // not count as one before the window.
    frame_created_ = true;
    the_frame->set_startup_ui(this);
    if (options.maximised)
        the_frame->showMaximized();
    else
        the_frame->show();
    return true;
}

void QtStartupUi::open_button_panel() {
    if (the_frame) show_button_panel(the_frame, 0);
}

void QtStartupUi::restore_desktop() {
    if (the_frame) ui::restore_desktop(desktop_path());
}

void QtStartupUi::open_new_mail_folder() {
    if (the_frame) send_message(the_frame->window(), msg_command, cmd_read_new_mail);
}

int QtStartupUi::run_message_loop() {
    // Without a frame nothing here would end the loop, because closing the last window does not
    // quit it. The queued connection below delivers the exit inside the running loop, where it
    // takes effect.
    if (!the_frame) return 0;
    // Destroying the frame posts the end of the loop.
    QObject::connect(the_frame.data(), &QObject::destroyed, qApp,
                     [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    close_main_window_on_signals();
    return QApplication::exec();
}

}  // namespace dm::ui
