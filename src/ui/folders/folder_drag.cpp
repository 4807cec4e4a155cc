/*
 * Tries the possible targets of a finished drag in a fixed order, each branch returning when it
 * has dealt with the drop: a minimised window, an editor's text, a line edit, then the class of
 * the window that owns the list found. Moving or copying is left to the source window's
 * transfer_selected, and the lists are told to reload after it. The copy flag has no effect on an
 * editor or an address book.
 */
#include "ui/folders/folder_drag.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <array>

#include "platform/fs.h"
#include "platform/host.h"
#include "store/folder_file.h"
#include "store/tray.h"
#include "ui/editor/editor_drop_dialog.h"
#include "ui/editor/editor_message_text.h"
#include "ui/editor/editor_window.h"
#include "ui/folders/folder_list_view.h"
#include "ui/folders/folder_manager.h"
#include "ui/folders/folder_window.h"
#include "ui/kit/messages.h"

namespace dm::ui {
namespace {

constexpr int msg_drop_refused = 247;
constexpr int msg_drop_on_tray = 248;

// Stops at the nearest sub-window above w, minimised or not, so a restored window gives nullptr. A
// null w does too.
QMdiSubWindow* minimised_sub_window(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* s = qobject_cast<QMdiSubWindow*>(w)) return s->isMinimized() ? s : nullptr;
    return nullptr;
}

// The asked window writes its path into the buffer, whose size travels as wparam. A zero answer
// gives an empty string, which the caller refuses as a destination.
std::string path_of_window(handle h) {
    std::array<char, 260> buffer{};
    if (send_message(h, msg_folder_path, buffer.size(), reinterpret_cast<lparam>(buffer.data())) == 0) return {};
    return std::string(buffer.data());
}

}  // namespace

void drop_selected(FolderWindow& source, handle target, QWidget* widget, QPoint global, bool copy) {
    if (source.selected().empty()) return;
    // A minimised window names the window that stands for it.
    if (QMdiSubWindow* sub = minimised_sub_window(widget)) {
        handle asked = registered_ancestor(sub->widget());
        // The answer is a handle carried in a long, so it is checked with is_window before use.
        long answer = asked ? send_message(asked, msg_drop_stand_in, 0, pack_point(global)) : 0;
        if (answer == 0 || !is_window(static_cast<handle>(answer))) {
            current_host().beep();
            return;
        }
        target = static_cast<handle>(answer);
        widget = window_widget(target);
    }
    // An editor's message text takes the messages' text (DMSG).
    if (qobject_cast<MessageTextControl*>(widget)) {
        // A text control outside an editor falls through to the list tests.
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (auto* editor = qobject_cast<EditorWindow*>(w)) {
                drop_messages_into_editor(*editor, source.selected(), source.folder());
                return;
            }
    }
    if (qobject_cast<QLineEdit*>(widget)) {
        current_host().beep();
        return;
    }
    ListControl* list = list_control_at(widget);
    // list_control_at climbs and does not search children, so this helps when the target's own
    // widget is a list or lies inside one.
    if (!list && is_window(target)) list = list_control_at(window_widget(target));
    if (!list || list == source.list()) {
        current_host().error(msg_drop_refused);
        return;
    }
    handle owner = list->parent_window();
    std::string kind = window_class(owner);
    if (kind == "FOLDER") {
        std::string dest = path_of_window(owner);
        if (dest.empty() || owner == source.window()) {
            current_host().error(msg_drop_refused);
            return;
        }
        source.transfer_selected(dest, copy);
        send_message(owner, msg_folder_reload);
        send_message(source.window(), msg_folder_reload);
        return;
    }
    if (kind == "FOLMAN") {
        auto* manager = qobject_cast<FolderManager*>(window_widget(owner));
        auto item = manager ? manager->item_at(global) : std::nullopt;
        if (item && item->is_tray()) {
            current_host().error(msg_drop_on_tray);
            return;
        }
        // No manager or no item under the point leaves dest empty, which ends in error 247.
        std::string dest = item ? item_file_path(*item) : std::string();
        // An empty own path switches the same-folder test off. Only dest goes through to_slashes,
        // so message_path must already have that form.
        std::string own = source.message_path();
        if (dest.empty() || kind_of_folder(dest) == folder_kind::none ||
            (!own.empty() && iequals(to_slashes(dest), own))) {
            current_host().error(msg_drop_refused);
            return;
        }
        source.transfer_selected(dest, copy);
        send_message(source.window(), msg_folder_reload);
        send_message(owner, msg_folder_reload);
        return;
    }
    if (kind == "ABOOK") {
        // The first message goes as a raw pointer. The empty check at the top is what makes
        // front() valid here.
        send_message(owner, msg_book_add_sender, static_cast<wparam>(source.folder()),
                     reinterpret_cast<lparam>(source.selected().front()));
        return;
    }
    current_host().error(msg_drop_refused);
}

}  // namespace dm::ui
