/*
 * Shares keyboard shortcuts between the main window and its document windows through one map from
 * key to command number. The main window's keys must be claimed before set_document_key or
 * leave_main_window_keys runs, as both look them up just once, when called.
 */
#include "ui/kit/document_commands.h"

#include <QAction>
#include <QKeySequence>
#include <QList>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWidget>
#include <map>

namespace dm::ui {
namespace {

std::map<QString, int>& main_keys() {
    static std::map<QString, int> keys;
    return keys;
}

QString key_name(const QKeySequence& key) { return key.toString(QKeySequence::PortableText); }

}  // namespace

// Searches all descendants for actions named like cmd_107; several may share a name, and one
// enabled is enough.
bool window_offers_command(const QWidget* w, int id) {
    if (!w) return false;
    const QString name = QStringLiteral("cmd_%1").arg(id);
    for (const QAction* a : w->findChildren<QAction*>(name))
        if (a->isEnabled()) return true;
    return false;
}

void claim_main_window_key(const QKeySequence& key, int id) {
    if (!key.isEmpty()) main_keys()[key_name(key)] = id;
}

void release_main_window_keys() { main_keys().clear(); }

int main_window_key_command(const QKeySequence& key) {
    auto it = main_keys().find(key_name(key));
    // 0 stands for an unclaimed key, so no key can be claimed for command 0.
    return it == main_keys().end() ? 0 : it->second;
}

void set_document_key(QAction* a, const QString& keys) {
    if (!a || keys.isEmpty()) return;
    QKeySequence key(keys);
    // The key is only shown, after a tab that replaces any earlier key text; a second shortcut
    // would make it ambiguous in Qt.
    if (main_window_key_command(key) != 0) {
        // The main window takes the key and passes the command on here.
        a->setText(a->text().section(QChar('\t'), 0, 0) + QChar('\t') + key.toString(QKeySequence::NativeText));
        return;
    }
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

void leave_main_window_keys(QMdiSubWindow* sub) {
    QMenu* menu = sub ? sub->systemMenu() : nullptr;
    if (!menu) return;
    for (QAction* a : menu->actions()) {
        QList<QKeySequence> keep;
        for (const QKeySequence& k : a->shortcuts())
            if (main_window_key_command(k) == 0) keep << k;
        if (keep.size() != a->shortcuts().size()) a->setShortcuts(keep);
    }
}

}  // namespace dm::ui
