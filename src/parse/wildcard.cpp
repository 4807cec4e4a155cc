#include "parse/wildcard.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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

// A pattern of at most 63 tokens as a bit-parallel automaton: bit i of
// the state says the first i tokens have matched the line read so far, so
// each character of the line costs a few word operations.
struct compiled_wildcard {
    std::size_t n = 0;
    std::uint64_t stars = 0;                 // bits i where token i is "*"
    std::uint64_t start = 0;                 // the state before the first character
    bool idle = false;                       // start stays start on a character no token takes
    std::array<std::uint64_t, 256> step{};   // bits i where token i (not "*") takes c
    std::array<std::uint64_t, 256> again{};  // bits i + 1 where token i has "+" and takes c
    std::array<std::uint8_t, 256> wakes{};   // c moves the state on from start
    // The longest run of letters every matching line holds (upper-cased),
    // looked for first with a Horspool skip over the line: most lines lack
    // it and are turned down without running the automaton.
    std::string needle;
    std::array<std::uint8_t, 256> shift{};  // by the line's byte at the needle's last place
    std::array<std::uint8_t, 256> upper{};  // oem_upper, kept here for the inner loop

    bool holds_needle(std::string_view line) const {
        const std::size_t m = needle.size();
        if (line.size() < m) return false;
        const auto* t = reinterpret_cast<const unsigned char*>(line.data());
        for (std::size_t i = 0; i + m <= line.size(); i += shift[t[i + m - 1]]) {
            std::size_t k = m;
            while (k > 0 && upper[t[i + k - 1]] == static_cast<unsigned char>(needle[k - 1])) --k;
            if (k == 0) return true;
        }
        return false;
    }

    std::uint64_t closure(std::uint64_t d) const {
        // A "*" may match nothing: from i on to i + 1, through runs of stars.
        for (std::uint64_t more = (d & stars) << 1; more & ~d; more = (d & stars) << 1) d |= more;
        return d;
    }
    bool match(std::string_view line) const {
        if (needle.size() >= 2 && !holds_needle(line)) return false;
        std::uint64_t d = start;
        const auto* p = reinterpret_cast<const unsigned char*>(line.data());
        const auto* end = p + line.size();
        while (p != end) {
            // Before anything has begun to match ("*WORD*" looking for its W),
            // characters that cannot begin a match are passed over at once.
            if (idle && d == start) {
                while (p != end && !wakes[*p]) ++p;
                if (p == end) break;
            }
            unsigned char c = *p++;
            d = ((d & step[c]) << 1) | (d & stars) | (d & again[c]);
            if (!d) return false;
            d = closure(d);
        }
        return (d >> n) & 1;
    }
};

namespace {

std::shared_ptr<const compiled_wildcard> compile(std::string_view pattern) {
    std::vector<token> tokens;
    if (!parse_pattern(pattern, tokens) || tokens.size() > 63) return nullptr;
    auto out = std::make_shared<compiled_wildcard>();
    out->n = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const token& t = tokens[i];
        if (t.kind == token::any_run) {
            out->stars |= std::uint64_t{1} << i;
            continue;
        }
        for (int c = 0; c < 256; ++c) {
            if (!matches_one(t, static_cast<unsigned char>(c))) continue;
            out->step[c] |= std::uint64_t{1} << i;
            if (t.repeat) out->again[c] |= std::uint64_t{1} << (i + 1);
        }
    }
    // Letters in a row that a match must take one after another: a "+"
    // ends the run, since more of its letter may follow.
    std::string run;
    for (const token& t : tokens) {
        if (t.kind == token::literal) run += static_cast<char>(t.c);
        if (t.kind != token::literal || t.repeat) {
            if (run.size() > out->needle.size()) out->needle = run;
            run.clear();
        }
    }
    if (run.size() > out->needle.size()) out->needle = run;
    for (int c = 0; c < 256; ++c) out->upper[c] = oem_upper(static_cast<unsigned char>(c));
    const std::size_t m = out->needle.size();
    out->shift.fill(static_cast<std::uint8_t>(m));
    for (int c = 0; c < 256 && m > 0; ++c)
        for (std::size_t k = 0; k + 1 < m; ++k)
            if (oem_upper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(out->needle[k]))
                out->shift[c] = static_cast<std::uint8_t>(m - 1 - k);
    out->start = out->closure(1);
    out->idle = out->closure(out->start & out->stars) == out->start;
    for (int c = 0; c < 256; ++c)
        out->wakes[c] = ((out->step[c] | out->again[c]) & out->start) != 0;
    return out;
}

// For callers that test one pattern against many lines: each pattern is
// compiled once and kept (a few hundred at most); null when the automaton
// cannot take it.
std::shared_ptr<const compiled_wildcard> compiled(std::string_view pattern) {
    thread_local std::unordered_map<std::string, std::shared_ptr<const compiled_wildcard>> cache;
    auto it = cache.find(std::string(pattern));
    if (it == cache.end()) {
        if (cache.size() > 256) cache.clear();
        it = cache.emplace(std::string(pattern), compile(pattern)).first;
    }
    return it->second;
}

// The match of a pattern too long for the automaton.
bool table_match(std::string_view pattern, std::string_view line) {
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

}  // namespace

bool is_wildcard_text(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool wildcard_match(std::string_view pattern, std::string_view line) {
    if (auto p = compiled(pattern)) return p->match(line);
    return table_match(pattern, line);
}

wildcard_expression::wildcard_expression(std::string_view pattern)
    : pattern_(pattern), compiled_(compile(pattern)) {}

bool wildcard_expression::matches(std::string_view line) const {
    return compiled_ ? compiled_->match(line) : table_match(pattern_, line);
}

}  // namespace dm
