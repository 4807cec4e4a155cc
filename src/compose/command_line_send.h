// Sending from the command line: the message that "-T" (with -C, -S, -F,
// -B and -L) describes, and the same for scripts through dmtool, which
// adds a Bcc field and attachments of its own. The message is sent as the
// user start-up identified; every address that failed is printed with its
// reason on standard error, and the answer is the number of failures.
//
// Failures: each failed address is printed on standard error with its
// reason; the answer counts them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compose/outgoing_record.h"
#include "startup/cmdline.h"

namespace dm {

struct command_line_extras {
    std::string bcc;
    std::vector<std::string> attachments;  // paths
};

// The outgoing record of a command-line message, with the settings'
// defaults and the -L options applied.
std::unique_ptr<outgoing_record> command_line_record(const command_line_message& m,
                                                     const command_line_extras& extras = {});

// Sends it and stores the copy to self after a send without failures.
// With -J the record file's message is sent. nullopt when nothing could
// be sent at all (a record file that cannot be read, no address).
std::optional<int> send_command_line(const command_line_message& m, const command_line_extras& extras = {});

// Registers what sending gives the rest of the program: start-up's
// command-line sender and gateway table, and the store's collection of
// the mail gateways leave for the user.
void install_sending();

}  // namespace dm
