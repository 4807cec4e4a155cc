// Changing the status flags of one message as a reader sees it: the
// reader holds a copy of the message's summary, which is matched with the
// open folder's list entry for it.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>

#include "parse/message_summary.h"

namespace dm {

// Whether two summaries name the same message (status flags aside).
[[nodiscard]] bool same_message(const message_summary& a, const message_summary& b);

// Sets and clears status flags of message s (folder `folder`) in s and in
// the open folder's list entry for it; with store_status the status is
// saved too (a message in a file of its own that gets a new name passes
// it to s).
void set_message_flags(message_summary& s, int folder, std::uint32_t set, std::uint32_t clear,
                       bool store_status);

}  // namespace dm
