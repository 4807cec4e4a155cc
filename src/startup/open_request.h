// What windmail is asked to open besides its switches: a mailto: link or a
// message file (.eml), as the desktop hands them over ("--open TARGET",
// the desktop entry's form, TARGET a link, a file:// URL or a path) or as
// one argument that is a mailto: link or names an .eml file. A path is made
// absolute, since the copy of the program that opens it may run elsewhere.
//
// Failures: none; arguments that are no request stay for start-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dm {

// Takes the request out of args; nullopt when there is none.
std::optional<std::string> take_open_request(std::vector<std::string>& args);

}  // namespace dm
