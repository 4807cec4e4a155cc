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

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "parse/text_source.h"
#include "parse/wildcard.h"
#include "rules/rule_record.h"

namespace dm {

constexpr std::size_t rule_line_size = 1040;  // 1039 characters kept

// A rule list made ready for many messages: the triggers upper-cased in
// place, the expressions compiled and the passes the list needs noted,
// once. The list must outlive the matcher and keep its rules meanwhile.
class rule_matcher {
public:
    explicit rule_matcher(std::vector<rule_record>& rules);

    // Clears every matched mark and sets bit 0 of the mark of each rule
    // the message read from `in` triggers. The end-of-list marker never
    // matches.
    void match(text_source& in);

private:
    void header_pass(text_source& in);
    void body_pass(text_source& in);

    std::vector<rule_record>& rules_;
    std::vector<std::optional<wildcard_expression>> expressions_;  // per rule
    // The rules that test body lines, in list order: index and expression
    // (none: the body is not read).
    std::vector<std::pair<std::size_t, const wildcard_expression*>> body_rules_;
    bool field_rules_ = false, header_expressions_ = false;
    std::string line_;
};

// One message through a list made ready for it alone.
void match_rules(std::vector<rule_record>& rules, text_source& in);

}  // namespace dm
