// dmtool send -t TO [-c CC] [-b BCC] -s SUBJECT [-a FILE]... [--now
// [account options]] [BODY|-]: sends a message as windmail -T does, as the
// same user (DMUSER, else the login name, with the program directory's
// DMAIL.CFG): local users get it in their new mail, gateways and the
// Internet mailer take theirs (Internet mail is queued). --now then sends
// the SMTP queue with the code of dmtool queue send, the account from the
// user's settings overridden by the account options (inet_args.h). Every
// address that failed is printed with its reason; the exit status is 0
// only when every address was delivered or queued and, with --now, every
// queued message went.
#include "command.h"
#include "compose/command_line_send.h"
#include "inet/mail_run.h"
#include "inet/smtp_enqueue.h"
#include "inet_args.h"
#include "send_args.h"
#include "startup/identity.h"
#include "startup/startup.h"

namespace {

int run(const dmtool::args& a) {
    bool now = false;
    dmtool::args message, account;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--now") {
            now = true;
        } else if (dmtool::is_inet_option(a[i]) && a[i] != "--home" && a[i] != "--newmail") {
            if (i + 1 >= a.size()) return dmtool::usage("send");
            account.push_back(a[i]);
            account.push_back(a[++i]);
        } else {
            message.push_back(a[i]);
        }
    }
    if (!account.empty() && !now) return dmtool::usage("send");
    int status = 0;
    auto p = dmtool::prepare_send(message, "send", false, status);
    if (!p) return status;
    dm::install_smtp_enqueue();
    dm::hooks().send_command_line_message = [&](const dm::command_line_message& m) {
        return dm::send_command_line(m, p->extras);
    };
    if (dmtool::run_command_line_send(*p) != 0) return 1;
    if (!now || dm::queued_count() == 0) return 0;
    // The identity the send settled names the queue and the settings.
    dmtool::inet_args ia;
    std::string error;
    if (!dmtool::parse_inet_args(account, false, ia, error)) return dmtool::fail("--now: " + error);
    dm::smtp_options o = dm::smtp_options_of(ia.settings);
    return dmtool::send_queue(ia, o, true);
}

dmtool::registration reg({"send", "-t TO [-c CC] [-b BCC] -s SUBJECT [-a FILE]... [--now [account options]] [BODY|-]",
                          "send a message as the user windmail would run as; --now also sends the SMTP queue", run});

}  // namespace
