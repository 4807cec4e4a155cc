// What a document window offers the main window: the commands of its own
// menu, and the keys it leaves to the main window's menu.
//
// A command the main window does not serve itself goes to the document
// window in use; it is served there when the window's menu holds an
// enabled item for it (a QAction named cmd_<number>). Buttons and menu
// items of the main window that send such a command are enabled exactly
// then.
//
// Each key has one owner in a window's context. The keys of the main
// window's menu (Ctrl+A "Select all", Ctrl+P "Print"...) belong to the main
// window everywhere: a document window whose menu has the same command
// shows the key beside its item but does not take it, and the main window
// passes the command on to it.
#pragma once

#include <QString>

class QAction;
class QKeySequence;
class QMdiSubWindow;
class QWidget;

namespace dm::ui {

// True when window w (or a widget inside it) has an enabled menu item for
// command id.
bool window_offers_command(const QWidget* w, int id);

// The main window's menu claims key for command id.
void claim_main_window_key(const QKeySequence& key, int id);
// Forgets the main window's keys (its menu is gone).
void release_main_window_keys();
// The command the main window's menu gives key, or 0.
int main_window_key_command(const QKeySequence& key);

// Gives a document window's menu item a (WidgetWithChildrenShortcut) key
// that works while the window has the focus, or, for a key of the main
// window's menu, only shows it beside the item's text.
void set_document_key(QAction* a, const QString& keys);

// Takes the main window's keys out of a document window's system menu
// (its Close item answers Ctrl+F4 and Ctrl+W; Ctrl+W is "Read new mail").
void leave_main_window_keys(QMdiSubWindow* sub);

}  // namespace dm::ui
