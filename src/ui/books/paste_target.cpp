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

namespace dm::ui {
namespace {

QMdiSubWindow* sub_window_of(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* s = qobject_cast<QMdiSubWindow*>(w)) return s;
    return nullptr;
}

bool is_field(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

}  // namespace

QWidget* paste_target(QWidget* own_window) {
    QMdiSubWindow* own = sub_window_of(own_window);
    QMdiArea* area = own ? own->mdiArea() : nullptr;
    if (!area) return nullptr;
    const auto order = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it == own || !(*it)->widget()) continue;
        QWidget* focus = (*it)->widget()->focusWidget();
        return is_field(focus) ? focus : nullptr;
    }
    return nullptr;
}

bool paste_items(QWidget* own_window, const std::vector<std::string>& items) {
    QWidget* target = paste_target(own_window);
    if (!target) return false;
    if (auto* line = qobject_cast<QLineEdit*>(target)) {
        paste_result r = paste_into_field(to_ansi(line->text()), items, false);
        line->setText(from_ansi(r.text));
        if (r.stopped) current_host().warning(msg_paste_too_long);
        return true;
    }
    std::string text;
    for (const std::string& i : items) text += i + "\n";
    if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) plain->insertPlainText(from_ansi(text));
    else if (auto* rich = qobject_cast<QTextEdit*>(target)) rich->insertPlainText(from_ansi(text));
    return true;
}

}  // namespace dm::ui
