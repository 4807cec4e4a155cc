// The matching passes of the rule engine: which rules of a list a message
// text triggers.
//
// Header pass: each logical header line (folds joined, at most 1039
// characters), upper-cased, is tested by header-field rules whose scope
// shares a bit with the line's field (trigger "*" = any such line, "^TEXT"
// = the value equals TEXT ignoring case, else TEXT occurs in the line,
// field name included) and by expression rules on headers (the wildcard
// expression must match the whole line).
// Body pass: each non-empty raw line of the body (at most 1039 characters,
// up to the end or a 0x1A byte, not upper-cased and not MIME decoded) is
// tested by the expression rules on the body, from the first such rule on.
//
// Failures: none; a rule that cannot match simply stays unmarked.
#pragma once

#include <vector>

#include "parse/text_source.h"
#include "rules/rule_record.h"

namespace dm {

constexpr std::size_t rule_line_size = 1040;  // 1039 characters kept

// Clears every matched mark, upper-cases the triggers in place and sets
// bit 0 of the mark of each rule the message read from `in` triggers. The
// end-of-list marker never matches.
void match_rules(std::vector<rule_record>& rules, text_source& in);

}  // namespace dm
