// The program's own file selection dialog: template OPEN, procedure
// save_proc, used wherever the program asks for a file name.
//
//   101 file name          102 the directory shown
//   103 files matching the pattern
//   104 ".." (except at the root) and the subdirectories
//   105 places: the home directory, "/" and the mounted media, in place of
//       the drive letters of other systems
//   106 "List files &matching" (the pattern; "*.*" when empty)
//   107 "?": the recently-used directories; the one chosen is entered
//   1 OK, 2 Cancel
//
// OK or a double click: a name with "*" or "?" becomes the pattern, a
// directory is entered, anything else is the result, the directory plus
// the name. In save mode an existing file is replaced only after string 36
// is answered Yes. With the lock flag the directory cannot be changed and
// the name must be a plain file name.
//
// Paths are in the file system's encoding (UTF-8 bytes), not in the
// program's ANSI set: a name that comes from a message goes through
// local_file_name first.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/window.h"

namespace Ui {
class OPEN;
}

namespace dm::ui {

// Modes of file_dialog.
constexpr int file_mode_save = 0;
constexpr int file_mode_open = 1;
constexpr int file_mode_title = 0x40;           // title string 51 when no number is given
constexpr int file_mode_lock_directory = 0x80;  // the directory cannot be changed

// String-table texts of the dialog.
constexpr int str_overwrite_question = 36;
constexpr int str_select_a_file = 51;

// Dialog control numbers of OPEN.
constexpr int id_file_name = 101;
constexpr int id_file_directory = 102;
constexpr int id_file_list = 103;
constexpr int id_directory_list = 104;
constexpr int id_file_places = 105;
constexpr int id_file_pattern = 106;
constexpr int id_file_recent = 107;

class FileDialog : public QDialog {
public:
    // start: a path, a directory, a name or a pattern ("dir/*.TXT");
    // size: the room of the caller's buffer, so a longer result is refused.
    FileDialog(std::string_view start, int mode, int title_string, std::size_t size,
               QWidget* owner = nullptr);
    ~FileDialog() override;

    const std::string& directory() const { return dir_; }
    const std::string& pattern() const { return pattern_; }
    // The chosen path after exec() answered Accepted.
    const std::string& chosen() const { return chosen_; }

    // Shows another directory (not with the lock flag).
    void enter_directory(const std::string& dir);
    // What OK does with the name field.
    void accept() override;

private:
    long save_proc(handle h, unsigned msg, wparam w, lparam l);
    void refresh();
    void fill_places();
    void take_name(const QString& text);

    std::unique_ptr<Ui::OPEN> ui_;
    int mode_;
    std::size_t size_;
    std::string dir_;
    std::string pattern_;
    std::string chosen_;
    handle handle_ = no_window;
};

// Asks for a file: path holds the start (see FileDialog) and receives the
// choice. True when a file was chosen. The chosen file's directory becomes
// the start of the next dialog without a directory of its own, and is
// handed to the recently-used directories.
bool file_dialog(std::string& path, std::size_t size, int mode, int title_string = 0);

// The directory last chosen in this run (empty before the first choice).
const std::string& last_file_directory();
// The recently-used directories' receiver (their list installs it).
void set_recent_directory_hook(std::function<void(std::string_view dir)> hook);
// Their chooser, shown beside a control: the directory chosen, nullopt for
// Cancel. Without it the dialog's "?" button is disabled.
using directory_chooser = std::function<std::optional<std::string>(QWidget* beside)>;
void set_recent_directory_chooser(directory_chooser chooser);

// A name in the program's ANSI set as a file name of the file system; a
// name that is UTF-8 (a MIME attachment's long name) is taken as it is, so
// it is converted once only.
std::string local_file_name(std::string_view ansi_name);
// A file system path as the program's ANSI text (for messages and lists).
std::string ansi_path(std::string_view local_path);

}  // namespace dm::ui
