/*
 * Finds the text field that should receive pasted items and puts them there. The search climbs
 * from the calling widget to its MDI subwindow, takes the subwindow active before it, and accepts
 * that window's focus widget only if it is a text field. paste_into then treats single-line and
 * multi-line fields differently.
 */
#include "ui/books/paste_target.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "addressing/address_book.h"
#include "addressing/paste_text.h"
#include "platform/host.h"
#include "ui/kit/ansi_text.h"
#include "ui/kit/commands.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"

namespace dm::ui {
namespace {

QMdiSubWindow* sub_window_of(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* s = qobject_cast<QMdiSubWindow*>(w)) return s;
    return nullptr;
}

// A null widget fails all three casts and gives false, so paste_target need not test for a missing
// focus widget.
bool is_field(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

// Whether the document window used before own_window is a message editor.
bool editor_in_use(QWidget* own_window) {
    QWidget* w = window_used_before(own_window);
    return w && window_class(window_handle(w)) == "EDMAIL";
}

}  // namespace

QWidget* window_used_before(QWidget* own_window) {
    QMdiSubWindow* own = sub_window_of(own_window);
    QMdiArea* area = own ? own->mdiArea() : nullptr;
    if (!area) return nullptr;
    const auto order = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    // Qt lists the most recently activated window last, so the search runs backwards and skips the
    // caller's own window.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (*it != own && (*it)->widget()) return (*it)->widget();
    return nullptr;
}

QWidget* paste_target(QWidget* own_window) {
    QWidget* w = window_used_before(own_window);
    if (!w) return nullptr;
    // A window that never had the focus (a message just opened) aims at
    // the field it gives the focus to.
    QWidget* focus = w->focusWidget() ? w->focusWidget() : w->focusProxy();
    return is_field(focus) ? focus : nullptr;
}

bool paste_into(QWidget* target, const std::vector<std::string>& items) {
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        // The whole line is rebuilt from its present text and the items, then set again.
        paste_result r = paste_into_field(to_ansi(line->text()), items, false);
        line->setText(from_ansi(r.text));
        // setText resets the modified flag, so it has to be set by hand afterwards.
        line->setModified(true);
        if (r.stopped) current_host().warning(msg_paste_too_long);
        return true;
    }
    // One item a line; the text controls end their lines with LF alone.
    QString text = from_ansi(paste_into_field({}, items, true).text);
    text.remove(QChar('\r'));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) plain->insertPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(target)) rich->insertPlainText(text);
    else return false;
    return true;
}

bool paste_items(QWidget* own_window, const std::vector<std::string>& items) {
    QWidget* target = paste_target(own_window);
    return target && paste_into(target, items);
}

bool paste_items_or_new_message(QWidget* own_window, const std::vector<std::string>& items) {
    if (!editor_in_use(own_window))
        for (handle f : windows_of_class("FRAME")) send_message(f, msg_command, cmd_new_message);
    // The target is looked up anew after the command, so that a message editor it has just opened
    // can receive the items.
    return paste_items(own_window, items);
}

}  // namespace dm::ui
