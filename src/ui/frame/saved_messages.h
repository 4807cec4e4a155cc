// The main window's commands for saved messages and signatures: 106 "Open
// saved message..." (a draft chosen with the selector), 75 the glossary
// editor and 250-258 the signature sets' editor.
#pragma once

namespace dm::ui {

void register_saved_message_commands();

}  // namespace dm::ui
