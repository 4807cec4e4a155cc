// Summaries as the store makes them: with the user's setting for the body
// lines probed, and of the text a folder actually holds.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string_view>

#include "parse/message_summary.h"
#include "parse/summarise.h"
#include "parse/text_source.h"

namespace dm {

// The summariser's options from the settings (lines probed for enclosures,
// 20 when the setting is unset).
summarise_options stored_summary_options();

// The flags the summariser takes from a message's text; the others (read,
// replied, forwarded, annotated, deleted, ...) are the state of the entry.
constexpr std::uint32_t flags_from_text =
    flag_attachment_files | flag_uuencoded | flag_encrypted | flag_expired | flag_confirm_reading |
    flag_copy_to_self | flag_mime | flag_urgent | flag_binhex | flag_mhs | flag_received |
    flag_enclosures | flag_multipart;

// s with what the summariser reads from `stored` (sender, subject, date,
// flags_from_text) in place of its own, as an index rebuild would give
// them: for a message whose text was changed before it was stored (0x1A
// bytes re-encoded). The entry's state and colour stay; a stored text
// without a sender keeps s's. Texts are in the OEM set, as stored.
message_summary summary_of_stored(std::string_view stored, const message_summary& s);
// The same for a stored message read where it lies.
message_summary summary_of_stored(text_source& stored, const message_summary& s);

}  // namespace dm
