/*
 * Registers the frame command that opens a new message and reports failure when no window results.
 */
#include "ui/frame/new_message.h"

#include "ui/editor/editor_open.h"
#include "ui/frame/main_menu.h"
#include "ui/kit/commands.h"

namespace dm::ui {

void register_new_message_command() {
    register_frame_command(cmd_new_message, [](int) { return open_new_message() != no_window; });
}

}  // namespace dm::ui
