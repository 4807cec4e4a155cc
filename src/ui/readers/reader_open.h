// Opening a stored message in a reader window (class "READER").
//
// reader_open is what a folder window calls when one of its lines is
// opened: it brings forward a reader that already shows the message, marks
// an unread message read (saving its status and asking the folder window to
// redraw), chooses the reader's template from the message's MIME structure
// (plain, multipart, digest, noticeboard or data) and creates the window in
// the main window's MDI area.
//
// Folder numbers are those of the message store: 1-20 an open folder
// (including the new-mail folder), 0 the new-mail directory (temporary
// copies live there), -1 the home directory, -2 a noticeboard message.
//
// What a reader asks of the folder window that shows its folder (the window
// recorded in the folder's record, folder_record::window):
//   msg_list_redraw (1613, wparam 1): the list's flags changed, redraw it
//     keeping the position (a message became read, an entry was selected);
//   msg_list_set_current (1618, wparam = 0-based entry): make it current;
//   msg_folder_move (1127) and msg_folder_delete (1128), wparam = folder
//     number, lparam = pointer to the message_summary: move or delete that
//     message; answer 1 when it was done;
//   msg_folder_move_to (1147), wparam = folder number, lparam = pointer to
//     a reader_move_request: move that message into the folder at path.
// The reader finds its message in the folder's list (folder_record::list)
// by its summary, flags aside.
#pragma once

#include <string>

#include "parse/message_summary.h"
#include "ui/kit/window.h"

namespace dm::ui {

constexpr int folder_noticeboard = -2;

// Returns the reader window, or no_window when the message cannot be
// opened (or a reader form took it).
handle reader_open(const message_summary& s, int folder);

// A message becomes read the moment a reader shows it: the confirmation
// of reading its sender asked for is sent (not for a noticeboard's
// message), and its read flag is saved. Nothing for a message read before.
void mark_shown_read(message_summary& s, int folder);

// The program-wide open-as-plain-text flag: the next reader opened shows
// its message in the plain template, without reader forms, and clears the
// flag. The folder window sets it for an open with Ctrl held down.
void reader_set_open_as_plain_text(bool on = true);
bool reader_open_as_plain_text();

// True while some reader shows a message of folder `folder` (a folder
// window refuses to close then).
bool reader_shows_folder(int folder);

// lparam of msg_folder_move_to.
struct reader_move_request {
    const message_summary* summary;
    std::string path;
};

}  // namespace dm::ui
