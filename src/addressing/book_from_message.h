// A new address book entry for the sender of a message (a message dropped
// on a book, or Add while a reader shows one): the company from its
// "Organization:" line, the name from the personal name of its "From:"
// line with every comma, double quote, apostrophe, colon, semicolon, tab
// and at-sign left out (a name with them could not be an alias), and the
// e-mail address from the whole value of the "From:" line; each cut to its
// field.
//
// Failures: none; a message without these lines gives empty fields.
#pragma once

#include <string_view>

#include "addressing/book_records.h"

namespace dm {

book_entry entry_of_sender(std::string_view message);

}  // namespace dm
