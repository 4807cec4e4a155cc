// HTML mail shown as plain text.
//
// html_text turns an HTML document (already decoded from its transfer
// encoding and character set, so UTF-8) into lines of readable text for the
// reader: tags are removed, the contents of <head>, <script>, <style> and
// <template> are dropped, block elements (paragraphs, headings, list items,
// table rows, <br>) break lines, runs of white space collapse outside <pre>,
// character references (&amp; &eacute; &#233; &#xE9;) become their
// characters, list items get "* " or their number, <blockquote> lines get
// "> ", a cell of a table row is set off by a tab, an image shows its alt
// text in brackets, and each link is marked "[n]" after its text and listed
// with its address at the end under "Links:".
//
// Nothing is ever fetched: addresses are only written out as text.
//
// Incremental: feed() takes the document in any pieces and appends the
// text it completes to out; finish() writes what is left and the link list.
// Feeding a document whole or byte by byte gives the same text. Lines end
// with "\n"; no line ends with a blank or a tab; at most one empty line follows
// another line.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

// What a document can make the converter hold: a tag longer than
// max_html_tag is dropped whole; a character reference name longer than
// max_html_entity is text as written; links beyond max_html_links are not
// numbered; an address is cut to max_html_link_length bytes; lists and
// quotations nest at most max_html_depth deep (deeper ones add nothing).
constexpr std::size_t max_html_tag = 16 * 1024;
constexpr std::size_t max_html_entity = 32;
constexpr std::size_t max_html_links = 500;
constexpr std::size_t max_html_link_length = 2000;
constexpr int max_html_depth = 20;

class html_text {
public:
    void feed(std::string_view in, std::string& out);
    void finish(std::string& out);
    // The link addresses found, in the order of their numbers.
    const std::vector<std::string>& links() const { return links_; }

private:
    enum class state { text, tag, comment, entity, raw_text };

    void text_char(char c, std::string& out);
    void tag_end(std::string& out);
    void entity_end(char next, std::string& out);
    void element(std::string_view name, std::string_view attributes, bool closing,
                 std::string& out);
    // Layout: characters, blanks and line breaks as the page has them.
    void put(std::string_view chars, std::string& out);
    void blank();
    void line_break(int lines);
    void start_line(std::string& out);
    // Writes the present line without its trailing blanks and starts a new one.
    void emit_line(std::string& out);

    state state_ = state::text;
    std::string tag_;          // the tag's text between "<" and ">"
    bool tag_overflow_ = false;
    char quote_ = 0;           // the quote a tag's attribute value is in
    std::string entity_;       // after "&"
    int comment_dashes_ = 0;   // "-" seen just before a possible "-->"
    std::string raw_end_;      // the closing tag that ends raw text ("script")
    std::size_t raw_match_ = 0;

    // Layout. The present line is held until it ends, so that its trailing
    // blanks can be dropped.
    std::string line_;
    bool last_blank_ = true;   // the last line written was empty (or none was)
    bool line_empty_ = true;   // the present line has no text yet
    bool space_ = false;       // a blank is due before the next character
    int breaks_ = 0;           // line ends due before the next character (0-2)
    int pre_ = 0;              // inside <pre>
    int skip_ = 0;             // inside <head>, <title> and the like
    int quote_depth_ = 0;      // <blockquote>
    std::vector<std::int64_t> lists_;  // open lists: 0 bullets, n the next number
    int cell_ = 0;             // cells so far in the present table row

    // Links.
    std::vector<std::string> links_;
    std::string link_href_;    // of the open <a>
    std::string link_text_;    // its text so far (to tell a bare address)
    bool in_link_ = false;
};

// The whole document at once.
std::string html_to_text(std::string_view html);

}  // namespace dm
