// The message store's state for one run of the program: the open folders,
// the open message streams, the registered message files, the new-mail
// counts and the hooks that other parts of the program fill in. The
// program makes one at start-up (store_scope in main); a test makes its own
// or resets the current one, so that nothing one test left open is seen by
// the next.
//
// Failures: none; nothing here reads, writes or fails.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"
#include "parse/text_source.h"
#include "platform/unique_fd.h"
#include "store/folder_table.h"
#include "store/message_stream.h"
#include "store/new_mail.h"

namespace dm {

// One open message stream (open_message to close_message).
struct stream_slot {
    bool used = false;
    text_source source;
    unique_fd own_fd;  // the stream's own file; folder entries share the folder's
    std::uint32_t offset = 0;
    message_summary summary;
    bool read_only = false;
    int folder = 0;
    std::string temp_file;  // deleted when the stream closes
};

struct store_context {
    std::array<std::unique_ptr<folder_record>, max_open_folders> folders;
    std::array<stream_slot, max_message_streams> streams;
    std::array<std::string, max_registered_files> registered;
    decrypt_hook decryptor = nullptr;

    new_mail_counters new_mail;
    bool counting_new_mail = false;  // a count in progress (hooks may call back)
    std::function<void()> gateway_collector;
    std::function<bool(std::string_view)> new_file_veto;
    std::function<bool(message_summary&)> new_mail_rules;

    std::vector<message_summary> no_list;  // what load_folder_list answers for no folder

    // Back to the state of a fresh start: folders and streams are dropped
    // (their descriptors closed, nothing written), hooks and counts cleared.
    void reset() { *this = store_context(); }
};

// The installed context; until one is installed, one made for the program.
store_context& store_state();

// Installs its own context while it lives and puts the previous one back
// after: main() holds one for the program's run, a test for its own.
class store_scope {
public:
    store_scope();
    ~store_scope();
    store_scope(const store_scope&) = delete;
    store_scope& operator=(const store_scope&) = delete;
    store_context& context() { return context_; }

private:
    store_context context_;
    store_context* previous_;
};

}  // namespace dm
