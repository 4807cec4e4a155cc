// Keeping a folder sound: the consistency check, the rebuild of the index
// from the message file, and compression, which drops the bytes of deleted
// messages.
//
// Compression writes the new message file and index beside the old ones
// and puts them in place only when both are complete and flushed: first
// the old index goes, then the new message file and the new index are
// renamed into place. An interruption before that leaves the old files; an
// interruption after it is finished by the next operation on the folder
// (finish_interrupted_compress), and another copy of the program that
// finds the index missing sees an inconsistent folder whose rebuild brings
// every message back.
//
// Failures: rebuild_index and compress_folder report to the user here
// (their error and warning boxes); check_folder answers a code for the
// caller to show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dm {

// Compression happens on close once deleted messages hold this many bytes.
constexpr std::uint32_t compress_threshold = 24000;

enum check_code : int {
    check_consistent = 0,
    check_message_file_unopenable = 1,
    check_index_unopenable = -2,
    check_index_length = 3,
    check_entry_unreadable = 4,
    check_index_field = 5,
    check_offset_range = 6,
    check_seek_failed = 7,
    check_not_after_end_byte = 8,
};

// Checks the folder; text receives the code's text (list item 269).
int check_folder(std::string_view path, std::string* text = nullptr);
// The text of a check code.
std::string check_text(int code);

// Builds a new index from the message file; answers success. The message
// file is read in batches whose messages are summarised on a few threads
// (one for a small folder); the index is written in message order and is
// the same whatever the threads.
[[nodiscard]] bool rebuild_index(std::string_view path);

struct rebuild_tuning {
    unsigned threads = 0;  // summarising threads, the caller's counted; 0: chosen by the folder's size
    std::size_t batch_bytes = 4 << 20;  // message file bytes read at a time
};
[[nodiscard]] bool rebuild_index(std::string_view path, const rebuild_tuning& tuning);

// Compresses the folder when forced or when its deleted messages hold at
// least compress_threshold bytes. Answers false after a failure (reported).
[[nodiscard]] bool compress_folder(std::string_view path, bool force);

}  // namespace dm
