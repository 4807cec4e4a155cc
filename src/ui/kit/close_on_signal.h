// An interrupt (Ctrl+C in the terminal) or a termination request ends the
// program the orderly way: the main window closes as if the user had
// chosen Exit, so settings are saved and folders closed, instead of the
// process dying in the middle of its work.
#pragma once

namespace dm::ui {

// Turns SIGINT and SIGTERM into a close of the main window while the
// message loop runs. Call once the QApplication exists.
void close_main_window_on_signals();

}  // namespace dm::ui
