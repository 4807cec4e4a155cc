// The program's entry: the start-up steps in their order, the main window,
// and the exit steps.
#include "startup/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/fs.h"
#include "platform/host.h"
#include "startup/cmdline.h"
#include "startup/identify.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/shutdown.h"
#include "startup/startup_ui.h"
#include "startup/trace.h"

namespace dm {
namespace {

// Exit codes of a start-up that could not run or refused the user (the
// user's own stops, such as a cancelled setup, end with 0).
constexpr int exit_failure = 1;
constexpr int exit_bad_command_line = 2;

std::string trim_right_blanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

void say_invalid(const char* why) {
    std::fprintf(stderr, "windmail: %s; nothing was started.\n", why);
}

// The tokens of the arguments, or nullopt (with a note on standard error)
// when the line is not valid.
std::optional<std::vector<switch_pair>> command_switches(const std::vector<std::string>& args) {
    auto t = tokens_from_arguments(args);
    if (t.too_long) {
        say_invalid("an argument is longer than 131 characters");
        return std::nullopt;
    }
    auto s = read_switches(t.words);
    if (!s) say_invalid("every switch begins with \"-\" or \"/\"");
    return s;
}

// The program-wide values of one run start afresh.
void reset_run_state(const std::string& program_dir) {
    program() = program_state{};
    program().program_dir = program_dir;
    identity() = network_identity{};
    set_config_name({});
    trace_enable(false);
}

}  // namespace

startup_hooks& hooks() {
    static startup_hooks h;
    return h;
}

void set_close_all_folders_hook(std::function<void()> f) { hooks().close_all_folders = std::move(f); }
void set_create_main_folder_hook(std::function<void()> f) { hooks().create_main_folder = std::move(f); }

bool command_line_sends(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    auto t = tokens_from_arguments(args);
    auto s = read_switches(t.words);
    if (!s || t.too_long) return false;
    for (const auto& sw : *s)
        if ((sw.letter == 'T' && !sw.argument.empty()) || sw.letter == 'J') return true;
    return false;
}

int run_program(int argc, char** argv, startup_ui& ui) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    return run_program(args, ui, {});
}

