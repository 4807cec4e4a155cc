// Addresses as they appear in header values: the display name shown in
// lists and the bare address used for replies and comparisons.
//
// Failures: an address with unbalanced brackets is reported here
// (bare_address), or handed back to a caller that reports it later; the
// rest return theirs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dm {

// Message 69: an address with unbalanced quotes or parentheses.
constexpr int msg_unbalanced_address = 69;

// The first element of a comma-separated address list (commas inside
// double quotes, parentheses or braces do not count), at most 255
// characters, leading spaces and trailing white space removed.
std::string first_address_element(std::string_view list);

// The display part of an address: "Fred" <f@x> gives Fred, f@x (Fred)
// gives Fred, a bare address gives itself. At most size - 1 characters.
std::string personal_name(std::string_view address, std::size_t size);

// The address itself: <f@x> out of "Fred <f@x>", gateway forms such as
// "IN:..." unchanged. Unbalanced quotes or parentheses report message 69
// with the text and the work goes on with what is left. At most size - 1
// characters.
std::string bare_address(std::string_view address, std::size_t size);
// The same without reporting: when the quotes or parentheses are
// unbalanced, the text message 69 names is stored in *unbalanced (which is
// left alone otherwise).
std::string bare_address(std::string_view address, std::size_t size, std::string* unbalanced);

}  // namespace dm
