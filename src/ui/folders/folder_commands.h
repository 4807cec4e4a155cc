// What the main window's commands call to reach folders: the new-mail
// folder (command 102), the folder manager (103), a folder window by path,
// the selector for a file of one of its six kinds, the quick-folders
// dialog (197) and the adding of lost folders to the main tray (2023).
//
// Document windows go into the MDI area given to set_document_area (the
// main window gives its own when it is created); without one (window
// tests, no frame) they are top-level windows. Every function answers the
// handle of the window it opened or activated, or no_window when nothing
// was opened.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <string>

#include <functional>
#include <string_view>

#include "platform/host.h"
#include "store/selector_items.h"
#include "ui/kit/window.h"

class QMdiArea;
class QWidget;

namespace dm::ui {

// The MDI area that holds document windows; nullptr for top-level windows.
void set_document_area(QMdiArea* area);
QMdiArea* document_area();

// Command 102 "Read new mail": activates the new-mail folder's window and
// tells it to rescan, or opens it (title string-table text 15 "New mail
// folder"). from is the command's second parameter: 27 when a POP3 check
// asks, which starts no further check.
handle open_new_mail_folder(long from = 0);

// Command 103 "Mail folders...": activates or creates the folder manager
// FOLMAN (title string-table text 83 "Folders").
handle open_folder_manager();

// Activates the window of the folder at path (a .DMM or .MAI path; empty
// for the new-mail folder) or opens a folder window over it with title
// (the folder's own title when empty).
handle open_folder_window(const std::string& path, const std::string& title = {});

// The window that shows the folder at path (ignoring case and extension),
// or no_window.
handle find_folder_window(const std::string& path);

// The selector: a modal dialog titled prompt listing the files of kind
// type (store/selector_items.h); answers true with the chosen file's
// path and title. A second selector is not opened while one is open.
bool select_file(selector_type type, const std::string& prompt, std::string& path,
                 std::string& title, QWidget* parent = nullptr);

// Chooses a folder with the selector (string-table text 16 "Select a
// folder"); the path of the chosen .DMM, or empty.
std::string select_folder(QWidget* parent = nullptr);

// Command 197: the quick-folders dialog QF.
void quick_folders_dialog(QWidget* parent = nullptr);

// Message 2023: closes the folder manager, adds the home directory's lost
// folders to the main tray (warning 184 with their number) and reopens it.
handle add_lost_folders_and_reopen();

// Desktop save and restore: a folder window's reopen data is the first
// 78 bytes of its desktop record (the folder path, NUL-terminated; empty
// for the new-mail folder). fill_folder_desktop_data answers false for a
// window that is not a folder window.
bool fill_folder_desktop_data(handle folder_window, std::span<std::uint8_t, 78> data);
handle restore_folder_window(std::span<const std::uint8_t> data, const std::string& title,
                             bool minimised);

// Tells every folder window to take the folder-list font again (command
// 299 and message 1270).
void refresh_folder_fonts();

// The main window's poll (from_poll) or command 102 asks the open
// new-mail folder's window to add files that arrived; nothing when none
// is open.
void rescan_new_mail_folder(bool from_poll);

// While the whole program closes, folder windows close even when a reader
// shows one of their messages.
void set_program_closing(bool closing);
bool program_closing();

// Folder windows and the folder manager hear of the store's notifications
// (a folder's header was written, its list must reload) through these
// listeners. With the Qt host installed they are told by it; another host
// (a test's) forwards its notifications to deliver_folder_notice.
using folder_listener = std::function<void(host_notice, std::string_view)>;
int add_folder_listener(folder_listener l);
void remove_folder_listener(int id);
void deliver_folder_notice(host_notice what, std::string_view arg);

}  // namespace dm::ui
