/*
 * Turns HTML, fed in pieces of any size, into plain text lines followed by a numbered list of
 * links. feed runs each byte through a state machine kept in members, so a tag or reference may be
 * split between pieces. Text goes through text_char to put, and a finished tag through tag_end to
 * element, which tracks lists, quotes, links and preformatting. Line breaks are only noted in
 * breaks_ and take effect when the next text arrives. finish must be called last, to write the
 * pending line and the links. References come out as UTF-8 and other bytes pass unchanged, so the
 * input has to be UTF-8 too.
 */
#include "mime/html_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "mime/charset.h"
#include "mime/oem.h"

namespace dm {
namespace {

// The named references of the Latin-1 range, for U+00A0 to U+00FF in order.
constexpr std::array<std::string_view, 96> latin1_names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct named_reference {
    std::string_view name;
    char32_t code;
};

// Other references common in mail.
constexpr named_reference other_names[] = {
    {"amp", '&'},        {"lt", '<'},         {"gt", '>'},         {"quot", '"'},
    {"apos", '\''},      {"OElig", 0x152},    {"oelig", 0x153},    {"Scaron", 0x160},
    {"scaron", 0x161},   {"Yuml", 0x178},     {"fnof", 0x192},     {"circ", 0x2C6},
    {"tilde", 0x2DC},    {"ensp", 0x2002},    {"emsp", 0x2003},    {"thinsp", 0x2009},
    {"zwnj", 0x200C},    {"zwj", 0x200D},     {"lrm", 0x200E},     {"rlm", 0x200F},
    {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},   {"rsquo", 0x2019},
    {"sbquo", 0x201A},   {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"bdquo", 0x201E},
    {"dagger", 0x2020},  {"Dagger", 0x2021},  {"bull", 0x2022},    {"hellip", 0x2026},
    {"permil", 0x2030},  {"prime", 0x2032},   {"Prime", 0x2033},   {"lsaquo", 0x2039},
    {"rsaquo", 0x203A},  {"oline", 0x203E},   {"euro", 0x20AC},    {"trade", 0x2122},
    {"larr", 0x2190},    {"uarr", 0x2191},    {"rarr", 0x2192},    {"darr", 0x2193},
    {"harr", 0x2194},    {"minus", 0x2212},   {"infin", 0x221E},   {"ne", 0x2260},
    {"le", 0x2264},      {"ge", 0x2265},      {"hearts", 0x2665},  {"check", 0x2713},
};

// 0 when the name is not known.
char32_t named_code(std::string_view name) {
    // The position gives the code: "eacute" is entry 73, and 0xA0 + 73 is 0xE9. Case counts here,
    // because "Eacute" is another character.
    for (std::size_t i = 0; i < latin1_names.size(); ++i)
        if (latin1_names[i] == name) return static_cast<char32_t>(0xA0 + i);
    for (const auto& r : other_names)
        if (r.name == name) return r.code;
    return 0;
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only text is folded, so prefix must be given in lower case.
bool ieq_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

// A numeric reference ("#233", "#xE9") as a character; U+FFFD for values
// no character has. The codes 0x80-0x9F mean what Windows-1252 has there,
// as browsers read them.
char32_t numeric_code(std::string_view digits) {
    bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
    if (hex) digits.remove_prefix(1);
    // "&#;" and "&#x;" answer 0, "not a reference", and so stay visible as text.
    if (digits.empty()) return 0;
    std::uint32_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return 0;
        v = v * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        // Holding the value just above the range keeps the next step, at most 0x110000 * 16 + 15,
        // within 32 bits, however many digits follow.
        if (v > 0x10FFFF) v = 0x110000;  // stays out of range
    }
    // "&#128;" thus gives the euro sign, U+20AC, and not a control character.
    if (v >= 0x80 && v <= 0x9F) return ansi_to_unicode(static_cast<unsigned char>(v));
    // A zero value cannot be passed on as 0, which callers take to mean that there was no
    // reference.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
    return v;
}

// The character a reference stands for, 0 when it is not one.
char32_t reference_code(std::string_view ref) {
    if (!ref.empty() && ref[0] == '#') return numeric_code(ref.substr(1));
    return named_code(ref);
}

// Character references in an attribute value.
std::string decode_references(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '&') {
            out += v[i];
            continue;
        }
        std::size_t j = i + 1;
        // Takes at most max_html_entity characters, with "#" allowed only as the first of them.
        while (j < v.size() && j - i <= max_html_entity && (is_alnum(v[j]) || (j == i + 1 && v[j] == '#')))
            ++j;
        // Without its ";" a reference followed by "=" is part of an address
        // ("?a=1&copy=2"), as browsers read it.
        bool open_ended = j >= v.size() || v[j] != ';';
        char32_t c = open_ended && j < v.size() && v[j] == '=' ? 0 : reference_code(v.substr(i + 1, j - i - 1));
        if (c == 0) {
            // Only the "&" is copied here; the loop then copies the characters after it as
            // ordinary text.
            out += '&';
            continue;
        }
        append_utf8(c, out);
        // In "x&amp;y" i moves from 1 to the ";" at 5 and the loop goes on with "y". Without a ";"
        // it stops one short, so that the character after the reference is read again.
        i = (j < v.size() && v[j] == ';') ? j : j - 1;
    }
    return out;
}

