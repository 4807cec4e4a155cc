// Sending: send_message takes one outgoing message record and delivers it
// to every address of its To, Cc and Bcc fields. Each address is split,
// reduced and classified, then collected into the list of its path (local
// mailboxes, gateways, MHS, the Internet mailer); each list is flushed once
// all fields are read, so that one message file can carry several
// recipients.
//
// A failed address never stops the others: its error is reported through
// the host, counted in the delivery state and kept in the per-address
// results, which the editor shows and the command line prints.
//
// Internet recipients go to the Internet mailer through the hook it
// registers at start-up (set_smtp_enqueue_hook). Without one, the mailer is
// not available and such recipients fail with error 50; nothing pretends
// they were sent.
//
// Failures: reported to the user here (each failed recipient with its
// reason); the caller only learns whether all went.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "compose/outgoing_record.h"

namespace dm {

// Delivery event codes (what open forms are told of each failure).
constexpr int code_local_write = 1;
constexpr int code_attachment_store = 2;
constexpr int code_redirect_depth = 3;
constexpr int code_module_refused = 4;
constexpr int code_redirect_memory = 5;
constexpr int code_mailbox_refuses = 6;
constexpr int code_mailbox_write = 7;
constexpr int code_module_finish = 8;
constexpr int code_attachments_store = 9;
constexpr int code_mailbox_create = 10;
constexpr int code_attachment_memory = 11;
constexpr int code_attachment_open = 12;
constexpr int code_gateway_range = 15;
constexpr int code_gateway_file = 16;
constexpr int code_no_gateway = 17;
constexpr int code_queue_create = 18;
constexpr int code_queue_save = 19;
constexpr int code_not_local_user = 20;
constexpr int code_form_veto = 21;
constexpr int code_body_file = 26;

// Message numbers of delivery.
constexpr int error_mailbox_refuses = 22;
constexpr int warning_cannot_confirm = 23;
constexpr int error_redirect_loop = 58;
constexpr int error_attachment_store = 67;
constexpr int error_mailbox_file = 68;
// A body or attachment file that cannot be read: nothing is sent.
constexpr int error_source_unreadable = 760;

// What became of one address.
enum class address_outcome {
    delivered,  // written into a mailbox or a gateway's directory
    queued,     // handed to the Internet mailer
    listed,     // a raw list-file SENDER: shown in header lines, sent nothing
    failed,
};

struct address_result {
    std::string address;  // as typed (for a list file's members: the member)
    delivery_kind kind = delivery_kind::local;
    address_outcome outcome = address_outcome::failed;
    int error = 0;  // the message number reported, 0 when none
    int code = 0;   // the delivery event code, 0 when none
    std::string reason;  // the error's text as the resource file words it
};

// The delivery-error state of the last send_message call.
struct delivery_state {
    int errors = 0;   // failed deliveries
    int written = 0;  // message files written
    int queued = 0;   // messages handed to the Internet mailer
    std::vector<address_result> results;

    bool all_sent() const { return errors == 0; }
};

// Delivers the message; answers (and keeps) the delivery-error state.
// The record is the caller's: its address fields and flags word change
// while the addresses are delivered and are left as the last one set them.
const delivery_state& send_message(outgoing_record& record);
// The state of the last send_message call.
const delivery_state& last_delivery();

// Classifies the record's typed_address and routes it; used by
// send_message and by list-file expansion.
void deliver_address(outgoing_record& record);

// The Internet mailer's hand-off: called for each message with Internet
// recipients, once for To and Cc (pass 1) and once for Bcc (pass 2).
// Answers false when the message could not be queued (the mailer has
// reported why).
using smtp_enqueue_hook = std::function<bool(const outgoing_record& record,
                                             const recipient_list& recipients, int pass)>;
// Registers the mailer: its hand-off, and whether it can take mail now
// (none = whenever the hand-off is registered). An empty hook unregisters.
void set_smtp_enqueue_hook(smtp_enqueue_hook enqueue, std::function<bool()> available = {});

// The recipient notification of local delivery: filled by the notices of
// the network layer; until then it does nothing.
using recipient_notice_hook = std::function<void(const outgoing_record& record,
                                                 const std::string& recipient)>;
void set_recipient_notice_hook(recipient_notice_hook notice);

}  // namespace dm
