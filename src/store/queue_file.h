// The SMTP queue file (.DMX) in the home mailbox directory: one message
// waiting for the SMTP server, with its envelope. A text file, lines ending
// CR LF on disk:
//
//   "$$ " sender          the envelope sender line (the run only checks "$$")
//   "T " / "C " / "B "    one line per recipient: To, Cc, Bcc, then the address
//   ""                    one empty line
//   message               headers and body as the message writer made them
//
// A recipient line whose second character is not a blank is the address
// as a whole. Lines are read whole, however long.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dm {

struct queue_recipient {
    char role = 'T';  // 'T' To, 'C' Cc, 'B' Bcc
    std::string address;
    bool operator==(const queue_recipient&) const = default;
};

struct queue_file {
    std::string sender;  // the text after "$$ " (user@host)
    std::vector<queue_recipient> recipients;
    // The message in its stored form (CR LF line ends), everything after
    // the empty line.
    std::string message;
    bool operator==(const queue_file&) const = default;
};

// How a queue file's contents stand.
enum class queue_decode {
    ok,
    no_envelope,  // the first line does not begin with "$$"
    no_message,   // the file ends before the empty line that opens the message
};

// The stored bytes; the message text is written as it stands (the writer
// gives it CR LF ends already).
std::string encode(const queue_file& q);
queue_decode decode(std::string_view bytes, queue_file& q);

// The envelope sender for user at host: "user@host", with a dotted address
// written as a domain literal "[1.2.3.4]".
std::string queue_sender(std::string_view user, std::string_view host);
// True when host consists only of digits and dots and holds at least three
// dots: such a host is an address literal, never looked up by name.
bool is_dotted_address(std::string_view host);

}  // namespace dm
