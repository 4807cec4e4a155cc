// Saving and restoring the desktop: the document windows open in the main
// window's MDI area, kept in DESKTOP.DM0 in the home mailbox directory
// (store/desktop_file.h) between sessions when "Save desktop state between
// sessions" is on.
//
// Saving asks each document window, from the bottom of the stack to the
// top, to fill the first 78 bytes of its record (message 1134 with 78 and
// the buffer); only windows that answer non-zero are saved. Restoring
// reads the records in order: folders, address books and distribution
// lists whose file is gone are skipped (a folder record without a path is
// the new-mail folder's, which is always there); a folder's title loses the count
// it shows; FOLMAN reopens the folder manager; any other class is opened
// by the function registered for it, and a class nobody registered is
// passed over. Damaged records are skipped, never trusted.
#pragma once

#include <functional>
#include <string>

#include "store/desktop_file.h"
#include "ui/kit/window.h"

class QMdiArea;

namespace dm::ui {

// Opens a document window of the record's class from its record (title,
// reopen data, minimised state); answers its handle or no_window.
using desktop_restorer = std::function<handle(const desktop_record& r)>;
void register_desktop_class(const std::string& class_name, desktop_restorer restorer);

// Writes the desktop file; false when it cannot be written (warning 952).
bool save_desktop(QMdiArea* mdi, const std::string& path);
// Restores the windows of the desktop file; answers how many opened.
int restore_desktop(const std::string& path);

// The desktop file of the current user.
std::string desktop_path();

}  // namespace dm::ui
