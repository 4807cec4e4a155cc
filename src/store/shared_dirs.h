// The shared directory of a kind of file: where directory folders, shared
// folders, lists, address books, drafts, queued messages and rule sets
// that several users see are kept. The environment variable named by the
// kind's extension without its dot ("MAI", "DML", "DMR", "DMO", "DMW",
// "DMV") names it; without one it is the program directory.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// The directory for files with this extension (".MAI" or "MAI"); the
// answer ends with a separator: a "/" is added unless the value already
// ends with "\", ":" or "/".
std::string shared_directory(std::string_view extension);

// path_join of the shared directory and a file name.
std::string shared_path(std::string_view extension, std::string_view name);

}  // namespace dm
