// Rule files: rule records in rule order, with no count and no terminator.
//
//   .DMQ files (new-mail, closing and copy-to-self rules) start with the
//   first record.
//   Every other file (a general rule set, RULE*.DMV) starts with a 128-byte
//   header: the set's title, NUL-terminated (at most 51 characters, the
//   selector reads the first 52 bytes), the rest zero; records follow from
//   offset 128.
//
// A rewrite goes to a temporary file that is flushed and renamed over the
// old one, under an fcntl lock on a companion file (file_lock), so another
// program reading or saving the same set on a shared disk never sees half
// of one or loses the other's header.
//
// Failures: load never fails (a missing file is an empty set) but tells
// what it could not read; save answers false and leaves errno.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rule_record.h"

namespace dm {

constexpr std::size_t rule_set_header_size = 128;
constexpr std::size_t rule_set_title_max = 51;

struct rule_list {
    // The rules in file order, then the end-of-list marker.
    std::vector<rule_record> rules;
    // The file could not be opened (missing or unreadable).
    bool missing = false;
    // What of the file could not be used ("" when all of it was): a header
    // cut short, a partial last record, records with unknown actions.
    std::string damage;
};

// Whether path is a rule file without the title header (".DMQ", any case).
bool is_plain_rule_file(std::string_view path);

// Reads a rule file. A file that cannot be opened gives just the marker;
// a partial last record and records whose action is not 0-13 are left out
// and named in damage.
rule_list load_rules(std::string_view path);

// The rules of a list as stored: every record but the end-of-list marker.
std::string encode_rules(const std::vector<rule_record>& rules);

// Writes the list back. A rule set keeps the header its file holds; when
// that file no longer exists nothing is written (answers false, errno
// ENOENT). A .DMQ file is created or replaced.
bool save_rules(const std::vector<rule_record>& rules, std::string_view path);

// A new, empty general rule set "RULE<unique>.DMV" in dir with the given
// title (cut to 51 characters); answers its path.
std::optional<std::string> create_rule_set(std::string_view dir, std::string_view title);

// The title stored in a general rule set's header ("" when unreadable).
std::string rule_set_title(std::string_view path);

}  // namespace dm