// The value of attribute `name` in a tag's attribute text, references
// decoded; empty when it is not there.
std::string attribute(std::string_view text, std::string_view name) {
    // Walks the attributes from the left and returns the first one of that name, so a repeated
    // attribute has no effect. An attribute without a value gives the same empty answer as a
    // missing one.
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (is_space(text[i]) || text[i] == '/')) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_space(text[i]) && text[i] != '=' && text[i] != '/') ++i;
        std::string_view n = text.substr(start, i - start);
        while (i < text.size() && is_space(text[i])) ++i;
        std::string_view value;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && is_space(text[i])) ++i;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                char q = text[i++];
                std::size_t end = text.find(q, i);
                // A value whose closing quote is missing runs to the end of the tag.
                if (end == std::string_view::npos) end = text.size();
                value = text.substr(i, end - i);
                i = end + 1;
            } else {
                // An unquoted value ends at white space alone, so the slashes of an address stay
                // in it.
                std::size_t vs = i;
                while (i < text.size() && !is_space(text[i])) ++i;
                value = text.substr(vs, i - vs);
            }
        }
        if (n.size() == name.size() && ieq_prefix(n, name)) return decode_references(value);
        // Makes the loop move on even when nothing was taken.
        if (n.empty() && i == start) ++i;
    }
    return {};
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Elements whose contents are never shown, read as raw text up to their
// closing tag.
bool is_raw_element(std::string_view n) {
    // This and the two tests below compare exactly; tag_end has already put the name in lower
    // case.
    return n == "script" || n == "style" || n == "title" || n == "template";
}

// Elements that stand on lines of their own, with an empty line around them.
bool is_paragraph_element(std::string_view n) {
    return n == "p" || n == "h1" || n == "h2" || n == "h3" || n == "h4" || n == "h5" || n == "h6" ||
           n == "blockquote" || n == "pre" || n == "table" || n == "dl" || n == "figure" ||
           n == "ul" || n == "ol";
}

// Elements that start a new line.
bool is_line_element(std::string_view n) {
    return n == "div" || n == "li" || n == "tr" || n == "dt" || n == "dd" || n == "section" ||
           n == "article" || n == "header" || n == "footer" || n == "nav" || n == "address" ||
           n == "form" || n == "fieldset" || n == "center" || n == "main" || n == "aside" ||
           n == "caption" || n == "legend" || n == "option" || n == "body" || n == "html" ||
           n == "figcaption" || n == "details" || n == "summary";
}

}  // namespace

