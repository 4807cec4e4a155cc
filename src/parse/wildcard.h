// Wildcard expressions, as finding in a folder window matches a line
// (and as rules will match a field): "*" any run (also empty), "?" one
// character, "[...]" one character of a set (ranges "a-z", "^" first
// inverts, a character listed twice drops out again), "+" after a
// character or set any further repetitions of it; other characters match
// themselves after upper-casing both sides in the OEM set. Set membership
// tests the line's character as it stands.
//
// Failures: returned; the caller reports them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace dm {

struct compiled_wildcard;

// Whether text holds "*" or "?", and so is matched as an expression
// rather than looked for as it stands.
bool is_wildcard_text(std::string_view text);

// Whether the whole line matches the expression; false for an expression
// with a "+" that has nothing before it to repeat.
bool wildcard_match(std::string_view pattern, std::string_view line);

// An expression compiled once, for testing it against many lines (a rule
// list over a folder): matches() answers as wildcard_match would.
class wildcard_expression {
public:
    wildcard_expression() = default;
    explicit wildcard_expression(std::string_view pattern);
    bool matches(std::string_view line) const;

private:
    std::string pattern_;
    std::shared_ptr<const compiled_wildcard> compiled_;  // null: the table match
};

}  // namespace dm
