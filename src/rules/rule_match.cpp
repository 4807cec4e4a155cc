/*
 * Marks the rules a message triggers by reading it once from front to back, header lines first and
 * then body lines. The constructor upper-cases the triggers, builds the wildcard expressions and
 * notes which passes are needed; match then sets bit 0 of matched in the caller's rules. Testing
 * goes line by line, so no trigger can span two lines as the readers deliver them.
 */
#include "rules/rule_match.h"

#include "mime/oem.h"
#include "parse/header.h"
#include "parse/wildcard.h"
#include "platform/fs.h"

namespace dm {
namespace {

struct field_name {
    const char* name;
    std::uint16_t bit;
};
// The colon is part of the name, so "TO:" does not take a line such as "TOTAL: 5".
constexpr field_name fields[] = {
    {"FROM:", rule_from},     {"CC:", rule_cc},         {"TO:", rule_to},
    {"SUBJECT:", rule_subject}, {"REPLY-TO:", rule_reply_to}, {"SENDER:", rule_sender},
};

std::uint16_t field_bits(std::string_view line) {
    std::uint16_t bits = 0;
    for (const auto& f : fields)
        if (starts_with_nocase(line, f.name)) bits |= f.bit;
    return bits;
}

// The plain search needs both sides in upper case already. On "SUBJECT: HELLO AGAIN" the trigger
// "HELLO" matches and "^HELLO" does not, because ^ compares the whole value. A plain trigger is
// also looked for in the field name, and an empty one matches like "*".
bool field_rule_matches(const rule_record& r, std::string_view upper_line) {
    if (r.trigger == "*") return true;
    if (!r.trigger.empty() && r.trigger[0] == '^')
        return iequals(std::string_view(r.trigger).substr(1), header_value(upper_line));
    return upper_line.find(r.trigger) != std::string_view::npos;
}

// One raw body line: at most rule_line_size - 1 bytes kept (the rest of
// a longer line is read and dropped, so a huge line costs no memory), CR
// and LF at its end removed. False at the end.
bool read_body_line(text_source& in, std::string& line) {
    if (!in.read_line(line, rule_line_size)) return false;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
}

bool is_header_expression(const rule_record& r) { return r.scope == rule_in_headers || r.scope == rule_anywhere; }
bool is_body_expression(const rule_record& r) { return r.scope == rule_in_body || r.scope == rule_anywhere; }

}  // namespace

rule_matcher::rule_matcher(std::vector<rule_record>& rules)
    : rules_(rules), expressions_(rules.size()) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rule_record& r = rules[i];
        r.trigger = ascii_upper(r.trigger);
        if (r.is_end_of_list()) continue;
        if (r.scope < rule_in_headers) field_rules_ = true;
        if (is_header_expression(r)) header_expressions_ = true;
        if (is_header_expression(r) || is_body_expression(r)) expressions_[i].emplace(r.trigger);
        // Points into expressions_, which got its full size at construction and must not be
        // resized while body_rules_ is in use.
        if (is_body_expression(r)) body_rules_.emplace_back(i, &*expressions_[i]);
    }
}

void rule_matcher::match(text_source& in) {
    for (auto& r : rules_) r.matched = 0;
    if (field_rules_ || header_expressions_) {
        // Besides testing, this leaves the source at the first body line, where body_pass must
        // start.
        header_pass(in);
    } else if (!body_rules_.empty()) {
        // Only the body is tested: the header is passed over raw.
        while (read_body_line(in, line_) && !line_.empty()) {
        }
    }
    if (!body_rules_.empty()) body_pass(in);
}

void rule_matcher::header_pass(text_source& in) {
    std::string& line = line_;
    for (bool more = true; more;) {
        more = read_header_line(in, line, rule_line_size) >= 0;
        if (line.empty()) break;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        for (auto& ch : line) ch = static_cast<char>(oem_upper(static_cast<unsigned char>(ch)));
        std::uint16_t bits = field_bits(line);
        // Header expressions look at every header line, field rules only at the six named fields.
        if (!header_expressions_ && bits == 0) continue;
        for (std::size_t i = 0; i < rules_.size(); ++i) {
            rule_record& r = rules_[i];
            if (r.is_end_of_list()) continue;
            if (is_header_expression(r)) {
                if (expressions_[i]->matches(line)) r.matched |= 1;
            } else if (r.scope < rule_in_headers && (r.scope & bits) != 0) {
                // scope may combine several field bits: a rule for From and Cc is tested on either
                // line, and one match is enough.
                if (field_rule_matches(r, line)) r.matched |= 1;
            }
        }
    }
}

void rule_matcher::body_pass(text_source& in) {
    std::string& line = line_;
    while (read_body_line(in, line)) {
        // Blank lines are skipped, so an expression that accepts empty text is not triggered by
        // them.
        if (line.empty()) continue;
        for (const auto& [i, expression] : body_rules_)
            if (expression->matches(line)) rules_[i].matched |= 1;
    }
}

void match_rules(std::vector<rule_record>& rules, text_source& in) { rule_matcher(rules).match(in); }

}  // namespace dm