void html_text::feed(std::string_view in, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        switch (state_) {
            case state::text:
                if (c == '<') {
                    state_ = state::tag;
                    tag_.clear();
                    tag_overflow_ = false;
                    quote_ = 0;
                } else if (c == '&') {
                    state_ = state::entity;
                    entity_.clear();
                } else {
                    text_char(c, out);
                }
                break;
            case state::tag:
                if (tag_.empty() && !tag_overflow_ && !is_letter(c) && c != '/' && c != '!' && c != '?') {
                    // "<" not starting a tag ("a < b") is text.
                    state_ = state::text;
                    text_char('<', out);
                    // The character is read again as text. At i = 0 the decrement wraps and the
                    // loop's increment brings it back to 0.
                    --i;
                    break;
                }
                // Inside a quoted value ">" does not end the tag, as in alt="a>b".
                if (quote_) {
                    if (c == quote_) quote_ = 0;
                } else if (c == '>') {
                    tag_end(out);
                    break;
                } else if ((c == '"' || c == '\'') && !tag_.empty()) {
                    // A quote opens a value only right after "=", so a stray apostrophe in a tag
                    // does not swallow the text behind it.
                    std::size_t k = tag_.find_last_not_of(" \t\r\n\f");
                    if (k != std::string::npos && tag_[k] == '=') quote_ = c;
                }
                // Bytes over the limit are dropped, but quotes are still followed, so the end of
                // an overlong tag is found in the right place.
                if (tag_.size() < max_html_tag) tag_ += c;
                else tag_overflow_ = true;
                if (tag_ == "!--") {
                    state_ = state::comment;
                    comment_dashes_ = 0;
                }
                break;
            case state::comment:
                if (c == '-') {
                    ++comment_dashes_;
                } else {
                    // Two or more dashes directly before ">" end the comment; any other character
                    // starts the count again.
                    if (c == '>' && comment_dashes_ >= 2) state_ = state::text;
                    comment_dashes_ = 0;
                }
                break;
            case state::entity:
                if (entity_.size() < max_html_entity &&
                    (is_alnum(c) || (c == '#' && entity_.empty()))) {
                    entity_ += c;
                } else {
                    state_ = state::text;
                    // The state is set back first, and then the character that ended the reference
                    // is read again unless it was the ";". It may be a "<" that starts a tag.
                    entity_end(c, out);
                    if (c != ';') --i;  // read again as text
                }
                break;
            case state::raw_text: {
                char l = lower(c);
                if (l == raw_end_[raw_match_]) {
                    if (++raw_match_ == raw_end_.size()) {
                        state_ = state::tag;
                        // Goes on as if "/script", say, had been read as a tag, so that blanks
                        // before the ">" are allowed.
                        tag_.assign(raw_end_, 1, std::string::npos);
                        tag_overflow_ = false;
                        quote_ = 0;
                    }
                } else {
                    // "<" occurs only at the start of raw_end_, so after a mismatch the match can
                    // restart at 1 or 0 and nowhere else: "<</script" is still found.
                    raw_match_ = c == '<' ? 1 : 0;
                }
                break;
            }
        }
    }
}

void html_text::finish(std::string& out) {
    // The 0 stands for the end of the text and cannot continue a name, so a final "&amp" still
    // gives "&". An unfinished tag or comment is dropped.
    if (state_ == state::entity) entity_end(0, out);
    state_ = state::text;
    // Breaks still waiting in breaks_ are not written, so the text does not end in empty lines.
    if (!line_empty_) emit_line(out);
    if (links_.empty()) return;
    // last_blank_ is also true when nothing has been written, so a result of links alone has no
    // empty line before it.
    if (!last_blank_) out += '\n';
    out += "Links:\n";
    for (std::size_t n = 0; n < links_.size(); ++n) {
        out += '[';
        out += std::to_string(n + 1);
        out += "] ";
        out += links_[n];
        out += '\n';
    }
}

void html_text::text_char(char c, std::string& out) {
    if (skip_ > 0) return;
    if (static_cast<unsigned char>(c) < 0x20 && !is_space(c)) return;  // controls show nothing
    if (pre_ > 0) {
        if (c == '\r') return;
        if (c == '\n') {
            // A line of preformatted text ends, empty or not.
            start_line(out);
            emit_line(out);
            line_empty_ = true;
            return;
        }
        if (c == '\t' || c == ' ' || c == '\f') {
            // An empty put starts the line, with its pending breaks and quote marks, before the
            // blank is added; an indented line thus keeps its indentation.
            if (line_empty_) put({}, out);
            line_ += c == '\f' ? ' ' : c;
            return;
        }
        put(std::string_view(&c, 1), out);
        return;
    }
    if (is_space(c)) {
        // Outside preformatted text a run of white space is only remembered, and put writes it as
        // one blank.
        blank();
        return;
    }
    put(std::string_view(&c, 1), out);
}

void html_text::entity_end(char next, std::string& out) {
    char32_t code = 0;
    // A named reference needs its ";" unless what follows cannot continue a
    // name (the older form "&amp " that mail still has).
    if (!entity_.empty() && (next == ';' || !is_alnum(next))) code = reference_code(entity_);
    if (code == 0) {
        // What is no reference is shown as it was written, with its ";" if it had one.
        text_char('&', out);
        for (char c : entity_) text_char(c, out);
        if (next == ';') text_char(';', out);
        return;
    }
    if (code == '\n' || code == '\t' || code == ' ' || code == '\r') {
        // White space written as a reference behaves like typed white space: it collapses, or in
        // preformatted text it is kept.
        text_char(static_cast<char>(code), out);
        return;
    }
    if (code < 0x20) return;
    std::string utf8;
    append_utf8(code, utf8);
    // U+00A0 goes out as C2 A0, neither of which is_space accepts, so no-break spaces do not
    // collapse.
    for (char c : utf8) text_char(c, out);
}

