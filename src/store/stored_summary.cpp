/*
 * Re-reads a stored message's text and lays the result over an existing summary, leaving fields
 * that describe the entry, such as offset and size, as given.
 */
#include "store/stored_summary.h"

#include "parse/text_source.h"
#include "startup/settings.h"

namespace dm {

summarise_options stored_summary_options() {
    return {settings().probe_lines > 0 ? settings().probe_lines : 20};
}

message_summary summary_of_stored(std::string_view stored, const message_summary& s) {
    text_source in(stored);
    return summary_of_stored(in, s);
}

message_summary summary_of_stored(text_source& in, const message_summary& s) {
    message_summary fresh;
    bool has_sender = summarise(in, fresh, stored_summary_options());
    message_summary out = s;
    if (has_sender) out.sender = fresh.sender;
    out.subject = fresh.subject;
    out.date_text = fresh.date_text;
    out.date_value = fresh.date_value;
    // Text flags are replaced rather than merged, so one the stored text no longer bears is
    // cleared.
    out.flags = (s.flags & ~flags_from_text) | (fresh.flags & flags_from_text);
    return out;
}

}  // namespace dm
