// The account options dmtool fetch and dmtool queue share: the user's
// settings (from --home, the home mailbox directory, whose new-mail
// directory --newmail names when it is another), overridden option by
// option: --host H --port P --user U --password-file F
// --tls implicit|required|offered|none --ca-file PEM --auth auto|user|apop|plain|login
// --timeout S.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>

#include "command.h"
#include "inet/server_account.h"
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

}  // namespace dmtool
