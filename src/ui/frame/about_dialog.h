// The About box ABOUT (about_proc): the version text in control 101, the
// picture button 504 that opens the credits BLURB, and "Info" (505) that
// opens AINFO (ainfo_proc), the program information built from list 234
// of the resource file.
#pragma once

#include <string>

class QWidget;

namespace dm::ui {

constexpr const char* version_text = "v2.31 for Win32, Apr 10 1996";

// The text of AINFO: the list's lines before the first one with a "%" as
// they stand, then each further line filled with the next value (the
// version, string-table text 114, the mode, the user name, the platform
// version, the program, home and new-mail directories, TMP, TEMP, the
// Internet mailer's state and the network module's text), joined with
// CR LF.
std::string program_information();

void about_box(QWidget* parent);

}  // namespace dm::ui
