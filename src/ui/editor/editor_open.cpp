/*
 * Creates an editor, gives it a size and a place, and tells extensions before and after; the three
 * public functions differ only in where the fields come from and whether a record stands behind
 * them.
 */
#include "ui/editor/editor_open.h"

#include <QMdiArea>
#include <QLineEdit>
#include <QMdiSubWindow>

#include "startup/settings.h"
#include "ui/folders/folder_commands.h"
#include "ui/kit/document_windows.h"
#include "ui/kit/message_box.h"

namespace dm::ui {
namespace {

constexpr int default_width = 640, default_height = 480;

handle open_with(const editor_fields& fields, const editor_origin& origin, const outgoing_record* base) {
    // Asked before the editor exists, so a veto leaves nothing to undo.
    if (extension_event_vetoed(event_editor_opening, 0)) return no_window;
    auto* e = new EditorWindow(fields, origin);
    // The record keeps what the fields cannot show, for sending and for saving drafts.
    if (base) e->set_base_record(*base);
    const pair& saved = settings().editor_size;
    QSize size = saved[0] > 0 && saved[1] > 0 ? QSize(saved[0], saved[1]) : QSize(default_width, default_height);
    if (QMdiArea* area = document_area()) {
        add_document_window(area, e, size);
    } else {
        // Without an MDI area nothing owns the window, so it must delete itself when closed.
        e->setAttribute(Qt::WA_DeleteOnClose);
        e->resize(size);
        e->show();
    }
    e->to_field()->setFocus();
    extension_event_vetoed(event_editor_shown, static_cast<long>(e->window()));
    return e->window();
}

}  // namespace

handle open_editor(const outgoing_record& record, const editor_origin& origin) {
    return open_with(fields_from_record(record, settings()), origin, &record);
}

handle open_new_message() { return open_with(default_fields(settings()), {}, nullptr); }

handle open_editor_with(const editor_fields& fields) { return open_with(fields, {}, nullptr); }

}  // namespace dm::ui
