// The arguments dmtool send and dmtool write share:
//   -t TO  -c CC  -b BCC  -s SUBJECT  -a FILE (repeated)  [-o FILE]  [BODY|-]
// BODY is the message text itself; "-" reads it from standard input.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "compose/command_line_send.h"

namespace dmtool {

struct send_args {
    std::string to, cc, bcc, subject, output;
    std::vector<std::string> attachments;
    std::optional<std::string> body;
};

// nullopt for wrong usage; with_output allows (and requires) -o.
std::optional<send_args> parse_send_args(const args& a, bool with_output);

// The field that is longer than the command line takes (131 characters
// for To and Cc, 64 for the subject), or empty.
std::string too_long_field(const send_args& s);

// The body written to a new temporary file (0600) in the user's private
// temporary directory; its path, or
// empty when it cannot be written. The caller removes it.
std::string body_file(const std::string& body);

// What both commands do first: the arguments read and checked, the body
// written to its temporary file, sending installed, and the extras the
// command line cannot carry (Bcc, attachments). nullopt once the usage or
// the failure has been printed; exit_status then says what to answer.
struct prepared_send {
    send_args args;
    std::string body_path;
    dm::command_line_extras extras;
};
std::optional<prepared_send> prepare_send(const args& a, const char* command, bool with_output, int& exit_status);
// Runs start-up's command-line send with the prepared message (through
// hooks().send_command_line_message, which the caller has set) and
// removes the body file; start-up's exit status.
int run_command_line_send(const prepared_send& p);

}  // namespace dmtool
