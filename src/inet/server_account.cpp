/*
 * Turns setting texts into TLS modes and login methods by exact, case-sensitive comparison, and
 * TLS modes back into text.
 */
#include "inet/server_account.h"

namespace dm {

// On an unknown text, mode keeps the value the caller gave it, so a default set beforehand
// survives the answer false.
bool parse_tls_mode(std::string_view text, tls_mode& mode) {
    if (text == "implicit") mode = tls_mode::implicit;
    else if (text == "required") mode = tls_mode::required;
    else if (text == "offered") mode = tls_mode::offered;
    else if (text == "none") mode = tls_mode::none;
    else return false;
    return true;
}

const char* tls_mode_name(tls_mode mode) {
    switch (mode) {
        case tls_mode::implicit: return "implicit";
        case tls_mode::required: return "required";
        case tls_mode::offered: return "offered";
        case tls_mode::none: return "none";
    }
    // Reached only by a value outside the four modes; the answer is still a text that
    // parse_tls_mode accepts.
    return "required";
}

bool parse_auth_method(std::string_view text, auth_method& method) {
    if (text == "auto") method = auth_method::automatic;
    else if (text == "user") method = auth_method::user_pass;
    else if (text == "apop") method = auth_method::apop;
    else if (text == "plain") method = auth_method::sasl_plain;
    else if (text == "login") method = auth_method::sasl_login;
    else return false;
    return true;
}

}  // namespace dm
