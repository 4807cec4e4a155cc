// windmail: the program. The Qt host takes the numbered boxes; the network
// module and the store register the steps start-up calls; start-up then
// runs with the Qt start-up interface, which opens the display only when
// it has a window to show, so "-H" and the command-line send mode work
// without one.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "addressing/book_lookup.h"
#include "addressing/network_message.h"
#include "compose/command_line_send.h"
#include "netmodule/netmodule.h"
#include "platform/fs.h"
#include "platform/instance_channel.h"
#include "rules/rule_entry.h"
#include "startup/resource_file.h"
#include "startup/open_request.h"
#include "startup/startup.h"
#include "startup/startup_ui.h"
#include "startup/switch_help.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "store/new_mail.h"
#include "store/store_context.h"
#include "ui/kit/qt_host.h"
#include "ui/frame/qt_startup_ui.h"
#include "ui/attachments/viewer_dialogs.h"
#include "ui/frame/internet_commands.h"
#include "ui/books/address_book_window.h"
#include "ui/books/book_windows.h"
#include "ui/books/list_editor.h"
#include "ui/books/list_manager.h"
#include "ui/books/mhs_directory_window.h"
#include "ui/books/user_windows.h"
#include "ui/folders/folder_commands.h"
#include "ui/folders/selector_dialog.h"
#include "ui/frame/main_menu.h"
#include "ui/kit/commands.h"
#include "ui/frame/saved_messages.h"
#include "ui/frame/new_message.h"
#include "ui/frame/open_requests.h"
#include "ui/rules/rule_list_dialog.h"
#include "ui/rules/rule_print.h"

namespace {

void install_store() {
    dm::startup_hooks& h = dm::hooks();
    h.create_main_folder = [] {
        if (!dm::ensure_main_folder())
            dm::current_host().unshown_failure("create the main folder", dm::main_folder_path(), errno);
    };
    h.close_all_folders = [] { dm::close_all_folders(); };
    h.delete_deleted_folder = [] {
        std::string deleted = dm::deleted_folder_path();
        if (dm::file_exists(deleted) && !dm::delete_folder(deleted))
            dm::current_host().unshown_failure("delete the folder of deleted messages", deleted, errno);
    };
    h.count_new_mail = [] { return dm::count_new_mail(); };
}

// The address book and list windows: the commands of the main window that
// open them, and the selector's Edit for lists.
void install_book_commands() {
    using namespace dm::ui;
    install_book_windows();
    register_frame_command(cmd_address_books, [](int) {
        std::string path, title;
        std::string prompt = dm::string_table_text(17).value_or("Select an address book");
        if (select_file(dm::selector_type::address_book, prompt, path, title))
            open_address_book(document_area(), path, title);
        return true;
    });
    register_frame_command(cmd_distribution_lists, [](int) {
        open_list_manager(document_area());
        return true;
    });
    register_frame_command(cmd_local_users, [](int) {
        open_user_list(document_area());
        return true;
    });
    register_frame_command(cmd_logged_in_users, [](int) {
        open_login_list(document_area());
        return true;
    });
    register_frame_command(cmd_mhs_directory, [](int) {
        open_mhs_directory(document_area());
        return true;
    });
    set_list_edit_hook([](const std::string& path) { open_list_editor(document_area(), path); });
}

}  // namespace

int main(int argc, char** argv) {
    // --help is answered before anything starts, as Linux programs do.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(dm::windmail_usage_text().c_str(), stdout);
        return 0;
    }
    dm::ui::QtHost host;
    dm::store_scope store;  // the open folders and streams of this run
    dm::install_network_module();
    install_store();
    dm::install_address_books();
    dm::install_network_notices();
    dm::install_sending();
    dm::install_copy_self_rules();
    install_book_commands();
    dm::ui::register_viewer_commands();
    dm::ui::register_new_message_command();
    dm::ui::register_internet_commands();
    for (int id : dm::ui::rule_commands) dm::ui::register_frame_command(id, dm::ui::run_rule_command);
    dm::ui::install_rule_printing();
    // A mailto: link or a message file goes to the copy already running
    // for this user when there is one; else this start opens it once its
    // main window is up.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::optional<std::string> request = dm::take_open_request(args);
    if (request) {
        std::string why;
        if (dm::hand_to_running_instance(*request, why)) return 0;
    }
    dm::ui::set_first_open_request(std::move(request));
    dm::hooks().main_window_ready = dm::ui::start_open_requests;
    dm::ui::register_saved_message_commands();
    dm::ui::QtStartupUi ui(argc > 0 ? argv[0] : nullptr);
    int code = dm::run_program(args, ui, {});
    dm::ui::stop_open_requests();
    // Start-up ends with 0 when it stops; without a display that is a
    // failure the caller should see.
    if (ui.display_missing()) return 1;
    // Terminated while a box of start-up was open: it ended in order, but
    // did not run.
    if (ui.interrupted_before_window()) return 1;
    return code;
}
