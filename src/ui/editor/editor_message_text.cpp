/*
 * Lets the owning window step in before the text control handles keys, pastes and drops; with no
 * callback set, keys and insertions are handled as usual.
 */
#include "ui/editor/editor_message_text.h"

#include <QKeyEvent>
#include <QMimeData>

namespace dm::ui {

MessageTextControl::MessageTextControl(QWidget* parent) : QPlainTextEdit(parent) {}

bool MessageTextControl::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && window_key) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (window_key(QKeySequence(k->keyCombination()))) {
            // An ignored ShortcutOverride lets Qt go on to look for a menu shortcut with this key.
            e->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(e);
}

void MessageTextControl::paintEvent(QPaintEvent* e) {
    QPlainTextEdit::paintEvent(e);
    if (painted) painted();
}

// Accepts file URLs so that they can reach insert_hook.
bool MessageTextControl::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasUrls() || QPlainTextEdit::canInsertFromMimeData(source);
}

void MessageTextControl::insertFromMimeData(const QMimeData* source) {
    if (insert_hook && insert_hook(source)) return;
    QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace dm::ui
