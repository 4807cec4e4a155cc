// The SMTP client and the queue run: every queue file (.DMX) of the queue
// directory goes to the SMTP server over one connection, with EHLO, TLS
// (STARTTLS or implicit), AUTH PLAIN or LOGIN, and commands in batches
// when the server takes them (PIPELINING), so a message costs about one
// round trip. SIZE, 8BITMIME and SMTPUTF8 are used as offered.
//
// A queue file goes only when the server took the message for every
// recipient, or refused it for good: refusals are written as a failure
// report into the user's new mail (flushed) before the queue file is
// wiped. A recipient refused for now stays in the queue file, which is
// rewritten with only those recipients; a lost connection or a temporary
// refusal of the message keeps the file whole. A file that cannot be read
// is reported and kept.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inet/pop3_client.h"
#include "inet/server_account.h"

namespace dm {

struct smtp_options {
    std::string queue_dir;    // where the .DMX files are
    std::string newmail_dir;  // where failure reports go
    // The envelope sender for every file; empty: each file's own "$$" line.
    std::string envelope_sender;
    // "user@host" for the "Comments: Authenticated sender is" line; empty: none.
    std::string authenticated_sender;
};

struct smtp_result {
    bool ok = false;        // the run went through (every file was tried)
    int sent = 0;           // files delivered and removed
    int refused = 0;        // files refused for good, reported and removed
    int kept = 0;           // files left in the queue
    std::string reason;     // the first failure, for dmtool and the trace
    tcp_error error = tcp_error::none;
    std::uint64_t round_trips = 0;
};

// The queue files of dir in the order they are sent (the listing's order).
std::vector<std::string> queue_files(const std::string& dir);
// The number of .DMX and .DMW files in dir.
int smtp_queue_count(const std::string& dir);

smtp_result smtp_send_queue(const server_account& account, const smtp_options& options,
                            const inet_status& status = {});

// The message as it goes after DATA: CR LF line ends, a "." doubled at the
// start of a line, and the closing ".".
std::string smtp_data(std::string_view prefix_line, std::string_view message);

// The address between the angle brackets of "Name <address>", or the text
// itself, without the blanks around it.
std::string address_in_brackets(std::string_view a);

}  // namespace dm
