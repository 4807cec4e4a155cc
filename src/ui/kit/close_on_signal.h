// An interrupt (Ctrl+C in the terminal), a termination request or the
// desktop's log-out ends the program the orderly way: the main window
// closes as if the user had chosen Exit, so the desktop and settings are
// saved and folders closed, instead of the process dying in the middle of
// its work.
#pragma once

namespace dm::ui {

// Turns SIGINT and SIGTERM into a close of the main window while the
// message loop runs (into Cancel for the boxes of start-up before it), and answers the session manager's request before a
// log-out by closing it too (a window that refuses cancels the log-out).
// Call once the QApplication exists.
void close_main_window_on_signals();

// True once an interrupt or a termination request arrived before the main
// window existed. It answers every box of start-up Cancel, so start-up ends
// in order (splash, modules and resources taken down) with a failure.
bool termination_requested();
// A new start-up begins without one.
void forget_termination_request();

// Closes the main window in order, as Exit does; false when a window
// refused and the program goes on.
bool close_main_window();

}  // namespace dm::ui
