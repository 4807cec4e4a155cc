// Start-up's connections to the subsystems above it. Start-up is the
// lowest layer that knows the order of things; the parts it sets going
// (the network module, the store, delivery, the Internet mailer, forms)
// live in higher layers, so each registers what start-up must call here.
// Nothing registered means nothing to do: start-up goes on without it.
//
// The program's main() (or a test) installs them before run_program():
// install_network_module() (netmodule/netmodule.h) and the store's,
// delivery's ... registration functions.
//
// Failures: run_program reports every refusal to the user itself (boxes
// through the host) and answers the exit code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "startup/cmdline.h"

namespace dm {

// What start-up needs of the network module and the interface library.
class network_services {
public:
    virtual ~network_services() = default;

    struct module_request {
        std::string language_code;  // file-name variant of the module
        std::string server;         // -P, empty when not given
        std::string user;           // -U, empty when not given
    };
    // At start-up: finds, loads, initialises and attaches the module,
    // filling identity(). False leaves the program module-less (an attach
    // refusal has been shown).
    virtual bool load_module(const module_request& request) = 0;
    // Detaches and unloads the module.
    virtual void unload_module() = 0;
    // The user's details (full name and delivery details) into identity().
    virtual bool read_user_details() = 0;
    // The object's kind (1 user, 2 group) or a negative number.
    virtual int object_lookup(std::string_view name, int kind) = 0;
    // 0 no, -1 the query failed, else yes.
    virtual int group_membership(std::string_view group, std::string_view user) = 0;
    // The module judges the user's password: 0 when it is right.
    virtual int check_password(std::string_view user, std::string_view password) = 0;

    // The interface library named by the system settings (field 3).
    virtual bool load_interface_library(std::string_view path) = 0;
    virtual void unload_interface_library() = 0;
    // The library's user name or new-mail directory, when it gives one.
    virtual std::optional<std::string> library_user_name() = 0;
    virtual std::optional<std::string> library_newmail_dir(std::string_view user) = 0;
};

// Registered by the higher layers.
struct startup_hooks {
    network_services* network = nullptr;

    // The store: close every open folder file that is neither a
    // noticeboard nor a read-only view, writing "Folder %s still open"
    // with trace() for each (close_all_folders).
    std::function<void()> close_all_folders;
    // The store: make sure MAIN.DMM exists in the home directory
    // (while the user is identified).
    std::function<void()> create_main_folder;
    // The store: delete DELETED.DMM with its index and attachment files
    // (first thing at shutdown).
    std::function<void()> delete_deleted_folder;
    // The store: the number of waiting new-mail messages.
    std::function<int()> count_new_mail;

    // Delivery: send the command-line message; answers the number of
    // delivery failures, or nullopt when nothing could be sent. Start-up
    // stores the copy to self afterwards through store_copy_to_self.
    std::function<std::optional<int>(const command_line_message&)> send_command_line_message;
    std::function<void(const command_line_message&)> store_copy_to_self;
    // Gateways: read the definitions (while the user is identified); whether any
    // gateway template uses the user name.
    std::function<void()> read_gateways;
    std::function<bool()> gateway_uses_user_name;

    // Internet mailer: choose the sockets library (while the user is identified),
    // start once the splash is down, stop at shutdown.
    std::function<void()> choose_sockets_library;
    std::function<void()> internet_startup;
    std::function<void()> stop_sockets;
    // Noticeboards: set up the noticeboard root.
    std::function<void()> noticeboard_setup;
    // Extensions: load the definitions (while the user is identified); start
    // those marked to run at start-up.
    std::function<void()> load_extensions;
    std::function<void()> start_extensions;
    // The windows: open what this start was asked to open (a mailto: link,
    // a message file) and take what later starts hand over, once the main
    // window is up.
    std::function<void()> main_window_ready;
};

startup_hooks& hooks();

// The store registers its close-all and main-folder steps with these.
void set_close_all_folders_hook(std::function<void()> f);
void set_create_main_folder_hook(std::function<void()> f);

// Numbers of start-up's messages.
constexpr int msg_not_listed = 40;
constexpr int msg_mhs_mailbox_missing = 76;
constexpr int msg_config_unreadable = 77;
constexpr int msg_not_mail_user = 78;
constexpr int msg_home_missing = 186;
constexpr int msg_home_low_space = 228;
constexpr int msg_temp_low_space = 229;
constexpr int msg_temp_not_directory = 230;
constexpr int msg_home_not_directory = 231;
constexpr int msg_newmail_not_directory = 232;
constexpr int msg_socket_trace_on = 252;
constexpr int msg_send_not_available = 700;

// String-table texts.
constexpr int str_unknown = 13;
constexpr int str_none = 14;
constexpr int str_new_count = 47;
constexpr int str_new_and_queued = 77;
constexpr int str_single_user = 98;

}  // namespace dm
