#include "parse/wildcard.h"

#include <bitset>
#include <vector>

#include "mime/oem.h"

namespace dm {
namespace {

struct token {
    enum kind_t { any_run, one, set, literal } kind = literal;
    std::bitset<256> members;  // for set
    unsigned char c = 0;       // for literal, upper-cased
    bool repeat = false;       // followed by "+"
};

// Parses a pattern; false for a "+" with nothing before it.
bool parse_pattern(std::string_view p, std::vector<token>& out) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '+') {
            if (out.empty() || out.back().kind == token::any_run || out.back().repeat) return false;
            out.back().repeat = true;
            continue;
        }
        token t;
        if (c == '*') {
            t.kind = token::any_run;
        } else if (c == '?') {
            t.kind = token::one;
        } else if (c == '[') {
            t.kind = token::set;
            std::size_t j = i + 1;
            bool invert = j < p.size() && p[j] == '^';
            if (invert) ++j;
            int last = -1;
            for (; j < p.size() && p[j] != ']'; ++j) {
                unsigned char m = static_cast<unsigned char>(p[j]);
                if (m == '-' && last >= 0 && j + 1 < p.size() && p[j + 1] != ']') {
                    unsigned char to = static_cast<unsigned char>(p[++j]);
                    for (int k = last + 1; k <= to; ++k) t.members.flip(static_cast<std::size_t>(k));
                    last = -1;
                    continue;
                }
                t.members.flip(m);
                last = m;
            }
            if (invert) {
                t.members.flip();
                t.members.reset('^');
            }
            i = j;  // at the "]" (or the end)
        } else {
            t.c = oem_upper(c);
        }
        out.push_back(t);
    }
    return true;
}

bool matches_one(const token& t, unsigned char c) {
    switch (t.kind) {
        case token::one: return true;
        case token::set: return t.members.test(c);
        case token::literal: return oem_upper(c) == t.c;
        case token::any_run: return true;
    }
    return false;
}

}  // namespace

bool is_wildcard_text(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool wildcard_match(std::string_view pattern, std::string_view line) {
    std::vector<token> tokens;
    if (!parse_pattern(pattern, tokens)) return false;
    const std::size_t n = tokens.size(), m = line.size();
    // next[j]: the tokens after i match the line from j; row[j]: tokens
    // from i do. Rows are computed backwards from the end of the pattern,
    // each in one pass over the line, so the work is the pattern's length
    // times the line's whatever the pattern holds: nothing backtracks.
    std::vector<char> next(m + 1, 0), row(m + 1, 0);
    next[m] = 1;
    for (std::size_t i = n; i-- > 0;) {
        const token& t = tokens[i];
        row[m] = t.kind == token::any_run ? next[m] : 0;
        for (std::size_t j = m; j-- > 0;) {
            if (t.kind == token::any_run) {
                row[j] = next[j] || row[j + 1];
            } else if (matches_one(t, static_cast<unsigned char>(line[j]))) {
                // With "+", the same token may go on matching from j + 1.
                row[j] = next[j + 1] || (t.repeat && row[j + 1]);
            } else {
                row[j] = 0;
            }
        }
        std::swap(next, row);
    }
    return next[0] != 0;
}

}  // namespace dm
