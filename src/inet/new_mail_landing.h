// Retrieved messages on their way into new-mail files ("P%04X%d.CNM" in
// the new-mail directory). Each message is written as it arrives into the
// batch that is filling; while one batch is made durable and put in place
// on a thread of its own (new_file_batch::publish: one flush of the file
// system, the names, one flush of the directory), the next one fills, so
// the retrieval waits for the disk only when a batch is full
// (pop3_landing_batch messages or 16 MB) before the one ahead has landed.
//
// The same thread puts a batch's names in place 32 at a time, each step
// with its flush of the directory followed at once by the identifiers of
// its messages appended to the seen-message memory: a run killed at any
// moment fetches again at most the messages of one step. The caller learns which
// messages landed, in order, and only then may delete them on the server.
//
// Failures: returned, with reason(); the caller reports them.
#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/new_file_batch.h"
#include "platform/unique_fd.h"

namespace dm {

class new_mail_landing {
public:
    // memory_path: the seen-message memory (one identifier a line, CR LF),
    // appended to; empty for none.
    new_mail_landing(std::string dir, std::string memory_path, std::size_t batch_messages);
    // Waits for the batch in flight; what did not land is dropped.
    ~new_mail_landing();
    new_mail_landing(const new_mail_landing&) = delete;
    new_mail_landing& operator=(const new_mail_landing&) = delete;

    // Writes a message's file, not yet in place; tag names it to the
    // caller, id to the memory (empty: nothing to remember).
    [[nodiscard]] bool add(std::string_view message, std::size_t tag, const std::string& id);
    // Collects the batch in flight when it has landed (waiting for it
    // when the filling batch is full, or with finish), and starts the
    // filling batch when none is in flight; with finish, until every
    // message added has landed. landed gets the tags of the messages that
    // landed and were remembered, in order, also on failure.
    [[nodiscard]] bool settle(bool finish, std::vector<std::size_t>& landed);
    const std::string& reason() const { return reason_; }

private:
    struct batch {
        std::unique_ptr<new_file_batch> files;
        std::vector<std::size_t> tags;
        std::string memory_lines;  // the ids of files[0..n), "id\r\n" each
        std::vector<std::size_t> line_ends;
    };
    struct outcome {
        std::size_t placed = 0;
        bool remembered = true;
        int error = 0;
    };
    batch fresh() const;
    bool collect(std::vector<std::size_t>& landed);
    void start();

    std::string dir_;
    std::string memory_path_;
    std::size_t batch_messages_;
    unique_fd memory_;
    batch filling_;
    batch flying_;
    std::future<outcome> flight_;
    std::string reason_;
};

}  // namespace dm
