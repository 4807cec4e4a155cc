// Migration between folders and the mailbox formats of other programs:
// mbox files (mboxrd quoting: a body line ">*From " gains one ">" on export
// and loses one on import) and maildir directories.
//
// Messages keep their bytes: export then import gives the same messages
// byte for byte. The mbox "From " line is not part of a message; export
// writes one from the message's Return-Path (else From) and Date.
//
// Failures: returned; the caller reports them. A maildir file that is no
// regular file is skipped with warning 15.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/byte_source.h"

namespace dm {

// Reads the messages of an mbox file one by one.
class mbox_reader {
public:
    mbox_reader() = default;
    mbox_reader(const mbox_reader&) = delete;
    mbox_reader& operator=(const mbox_reader&) = delete;

    [[nodiscard]] bool open(std::string_view path);
    // The next message, unquoted, without its "From " line and without the
    // empty line that separates it from the next. False at the end.
    [[nodiscard]] bool next(std::string& message);
    // The same as a view, of the reader's buffer or of storage, valid until
    // the next call (no copy for messages without quoted lines).
    [[nodiscard]] bool next(std::string_view& message, std::string& storage);
    // The next message, or the next piece of a large one: pieces of at
    // most about part_size bytes, in order, each valid until the next call,
    // so that a message of any size is read in bounded memory. complete is
    // set with the message's last piece (a message that fits in one piece
    // comes whole, exactly as next() gives it). False at the end.
    [[nodiscard]] bool next_part(std::string_view& part, std::string& storage, bool& complete,
                   std::size_t part_size = default_part_size);
    static constexpr std::size_t default_part_size = 8 << 20;
    [[nodiscard]] bool read_error() const { return error_; }
    // Bytes read so far and the file's size, for progress.
    std::uint64_t position() const { return consumed_; }
    std::uint64_t size() const { return size_; }

private:
    [[nodiscard]] bool fill();
    [[nodiscard]] bool skip_line();

    file_range file_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false, error_ = false, started_ = false, done_ = false;
    bool skip_from_line_ = false;  // the "From " line of the next message is still unread
    bool in_message_ = false;      // pieces of the current message were given
    char emitted_[2] = {0, 0};     // its last two bytes given (emitted_[1] the last)
    std::uint64_t consumed_ = 0, size_ = 0;
};

struct migration_result {
    long messages = 0;
    std::string error;  // empty on success
};

// Imports into a folder (.DMM or .MAI), which is created when missing.
// Status: and X-Status: headers of mbox messages give the read and replied
// flags; maildir names' S and R flags do the same.
migration_result import_mbox(std::string_view mbox_path, std::string_view folder_path);
migration_result import_maildir(std::string_view maildir, std::string_view folder_path);

// Writes the folder's messages (deleted ones left out) to a new mbox file.
migration_result export_mbox(std::string_view folder_path, std::string_view mbox_path);

}  // namespace dm
