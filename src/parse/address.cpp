/*
 * Picks one address out of a header value and reduces it either to a display name or to the
 * address proper. Both public results come from small state machines that track double quotes,
 * parentheses and angle brackets over a bounded copy or prefix of the text. The bare address first
 * narrows a list to its leading element, then removes quoted parts and comments, and only then
 * looks for angle brackets. Nothing is kept between calls; the sole side effect is the error
 * message of the two-argument bare_address.
 */
#include "parse/address.h"

#include <array>
#include <cstring>

#include "parse/header.h"
#include "platform/host.h"

namespace dm {
namespace {

constexpr std::size_t address_text_limit = 255;
constexpr std::size_t personal_name_scan = 256;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view skip_space(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return s;
}

// Keeps size - 1 characters: a size of 14 keeps 13. The test for 0 stops the unsigned subtraction
// from wrapping, so sizes 0 and 1 both give an empty text.
std::string cut(std::string_view s, std::size_t size) {
    std::size_t keep = size > 0 ? size - 1 : 0;
    return std::string(s.substr(0, keep));
}

}  // namespace

std::string first_address_element(std::string_view list) {
    while (!list.empty() && list.front() == ' ') list.remove_prefix(1);
    bool in_quotes = false, brace = false;
    int depth = 0;
    std::size_t i = 0;
    for (; i < list.size(); ++i) {
        char c = list[i];
        if (c == '"') in_quotes = !in_quotes;
        else if (c == '{' && !in_quotes && depth == 0) brace = true;
        else if (c == '}' && !in_quotes && depth == 0) brace = false;
        else if (c == '(' && !in_quotes && !brace) ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (c == ',' && !in_quotes && depth == 0 && !brace) break;
    }
    // Without a separating comma i has reached the end, so a lone address is taken whole; a
    // leading comma gives an empty element.
    std::string_view element = trim_right(list.substr(0, i));
    return std::string(element.substr(0, address_text_limit));
}

std::string personal_name(std::string_view address, std::size_t size) {
    // This cut is what makes rest large enough: each input byte is copied at most once, so kept
    // cannot pass 256.
    address = address.substr(0, personal_name_scan);
    // Drop everything in angle brackets that stands outside double quotes
    // (into a buffer on the stack: every message of a rebuild comes here).
    char rest[personal_name_scan];
    std::size_t kept = 0;
    bool in_quotes = false;
    int angle = 0;
    static constexpr auto syntax = [] {
        std::array<bool, 256> t{};
        t['"'] = t['<'] = t['>'] = true;
        return t;
    }();
    for (std::size_t i = 0; i < address.size(); ++i) {
        // Runs of bytes that are none of the three go over whole.
        std::size_t run = i;
        while (run < address.size() && !syntax[static_cast<unsigned char>(address[run])]) ++run;
        if (angle == 0) {
            std::memcpy(rest + kept, address.data() + i, run - i);
            kept += run - i;
        }
        // No quote or bracket is left; going on would read past the end of address.
        if (run == address.size()) break;
        i = run;
        const char c = address[i];
        // Quotes inside angle brackets are ignored, and brackets inside quotes are ordinary text,
        // so "a<b" <f@x> gives a<b.
        if (c == '"' && angle == 0) in_quotes = !in_quotes;
        if (!in_quotes && c == '<') {
            ++angle;
            continue;
        }
        if (!in_quotes && c == '>' && angle > 0) {
            --angle;
            continue;
        }
        if (angle == 0) rest[kept++] = c;
    }
    std::string_view r(rest, kept);
    std::string_view name;
    // A quoted name wins over a parenthesised one, and a missing closing mark lets the name run to
    // the end. For <f@x> alone nothing remains and the result is empty.
    if (auto q = r.find('"'); q != std::string_view::npos) {
        auto e = r.find('"', q + 1);
        name = r.substr(q + 1, e == std::string_view::npos ? std::string_view::npos : e - q - 1);
    } else if (auto p = r.find('('); p != std::string_view::npos) {
        auto e = r.find(')', p + 1);
        name = r.substr(p + 1, e == std::string_view::npos ? std::string_view::npos : e - p - 1);
    } else {
        name = skip_space(r);
    }
    // Trimming comes after the cut, which may itself end the name on a blank.
    return std::string(trim_right(cut(name, size)));
}

std::string bare_address(std::string_view address, std::size_t size) {
    std::string unbalanced;
    std::string result = bare_address(address, size, &unbalanced);
    // Unbalanced text holds at least one quote or parenthesis, so an empty string can only mean
    // that it was balanced.
    if (!unbalanced.empty()) current_host().error(msg_unbalanced_address, unbalanced);
    return result;
}

std::string bare_address(std::string_view address, std::size_t size, std::string* unbalanced) {
    std::string_view text = skip_space(address);
    std::string first;
    if (text.find(',') != std::string_view::npos) first = first_address_element(text);
    else first = std::string(text.substr(0, address_text_limit));
    const std::string_view input = first;

    if (!input.empty() && input.front() != '@' && input.find(':') != std::string_view::npos &&
        (starts_with_nocase(input, "IN:") || starts_with_nocase(input, "DM:") ||
         starts_with_nocase(input, "MHS:")))
        return cut(input, size);

    // Quoted parts go first, then parenthesised comments (nested).
    std::string unquoted;
    bool balanced = true;
    bool in_quotes = false;
    // Quoted text has to go before parentheses are counted, or the name ":-)" would count as
    // unbalanced.
    for (char c : input) {
        if (c == '"') in_quotes = !in_quotes;
        else if (!in_quotes) unquoted.push_back(c);
    }
    if (in_quotes) balanced = false;
    std::string plain;
    int depth = 0;
    for (char c : unquoted) {
        if (c == '(') ++depth;
        else if (c == ')') {
            if (depth > 0) --depth;
            else balanced = false;
        } else if (depth == 0) plain.push_back(c);
    }
    // An unclosed parenthesis drops everything after it: "f@x (Fred" still yields f@x, but is
    // marked unbalanced.
    if (depth != 0) balanced = false;
    if (!balanced && unbalanced) *unbalanced = input;

    std::string result;
    auto lt = plain.find('<');
    auto gt = lt == std::string::npos ? std::string::npos : plain.find('>', lt);
    if (lt != std::string::npos && gt != std::string::npos) {
        auto at = plain.find(" @ ");
        // A form such as "Fred @ x <IN:f>" is returned whole, as its brackets do not hold the
        // complete address.
        if (at != std::string::npos && at < lt && plain.find(':', lt) != std::string::npos)
            return cut(input, size);
        result = plain.substr(lt + 1, gt - lt - 1);
    } else {
        std::string_view p = plain;
        // Reached when a quoted part or comment stood directly before the prefix: (Fred)IN:f@x
        // gives f@x.
        if (starts_with_nocase(p, "IN:") || starts_with_nocase(p, "DM:")) p.remove_prefix(3);
        result = std::string(skip_space(p));
    }

    // A list address (@LIST) keeps the quoted name that stood before it.
    if (!result.empty() && result.front() == '@' && result.find('@', 1) == std::string::npos) {
        auto q = input.find('"');
        auto pos = input.find(result);
        if (q != std::string_view::npos && pos != std::string_view::npos && q < pos) {
            auto e = input.find('"', q + 1);
            if (e != std::string_view::npos && e < pos) {
                // "Fred" <@LIST> becomes "Fred"@LIST, quotes included. This form is held to size -
                // 2 characters, one fewer than the others.
                std::string named = std::string(input.substr(q, e - q + 1)) + result;
                std::size_t keep = size > 1 ? size - 2 : 0;
                result = named.substr(0, keep);
            }
        }
    }
    return std::string(trim_right(cut(result, size)));
}

}  // namespace dm
