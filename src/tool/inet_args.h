// The account options dmtool fetch, dmtool queue and dmtool send --now
// share: the user's settings (from --home, the home mailbox directory,
// whose new-mail directory --newmail names when it is another; else from
// the identity already settled, as dmtool send settles it), overridden
// option by option: --host H --port P --user U --password-file F
// --tls implicit|required|offered|none --ca-file PEM --auth auto|user|apop|plain|login
// --timeout S.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>

#include "command.h"
#include "inet/server_account.h"
#include "inet/smtp_client.h"
#include "startup/settings_internet.h"

namespace dmtool {

struct inet_args {
    dm::server_account account;
    dm::tcp_settings settings;  // the user's, or empty
    args rest;                  // the words that are not account options
};

// pop3: the POP3 server of the settings, else the SMTP server. Answers
// false with error set for a bad option.
bool parse_inet_args(const args& a, bool pop3, inet_args& out, std::string& error);

// True for the options parse_inet_args takes (each with a value).
bool is_inet_option(const std::string& word);

// One SMTP queue run with the code the windows use, its failures shown
// through the host; prints "N sent, N refused, N kept". Answers the exit
// status: 0 when every file was tried and none failed for a reason of this
// side; with every_file also only when each one went.
int send_queue(const inet_args& ia, const dm::smtp_options& o, bool every_file);

}  // namespace dmtool
