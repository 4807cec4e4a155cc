/*
 * Ties the main window's commands for saved messages, the glossary and the signature sets to their
 * editors.
 */
#include "ui/frame/saved_messages.h"

#include "ui/editor/draft_commands.h"
#include "ui/editor/glossary_dialog.h"
#include "ui/frame/main_menu.h"
#include "ui/kit/commands.h"

namespace dm::ui {

void register_saved_message_commands() {
    register_frame_command(cmd_open_saved_message, [](int) { return open_saved_message() != no_window; });
    register_frame_command(cmd_glossary, [](int) {
        edit_glossary();
        return true;
    });
    for (int id = cmd_signature_first; id <= cmd_signature_last; ++id)
        register_frame_command(id, [](int which) {
            // Sets count from 1: cmd_signature_first + 2 gives set 3.
            edit_signature_set(which - cmd_signature_first + 1);
            return true;
        });
}

}  // namespace dm::ui
