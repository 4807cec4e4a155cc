// Template expansion: the "~" codes of directory, gateway and settings
// templates. The code letter is taken in upper case.
//
//   ~%NAME%  environment variable NAME (upper-cased), or nothing
//   ~8 ~U    the user's name, at most 8 characters
//   ~N       the user's name
//   ~A ~H ~W program directory, home mailbox directory, new-mail directory
//   ~B       the user's network identity number as "%lX"
//   ~D       "%04X" of a random number below 65535
//   ~P       the personal name
//   ~F ~S    sender, subject, in double quotes with " and \ escaped
//   ~R       bare reply address (or of the sender when empty)
//   ~T       the current recipient address
//   ~Q       "Y" for a Bcc copy, else "N"
//   ~C ~X    the message file just written, its file-name part
//   ~Y       the current date text, quoted as ~F
//   ~~       "~"; ~digit other than 8 stays as it is; any other code is dropped
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

struct template_values {
    std::string user_name;
    std::string program_dir;
    std::string home_dir;
    std::string newmail_dir;
    unsigned long identity_number = 0;
    std::string personal_name;
    std::string sender;
    std::string reply_address;
    std::string subject;
    std::string recipient;
    bool bcc = false;
    std::string message_file;
    std::string date_text;
};

// The values of the current user (identity and settings) with no message.
template_values user_template_values();

std::string expand_template(std::string_view text, const template_values& v);

// Quotes a text for ~F, ~S and ~Y: double quotes around it, '"' and '\'
// escaped with a backslash.
std::string quote_template_text(std::string_view text);

}  // namespace dm
