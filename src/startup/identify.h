// Settling who the user is and where the mail lives (identify_user), and
// the module-less system configuration it reads.
//
// Failures: reported to the user here (the start-up boxes of
// identification); the caller only acts on the result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "startup/startup_ui.h"

namespace dm {

// Bits of the system-check flags word (program().check_flags).
constexpr std::uint32_t check_home_low_space = 0x2;
constexpr std::uint32_t check_temp_low_space = 0x4;
constexpr std::uint32_t check_home_not_directory = 0x100;
constexpr std::uint32_t check_temp_not_directory = 0x200;
constexpr std::uint32_t check_newmail_not_directory = 0x400;
// Fewer free bytes than this on a mailbox or temporary disk is reported.
constexpr std::int64_t low_space_bytes = 16384;

// The configuration file's name (-E), DMAIL.CFG by default.
void set_config_name(std::string name);
const std::string& config_name();
// Where it is read: the installation's (installation_file), else the
// user's own in their configuration directory.
std::string config_path();
// Where first-run setup writes it: the program directory when the user
// may write there, else the user's configuration directory.
std::string config_setup_path();

// How identification ended: the program goes on, the user stopped it (a
// cancelled setup or question: the program ends quietly), or it refused
// the user (an unreadable or untrusted configuration, a user who is not
// listed: the box has been shown and the program ends with a failure).
enum class identify_result { ok, cancelled, refused };

// Module-less mode: reads DMAIL.CFG (running first-run setup when it is
// missing), settles the user name (interface library, DMUSER, WIN.INI
// [WinDMail] User, then the UNAME dialog) and the home directory, and
// checks that a listed-users installation lists the user (error 40). A
// listed user goes on under the name as the user list spells it, so the
// mailbox is the one made for that name whatever case was typed.
identify_result read_system_configuration(startup_ui& ui);

// The identification steps. first_time at start-up; false again after
// the network module reported a new logged-in user.
identify_result identify_user(bool first_time, startup_ui& ui);

// The system checks: low space and missing directories, errors 228-232,
// each low-space error once per run. Answers the new flags word.
std::uint32_t run_system_checks(std::uint32_t previous);

// The MHS base directory: MV, else "/" module-less, else
// "//SERVER/SYS/"; it always ends with a separator.
std::string mhs_base_directory();

}  // namespace dm
