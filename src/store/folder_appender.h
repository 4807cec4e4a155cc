// Adds many messages to a folder in one pass (imports): message bytes and
// index records are buffered and written in large blocks, and everything is
// flushed once at the end. Until commit() succeeds nothing counts: abort()
// (or a failed write) cuts both files back to their old lengths, so the
// folder stays exactly as it was. A crash in between leaves the old
// messages whole; the next add or rebuild copes with the partial tail.
//
// Failures: returned; the caller reports them. Counts that cannot be
// written into the header after a commit go to the host's unshown_failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parse/message_summary.h"
#include "platform/unique_fd.h"

namespace dm {

class folder_appender {
public:
    folder_appender() = default;
    ~folder_appender();
    folder_appender(const folder_appender&) = delete;
    folder_appender& operator=(const folder_appender&) = delete;

    // Opens a .DMM or .MAI folder for appending.
    [[nodiscard]] bool open(std::string_view folder_path);
    // Adds one message; s gives its flags and texts (as summarised, in the
    // stored character set). 0x1A bytes in the text are re-encoded.
    [[nodiscard]] bool append(std::string_view text, message_summary s);
    // A message too large to hold, added piece by piece: begin_message with
    // the summary made from its start, add_piece for each piece in order,
    // end_message. The pieces go straight to the message file (or to the
    // new file of a directory folder), so memory stays bounded whatever
    // the message's size. One that carries 0x1A bytes is re-encoded from
    // what was written into the space after it and moved back into place.
    [[nodiscard]] bool begin_message(message_summary s);
    [[nodiscard]] bool add_piece(std::string_view bytes);
    [[nodiscard]] bool end_message();
    // Flushes everything and updates the header's unread count.
    [[nodiscard]] bool commit();
    void abort();
    long count() const { return count_; }
    const std::string& error() const { return error_; }

private:
    [[nodiscard]] bool flush();
    [[nodiscard]] bool flush_data();
    [[nodiscard]] bool add_record(const message_summary& s);
    [[nodiscard]] bool fail(std::string why);

    bool directory_ = false;
    std::string path_;
    std::string index_path_;
    unique_fd fd_, ifd_;
    bool armed_ = false;  // the old lengths are known: abort() may cut back to them
    std::uint64_t start_ = 0, index_start_ = 0;  // lengths before the first append
    std::uint64_t end_ = 0, index_end_ = 0;      // logical ends including buffers
    std::string data_, records_;
    [[nodiscard]] bool end_piecewise(message_summary s);
    [[nodiscard]] bool escape_piecewise(std::uint64_t& stored_end);
    void drop_piece_file();

    bool piecewise_ = false;  // between begin_message and end_message
    bool piece_end_bytes_ = false;  // a piece held 0x1A
    message_summary piece_summary_;
    int piece_fd_ = -1;  // where the pieces go: fd_, or piece_file_
    unique_fd piece_file_;  // a directory folder's new file, while it is written
    std::string piece_path_;  // the file piece_fd_ writes
    std::uint64_t piece_start_ = 0, piece_end_ = 0;  // the message written so far
    long count_ = 0, unread_ = 0;
    std::string error_;
};

}  // namespace dm
