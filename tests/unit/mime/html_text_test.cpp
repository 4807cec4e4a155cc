/*
 * Checks the conversion of HTML to plain UTF-8 text: line breaks at blocks, character references,
 * lists, quotes, images, links, and the limits kept on hostile input. The convert helper feeds a
 * text both whole and byte by byte, so tags and references cut between two feeds are covered as
 * well. The output is complete only after finish, which closes the last line and adds the list of
 * links. Two tests keep the html_text object themselves because they also look at its links.
 */
#include "mime/html_text.h"

#include <gtest/gtest.h>

#include "mime_test_env.h"

namespace dm {
namespace {

std::string convert(std::string_view in) {
    return test::whole_and_bytewise(in, [](std::string_view s, std::size_t step) {
        html_text h;
        std::string out;
        for (std::size_t i = 0; i < s.size(); i += step) h.feed(s.substr(i, step), out);
        h.finish(out);
        return out;
    });
}

TEST(HtmlText, TagsGoAndBlocksBreakLines) {
    // Breaks do not add up: four <br> in a row leave one empty line, just as two do. Paragraphs
    // and headings are set off by an empty line, a div only by a line end, and table cells by a
    // tab. A "<" that begins no tag is text, white space inside pre stays as written, and a
    // paragraph of blanks leaves nothing.
    struct {
        std::string in, out;
    } cases[] = {
        {"<p>Hello <b>there</b>,</p><p>second   paragraph\nacross lines</p>",
         "Hello there,\n\nsecond paragraph across lines\n"},
        {"one<br>two<br><br>three<br><br><br><br>four", "one\ntwo\n\nthree\n\nfour\n"},
        {"<div>a</div><div>b</div>", "a\nb\n"},
        {"<html><head><title>Not shown</title><style>p {color: red}</style></head>"
         "<body><p>Shown</p><script>if (a < b) document.write('no');</script></body></html>",
         "Shown\n"},
        {"<!-- a comment with <p>tags</p> -->after", "after\n"},
        {"<!DOCTYPE html><?xml version=\"1.0\"?>text", "text\n"},
        {"<pre>  two  spaces\n\n\tand a tab</pre>after", "  two  spaces\n\n\tand a tab\n\nafter\n"},
        {"<h1>Title</h1>body", "Title\n\nbody\n"},
        {"a < b and c<3", "a < b and c<3\n"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td> d</td></tr></table>",
         "a\tb\nc\td\n"},
        {"<p>   </p><p>x</p>", "x\n"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.in;
}

TEST(HtmlText, CharacterReferencesBecomeCharacters) {
    // The number 150 is a control code in Unicode and is read as the windows-1252 en dash, U+2013.
    // Zero, a surrogate and a number past 0x10FFFF become U+FFFD. An unknown name and a lone "&"
    // stay as written, while "&amp" counts without its semicolon.
    struct {
        std::string in, out;
    } cases[] = {
        {"caf&eacute; &amp; cr&#232;me &#xE9;t&#XE9;", "caf\u00e9 & cr\u00e8me \u00e9t\u00e9\n"},
        {"&lt;tag&gt; &quot;q&quot; &apos;", "<tag> \"q\" '\n"},
        {"50&euro; &mdash; &hellip;", "50\u20ac \u2014 \u2026\n"},
        {"a&nbsp;b", "a\u00a0b\n"},
        {"&#150; is an en dash", "\u2013 is an en dash\n"},
        {"&#0; &#xD800; &#99999999;", "\ufffd \ufffd \ufffd\n"},
        {"AT&T &unknown; &amp &", "AT&T &unknown; & &\n"},
        {"&#x1F600;", "\U0001F600\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(c.in), c.out) << c.in;
}

TEST(HtmlText, ListsQuotesAndImages) {
    // An item without an end tag is closed by the next one, and the inner list is indented by two
    // blanks.
    EXPECT_EQ(convert("<ul><li>one<li>two<ul><li>inner</li></ul></li></ul>after"),
              "* one\n* two\n  * inner\n\nafter\n");
    EXPECT_EQ(convert("<ol start=\"3\"><li>c</li><li>d</li></ol>"), "3. c\n4. d\n");
    // The largest start a message can give counts on without overflowing;
    // one past it, or garbage, starts at 1.
    EXPECT_EQ(convert("<ol start=\"2147483647\"><li>c</li><li>d</li></ol>"), "2147483647. c\n2147483648. d\n");
    EXPECT_EQ(convert("<ol start=\"99999999999999999999\"><li>c</li></ol>"), "1. c\n");
    // Each open blockquote puts one "> " before the line. The empty line at a change of depth
    // carries no marks.
    EXPECT_EQ(convert("<p>He wrote:</p><blockquote>first<br>second<blockquote>deeper</blockquote>"
                      "</blockquote>reply"),
              "He wrote:\n\n> first\n> second\n\n> > deeper\n\nreply\n");
    // An image is shown by its alt text in brackets, with references decoded. One without alt
    // leaves nothing, and the src address does not appear in either case.
    EXPECT_EQ(convert("<img src=\"http://tracker.example/p.gif\" alt=\"Logo &amp; name\">"
                      "<img src=\"cid:x\">"),
              "[Logo & name]\n");
}

TEST(HtmlText, LinksAreNumberedAndListedNeverFollowed) {
    html_text h;
    std::string out;
    // Six links, but only two numbers. The mail link and the one to /b already show their address
    // as text, and "#top" and the javascript link keep their text alone; none of these uses up a
    // number. In an address "&amp;" becomes "&", but "&copy=2" stays as written, for decoding it
    // would change the query.
    h.feed("<p>See <a href=\"https://example.org/a?x=1&amp;y=2\">the page</a> and "
           "<a href='mailto:ann@example.org'>ann@example.org</a>, "
           "<a href=\"#top\">top</a>, <a href=https://example.org/b>https://example.org/b</a>, "
           "<a href=\"javascript:alert(1)\">js</a> or <A HREF=\"http://x.example/?a=1&copy=2\">"
           "here</A>.</p>",
           out);
    h.finish(out);
    EXPECT_EQ(out,
              "See the page[1] and ann@example.org, top, https://example.org/b, js or here[2].\n"
              "\n"
              "Links:\n"
              "[1] https://example.org/a?x=1&y=2\n"
              "[2] http://x.example/?a=1&copy=2\n");
    ASSERT_EQ(h.links().size(), 2u);
}

TEST(HtmlText, HostileInputStaysBounded) {
    // A tag that never ends and one longer than the limit show nothing;
    // text after the long one is kept.
    std::string long_tag = "<a " + std::string(max_html_tag + 10, 'x') + ">after";
    EXPECT_EQ(convert(long_tag), "after\n");
    EXPECT_EQ(convert("before<div class=\"never closed"), "before\n");
    // Deep nesting adds no more than the depth limit of quotation marks.
    std::string deep;
    // 100 has to stay above max_html_depth, or the expected text would hold more marks than there
    // are quotes opened.
    for (int i = 0; i < 100; ++i) deep += "<blockquote>";
    deep += "x";
    std::string expected;
    for (int i = 0; i < max_html_depth; ++i) expected += "> ";
    EXPECT_EQ(convert(deep), expected + "x\n");
    // Links beyond the limit are not numbered.
    std::string many;
    // No address equals its link text, so each link qualifies for a number and only the limit
    // keeps the last five out.
    for (std::size_t i = 0; i < max_html_links + 5; ++i)
        many += "<a href=\"http://h.example/" + std::to_string(i) + "\">l</a> ";
    html_text h;
    std::string out;
    h.feed(many, out);
    h.finish(out);
    EXPECT_EQ(h.links().size(), max_html_links);
}

}  // namespace
}  // namespace dm
