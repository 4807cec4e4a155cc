/*
 * Checks which rules match a message by running the matcher over its text and reading the mark
 * left on each rule. The scope bits choose the header fields, the headers, the body or both, and
 * the trigger says what to look for there. A table covers single rules, and the tests after it
 * cover folded header lines and the changes the matcher makes to the list it is given.
 */
#include "rules/rule_match.h"

#include <gtest/gtest.h>

#include <string>

namespace dm {
namespace {

struct match_case {
    const char* what;
    std::uint16_t scope;
    std::string trigger;
    std::string message;
    bool matches;
};

// Builds a list of one rule and the end marker. The matcher reports through the list it is given,
// so the answer is read from bit 0 of the rule's mark afterwards.
bool triggers(std::uint16_t scope, const std::string& trigger, const std::string& message) {
    rule_record r;
    r.scope = scope;
    r.trigger = trigger;
    std::vector<rule_record> rules = {r, end_of_list_marker()};
    text_source in(message);
    match_rules(rules, in);
    return rules[0].matched & 1;
}

TEST(RuleMatch, HeaderFieldAndExpressionRules) {
    const std::string joe = "From: joe smith\nSubject: urgent reply\n\nabc\nABC\n";
    const std::string office = "From: Joe Smith (office)\nTo: ann@x\n\nbody\n";
    // Sets depend on case: x-abc: 1 fits [A-Z]+-[A-Z]+: 1 because header lines are upper-cased
    // first, while the body line abc is left alone and does not fit [A-Z]+. In the last row the
    // literal is closed after \x1a because the A of AFTER is a hex digit and would be taken into
    // the escape.
    const match_case cases[] = {
        {"a lone star matches any line of the field", rule_from, "*", office, true},
        {"a lone star needs the field", rule_cc, "*", office, false},
        {"caret compares the whole value ignoring case", rule_from, "^JOE SMITH", joe, true},
        {"caret does not match a longer value", rule_from, "^JOE SMITH", office, false},
        {"plain text occurs anywhere in the line", rule_from, "SMITH", office, true},
        {"plain text is matched without regard to case", rule_from, "smith", joe, true},
        {"the field name is part of the searched text", rule_from, "FROM", joe, true},
        {"another field's bit does not look at From", rule_subject, "SMITH", joe, false},
        {"scope 0 never matches", 0, "*", joe, false},
        {"header expression over the whole line", rule_in_headers, "*URGENT*", joe, true},
        {"header expression must match the whole line", rule_in_headers, "URGENT", joe, false},
        {"header expressions do not see the body", rule_in_headers, "ABC", joe, false},
        {"body sets match upper case only", rule_in_body, "[A-Z]+", "Subject: x\n\nabc\n", false},
        {"body set matches an upper-case line", rule_in_body, "[A-Z]+", "Subject: x\n\nABC\n", true},
        {"header lines are upper-cased before a set", rule_in_headers, "[A-Z]+-[A-Z]+: 1", "x-abc: 1\n\n", true},
        {"body rules do not see the header", rule_in_body, "*URGENT*", joe, false},
        {"anywhere sees the body", rule_anywhere, "ABC", joe, true},
        {"anywhere sees the header", rule_anywhere, "TO: ANN@X", office, true},
        {"the body stops at a 0x1A byte", rule_in_body, "AFTER", "S: x\n\nbefore\n\x1a" "AFTER\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(triggers(c.scope, c.trigger, c.message), c.matches) << c.what;
}

TEST(RuleMatch, FoldedHeaderLineIsOneLine) {
    // The fold's line end goes and its leading blank stays.
    EXPECT_TRUE(triggers(rule_subject, "LUNCH ON  FRIDAY", "Subject: lunch on\n  friday\n\nbody\n"));
    // Both bytes of the CRLF must go. A carriage return left before the tab would make this
    // whole-line expression fail.
    EXPECT_TRUE(triggers(rule_in_headers, "SUBJECT: LUNCH ON\tFRIDAY", "Subject: lunch on\r\n\tfriday\r\n\r\n"));
    // The empty line ends the header, so friday is body text here and not a continuation of the
    // subject.
    EXPECT_FALSE(triggers(rule_subject, "FRIDAY", "Subject: lunch on\n\nfriday\n"));
}

TEST(RuleMatch, MarksAreClearedAndTriggersUpperCased) {
    rule_record a, b;
    a.scope = rule_from;
    a.trigger = "nobody";
    // A mark left over from an earlier run; if it were not cleared, the rule would seem to match
    // this message too.
    a.matched = 1;
    b.scope = rule_in_body;
    b.trigger = "*words*";
    std::vector<rule_record> rules = {a, b, end_of_list_marker()};
    std::string m = "From: me\n\nSOME WORDS HERE\n";
    text_source in(m);
    match_rules(rules, in);
    EXPECT_EQ(rules[0].matched, 0);
    // The upper-cased trigger is written back into the caller's list, so the rule itself is
    // changed by matching.
    EXPECT_EQ(rules[0].trigger, "NOBODY");
    EXPECT_EQ(rules[1].matched, 1);
    EXPECT_EQ(rules[2].matched, 0);
}

}  // namespace
}  // namespace dm
