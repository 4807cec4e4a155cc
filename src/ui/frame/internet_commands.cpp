#include "ui/frame/internet_commands.h"

#include <QGuiApplication>
#include <QWidget>

#include "compose/gateway.h"
#include "inet/mail_run.h"
#include "inet/queued_message.h"
#include "inet/smtp_enqueue.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "ui/editor/editor_open.h"
#include "ui/frame/frame_window.h"
#include "ui/folders/folder_commands.h"
#include "ui/frame/main_menu.h"
#include "ui/internet/internet_dialogs.h"
#include "ui/kit/commands.h"
#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui/kit/password_dialog.h"

namespace dm::ui {

namespace {

// "Enter your POP3 password" and "Mail in delivery queue" of the string table.
constexpr int string_pop3_password = 76;
constexpr int string_delivery_queue = 81;

bool main_window_minimised() {
    QWidget* w = dialog_owner();
    return w && w->window()->isMinimized();
}

// A check that brought mail shows it: after the user's check with the
// main window shown the new-mail folder opens (or comes forward and looks
// again), marked as opened by the check so that it does not check once
// more; otherwise an open new-mail folder looks again.
void show_new_mail(int written, bool user_check, bool minimised) {
    if (written <= 0) return;
    if (user_check && !minimised) {
        for (handle f : windows_of_class("FRAME")) send_message(f, msg_command, cmd_read_new_mail, from_mail_check);
        return;
    }
    rescan_new_mail_folder(false);
}

// "Mail in delivery queue": a queued message chosen with the selector
// opens in a new message window; Delete in the selector removes one.
bool open_queued() {
    std::string path, title;
    std::string prompt = string_table_text_or(string_delivery_queue, "Mail in delivery queue");
    bool chosen = select_file(selector_type::queued_message, prompt, path, title);
    if (chosen)
        if (auto m = open_queued_message(path)) {
            editor_origin origin;
            if (m->deferred) origin.draft_path = path;
            open_editor(m->record, origin);
        }
    // Deleted in the selector or not, the count on the status bar is redone.
    for (handle f : windows_of_class("FRAME")) send_message(f, msg_refresh_count, 1);
    return true;
}

bool check(bool send_too) {
    bool minimised = main_window_minimised();
    show_new_mail(check_for_mail({false, send_too, minimised}), true, minimised);
    return true;
}

}  // namespace

void register_internet_commands() {
    install_smtp_enqueue();
    set_internet_available([] { return !settings().internet_off && !(program().debug_flags & debug_no_internet); });
    set_password_prompt([] { return ask_password(dialog_owner(), string_pop3_password); });
    set_progress_gate([] { return !main_window_minimised() && !(QGuiApplication::mouseButtons() & Qt::LeftButton); });
    register_frame_command(cmd_internet_settings, [](int) {
        edit_internet_settings();
        return true;
    });
    register_frame_command(cmd_check_pop3, [](int) { return check(false); });
    register_frame_command(cmd_check_and_send, [](int) { return check(true); });
    register_frame_command(cmd_delivery_queue, [](int) { return open_queued(); });
    register_frame_command(cmd_send_queued, [](int) {
        send_queued_mail(true);
        return true;
    });
    frame_hooks& h = frame_services();
    // "Check whenever the new mail folder is opened", unless a check is
    // what opens it.
    h.new_mail_folder_opening = [](long from) {
        if (from == from_mail_check || !(settings().internet_flags & inet_check_on_open)) return;
        check_for_mail({false, false, main_window_minimised()});
    };
    h.idle_check = [](bool send_too) {
        // A count-only check writes nothing; its count is on the status line.
        bool counts = (settings().internet_flags & inet_count_only) != 0;
        int n = check_for_mail({true, send_too, main_window_minimised()});
        if (!counts) show_new_mail(n, false, true);
    };
    h.queued_count = [](bool) { return queued_count(); };
    h.internet_unset = [] {
        const tcp_settings& t = internet_settings();
        return t.pop3_host.empty() && t.smtp_host.empty();
    };
    // Closing while a run waits on the network: the run is asked to give
    // up (it closes its connection and keeps every file whole); the close
    // that follows it passes.
    h.may_close = [] {
        if (!mail_run_active()) return true;
        operations().request_abort();
        current_host().status("Stopping the mail run...");
        return false;
    };
}

}  // namespace dm::ui
