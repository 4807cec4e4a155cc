/*
 * Checks that rule_scope_of() turns letters or a word into scope bits and that rule_fields_text()
 * shows those bits as fixed letter columns or as <Exp>.
 */
#include "rules/rule_text.h"

#include <gtest/gtest.h>

namespace dm {
namespace {

TEST(RuleText, ScopesNamedByLettersOrWordsAndShownBack) {
    struct {
        const char* text;
        std::optional<std::uint16_t> scope;
        const char* fields;
    } cases[] = {
        {"F", rule_from, "F    "},
        {"fs", rule_from | rule_subject, "F  S "},
        {"FCTSRE", 63, "FCTSR"},  // Sender has no letter in the list
        {"body", rule_in_body, "<Exp>"},
        {"Anywhere", rule_anywhere, "<Exp>"},
        {"headers", rule_in_headers, "<Exp>"},
        {"FX", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rule_scope_of(c.text), c.scope) << c.text;
        // A text naming no scope has nothing to show back: in FX the X spoils the valid F.
        if (!c.scope) continue;
        rule_record r;
        r.scope = *c.scope;
        EXPECT_EQ(rule_fields_text(r), c.fields) << c.text;
    }
}

}  // namespace
}  // namespace dm
