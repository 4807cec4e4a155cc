// Files and paths. Inside the program paths use '/'; stored data written by
// other copies may hold '\', which every reader here accepts. Names the
// program creates are upper case; lookups that ignore case go through
// find_file(), which tries the exact name first.
//
// Failures: returned; the caller reports them. A clean-up that fails once
// the work is done (flushing a directory after a move) goes to the host's
// unshown_failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace dm {

// '\' becomes '/'.
std::string to_slashes(std::string_view path);

// "dir/name", or "dirname" when dir is empty or already ends with '/', '\'
// or ':'.
std::string path_join(std::string_view dir, std::string_view name);

// The text after the last '/', '\' or ':' (one in the first position does
// not count); extension_of gives the text from the first '.' of that part,
// or an empty text.
std::string_view file_name_part(std::string_view path);
std::string_view extension_of(std::string_view path);
// The directory part of path, without its trailing separator ("" if none).
std::string directory_part(std::string_view path);
// The directory of the running executable, links resolved (the program
// directory of a build or an installed copy); "." when it cannot be told.
std::string executable_directory();

// Upper-cases ASCII letters.
std::string ascii_upper(std::string_view s);
[[nodiscard]] bool iequals(std::string_view a, std::string_view b);

// DOS wildcard matching of a file name: '*' matches any run (not crossing
// the '.' that starts the extension when the pattern has one), '?' one
// character or none at the end of a part, case ignored; "*.*" matches
// every name and "*." matches names without an extension.
[[nodiscard]] bool dos_match(std::string_view pattern, std::string_view name);

// The path of an existing entry whose last component equals name's last
// component ignoring case (the exact name is tried first), or nullopt.
[[nodiscard]] std::optional<std::string> find_file(std::string_view path);
// path when it is a directory or nothing of that name exists in any case;
// else the directory whose last component matches it ignoring case (a
// mailbox made as "ALICE" is the one meant by "alice").
std::string existing_directory(std::string_view path);

// 0 = nothing there, 1 = a file, 2 = a directory.
int file_kind(std::string_view path);
[[nodiscard]] bool is_directory(std::string_view path);
[[nodiscard]] bool file_exists(std::string_view path);

// Free bytes on the file system holding path (-1 when it cannot be told).
std::int64_t free_bytes(std::string_view path);

// Whole-file reads; nullopt when the file cannot be read.
[[nodiscard]] std::optional<std::string> read_file(std::string_view path);
// The rest of an open file; the descriptor stays open.
[[nodiscard]] std::optional<std::string> read_all(int fd);

// Opens a file that lies in a directory other users may write into (a
// new-mail drop box, a maildir, attachment files beside new mail): a
// symbolic link is not followed, and anything but a regular file (a FIFO,
// a device, a directory) is refused, so no other file is read in its place
// and no open blocks. Answers the descriptor or -1 with errno set (ELOOP
// for a link, EINVAL for a file that is not regular).
[[nodiscard]] unique_fd open_regular(std::string_view path, int flags = 0);
// The whole of such a file; nullopt (errno set) when it cannot be read or
// is no regular file.
[[nodiscard]] std::optional<std::string> read_regular_file(std::string_view path);
// The entry itself (not what a link names) is a regular file.
[[nodiscard]] bool is_regular_entry(std::string_view path);

// Creates every missing level of a directory with the given mode.
[[nodiscard]] bool make_directories(std::string_view path, unsigned mode = 0700);

// Names of the entries of a directory (without "." and ".."), unsorted.
std::vector<std::string> list_directory(std::string_view dir);

// Fails (-1) when destination exists; otherwise renames, or copies and then
// deletes the source when the rename crosses file systems. Answers 0 when
// the destination exists afterwards. The directories are flushed: a copy
// whose directory cannot be flushed is removed again and the source kept
// (-1); a rename that is done but cannot be flushed, or a source that
// cannot be removed after its copy, is reported as an unshown failure.
int move_file(std::string_view source, std::string_view destination);

// Gives the file from the name to, never replacing a file already there
// (false with EEXIST): in one step where the file system can, else by a
// link, after which the old name still exists and linked says so.
bool rename_without_replacing(const std::string& from, const std::string& to, bool& linked);

// Both exist with the same name part (case ignored), size and time stamp.
[[nodiscard]] bool same_file(std::string_view a, std::string_view b);

// Overwrites the whole file with zeros, flushes it and deletes it. A file
// that cannot be opened is left alone (answers false).
[[nodiscard]] bool wipe_file(std::string_view path);

// Sets the modification time of path to now.
[[nodiscard]] bool touch_file(std::string_view path);

// Flushes a directory so that a rename or a new entry in it is durable.
[[nodiscard]] bool sync_directory(std::string_view dir);
// sync_directory where the flush only guards the work already done against
// a crash: a failure is said through the host's unshown_failure.
void sync_directory_or_say(std::string_view dir);
// Test hook: every later directory flush fails with errno err (an I/O
// error of the disk); 0 turns the fault off.
void inject_directory_sync_fault(int err);

}  // namespace dm
