/*
 * Builds the server account for a mail run and runs the SMTP queue with it. Settings are loaded
 * first, from --home or the identity already settled, and the options then overwrite single
 * fields, so an option wins over the stored value. The finished inet_args goes to send_queue,
 * which turns the run's result into an exit status.
 */
#include "inet_args.h"

#include <cstdio>

#include "inet/mail_run.h"
#include "platform/fs.h"
#include "startup/identity.h"

namespace dmtool {

bool is_inet_option(const std::string& w) {
    // Keep this list in step with the chain in parse_inet_args: a name listed here without a
    // branch there would be swallowed together with its value.
    return w == "--host" || w == "--port" || w == "--user" || w == "--password-file" || w == "--tls" ||
           w == "--ca-file" || w == "--auth" || w == "--timeout" || w == "--home" || w == "--newmail";
}

bool parse_inet_args(const args& a, bool pop3, inet_args& out, std::string& error) {
    std::string home, newmail;
    // A pass of its own, because the home directory must be known before the settings are loaded,
    // wherever --home stands among the words. --newmail counts only together with --home.
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        if (a[i] == "--home") home = a[i + 1];
        if (a[i] == "--newmail") newmail = a[i + 1];
    }
    if (!home.empty()) {
        dm::identity().home_dir = dm::to_slashes(home);
        dm::identity().newmail_dir = dm::to_slashes(newmail.empty() ? home : newmail);
    }
    if (!dm::identity().home_dir.empty()) {
        out.settings = dm::internet_settings();
        out.account = pop3 ? dm::pop3_account(out.settings) : dm::smtp_account(out.settings);
    }
    dm::server_account& acc = out.account;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string& w = a[i];
        if (!is_inet_option(w)) {
            out.rest.push_back(w);
            continue;
        }
        if (i + 1 >= a.size()) {
            error = w + " needs a value";
            return false;
        }
        // The next word is the value whatever it looks like. --home and --newmail match no branch
        // below; they are skipped here with their values.
        const std::string& v = a[++i];
        if (w == "--host") acc.host = v;
        else if (w == "--port") acc.port = static_cast<std::uint16_t>(std::stoul(v));
        else if (w == "--user") acc.user = v;
        else if (w == "--ca-file") acc.ca_file = v;
        else if (w == "--timeout") acc.timeout = static_cast<unsigned>(std::stoul(v));
        else if (w == "--tls") {
            if (!dm::parse_tls_mode(v, acc.tls)) {
                error = "--tls takes implicit, required, offered or none";
                return false;
            }
        } else if (w == "--auth") {
            if (!dm::parse_auth_method(v, acc.auth)) {
                error = "--auth takes auto, user, apop, plain or login";
                return false;
            }
        } else if (w == "--password-file") {
            auto text = dm::read_file(v);
            if (!text) {
                error = "cannot read " + v;
                return false;
            }
            // Only line ends at the end are dropped, so "abc\r\n" gives "abc" while trailing
            // blanks stay part of the password.
            std::string p = *text;
            while (!p.empty() && (p.back() == '\n' || p.back() == '\r')) p.pop_back();
            acc.password = p;
        }
    }
    // Tested last, since the host may come from the settings or from --host.
    if (acc.host.empty()) {
        error = pop3 ? "no POP3 server: give --host or --home with settings" : "no SMTP server: give --host or --home with settings";
        return false;
    }
    return true;
}

int send_queue(const inet_args& ia, const dm::smtp_options& o, bool every_file) {
    dm::smtp_result r = dm::run_smtp(ia.account, o, true);
    // The counts are printed before any check, so a failed run shows them too.
    std::printf("%d sent, %d refused, %d kept\n", r.sent, r.refused, r.kept);
    std::fprintf(stderr, "round trips %llu\n", static_cast<unsigned long long>(r.round_trips));
    if (!r.ok) return fail("queue run to " + ia.account.host + " failed: " + r.reason);
    // With 3 sent and 1 refused the status is 1 when every_file is set, otherwise 0.
    if (every_file && (r.refused > 0 || r.kept > 0))
        return fail("the SMTP server " + ia.account.host + " did not take every message: " + std::to_string(r.refused) +
                    " refused (a report is in the new mail), " + std::to_string(r.kept) + " kept in the queue");
    return 0;
}

}  // namespace dmtool
