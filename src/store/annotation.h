// Annotations: a note the user keeps with a message, in a file of the home
// mailbox directory named "A" followed by the message file's name from its
// second character on, with the extension .DMN (the message 12345678.CNM
// has the note A2345678.DMN).
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// The note file's name for a message file name; empty when the message
// has no file name.
std::string annotation_file_name(std::string_view message_file_name);
// Its path in the home mailbox directory.
std::string annotation_path(std::string_view message_file_name);

}  // namespace dm