void html_text::tag_end(std::string& out) {
    // Must come before element(), which may switch to raw_text.
    state_ = state::text;
    // An overlong tag is ignored as a whole, since its attributes are incomplete.
    if (tag_overflow_ || tag_.empty()) return;
    if (tag_[0] == '!' || tag_[0] == '?') return;  // declarations, processing instructions
    bool closing = tag_[0] == '/';
    std::string_view t = tag_;
    if (closing) t.remove_prefix(1);
    std::size_t n = 0;
    while (n < t.size() && (is_alnum(t[n]) || t[n] == '-' || t[n] == ':')) ++n;
    std::string name;
    for (std::size_t k = 0; k < n; ++k) name += lower(t[k]);
    element(name, t.substr(n), closing, out);
}

void html_text::element(std::string_view name, std::string_view attributes, bool closing,
                        std::string& out) {
    bool self_closing = !attributes.empty() && attributes.back() == '/';
    if (name.empty()) return;
    // Self-closing forms are left out because no closing tag would follow to end the raw text.
    if (!closing && !self_closing && is_raw_element(name)) {
        state_ = state::raw_text;
        raw_end_ = "</" + std::string(name);
        raw_match_ = 0;
        return;
    }
    if (name == "head") {
        // A switch and not a depth: one closing tag, or the start of the body, shows text again
        // however many heads were opened.
        skip_ = closing ? 0 : 1;
        return;
    }
    if (name == "body") skip_ = 0;
    if (name == "br") {
        // Counts up instead of taking the larger value as line_break does: one br ends the line,
        // two leave an empty line, and further ones add nothing.
        if (skip_ == 0) breaks_ = std::min(breaks_ + 1, 2);
        return;
    }
    if (name == "pre") {
        // The limits keep a stray closing tag from going below 0 and deep nesting from growing
        // without end.
        pre_ = closing ? std::max(pre_ - 1, 0) : std::min(pre_ + 1, max_html_depth);
        line_break(2);
        return;
    }
    if (name == "blockquote") {
        line_break(2);
        if (closing) quote_depth_ = std::max(quote_depth_ - 1, 0);
        else if (quote_depth_ < max_html_depth) ++quote_depth_;
        return;
    }
    if (name == "ul" || name == "ol") {
        // An outermost list is set off by an empty line, a nested one only starts a new line.
        line_break(lists_.empty() ? 2 : 1);
        if (closing) {
            if (!lists_.empty()) lists_.pop_back();
            if (lists_.empty()) line_break(2);
        } else if (lists_.size() < static_cast<std::size_t>(max_html_depth)) {
            // Zero marks a bulleted list, so the numbers of an ordered list must start at 1 or
            // more.
            std::int64_t first = 0;
            if (name == "ol") {
                // The message chooses the number; any value of an int is
                // taken, and counting on from it cannot overflow.
                first = std::strtoll(attribute(attributes, "start").c_str(), nullptr, 10);
                // A missing or unreadable start gives 0 and so 1; "5" is kept, and a value too
                // large for the range also becomes 1.
                if (first < 1 || first > INT32_MAX) first = 1;
            }
            lists_.push_back(first);
        }
        return;
    }
    if (name == "li") {
        line_break(1);
        if (closing) return;
        // Two blanks for each level below the first: an item three lists deep is indented by 4. An
        // item outside any list gets a plain bullet.
        std::string marker(lists_.size() > 1 ? 2 * (lists_.size() - 1) : 0, ' ');
        if (!lists_.empty() && lists_.back() > 0) {
            marker += std::to_string(lists_.back()++);
            marker += ". ";
        } else {
            marker += "* ";
        }
        put(marker, out);
        return;
    }
    if (name == "tr") {
        line_break(1);
        cell_ = 0;
        return;
    }
    if (name == "td" || name == "th") {
        // The tab goes before every cell but the first of a row, so cells "a" and "b" give a, tab,
        // b. cell_ is not counted up for closing tags.
        if (!closing && cell_++ > 0) {
            put("\t", out);
            space_ = false;
        }
        return;
    }
    if (name == "hr") {
        line_break(2);
        put("----------------------------------------", out);
        line_break(2);
        return;
    }
    if (name == "img") {
        // The string is built while attribute's temporary result, which trim's view points into,
        // still exists.
        std::string alt(trim(attribute(attributes, "alt")));
        if (!alt.empty()) {
            std::string shown = "[";
            for (char c : alt) shown += is_space(c) ? ' ' : c;
            shown += ']';
            // Going through put makes the text part of an open link, so a linked picture has link
            // text too.
            put(shown, out);
        }
        return;
    }
    if (name == "a") {
        if (!closing) {
            // Line ends, tabs and other controls are no part of an address.
            link_href_.clear();
            for (char c : attribute(attributes, "href"))
                if (static_cast<unsigned char>(c) >= 0x20) link_href_ += c;
            // Copied before it is assigned, because trim's view points into link_href_ itself.
            link_href_ = std::string(trim(link_href_));
            if (link_href_.size() > max_html_link_length) link_href_.resize(max_html_link_length);
            link_text_.clear();
            // An anchor without an address is no link. An opening tag inside an open link replaces
            // it, and the first one gets no number.
            in_link_ = !link_href_.empty();
            return;
        }
        if (!in_link_) return;
        // Cleared before put writes the number below, which would otherwise be gathered as link
        // text.
        in_link_ = false;
        // in_link_ is true only for an address that is not empty, so href[0] exists.
        std::string_view href = link_href_;
        std::string_view text = trim(link_text_);
        // Addresses within the page and scripts lead nowhere a reader of
        // mail can follow; an address that is its own text needs no note.
        if (href[0] == '#' || ieq_prefix(href, "javascript:")) return;
        if (text == href || (ieq_prefix(href, "mailto:") && text == href.substr(7))) return;
        // Links over the limit keep their text but get no number.
        if (links_.size() >= max_html_links) return;
        links_.emplace_back(href);
        // The size after adding is the number that finish prints before this address.
        put("[" + std::to_string(links_.size()) + "]", out);
        return;
    }
    if (is_paragraph_element(name)) {
        line_break(2);
        return;
    }
    if (is_line_element(name)) line_break(1);
}

