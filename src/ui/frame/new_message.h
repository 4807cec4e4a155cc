// The main window's "New message" (command 101, Ctrl+N and the button
// panel's button): a message editor with the settings' defaults.
#pragma once

namespace dm::ui {

void register_new_message_command();

}  // namespace dm::ui
