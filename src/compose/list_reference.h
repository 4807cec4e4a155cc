// Where list references ("@name" in an address field) may point: only at
// the list files of the two list directories, the home mailbox directory
// (personal lists) and the shared list directory ($DML, else the program
// directory). A reference that names any other file, or climbs out of
// those directories, names no list, so an address can never make the
// program read some other file as a list of recipients.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// $DML, else the program directory.
std::string shared_list_dir();

// The path of the list a reference names (its "@" already dropped): a
// base name ("FRIENDS.DML", or "FRIENDS" for FRIENDS.DML) in the home
// mailbox directory, else in the shared list directory, case ignored; a
// full path only when its directory is one of those two. Empty when no
// such list exists.
std::string resolve_list_reference(std::string_view name);

}  // namespace dm
