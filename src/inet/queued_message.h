// A message of the Internet mailer's queue as a new message window opens
// it: a deferred message (.DMW, the saved-message format) as it was saved;
// a queue file in its final form (.DMX) with its recipients in To, Cc and
// Bcc by their letters, its subject and its text as the reader shows it
// (MIME decoded, in the program's ANSI set).
//
// Failures: returned (nullopt); a deferred message that cannot be read is
// reported as a draft's is, a queue file that cannot be read or is damaged
// is reported here with its error box.
#pragma once

#include <optional>
#include <string>

#include "compose/outgoing_record.h"

namespace dm {

struct queued_message {
    outgoing_record record;
    // True for a deferred message: the window may treat the file as its
    // draft (replaced by Save, gone once sent). A queue file is never
    // written by a window; it stays queued until sent or deleted.
    bool deferred = false;
};

std::optional<queued_message> open_queued_message(const std::string& path);

}  // namespace dm
