// Files dropped on the main window become attachments: the target is the
// active document window when it is a message editor (class EDMAIL),
// otherwise a new message window opened by command 101. Each file is
// handed to the editor with its message 2374 (lparam the path as a const
// char*). A path longer than 127 characters cannot be held by an
// attachment entry: that file is refused with message 950, not cut.
#pragma once

#include <string>
#include <vector>

#include "ui/kit/window.h"

class QMdiArea;

namespace dm::ui {

constexpr std::size_t dropped_path_max = 127;
constexpr int msg_dropped_path_too_long = 950;
constexpr int msg_dropped_no_editor = 951;

// Answers the number of files handed over.
int attach_dropped_files(handle frame, QMdiArea* mdi, const std::vector<std::string>& paths);

// The registered window of an MDI area's active document window, or
// no_window.
handle active_document(QMdiArea* mdi);

}  // namespace dm::ui
