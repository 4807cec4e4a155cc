// The copy to self: after a send without delivery errors, a short copy of
// the message (the user as sender, the typed address fields, the text and
// the names of the attachments) is stored in the copy-to-self folder, a
// normal folder of the home mailbox directory ("COPYSELF.DMM" unless the
// settings name another). Header texts pass through header_text, so a
// typed field cannot add a header line here either.
//
// Failures: a copy that cannot be made is reported here (its error box
// naming the folder); the caller adds nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "compose/outgoing_record.h"
#include "parse/message_summary.h"

namespace dm {

constexpr int error_copy_to_self = 56;
constexpr int question_copy_to_self = 193;
constexpr int str_copies_to_self = 10;
constexpr int str_attachments_heading = 25;

// The copy's text as stored ("\n" line ends; the folder writer keeps them).
std::string copy_to_self_text(const outgoing_record& record);

// Stores the copy when the record asks for it (asking first when the
// settings say so). False after error 56 when it could not be stored.
bool write_copy_to_self(const outgoing_record& record);

// The copy-to-self rules may take the copy (answering true) before it is
// appended; until rules exist nothing takes it.
void set_copy_to_self_rules_hook(std::function<bool(std::string_view text, message_summary& summary)> rules);
// Choosing the folder each time (the settings' "ask for the folder"): the
// folder selector fills this; nullopt = cancelled. Until then the
// configured folder is taken.
void set_copy_to_self_folder_chooser(std::function<std::optional<std::string>()> choose);

}  // namespace dm
