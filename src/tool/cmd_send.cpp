// dmtool send -t TO [-c CC] [-b BCC] -s SUBJECT [-a FILE]... [BODY|-]:
// sends a message as windmail -T does, as the same user (DMUSER, else the
// login name, with the program directory's DMAIL.CFG): local users get it
// in their new mail, gateways and the Internet mailer take theirs. Every
// address that failed is printed with its reason; the exit status is 0
// only when every address was delivered or queued.
#include "command.h"
#include "compose/command_line_send.h"
#include "send_args.h"
#include "startup/startup.h"

namespace {

int run(const dmtool::args& a) {
    int status = 0;
    auto p = dmtool::prepare_send(a, "send", false, status);
    if (!p) return status;
    dm::hooks().send_command_line_message = [&](const dm::command_line_message& m) {
        return dm::send_command_line(m, p->extras);
    };
    return dmtool::run_command_line_send(*p) == 0 ? 0 : 1;
}

dmtool::registration reg({"send", "-t TO [-c CC] [-b BCC] -s SUBJECT [-a FILE]... [BODY|-]",
                          "send a message as the user windmail would run as", run});

}  // namespace
