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

// Messages of the folder window that readers send (lparam points to the
// message's summary; see ui/reader_open.h).
constexpr unsigned msg_folder_move = 1127;     // move the message (folder selector)
constexpr unsigned msg_folder_delete = 1128;   // delete the message
constexpr unsigned msg_folder_move_to = 1147;  // move the message to a folder path

// Messages of folder windows (FOLDER) and the folder manager (FOLMAN).
constexpr unsigned msg_folder_path = 1134;          // wparam size, lparam char buffer: the folder's path
constexpr unsigned msg_folder_reload = 1135;        // reload the list
constexpr unsigned msg_drop_stand_in = 1144;        // to a minimised window: lparam packed drop point
constexpr unsigned msg_book_add_sender = 1146;      // to an address book: wparam folder, lparam summary
constexpr unsigned msg_folder_open_message = 1223;  // lparam = the summary to open
constexpr unsigned msg_list_font = 1270;            // answer a const QFont* for the list, or 0
constexpr unsigned msg_folman_refresh_line = 1792;  // lparam = const char* folder path

// Messages of the list control (LDUwin) and its parent.
constexpr unsigned msg_list_created = 1611;
constexpr unsigned msg_list_key = 1615;           // wparam = key code
constexpr unsigned msg_list_selection = 1616;     // the selection changed
constexpr unsigned msg_list_redraw = 1613;        // wparam 1 keeps the position
constexpr unsigned msg_list_set_current = 1618;   // wparam = element
constexpr unsigned msg_list_activated = 1622;     // Enter or a double click
constexpr unsigned msg_list_empty_click = 1617;   // a click on no element; wparam = selection count
constexpr unsigned msg_list_drag_end = 1619;      // wparam = window under the pointer, lparam packed point
constexpr unsigned msg_list_drag_cursor = 1620;   // answer a const char* tag of 4 or 8 letters, or 0
constexpr unsigned msg_list_scroll = 1621;        // wparam = lines (signed)
constexpr unsigned msg_list_drop = 1623;          // something from outside was dropped on the list

// Messages of reader windows (READER).
constexpr unsigned msg_reader_font = 0x469;            // 1129: take the reader font of the settings again
constexpr unsigned msg_reader_setup = 0x46D;           // 1133: template created
constexpr unsigned msg_reader_reply_address = 0x471;   // 1137: wparam size, lparam char buffer
constexpr unsigned msg_reader_header = 0x472;          // 1138: wparam size, lparam name in, value out
constexpr unsigned msg_reader_shows_folder = 0x474;    // 1140: wparam folder number
constexpr unsigned msg_reader_temporary_copy = 0x6FF;  // 1791: wparam 1 marks a temporary copy

// The abort request: every running long operation gives up (window.h).
constexpr unsigned msg_abort_request = 0x047D;  // 1149

// Messages the main window sends to document windows.
constexpr unsigned msg_query_end = 0x0011;      // may the window close at exit? answer query_end_refused to refuse
constexpr long query_end_refused = 2;           // (0 and 1 both let it close)
constexpr unsigned msg_end_session = 0x0016;    // wparam 1: the program ends; 0: it goes on after all
constexpr unsigned msg_desktop_data = 1134;    // wparam 78, lparam: std::uint8_t[78] to fill; answer non-zero to be saved
constexpr unsigned msg_add_attachment = 2374;  // to a message editor: lparam a const char* path

// The button panel, the bitmap button, the picture control and the gauge.
constexpr unsigned msg_panel_setup = 0x046D;        // 1133: set up the toolbar
constexpr unsigned msg_picture_path = 0x0475;       // 1141: lparam const char* path, or 0 to clear
constexpr unsigned msg_button_hover = 0x04F7;       // 1271: to the parent: wparam 1 enter / 0 leave, lparam id
constexpr unsigned msg_button_help_text = 0x04F8;   // 1272: to the parent: lparam std::string* to fill
constexpr unsigned msg_button_close_help = 0x04F9;  // 1273: close the help popup
constexpr unsigned msg_button_reread = 0x07B6;      // 1974: re-read the parameters from the window text
constexpr unsigned msg_button_bitmap = 0x07B7;      // 1975: wparam 0 normal / 1 disabled, lparam const QPixmap*
constexpr unsigned msg_gauge_set = 0x084D;          // 2125: wparam position, lparam range (low 16 bits each)

// Timers.
constexpr unsigned timer_main_poll = 1001;  // main window, every 3000 ms
constexpr unsigned timer_button_help = 1002;  // bitmap button: help popup after 1000 ms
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
