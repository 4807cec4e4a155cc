// Drafts and stationery: unsent messages kept as record files
// "<unique name>.DMO" in the home mailbox directory. A draft is deleted
// once the message built from it is sent; stationery is a template that is
// never used up.
//
// The body is held in the ANSI set while editing and stored in OEM (or in
// ANSI with the file's AN key when OEM lacks one of its characters), so a
// draft reopens with exactly the text it was saved with.
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compose/record_file.h"

namespace dm {

constexpr std::string_view draft_extension = ".DMO";
// The SAVMSG dialog's description field holds what the file's first line
// keeps.
constexpr std::size_t draft_description_max = record_description_width;
// The description kept when a draft is replaced: its first line, at most
// this many characters, trailing blanks removed.
constexpr std::size_t draft_description_read = 62;

// Saves record (its body in ANSI) as a new draft; answers the path, or
// nullopt after the problem was reported.
std::optional<std::string> save_new_draft(const outgoing_record& record, std::string_view description,
                                          bool stationery);

// Rewrites the draft at path in one step, keeping the description on its
// first line.
bool replace_draft(std::string_view path, const outgoing_record& record, bool stationery);

// The description on a draft's first line (empty when it cannot be read).
std::string draft_description(std::string_view path);

// A draft as an editor window opens it: the body in ANSI. nullopt after
// the problem was reported.
std::optional<record_file> load_draft(std::string_view path);

// What a window does with the file it was opened from once the message is
// sent: a draft is deleted, stationery stays.
bool draft_used_up(const record_file& file);

}  // namespace dm
