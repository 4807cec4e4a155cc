/*
 * Keeps the command-line switches as constant rows and lays them out as two-column help text. Both
 * functions read the same rows: windmail_switches hands them out for other renderings,
 * windmail_usage_text joins them into one string. Nothing here parses a command line, so a row
 * added here changes the documentation alone.
 */
#include "startup/switch_help.h"

namespace dm {

namespace {

// Rows appear in the help in this order. A switch without an argument needs an empty string there,
// not a null pointer, because the usage text dereferences the field.
constexpr switch_help switches[] = {
    {"-A", "", "Start without the network module: users and mailboxes come from DMAIL.CFG."},
    {"-B", "", "Every file matching the -F name (wildcards allowed) becomes an attachment of the message sent "
               "from the command line, which then has no body file."},
    {"-C", "ADDRESSES", "Cc addresses of the message sent from the command line."},
    {"-D", "FILE", "Write a trace of the run to FILE."},
    {"-E", "NAME", "Read the mailbox configuration from NAME (at most 11 characters) instead of DMAIL.CFG."},
    {"-F", "FILE", "The body of the message sent from the command line is read from FILE."},
    {"-H", "", "End at once with exit status 0 (also -?)."},
    {"-I", "NAME", "Without the network module: the user name."},
    {"-J", "FILE", "Load the message to send from a message record file (a draft)."},
    {"-L", "LETTERS", "Message options by position: copy to self, confirm reading, confirm delivery, urgent, "
                      "no signature; Y sets, D leaves as it is, any other letter clears."},
    {"-O", "", "Start offline."},
    {"-P", "SERVER", "The file server the network module attaches to."},
    {"-Q", "NAME", "The host name the Internet mailer gives itself."},
    {"-S", "TEXT", "Subject of the message sent from the command line (at most 64 characters)."},
    {"-T", "ADDRESSES", "Send a message to ADDRESSES and end: the exit status is 0 only when every address "
                        "got it or it was queued."},
    {"-U", "USER", "The user name the network module attaches with."},
    {"-W", "FILE", "The sockets library to load."},
    {"-X", "CODE", "Language code (first four characters) of the resource and help files."},
    {"-Z", "NUMBER", "Debugging flags (the low 16 bits of the decimal value)."},
    {"--open", "TARGET", "Open a mailto: link (a new message filled from it), a file:// URL or the path of a "
                         "message file (a reader); the copy of the program already running for the user takes it "
                         "when there is one. A lone mailto: link or a name ending in .eml is taken the same way."},
    {"--help", "", "Print this list and end."},
};

}  // namespace

// The view stays valid for the whole run, since the table has static storage.
std::span<const switch_help> windmail_switches() { return switches; }

std::string windmail_usage_text() {
    std::string out = "usage: windmail [SWITCH [ARGUMENT]]... [--open TARGET | mailto:LINK | FILE.eml]\n\n"
                      "Switches begin with - or /; case is ignored.\n\n";
    for (const auto& s : switches) {
        // The argument and the blank before it are added together, so a bare switch leaves no
        // trailing space in its head.
        std::string head = std::string("  ") + s.name + (*s.argument ? std::string(" ") + s.argument : "");
        out += head;
        // Descriptions start at column 16. The head "  --open TARGET" has 15 characters and gets
        // one blank; a head of 16 or more would put its description on the next line, indented by
        // 16, so the two never run together.
        out += head.size() < 16 ? std::string(16 - head.size(), ' ') : std::string("\n") + std::string(16, ' ');
        out += s.text;
        out += '\n';
    }
    return out;
}

}  // namespace dm
