#include "inet/smtp_enqueue.h"

#include <cerrno>

#include "compose/message_writer.h"
#include "store/queue_file.h"
#include "compose/send.h"
#include "compose/utilities.h"
#include "inet/mail_run.h"
#include "inet/smtp_client.h"
#include "mime/stream.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/settings.h"

namespace dm {

namespace {

// Error shown when a queue file cannot be written (the resource file's).
constexpr int message_queue_not_written = 179;
// Error shown when the settings give no sender address.
constexpr int message_no_sender = 242;

// The sender address of the From field, as long as a queue file holds it.
std::string from_address(std::string_view field) { return address_in_brackets(field).substr(0, 149); }

}  // namespace

// Without a From field and without both the POP3 user name and host there
// is no sender address: the message would leave as "From: @".
bool sender_known(const tcp_settings& t) {
    if (!t.from_field.empty()) return !from_address(t.from_field).empty();
    return !t.user_name.empty() && !t.pop3_host.empty();
}

std::string queue_envelope_sender(const tcp_settings& t) {
    if (!t.from_field.empty()) return from_address(t.from_field);
    return queue_sender(t.user_name, t.pop3_host);
}

bool smtp_write_queue(const outgoing_record& record, const recipient_list& recipients, bool bcc_pass,
                      const tcp_settings& t, const std::string& dir) {
    queue_file q;
    q.sender = queue_sender(t.user_name, t.pop3_host);
    recipients.for_each([&](const recipient_entry& r) {
        if (r.kind != delivery_kind::internet || !r.delivered()) return;
        bool bcc = (r.flags_word & role_bcc) != 0;
        if (bcc_pass != bcc) return;
        char role = bcc_pass ? 'B' : (r.flags_word & role_to) ? 'T' : (r.flags_word & role_cc) ? 'C' : 0;
        if (role) q.recipients.push_back({role, r.address});
    });
    if (q.recipients.empty()) return true;
    if (!sender_known(t)) {
        current_host().error(message_no_sender);
        return false;
    }
    std::string sender = queue_envelope_sender(t);
    const std::string& name = settings().personal_name;
    writer_params p;
    p.recipients = &recipients;
    p.bcc_copy = bcc_pass;
    p.internet = true;
    p.sender = name.empty() ? sender : "\"" + name + "\" <" + sender + ">";
    std::string text;
    string_sink sink(text);
    if (!write_message(record, sink, p)) return false;
    q.message = text_mode(text);
    std::string bytes = encode(q);
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path = path_join(dir, unique_name() + ".DMX");
        if (write_new_file(path, bytes, 0600)) return true;
        if (errno != EEXIST) break;
    }
    current_host().error(message_queue_not_written, path_join(dir, "*.DMX"));
    return false;
}

void install_smtp_enqueue() {
    set_smtp_enqueue_hook(
        [](const outgoing_record& record, const recipient_list& recipients, int pass) {
            tcp_settings& t = internet_settings();
            if (!smtp_write_queue(record, recipients, pass == 2, t, identity().home_dir)) return false;
            if (!(settings().internet_flags & inet_send_at_once)) return true;
            // "Send mail at once": the queue run follows the hand-off.
            send_queued_mail(false);
            return true;
        },
        [] { return !settings().internet_off && !(program().debug_flags & debug_no_internet); });
}

}  // namespace dm
