// Who really delivered a message into the user's new mail. Another user's
// copy of the program writes the file itself, so the file belongs to that
// user's account; a From line can say anything. When the account's login
// is not the address the From line gives, the reader shows the login
// beside it, so a local sender cannot pose as another user unnoticed.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dm {

// The text shown beside the From line: resource text 761, "%s" the login.
constexpr int text_delivered_by = 761;

// The login of the account that owns the message file at path, when that
// account is not the user's own and its login (case ignored) is not the
// local part of the From address of message; nullopt otherwise.
std::optional<std::string> foreign_sender_login(std::string_view path, std::string_view message);

}  // namespace dm
