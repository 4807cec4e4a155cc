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

bool field_rule_matches(const rule_record& r, std::string_view upper_line) {
    if (r.trigger == "*") return true;
    if (!r.trigger.empty() && r.trigger[0] == '^')
        return iequals(std::string_view(r.trigger).substr(1), header_value(upper_line));
    return upper_line.find(r.trigger) != std::string_view::npos;
}

// One raw body line: at most rule_line_size - 1 bytes kept, the rest of
// the line dropped, CR and LF at its end removed. False at the end.
bool read_body_line(text_source& in, std::string& line) {
    line.clear();
    int c = in.get();
    if (c < 0) return false;
    for (; c >= 0 && c != '\n'; c = in.get())
        if (line.size() < rule_line_size - 1) line.push_back(static_cast<char>(c));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return true;
}

}  // namespace

void match_rules(std::vector<rule_record>& rules, text_source& in) {
    bool field_rules = false, header_expressions = false;
    std::size_t first_body = rules.size();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rule_record& r = rules[i];
        r.matched = 0;
        r.trigger = ascii_upper(r.trigger);
        if (r.is_end_of_list()) continue;
        if (r.scope < rule_in_headers) field_rules = true;
        if (r.scope == rule_in_headers || r.scope == rule_anywhere) header_expressions = true;
        if ((r.scope == rule_in_body || r.scope == rule_anywhere) && first_body == rules.size()) first_body = i;
    }
    std::string line;
    if (field_rules || header_expressions) {
        for (bool more = true; more;) {
            more = read_header_line(in, line, rule_line_size) >= 0;
            if (line.empty()) break;
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            for (auto& ch : line) ch = static_cast<char>(oem_upper(static_cast<unsigned char>(ch)));
            std::uint16_t bits = field_bits(line);
            if (!header_expressions && bits == 0) continue;
            for (auto& r : rules) {
                if (r.is_end_of_list()) continue;
                if (r.scope == rule_in_headers || r.scope == rule_anywhere) {
                    if (wildcard_match(r.trigger, line)) r.matched |= 1;
                } else if (r.scope < rule_in_headers && (r.scope & bits) != 0) {
                    if (field_rule_matches(r, line)) r.matched |= 1;
                }
            }
        }
    } else if (first_body < rules.size()) {
        while (read_body_line(in, line) && !line.empty()) {
        }
    }
    if (first_body == rules.size()) return;
    while (read_body_line(in, line)) {
        if (line.empty()) continue;
        for (std::size_t i = first_body; i < rules.size(); ++i) {
            rule_record& r = rules[i];
            if ((r.scope == rule_in_body || r.scope == rule_anywhere) && wildcard_match(r.trigger, line))
                r.matched |= 1;
        }
    }
}

}  // namespace dm
