// Putting a document window (folder, reader, folder manager...) into the
// main window's MDI area: at the next cascade position, each window one
// step right of and below the one before, starting again at the top left
// where a window would reach past the visible area, so that a new window
// is always seen whole when it fits at all.
#pragma once

#include <QPoint>
#include <QSize>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace dm::ui {

// The n-th cascade position of a window of this size in an area of this
// size, stepping step pixels each time.
QPoint cascade_position(int n, int step, QSize window, QSize area);

// Adds w to area as a document window (deleted when closed), of size
// when one is given, at the next cascade position, shown and active.
QMdiSubWindow* add_document_window(QMdiArea* area, QWidget* w, QSize size = {});

// Closes w's MDI frame, or w itself when it stands alone.
void close_document_window(QWidget* w);

}  // namespace dm::ui
