// Dropping the selected messages of a folder window where a drag from its
// list ended (the window under the pointer, the widget there and the
// screen point):
//   - a minimised window stands for the window it answers to message 1144
//     (no answer: a beep);
//   - the message text of an editor: the messages' text goes in at its
//     caret, as the DMSG dialog asks (ui/editor/editor_drop_dialog.h);
//   - a single-line edit control: a beep;
//   - the list of another folder window: the messages move into its folder
//     (copied with Alt held), and both lists reload;
//   - the list of the folder manager: the folder under the point takes
//     them (a tray gives error 248, the window's own folder error 247);
//   - the list of an address book: its window is handed the first
//     message (message 1146), which adds the sender;
//   - anything else, and the window's own list: error 247.
#pragma once

#include <QPoint>

#include "ui/kit/window.h"

class QWidget;

namespace dm::ui {

class FolderWindow;

void drop_selected(FolderWindow& source, handle target, QWidget* widget, QPoint global, bool copy);

}  // namespace dm::ui
