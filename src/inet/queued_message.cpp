/*
 * Fills a message window's record from a file of the mail queue, by one of two routes chosen by
 * extension. Anything but .DMX is loaded as a draft and its record taken over whole. A .DMX file
 * is decoded, then its record is rebuilt from the recipient list and the message itself.
 */
#include "inet/queued_message.h"

#include <cerrno>
#include <cstring>

#include "compose/draft.h"
#include "store/queue_file.h"
#include "compose/quote.h"
#include "compose/reply.h"
#include "parse/summarise.h"
#include "parse/text_source.h"
#include "platform/fs.h"
#include "platform/host.h"

namespace dm {

namespace {

// "The message file %s cannot be opened (%s)" of the resource file.
constexpr int message_record_unreadable = 973;

// Two calls with a@x and b@x leave "a@x, b@x"; an empty field gets no leading separator.
void add_to(std::string& field, const std::string& address) {
    if (!field.empty()) field += ", ";
    field += address;
}

}  // namespace

std::optional<queued_message> open_queued_message(const std::string& path) {
    queued_message m;
    if (!iequals(extension_of(file_name_part(path)), ".DMX")) {
        auto draft = load_draft(path);
        if (!draft) return std::nullopt;
        m.record = std::move(draft->record);
        m.deferred = true;
        return m;
    }
    auto bytes = read_file(path);
    if (!bytes) {
        current_host().error(message_record_unreadable, path, std::strerror(errno));
        return std::nullopt;
    }
    queue_file q;
    // Damaged content sets no errno, so the box gets a fixed reason instead.
    if (decode(*bytes, q) != queue_decode::ok) {
        current_host().error(message_record_unreadable, path, "not a queued message");
        return std::nullopt;
    }
    for (const auto& r : q.recipients) {
        if (r.role == 'C') add_to(m.record.cc, r.address);
        else if (r.role == 'B') add_to(m.record.bcc, r.address);
        else add_to(m.record.to, r.address);
    }
    m.record.subject = read_original_fields(q.message).subject;
    quote_options text;
    text.comment_out = false;
    text.omit_headers = true;
    message_summary summary;
    text_source in(q.message);
    // The summary must be filled before quote_message, which takes it along with the raw message.
    summarise(in, summary);
    m.record.body = quote_message(q.message, summary, text);
    m.record.has_body = true;
    return m;
}

}  // namespace dm
