// Message streams: numbered handles (1-50) through which every part of the
// program reads one stored message, wherever it lives: an entry of an open
// folder's message file or a file of its own (new mail, directory folders,
// registered files). Reading stops at the end of the file or at the first
// 0x1A byte.
//
// The registered files table (20 slots) holds messages that live in
// arbitrary files: registering stores the path and sets the summary's index
// field to 65500 + slot.
//
// Failures: open_message reports an unreadable message (error 9) and a
// message that cannot be decrypted (warning 275) here; the rest return
// theirs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parse/message_summary.h"
#include "parse/text_source.h"

namespace dm {

constexpr int max_message_streams = 50;
constexpr int max_registered_files = 20;

// Folder numbers of open_message besides 1-20.
constexpr int new_mail_directory = 0;
constexpr int home_directory = -1;

// The decryption step of open_message, installed by the encryption-module
// host: writes the plain text of the message read from `in` into a new
// temporary file and answers its path, or an empty text.
using decrypt_hook = std::string (*)(text_source& in, const message_summary& s, int folder);
void set_decrypt_hook(decrypt_hook hook);

// Opens a message: folder 0 is the new-mail directory, -1 the home
// directory, 1-20 an open folder. Answers the stream number or 0 (message
// 9 for an unreadable folder entry).
int open_message(const message_summary& s, int folder, bool decrypt = false);
// Opens any file as a message (read and write, else read only); with
// delete_when_closed the file is removed by close_message.
int open_message_file(std::string_view path, bool delete_when_closed = false);

// The line reader: see text_source::read_line.
[[nodiscard]] bool read_line(int stream, std::string& out, std::size_t size = 512);
int read_char(int stream);
void unread_char(int stream, int c);
std::uint64_t tell(int stream);
[[nodiscard]] bool seek(int stream, std::uint64_t pos);
void close_message(int stream);

// The source of an open stream (for the header readers), or nullptr.
text_source* stream_source(int stream);
// The summary copied into an open stream, or nullptr.
const message_summary* stream_summary(int stream);
// The folder number the stream was opened with.
int stream_folder(int stream);

// The registered files table.
[[nodiscard]] bool register_file(std::string_view path, message_summary& s);
void release_file(message_summary& s);
// The path of a registered summary, or an empty text.
std::string registered_path(const message_summary& s);

// The directory that holds an own-file message of this folder number
// (new-mail directory, home directory, or an open directory folder's).
std::string message_directory(int folder);

}  // namespace dm
