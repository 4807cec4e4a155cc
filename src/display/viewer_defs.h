// Attachment viewers: the user's definitions in VIEWER.DM, the choice of
// a viewer for an attachment, the desktop's own file associations when no
// definition matches, starting a viewer, and the private temporary files
// that attachments are viewed from.
//
// VIEWER.DM is a text file, one definition a line, fields separated by ";":
//
//   kind;key;temporary-file extension;command line
//
//   kind       1 = the key is a file extension (".GIF"), 2 = the key is an
//              attachment type text; lines of a higher kind are ignored
//   extension  ".EXT" for the temporary file, or "-" (also when empty) for
//              the attachment's own extension
//   command    the program to run; the file's path is added as its last
//              argument
//
// Lines beginning with ";", "#", "*" or a blank are comments. The file is
// looked for in the home mailbox directory and then in the program
// directory, and obeyed only when its owner is the user or root and no one
// else may write it (others' files are ignored with warning 701).
//
// Without a matching definition an attachment with an extension is opened
// the way the desktop opens files: its type comes from the shared MIME
// database and the desktop opener (xdg-open) is started on it, except for
// programs, scripts and desktop entries, which are never opened that way.
//
// A viewer is started with an argument vector, never through a shell: the
// command is split into words first and the path is one argument of its
// own.
//
// Failures: an untrusted viewer file and a program refused as a viewer are
// reported here with their warnings; the rest return theirs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display/attachment_gather.h"
#include "platform/unique_fd.h"

namespace dm {

constexpr int viewer_kind_extension = 1;
constexpr int viewer_kind_type = 2;

// Widths of the stored texts, NUL included.
constexpr std::size_t viewer_key_width = 60;
constexpr std::size_t viewer_command_width = 128;
constexpr std::size_t viewer_extension_width = 10;

constexpr const char* viewer_file_name = "VIEWER.DM";

// Shown, with the file's name, when the desktop would open an attachment
// that is a program, a script or a desktop entry.
constexpr int msg_not_opened_program = 711;

struct viewer_definition {
    int kind = viewer_kind_extension;
    std::string key;             // ".EXT" for kind 1, a type text for kind 2
    std::string temp_extension;  // ".EXT" or "-"
    std::string command;
};

// The definitions of a VIEWER.DM text (comments and lines of a kind above
// 2 left out).
std::vector<viewer_definition> parse_viewer_definitions(std::string_view text);
// The file's text for the definitions: lines "%d;%s;%s;%s" ended by CR LF,
// with a dot put before a kind-1 key that lacks one.
std::string format_viewer_definitions(const std::vector<viewer_definition>& defs);

// Reads a VIEWER.DM file; an untrusted file reads as empty (with warning
// 701, once per run for each path). False when it is missing or unusable.
bool read_viewer_file(std::string_view path, std::vector<viewer_definition>& defs);
// Rewrites the file whole (temporary file and rename, mode 0600).
bool write_viewer_file(std::string_view path, const std::vector<viewer_definition>& defs);

// The home mailbox directory's VIEWER.DM and the program directory's.
std::string home_viewer_file();
std::string program_viewer_file();

// The extension part of an attachment's name: from its last dot, or empty.
std::string attachment_extension(std::string_view name);
// Letters and digits of ext (its leading dot dropped), at most eight: what
// a temporary file's extension may be made of.
std::string clean_extension(std::string_view ext);

struct viewer_choice {
    std::string command;
    std::string extension;  // for the temporary file: "." and letters/digits, or empty
    bool desktop = false;   // the desktop opener, not a definition
};

// The viewer for an attachment: the first matching definition of the home
// file, then of the program directory's file, then the desktop opener.
std::optional<viewer_choice> find_viewer(const attachment_record& a);
// The same, as the dialogs ask it: true when a viewer exists.
bool viewer_find(const attachment_record& a, std::string* command, std::string* extension);

// The argument vector of a viewer command for a file: the command cut at
// its last "^", trailing blanks removed, split into words, then the path.
std::vector<std::string> viewer_arguments(std::string_view command, std::string_view path);
// Starts the viewer on path without waiting for it. A desktop choice is
// refused (message 711) when the file is a program, a script or a desktop
// entry. Answers the process id, or -1.
pid_t start_viewer(const viewer_choice& v, std::string_view path);
// True while a viewer started here has not ended.
bool viewer_running(pid_t pid);
// Collects the viewers that have ended, so that none stays a zombie; the
// main window's timer calls it.
void reap_viewers();

// The shared MIME database: the type for an extension (without its dot),
// or an empty text; whether the desktop may open a file of that type.
std::string desktop_type_for_extension(std::string_view ext);
bool desktop_may_open_type(std::string_view type);
// Whether the file's first bytes show a program, a script or a desktop
// entry.
bool looks_like_program(std::string_view path);
// The desktop opener's program (default "xdg-open", looked up on PATH).
void set_desktop_opener(std::string program);
const std::string& desktop_opener();

// Temporary files for viewing. They are created 0600 with unique names in
// a private directory (0700) of the user's, and deleted by whoever made
// them; a file whose viewer may still be reading it is kept until the
// program ends.
std::optional<std::string> create_viewing_file(std::string_view extension, unique_fd& fd);
// Deletes path now, or at exit while viewer pid runs (pid -1: now; a
// desktop opener hands the file on and ends, so its files wait for exit).
void release_viewing_file(const std::string& path, pid_t viewer, bool desktop);
// Deletes every file kept for the end of the program (also done at exit).
void delete_viewing_files();
// The private directory (created on first use), or an empty text.
const std::string& viewing_directory();

// Temporary viewing files: one program-wide list of files decoded for a
// viewer or left by a digest reader's reply and forward; the readers empty
// it, releasing its files, whenever one of them closes.
void add_temporary_viewing_file(const std::string& path, long viewer_pid = -1, bool desktop = false);
void delete_temporary_viewing_files();
std::vector<std::string> temporary_viewing_files();

}  // namespace dm
