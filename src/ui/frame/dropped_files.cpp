/*
 * Picks one editor window for the whole drop, then sends it the paths one by one in their given
 * order.
 */
#include "ui/frame/dropped_files.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "platform/host.h"
#include "ui/kit/commands.h"
#include "ui/kit/messages.h"

namespace dm::ui {

handle active_document(QMdiArea* mdi) {
    if (!mdi) return no_window;
    QMdiSubWindow* sub = mdi->activeSubWindow();
    if (!sub) return no_window;
    // The inner widget's handle wins; the subwindow's own is the fallback.
    if (handle h = window_handle(sub->widget()); h != no_window) return h;
    return window_handle(sub);
}

int attach_dropped_files(handle frame, QMdiArea* mdi, const std::vector<std::string>& paths) {
    if (paths.empty()) return 0;
    handle target = active_document(mdi);
    if (window_class(target) != "EDMAIL") {
        send_message(frame, msg_command, cmd_new_message);
        // Looked up again because target still holds the window that was active before the
        // command.
        target = active_document(mdi);
        if (window_class(target) != "EDMAIL") {
            current_host().error(msg_dropped_no_editor);
            return 0;
        }
    }
    int handed = 0;
    for (const std::string& path : paths) {
        // Counts bytes, not characters: 127 pass, 128 are refused, and the remaining paths still
        // go through.
        if (path.size() > dropped_path_max) {
            current_host().error(msg_dropped_path_too_long, path);
            continue;
        }
        send_message(target, msg_add_attachment, 0, reinterpret_cast<lparam>(path.c_str()));
        ++handed;
    }
    return handed;
}

}  // namespace dm::ui