int run_program(const std::vector<std::string>& args, startup_ui& ui, const std::string& dir) {
    // The program-wide values, the debugging flags, the program directory.
    reset_run_state(dir.empty() ? executable_directory() : dir);
    program_state& p = program();
    if (const char* w = std::getenv("WINDMAIL"))
        p.debug_flags = static_cast<std::uint16_t>(std::strtoul(w, nullptr, 10) & 0xFFFF);

    // The language pass. An invalid line starts nothing.
    auto switches = command_switches(args);
    if (!switches) return exit_bad_command_line;
    language_pass lang = read_language_pass(*switches);
    if (lang.help) return 0;
    std::string help_code;
    if (!lang.code.empty()) {
        p.language_code = help_code = lang.code;
    } else if (const char* rsc = std::getenv("DMRSC"); rsc && *rsc) {
        p.language_code = std::string(rsc).substr(0, 4);
        help_code = trim_right_blanks(rsc);
    }
    p.help_file = path_join(p.program_dir, "WINDM" + (help_code.empty() ? std::string("AIL") : help_code) + ".HLP");

    // The resource file.
    if (open_resources(p.program_dir, p.language_code) != resource_file::open_result::ok) {
        current_host().stop_box("Dovrel Mail", "Cannot find 'WINDMAIL.DAT'.");
        return exit_failure;
    }

    // The system settings, and the interface library they name.
    network_services* net = hooks().network;
    load_system_settings();
    if (net && !system_config().interface_library.empty())
        net->load_interface_library(system_config().interface_library);

    // Any stop from here on takes the splash and the modules down again.
    auto stop = [&](int code) {
        ui.destroy_splash();
        if (net) {
            net->unload_module();
            net->unload_interface_library();
        }
        close_resources();
        return code;
    };

    // The splash.
    ui.show_splash(lang.send_switches > 0 ? splash_kind::sending : splash_kind::normal);

    // The module pass and the network module.
    module_pass mod = read_module_pass(*switches);
    if (!mod.trace_file.empty()) {
        p.trace_file = mod.trace_file;
        trace_start();
    }
    if (!mod.config_name.empty()) set_config_name(mod.config_name);
    p.module_less = true;
    if (!mod.no_module && net) net->load_module({p.language_code, mod.server, mod.user});
    if (p.module_less) identity() = network_identity{};

    // The window classes.
    if (!ui.register_window_classes()) return stop(exit_failure);

    // The main pass.
    main_pass main;
    if (read_main_pass(*switches, !p.module_less, main) != main_pass_result::ok) {
        say_invalid("the -F file does not exist or the -J file cannot be read");
        return stop(exit_bad_command_line);
    }
    if (main.user_name) identity().user_name = *main.user_name;
    if (main.user_switch_in_network_mode) current_host().beep();
    if (main.offline) p.offline = true;
    if (main.own_host_name) p.own_host_name = *main.own_host_name;
    if (main.sockets_library) p.sockets_library = *main.sockets_library;
    if (main.debug_flags) p.debug_flags = *main.debug_flags;

    // Who the user is.
    switch (identify_user(true, ui)) {
        case identify_result::ok: break;
        case identify_result::cancelled: return stop(0);
        case identify_result::refused: return stop(exit_failure);
    }

    // The noticeboard root.
    if (hooks().noticeboard_setup) hooks().noticeboard_setup();

    // In network mode only members of MAILUSERS (when that group
    // exists), or else only users outside NOMAIL, may go on. A membership
    // query that fails (-1) lets nobody in, whichever group it asked about.
    if (!p.module_less && net) {
        const std::string& user = identity().user_name;
        bool allowed = true;
        if (net->object_lookup("MAILUSERS", 2) == 2)
            allowed = net->group_membership("MAILUSERS", user) > 0;
        else if (net->object_lookup("NOMAIL", 2) == 2)
            allowed = net->group_membership("NOMAIL", user) == 0;
        if (!allowed) {
            current_host().error(msg_not_mail_user, user);
            return stop(exit_failure);
        }
    }

    // Seed the random numbers, take the splash down and start the
    // Internet mailer. The sending splash stays up while it says what it
    // says: until the command-line message has gone.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    if (!main.message.sends()) ui.destroy_splash();
    if (hooks().internet_startup) hooks().internet_startup();

    // A command-line message is sent and the program ends.
    if (main.message.sends()) {
        int code = 0;
        if (!hooks().send_command_line_message) {
            current_host().error(msg_send_not_available);
            code = exit_failure;
        } else {
            auto failures = hooks().send_command_line_message(main.message);
            bool copy_self = main.message.option(cl_copy_self, settings().copy_self != 0);
            if (failures && *failures == 0 && copy_self && hooks().store_copy_to_self)
                hooks().store_copy_to_self(main.message);
            if (!failures || *failures != 0) code = exit_failure;
        }
        ui.destroy_splash();
        shutdown(true);
        close_all_folders_at_exit();
        close_resources();
        return code;
    }

    // "Ask for the network password at startup": the network module judges
    // the password before the main window opens; a wrong one (or Cancel)
    // ends the program. The setting means nothing without a module.
    if (settings().ask_netware_password && !p.module_less && net) {
        auto password = ui.ask_password();
        if (!password || net->check_password(identity().user_name, *password) != 0) {
            shutdown(true);
            close_all_folders_at_exit();
            close_resources();
            return exit_failure;
        }
    }

    // The main window, the button panel, the desktop, new mail, extensions.
    if (!ui.create_main_window({settings().main_maximised})) {
        shutdown(true);
        close_resources();
        return exit_failure;
    }
    if (p.debug_flags & debug_socket_trace) current_host().warning(msg_socket_trace_on);
    if (!settings().panel_closed) ui.open_button_panel();
    if (settings().save_desktop) ui.restore_desktop();
    p.starting = false;
    if (settings().open_newmail_at_start || (p.debug_flags & debug_open_newmail)) {
        int waiting = hooks().count_new_mail ? hooks().count_new_mail() : 0;
        if (waiting > 0 || (p.debug_flags & debug_open_newmail)) ui.open_new_mail_folder();
    }
    if (hooks().start_extensions) hooks().start_extensions();
    if (hooks().main_window_ready) hooks().main_window_ready();

    // The message loop, then the shutdown.
    int quit = ui.run_message_loop();
    shutdown(true);
    close_all_folders_at_exit();
    close_resources();
    return quit;
}

}  // namespace dm
