// What the address book, list and user windows give the rest of the
// program: the chooser of duplicate aliases and the recently-used
// directories' receiver, installed once at start-up.
#pragma once

namespace dm::ui {

void install_book_windows();

}  // namespace dm::ui
