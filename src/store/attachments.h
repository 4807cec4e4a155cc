// Attachment files delivered beside a message and named by its X-File
// headers (one file name per header). Only plain names of attachment
// files (extension .DMF) in the message's own mailbox directory are ever
// copied or deleted: a name in a message is outside input and must not
// reach other files.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parse/text_source.h"

namespace dm {

// The X-File names of the message read from in's position (header only).
std::vector<std::string> x_file_names(text_source& in);

// True for a name this program may treat as an attachment file.
[[nodiscard]] bool is_attachment_file_name(std::string_view name);

// Deletes the named attachment files in dir; names that are not plain
// attachment file names are left alone.
void delete_attachment_files(const std::vector<std::string>& names, std::string_view dir);

}  // namespace dm
