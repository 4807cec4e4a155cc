// The resource items, messages and file names of the settings files.
// The numbers are those of the resource file: never renumber them.
//
// Failures: none; nothing here reads, writes or fails.
#pragma once

#include <optional>
#include <string>

namespace dm {

// Resource file (WINDMAIL.DAT).
constexpr int item_user_keys = 199;       // key table of sections A and B
constexpr int item_formats_a = 200;       // write formats of section A, in its order
constexpr int item_formats_b = 201;       // write formats of section B, in its order
constexpr int item_report_formats = 202;  // the report section's lines
constexpr int item_internet_keys = 203;   // key table of the Internet mailer section
constexpr int item_internet_formats = 204;
constexpr int item_section_a = 205;       // section names, brackets included
constexpr int item_section_b = 206;       // also the system settings' section
constexpr int item_section_report = 207;
constexpr int item_section_internet = 208;
constexpr int item_system_keys = 209;

// Messages.
constexpr int message_untrusted_settings = 901;  // warning: file ignored (path)
constexpr int message_settings_not_saved = 902;  // warning: save failed (path)
constexpr int message_settings_kept_in_memory = 903;  // warning: untrusted file left alone (path)

// String table (WINDMSTR.DAT).
constexpr int string_reply_header = 88;  // "On ~D at ~T, ~F wrote:"

// Files.
constexpr const char* user_settings_name = "DMAIL.INI";      // new-mail directory
constexpr const char* site_defaults_name = "DMDFLTS.INI";    // program directory
constexpr const char* system_settings_name = "DMSYSTEM.INI"; // program directory
constexpr const char* old_internet_profile_name = "WINDMPOP.PRO";  // new-mail directory
// The interface library's file when DMSYSTEM.INI names only a directory.
constexpr const char* interface_library_default = "WINDMIF.so";

// The version text of the report section.
constexpr const char* version_text = "v2.31 for Win32, Apr 10 1996";


}  // namespace dm
