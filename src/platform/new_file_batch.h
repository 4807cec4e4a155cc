// New files written as a batch and made durable together, for a writer
// that must know a file is safe on disk before it acts on it (the POP3
// client deletes a message on the server only then) but cannot afford two
// flushes per file.
//
// add() writes a file's bytes to a file of the directory that has no name
// yet (or, where the file system cannot do that, to a hidden temporary
// file ".new.<unique name>.tmp" as write_new_file's). publish() flushes
// the file system once, so that every file of the batch is on disk, links
// or renames each into place under a name that must not exist yet, and
// flushes the directory once. A crash at any moment leaves each file
// either whole at its name or not there (a named temporary left behind is
// removed by remove_stale_temporaries(dir, "new.")); a batch destroyed
// unpublished leaves nothing.
//
// publish() makes only system calls on the batch's own files and names, so
// it may run on a thread of its own while the caller writes the next
// batch, as long as nothing else touches this batch meanwhile. Failures
// to clean up on the way are told to the host by drop() or the destructor,
// on the owner's thread.
//
// Failures: returned, with error() set; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace dm {

class new_file_batch {
public:
    explicit new_file_batch(std::string dir, unsigned mode = 0600) : dir_(std::move(dir)), mode_(mode) {}
    ~new_file_batch() { drop(); }
    new_file_batch(const new_file_batch&) = delete;
    new_file_batch& operator=(const new_file_batch&) = delete;

    // Writes one more file of the batch. False when it cannot be written
    // (the batch holds what it held before; errno set).
    [[nodiscard]] bool add(std::string_view bytes);
    std::size_t size() const { return files_.size(); }
    std::uint64_t bytes() const { return bytes_; }

    // Makes the files durable and puts them in place, in the order they
    // were added, each at target_name(attempt) for the first attempt (0 to
    // attempts - 1) whose name is free. Answers how many were published:
    // fewer than size() after a failure (error() says why), the others
    // being dropped when the batch is next dropped or destroyed.
    [[nodiscard]] std::size_t publish(const std::function<std::string(int attempt)>& target_name, int attempts);
    // publish() in steps: make_durable() flushes the file system once;
    // then each place(upto, ...) puts the next files up to number upto in
    // place and flushes the directory, answering how many are published
    // so far (fewer than upto after a failure).
    [[nodiscard]] bool make_durable();
    [[nodiscard]] std::size_t place(std::size_t upto, const std::function<std::string(int attempt)>& target_name,
                                    int attempts);
    // The errno of publish()'s failure, 0 when none.
    int error() const { return error_; }
    // Removes what was not published; the batch is empty afterwards.
    void drop();

private:
    struct pending {
        unique_fd fd;
        std::string temp;  // empty for a file without a name
    };
    std::string dir_;
    unsigned mode_;
    bool unnamed_ = true;  // until the file system refuses files without a name
    std::vector<pending> files_;
    std::uint64_t bytes_ = 0;
    int error_ = 0;
    bool durable_ = false;
    std::size_t placed_ = 0;  // files [0, placed_) are published
    // Temporary names publish() could not remove: told to the host later.
    std::vector<std::pair<std::string, int>> unremoved_;
};

}  // namespace dm
