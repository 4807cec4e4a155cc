// One-line messages between running copies of the program on one
// installation, and the notice local delivery leaves for a recipient: a
// small notice file (NAME.CNP) put into the recipient's new-mail directory,
// which the recipient's program picks up, shows and removes on its next
// poll. The new-mail directory is a drop box, so anyone may leave a notice
// but only its owner can read or remove them.
//
// Failures: send_network_message reports to the user here; the rest return
// theirs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compose/outgoing_record.h"

namespace dm {

constexpr int msg_may_not_send_messages = 83;
// The caption of the box that shows a notice.
constexpr const char* network_message_title = "Network message";
// Prefix and text together.
constexpr std::size_t network_message_max = 55;
constexpr std::size_t notice_file_max = 1024;

// "From USER (N): text", the user name cut to 8 characters, all of it cut
// to 55 characters.
std::string network_message_text(std::string_view sender, int connection, std::string_view text);

// The new-mail directory of a user of the installation, or empty.
std::string newmail_dir_of(std::string_view user);

// Leaves a notice in a new-mail directory; false (errno set) when it
// cannot be created. Line breaks in the text become blanks.
bool leave_notice(std::string_view newmail_dir, std::string_view text);

// Sends a network message to a user: only members of DMSEND may (else
// message 83); the text goes to the user's new-mail directory. False when
// it was not sent.
bool send_network_message(std::string_view user, std::string_view text);

// The recipient notification of local delivery: a notice "Mail from
// USER, H:MM: "SUBJECT"" (string-table texts 8, 7 for urgent mail, 6 for
// receipts) left for the recipient just delivered to. Installed as the
// delivery's notice hook by install_network_notices().
void notify_recipient(const outgoing_record& record, const std::string& recipient);
void install_network_notices();

// The notices waiting in a new-mail directory, oldest first; each is
// removed once read. Anything but a regular file is left alone.
std::vector<std::string> take_notices(std::string_view newmail_dir);

}  // namespace dm
