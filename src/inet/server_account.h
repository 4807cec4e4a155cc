// One server of the Internet mailer as a conversation needs it: where it
// is, how the connection is protected and who logs in. Built from the
// settings record (internet_settings.h) or from dmtool's options.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>

#include "inet/connection.h"

namespace dm {

// How the client proves who it is. automatic takes the safest method the
// server offers.
enum class auth_method { automatic, user_pass, apop, sasl_plain, sasl_login };

struct server_account {
    std::string host;
    std::uint16_t port = 0;  // 0: the usual port of the protocol and TLS mode
    std::string user;
    std::string password;
    tls_mode tls = tls_mode::required;
    std::string ca_file;     // trusted certificates beside the system's; empty: the system's
    unsigned timeout = 30;   // seconds
    auth_method auth = auth_method::automatic;
};

// "implicit", "required", "offered", "none" and back; false for another text.
bool parse_tls_mode(std::string_view text, tls_mode& mode);
const char* tls_mode_name(tls_mode mode);
bool parse_auth_method(std::string_view text, auth_method& method);

}  // namespace dm
