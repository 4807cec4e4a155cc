// The actions of the rule engine that need more than one call into the
// store: the argument context read from the triggering message, the "~"
// expansion of action arguments, the distribution-list update and running
// a program on a copy of the message.
//
// Failures: returned; a failed action is skipped by the engine.
#pragma once

#include <optional>
#include <string>

#include "compose/reply.h"
#include "platform/unique_fd.h"
#include "parse/message_summary.h"
#include "rules/rule_record.h"

namespace dm {

// Longest expanded action argument (the work buffer of 186 bytes).
constexpr std::size_t rule_work_size = 186;

// What the actions take from the triggering message.
struct rule_context {
    std::string header;      // the stored header, up to its empty line
    original_fields fields;  // From, Reply-to, Cc, Subject ...
    std::string file_name;   // the message's file-name field
    // The sender's full address: the Reply-to address, else the From one.
    std::string sender() const;
};
// Reads only the header: a large message that triggers a rule is not
// held in memory for it.
std::optional<rule_context> read_rule_context(const message_summary& s, int folder);

// Whether an action's argument names a file or directory.
bool rule_argument_is_path(std::uint16_t action);

// The rule's argument with its "~" codes filled in (at most 185
// characters). For an argument that is a path, the codes taken from the
// message (~F ~S ~R ~T ~C ~X ~Y) give safe base names, so a sender or
// subject can neither leave the chosen directory nor add a directory.
std::string expand_rule_argument(const rule_record& r, const rule_context& c);
// One text expanded the same way; path_safe as above.
std::string expand_rule_text(std::string_view text, const rule_context& c, bool path_safe);

// The list file an add or remove rule names: the argument when it names an
// existing file, else the file of that name in the home mailbox directory.
std::string rule_list_path(std::string_view argument);
// Adds the sender to, or removes it from, the list of the rule.
bool update_sender_list(const rule_record& r, const rule_context& c);

// The argument vector of a run-program rule: the command split into words
// first, each word then expanded; a literal "%s" in a word becomes the
// path, and a command without "%" gets the path as a last argument.
std::vector<std::string> rule_program_arguments(std::string_view command, std::string_view path,
                                                const rule_context& c);
// A new private temporary file (0600, in the settings' temporary
// directory) for a rule's copy of a message; path receives its name. The
// descriptor is not open when it failed.
unique_fd rule_temp_file(std::string& path);

// Writes the message's text to a new temporary file and starts the rule's
// program on it (not waited for; the file is left for the program).
bool run_rule_program(const rule_record& r, const message_summary& s, int folder, const rule_context& c);

}  // namespace dm
