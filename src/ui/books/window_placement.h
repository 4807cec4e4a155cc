// Where the single list windows (user list, logged-in users, list
// manager, MHS directory) open: the place and size kept in their settings
// field (left and top in the MDI client area, width, height) when its left
// edge is above 0, else the next cascade position. The field takes the
// window's place when it closes, unless the main window or the window
// itself is minimised then.
#pragma once

#include "startup/settings.h"

class QMdiArea;
class QWidget;

namespace dm::ui {

// Puts w into area as a document window placed from field, and keeps
// field up to date when it closes. Without an area w is shown on its own.
void add_placed_window(QMdiArea* area, QWidget* w, quad& field);

}  // namespace dm::ui
