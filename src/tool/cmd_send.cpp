// dmtool send -t TO [-c CC] [-b BCC] -s SUBJECT [-a FILE]... [BODY|-]:
// sends a message as windmail -T does, as the same user (DMUSER, else the
// login name, with the program directory's DMAIL.CFG): local users get it
// in their new mail, gateways and the Internet mailer take theirs. Every
// address that failed is printed with its reason; the exit status is 0
// only when every address was delivered or queued.
#include <unistd.h>

#include "command.h"
#include "compose/command_line_send.h"
#include "console_startup.h"
#include "send_args.h"
#include "startup/startup.h"
#include "startup/startup_ui.h"

namespace {

int run(const dmtool::args& a) {
    auto s = dmtool::parse_send_args(a, false);
    if (!s) return dmtool::usage("send");
    if (std::string f = dmtool::too_long_field(*s); !f.empty())
        return dmtool::fail(f + " is longer than the command line takes (131 characters, 64 for a subject)");
    std::string body = dmtool::body_file(s->body.value_or(""));
    if (body.empty()) return dmtool::fail("the message text cannot be written to a temporary file");
    dm::install_sending();
    dm::command_line_extras extras;
    extras.bcc = s->bcc;
    extras.attachments = s->attachments;
    dm::hooks().send_command_line_message = [&](const dm::command_line_message& m) {
        return dm::send_command_line(m, extras);
    };
    std::vector<std::string> words = {"-T", s->to, "-F", body};
    if (!s->subject.empty()) words.insert(words.end(), {"-S", s->subject});
    if (!s->cc.empty()) words.insert(words.end(), {"-C", s->cc});
    dmtool::console_startup ui;
    int code = dm::run_program(words, ui, dmtool::program_dir());
    ::unlink(body.c_str());
    return code == 0 ? 0 : 1;
}

dmtool::registration reg({"send", "-t TO [-c CC] [-b BCC] -s SUBJECT [-a FILE]... [BODY|-]",
                          "send a message as the user windmail would run as", run});

}  // namespace
