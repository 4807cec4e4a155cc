// The small pieces of authentication both clients share: base64 for SASL,
// the PLAIN response and the APOP digest.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dm {

std::string sasl_base64(std::string_view bytes);
// nullopt for text that is not base64.
std::optional<std::string> sasl_unbase64(std::string_view text);
// base64 of "\0user\0password".
std::string sasl_plain_response(std::string_view user, std::string_view password);
// The APOP digest: lower-case hex MD5 of the greeting's timestamp and the
// password.
std::string apop_digest(std::string_view timestamp, std::string_view password);

}  // namespace dm
