// The Internet mailer's side of sending: the sending code hands over each
// message with Internet recipients, and queue files (.DMX) are written
// for the next SMTP run, whole or not at all. Registered at start-up
// (install_smtp_enqueue); with "send mail at once" on, the queue run
// follows at once.
//
// Failures: a queue file that cannot be written is reported here with its
// error box; the rest return theirs.
#pragma once

#include <string>

#include "compose/outgoing_record.h"
#include "startup/settings_internet.h"

namespace dm {

// Writes the queue file for the record's eligible recipients (Internet
// recipients that are delivered; in the Bcc pass only those marked Bcc),
// into dir. Answers false when it could not be written (reported).
bool smtp_write_queue(const outgoing_record& record, const recipient_list& recipients, bool bcc_pass,
                      const tcp_settings& t, const std::string& dir);

// The sender of the queued mail: the address of the From field when set,
// else user@host of the POP3 account.
std::string queue_envelope_sender(const tcp_settings& t);

// Registers the hand-off with the sending code.
void install_smtp_enqueue();

}  // namespace dm
