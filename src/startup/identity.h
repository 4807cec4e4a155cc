// Who the user is and where the mail lives: the program-wide values of
// start-up and the network identity record, one instance each, filled by
// start-up (module-less) or by the network module, read everywhere.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dm {

// Debugging flags word bits (WINDMAIL variable, -Z switch).
constexpr std::uint16_t debug_no_internet = 0x0001;
constexpr std::uint16_t debug_no_notify = 0x0004;
constexpr std::uint16_t debug_nb_inline_attachments = 0x0010;
constexpr std::uint16_t debug_socket_trace = 0x0020;
constexpr std::uint16_t debug_envelope_from_field = 0x0040;
constexpr std::uint16_t debug_fixed_sockets_name = 0x0080;
constexpr std::uint16_t debug_open_newmail = 0x0100;
constexpr std::uint16_t debug_sound_rule = 0x0200;
constexpr std::uint16_t debug_select_sockets = 0x0400;

// The system settings of DMSYSTEM.INI (its five fields).
struct system_settings {
    long option = 0;                 // field 0
    std::string newmail_template;    // field 1: the user's own new-mail directory
    std::string mailbox_template;    // field 2: another user's mailbox for local delivery
    std::string interface_library;   // field 3
    std::string network_module;      // field 4: replaces the module search
};

// Program-wide values owned by start-up.
struct program_state {
    std::string program_dir;     // directory of the executable, no trailing '/'
    std::string language_code;   // at most 4 characters, may be empty
    std::string help_file;
    std::uint16_t debug_flags = 0;
    bool starting = true;        // until the main window's start-up steps are done
    bool module_less = true;
    bool offline = false;
    std::string sockets_library;  // -W
    std::string own_host_name;    // -Q
    std::string trace_file;       // -D
    bool settings_rewrite = false;  // DMDBG set: settings written at exit regardless
    std::uint32_t check_flags = 0;  // system checks of the last identification
};

// The network identity record's contents (the module-less capacities are
// the limits of the texts).
struct network_identity {
    std::uint16_t interface_version = 0x0231;
    std::uint16_t module_flags = 0;  // 0x1 program creates mailbox files, 0x2 user list
    std::string user_name;           // 48
    std::string home_dir;            // 128, home mailbox directory
    std::string newmail_dir;         // 128
    std::string organisation;        // 48
    std::string unnamed;
    std::string domain;
    std::string mhs_workgroup;       // 128
    std::string mhs_base;            // 128, ends with a separator
    std::string file_server;
    std::string user_name2;          // 48
    std::uint16_t internet_flags = 0;
    std::uint16_t mhs_flags = 0;     // 0x1 MHS in use, 0x10 its directory
    std::string time_zone;           // 16
    std::string mhs_time_zone;       // 16, at most 15 characters
    std::uint16_t address_field_length = 256;
    std::uint16_t reply_field_length = 128;
    std::string full_name;           // the user's personal name from the module or the user list
};

// The MHS directory service is offered when MHS is in use with its
// directory (MHS flags 0x1 and 0x10).
inline bool mhs_directory_in_use(const network_identity& id) { return (id.mhs_flags & 0x11) == 0x11; }

program_state& program();
network_identity& identity();
system_settings& system_config();

// Paths of files in the three directories that matter.
std::string home_path(std::string_view name);
std::string program_path(std::string_view name);
// A configuration file of the installation (DMAIL.CFG, DMDFLTS.INI,
// DMSYSTEM.INI, the viewer and gateway files): the program directory's
// when it holds one, as a program folder of its own or a build directory
// does; else the one in the installation's configuration directory
// (install_config_dir), where an installed program's administrator keeps
// it. Answers the program directory's path when neither exists.
std::string installation_file(std::string_view name);
// /etc/dovrel-mail for a packaged program (the configuration directory
// the build was given), empty for a build that was not told one.
std::string install_config_dir();
std::string newmail_path(std::string_view name);

}  // namespace dm