void html_text::put(std::string_view chars, std::string& out) {
    if (skip_ > 0) return;
    // Comes first, since it may end the old line and so make line_empty_ true for the block below,
    // which starts the new line with the current quote marks.
    start_line(out);
    if (line_empty_) {
        for (int q = 0; q < quote_depth_; ++q) line_ += "> ";
        line_empty_ = false;
        space_ = false;
    }
    // The blank is dropped after a tab, so white space at the start of a table cell does not show.
    if (space_ && line_.back() != '\t') line_ += ' ';
    space_ = false;
    line_.append(chars);
    if (in_link_ && link_text_.size() < max_html_link_length) link_text_.append(chars);
}

void html_text::blank() {
    // Blanks at the start of a line are not kept.
    if (!line_empty_) space_ = true;
    if (in_link_ && !link_text_.empty()) link_text_ += ' ';
}

void html_text::line_break(int lines) {
    if (skip_ > 0) return;
    // Requests merge to the largest: a closing and an opening paragraph, 2 each, still make 2. On
    // an empty line with nothing pending there is nothing to break.
    if (!line_empty_ || breaks_ > 0) breaks_ = std::max(breaks_, lines);
    space_ = false;
}

void html_text::start_line(std::string& out) {
    if (breaks_ == 0) return;
    // With "a" on the line, 1 just writes "a", while 2 writes "a" and then an empty line.
    int empty_lines = breaks_;
    if (!line_empty_) {
        emit_line(out);
        --empty_lines;
    }
    if (empty_lines > 0) emit_line(out);
    breaks_ = 0;
    space_ = false;
}

void html_text::emit_line(std::string& out) {
    std::string_view l = line_;
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.remove_suffix(1);
    // No empty lines at the start (last_blank_ starts true), never two in
    // a row.
    if (!(l.empty() && last_blank_)) {
        out.append(l);
        out += '\n';
        last_blank_ = l.empty();
    }
    line_.clear();
    line_empty_ = true;
}

std::string html_to_text(std::string_view html) {
    // A new converter for each call, so link numbers start at 1 again.
    html_text h;
    std::string out;
    h.feed(html, out);
    h.finish(out);
    return out;
}

}  // namespace dm
