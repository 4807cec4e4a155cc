// The main window (class FRAME, title "Dovrel Mail", icon AAPPLICATION):
// an MDI frame whose client holds every document window, with the main
// menu (main_menu.h), the status bar STATBAR along the bottom (field 50
// help and status texts, 51 the user name, 52 the mail count, 53 in
// frame 104 the progress of a long operation, button 60 "Offline"), the
// button panel (button_panel.h), the telltale while minimised
// (telltale_window.h), dropped files, the saved desktop and the orderly
// close of all windows.
//
// Its procedure frame_window_proc answers the frame's numbered messages
// and commands; a command it does not serve goes to the active document
// window. Timer 1001 runs every 3 seconds: idle Internet checks and the
// new-mail poll (every poll time / 3 ticks, six times as rarely while
// more than 200 messages wait), with the alert sound for new arrivals.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "ui/kit/qt_host.h"
#include "ui/frame/telltale_window.h"
#include "ui/kit/window.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
namespace Ui {
class STATBAR;
}

namespace dm {
class startup_ui;
}

namespace dm::ui {

class OperationDialog;

// A saved main-window rectangle made to fit the screen: a width or height
// larger than the screen becomes the screen's less 10 pixels, with the
// left or top edge at 5.
QRect fit_saved_rect(const QRect& saved, const QSize& screen);

// The number of timer ticks after which the poll counts new mail.
int poll_threshold(int poll_time, int last_total);

// What other parts of the program give the frame.
struct frame_hooks {
    // The Internet mailer: an idle check (and send when asked) after the
    // idle interval without user activity.
    std::function<void(bool send_too)> idle_check;
    // The SMTP queue: messages waiting for the Internet mailer
    // (recomputed when asked).
    std::function<int(bool recompute)> queued_count;
    // The Internet mailer: may the program end while connections are open
    // (the TCPO dialog)? false cancels the close.
    std::function<bool()> may_close;
    // Extensions: start those marked to run for a new user.
    std::function<void()> first_use;
    // The Internet mailer: its settings are still empty (first use).
    std::function<bool()> internet_unset;
    // Forms: adopt the window whose handle is given into a FORM frame.
    std::function<void(handle)> adopt_form;
    // The Internet mailer: the new-mail folder is about to open (command
    // 102; from is its second parameter, from_mail_check when a check
    // opens it).
    std::function<void(long from)> new_mail_folder_opening;
};
// The second parameter of command 102 when a mail check sends it.
constexpr long from_mail_check = 27;
frame_hooks& frame_services();

class FrameWindow : public QMainWindow, public status_display {
    Q_OBJECT
public:
    FrameWindow();
    ~FrameWindow() override;

    handle window() const { return handle_; }
    QMdiArea* mdi_area() const { return mdi_; }
    // The menu item of a command, or nullptr when the menu has none.
    QAction* command_action(int id) const;
    // The text of status bar field 50, 51, 52 or 53.
    QString status_field(int id) const;
    // The telltale, while it exists.
    TelltaleWindow* telltale() const { return telltale_.data(); }
    // Start-up's interface, for re-identifying the user (command 138).
    void set_startup_ui(startup_ui* ui) { startup_ui_ = ui; }

    void show_status(const std::string& text) override;
    void show_progress(long done, long total) override;

    // Tick count (platform/clock.h) of the user's last key or mouse press.
    static std::int64_t last_activity_tick();
    static void set_last_activity_tick(std::int64_t t);

    // Enables the menu items whose commands are now served.
    void refresh_menu();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    long frame_window_proc(handle h, unsigned msg, wparam w, lparam l);
    bool run_command(int id, lparam l);
    bool served(int id) const;
    bool pass_to_document(int id);
    // "Press <F1> for help" while specific help is served, else nothing.
    QString help_prompt_text() const;
    void fill_window_list(QMenu* menu);
    void set_offline(bool on);
    void poll_timer();
    void refresh_count(bool recompute);
    void minimised();
    void restored();
    bool select_all();
    bool check_identity_change();
    void close_document_classes(std::initializer_list<const char*> classes);
    // The closing steps; false when a document window refused to close.
    bool end_step();

    handle handle_ = no_window;
    QMdiArea* mdi_ = nullptr;
    QWidget* statbar_ = nullptr;
    std::unique_ptr<Ui::STATBAR> status_;  // the fields of statbar_
    QMenu* window_menu_ = nullptr;
    QAction* window_list_start_ = nullptr;
    QPointer<TelltaleWindow> telltale_;
    QPointer<OperationDialog> operation_dialog_;  // while a folder operation shows progress
    QPointer<QMdiSubWindow> active_at_deactivation_;
    QPointer<QWidget> focus_at_deactivation_;
    startup_ui* startup_ui_ = nullptr;
    int ticks_ = 0;
    int last_total_ = 0;
    int polled_waiting_ = 0;  // new-mail count at the last poll
    bool was_minimised_ = false;
    bool closing_ = false;
    std::set<int> passing_;  // commands being passed to a document window
};

}  // namespace dm::ui
