// Window message, timer and control numbers of the program's windows. The
// windows talk with these numbers (extension modules send them too), so
// they are written out and never renumbered. Messages from 0x0400 up are
// the program's own; those below are the classic system messages that the
// window procedures switch on.
#pragma once

namespace dm::ui {

// System messages.
constexpr unsigned msg_destroy = 0x0002;
constexpr unsigned msg_close = 0x0010;
constexpr unsigned msg_init_dialog = 0x0110;  // 272
constexpr unsigned msg_command = 0x0111;      // 273: wparam = command or control id
constexpr unsigned msg_timer = 0x0113;        // 275: wparam = timer id
constexpr unsigned msg_user = 0x0400;         // 1024: first private message

// Private messages of the main window (FRAME).
constexpr unsigned msg_frame_menu_back = 1124;  // no document window active: own menu back
constexpr unsigned msg_close_child = 1126;      // lparam = handle of an MDI child to close
constexpr unsigned msg_refresh_count = 1136;    // refresh the status bar's mail count
constexpr unsigned msg_show_user = 2373;        // show the user name, poll at once
constexpr unsigned msg_first_use = 2375;        // a new user's first start
constexpr unsigned msg_adopt_form = 18504;      // 0x4848: adopt a window into a FORM frame

// Timers.
constexpr unsigned timer_main_poll = 1001;  // main window, every 3000 ms
constexpr unsigned timer_box_close = 1009;  // message boxes close themselves

// Standard control and answer numbers of dialogs.
constexpr int id_ok = 1;
constexpr int id_cancel = 2;
constexpr int id_yes = 6;
constexpr int id_no = 7;

// Extension events that the message boxes raise before showing.
constexpr int event_error_box = 17;
constexpr int event_warning_box = 18;

}  // namespace dm::ui
