/*
 * Checks the MIME parser from its syntax helpers up to whole messages: boundary lines, parameters,
 * name lists, headers, nesting and the limits on hostile input. mime_parse_message takes only the
 * outermost multipart apart and mime_parse_tree the nested ones too; several tests run both and
 * compare the outer parts. A part gives its body as the offsets body_offset and body_end, so the
 * tests cut the body out of the same string they parsed. The MimeParse tests set up the program
 * files first; the MimeSyntax tests do without them.
 */
#include "mime/mime_part.h"

#include <gtest/gtest.h>

#include <chrono>

#include "mime_test_env.h"
#include "platform/fs.h"

namespace dm {
namespace {

class MimeParse : public ::testing::Test {
protected:
    void SetUp() override { test::use_program_files(); }

    // Parses msg one level deep, or as a full tree when tree is set. The source ends with this
    // call, but the result stays usable because it holds offsets for the body; a caller that wants
    // the text needs msg itself. The parser's return value is not passed on, so tests judge the
    // part alone.
    mime_part parse(const std::string& msg, bool tree = false) {
        memory_source src(msg);
        mime_part p;
        if (tree) mime_parse_tree(src, p);
        else mime_parse_message(src, p);
        return p;
    }
    static std::string fixture(const char* name) { return *read_file(test::fixture(std::string("mime/") + name)); }
};

// 0 means no boundary line, 1 a line that opens a part, 2 the closing line. Blanks and tabs may
// follow but nothing else, and case counts. An empty boundary does not make "--" a match. For the
// boundary "a-" the line "--a---" splits into "--", "a-" and "--", which gives 2.
TEST(MimeSyntax, BoundaryTest) {
    struct {
        const char* boundary;
        const char* line;
        int result;
    } cases[] = {
        {"abc", "--abc", 1},        {"abc", "--abc  \t", 1}, {"abc", "--abc--", 2},
        {"abc", "--abc-- ", 2},     {"abc", "--abcd", 0},    {"abc", "--abc x", 0},
        {"abc", "--ABC", 0},        {"abc", "-abc", 0},      {"abc", "abc", 0},
        {"", "--", 0},              {"abc", "--abc--x", 0},  {"a-", "--a---", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(mime_boundary_test(c.boundary, c.line), c.result) << c.line;
}

TEST(MimeSyntax, TokensAndParameters) {
    std::string tok;
    // The result is the offset just after the token, ready to be passed in as the next start:
    // "text" ends at 6, and from there the "/" is skipped and "plain" ends at 12. 0 means that
    // there is no token, -1 a quote that is never closed.
    EXPECT_EQ(mime_token("  text/plain; x", " =/;\t", tok, 0), 6);
    EXPECT_EQ(tok, "text");
    EXPECT_EQ(mime_token("  text/plain; x", " =/;\t", tok, 6), 12);
    EXPECT_EQ(tok, "plain");
    // Quotes do not end a token. The quoted piece and the d behind it are joined, the backslash
    // gives way to the quote it protects, and the ";" at offset 9 ends the token.
    EXPECT_EQ(mime_token("\"a b\\\"c\"d;", ";", tok, 0), 9);
    EXPECT_EQ(tok, "a b\"cd");
    EXPECT_EQ(mime_token(" ; ", " ;", tok, 0), 0);
    EXPECT_EQ(mime_token("\"open", ";", tok, 0), -1);

    // A positive result is the offset after the parameter and its ";", or the end of the text. In
    // the second case the ";" that counts is at 19, so the result is 20; the one inside the quotes
    // does not end the value. 0 means that no parameter is left, -1 a name without a value.
    // mime_param_first skips the leading type, and mime_param_no_trim keeps the blanks behind the
    // name and the value.
    struct {
        const char* text;
        int flags;
        long result;
        const char* name;
        const char* value;
    } cases[] = {
        {"text/plain; charset=utf-8", mime_param_first, 25, "charset", "utf-8"},
        {"; name=\"a;b \\\"c\\\"\" ; x=1", 0, 20, "name", "a;b \"c\""},
        {"  foo = bar  ;", 0, 14, "foo", "bar"},
        {"  foo = bar  ;", mime_param_no_trim, 14, "foo ", "bar  "},
        {"key value=1", mime_param_stop_at_space, -1, "key", ""},
        {"novalue", 0, -1, "novalue", ""},
        {"   ", 0, 0, "", ""},
        {"text/plain", mime_param_first, 0, "", ""},
    };
    for (const auto& c : cases) {
        std::string n, v;
        EXPECT_EQ(mime_param(c.text, 0, n, v, "=", "\r\n;", c.flags), c.result) << c.text;
        EXPECT_EQ(n, c.name) << c.text;
        // The value is compared only where a parameter was found, so the last column of the 0 and
        // -1 cases is not checked.
        if (c.result > 0) { EXPECT_EQ(v, c.value) << c.text; }
    }
}

TEST_F(MimeParse, NameListsHaveTheirFixedPlaces) {
    // The parser's constants are positions in these lists, so moving a name within a resource item
    // changes the meaning of a type. The subtype lists follow mime_subtypes_item by the number of
    // their type: 1 is multipart, 2 message, 3 application. Case does not count.
    EXPECT_EQ(mime_name_index("TEXT", mime_types_item), mime_type_text);
    EXPECT_EQ(mime_name_index("Multipart", mime_types_item), mime_type_multipart);
    EXPECT_EQ(mime_name_index("message", mime_types_item), mime_type_message);
    EXPECT_EQ(mime_name_index("application", mime_types_item), mime_type_application);
    EXPECT_EQ(mime_name_index("digest", mime_subtypes_item + 1), mime_multipart_digest);
    EXPECT_EQ(mime_name_index("mixed", mime_subtypes_item + 1), mime_multipart_mixed);
    EXPECT_EQ(mime_name_index("rfc822", mime_subtypes_item + 2), mime_message_rfc822);
    EXPECT_EQ(mime_name_index("mac-binhex40", mime_subtypes_item + 3), mime_application_binhex);
    EXPECT_EQ(mime_name_index("base64", mime_encodings_item), mime_encoding_base64);
    EXPECT_EQ(mime_name_index("x-uuencode", mime_encodings_item), mime_encoding_other);
    // The copies used without a resource file are the same lists.
    for (int item = 89; item <= 97; ++item) {
        auto list = resources().read_list(item);
        ASSERT_TRUE(list) << item;
        // With the resource file moved away, mime_name_index has to answer from its built-in
        // copies. The file must be moved back before the next round reads its list. The checks in
        // between are EXPECT, so a failure does not skip that step.
        resource_file saved = std::move(resources());
        for (std::size_t i = 0; i < list->size(); ++i)
            EXPECT_EQ(mime_name_index((*list)[i], item), int(i)) << item << " " << (*list)[i];
        // An unknown name gives the size of the list, one past the last index, so it cannot be
        // mistaken for a known one.
        EXPECT_EQ(mime_name_index("not-a-name", item), int(list->size()));
        resources() = std::move(saved);
    }
}

TEST_F(MimeParse, RealWorldMessageStructure) {
    std::string msg = fixture("mixed.eml");
    mime_part top = parse(msg);
    EXPECT_EQ(top.type, mime_type_multipart);
    EXPECT_EQ(top.boundary, "----=_Part_1234_5678.1700000000000");
    ASSERT_EQ(top.parts.size(), 4u);
    const auto& alt = top.parts[0];
    EXPECT_EQ(alt.type, mime_type_multipart);
    EXPECT_TRUE(alt.parts.empty()) << "only the outermost multipart is taken apart";
    const auto& pdf = top.parts[1];
    EXPECT_EQ(pdf.part_number, 1);
    EXPECT_EQ(pdf.type, mime_type_application);
    EXPECT_EQ(pdf.subtype_name, "pdf");
    EXPECT_EQ(pdf.encoding, mime_encoding_base64);
    // The same name in two forms: long_file_name is UTF-8, where u umlaut takes two bytes, and
    // file_name is in local characters, where it is the single byte 0xFC.
    EXPECT_EQ(pdf.long_file_name, "Bericht f\xc3\xbcr M\xc3\xa4rz.pdf");
    EXPECT_EQ(pdf.file_name, "Bericht f\xfcr M\xe4rz.pdf");
    const auto& png = top.parts[2];
    EXPECT_EQ(png.long_file_name, "\xc3\xa9l\xc3\xa9phant.png");
    EXPECT_EQ(png.description, "Ein Bild f\xfcr dich");
    const auto& notes = top.parts[3];
    EXPECT_EQ(notes.charset, "us-ascii");
    EXPECT_EQ(notes.long_file_name, "r\xc3\xa9sum\xc3\xa9-notes.txt");
    EXPECT_EQ(notes.disposition, "ATTACHMENT");

    // The deeper parse fills in the parts of the nested multipart, but the outer parts keep their
    // count and their offsets.
    mime_part tree = parse(msg, true);
    ASSERT_EQ(tree.parts.size(), 4u);
    ASSERT_EQ(tree.parts[0].parts.size(), 2u);
    EXPECT_EQ(tree.parts[0].parts[1].subtype_name, "html");
    EXPECT_EQ(tree.parts[1].body_offset, top.parts[1].body_offset) << "the same part either way";
    EXPECT_EQ(tree.parts[1].body_end, top.parts[1].body_end);
}

TEST_F(MimeParse, DigestPartsAreMessages) {
    mime_part top = parse(fixture("digest.eml"));
    EXPECT_EQ(top.subtype, mime_multipart_digest);
    ASSERT_EQ(top.parts.size(), 2u);
    for (const auto& p : top.parts) {
        EXPECT_EQ(p.type, mime_type_message);
        EXPECT_EQ(p.subtype, mime_message_rfc822);
    }
    // embedded holds header fields of the message inside the part. They are kept as written: the
    // second sender still has its encoded word.
    EXPECT_EQ(top.parts[0].embedded.subject, "First message");
    EXPECT_EQ(top.parts[0].embedded.from, "carol@example.net");
    EXPECT_EQ(top.parts[1].embedded.from, "=?ISO-8859-1?Q?Ren=E9?= <rene@example.net>");
}

TEST_F(MimeParse, TypesEncodingsAndFallbacks) {
    // The numbers are positions in the name lists: type 0 is text, 1 multipart and 3 application;
    // encoding 3 is base64 and 5 BinHex. 0 is also the result when a header is missing or
    // unusable. The order of the two headers does not matter for BinHex, but a base64 header
    // replaces its encoding. "x-foo" is in no list and gets 7, one past video.
    struct {
        std::string headers;
        int type, subtype, encoding;
    } cases[] = {
        {"", 0, 0, 0},
        {"Content-Type: multipart/mixed\n", 0, 0, 0},  // no boundary: plain text
        {"content-type: Application/Mac-BinHex40\n", 3, 4, 5},
        // BinHex is 7-bit text: a 7bit or 8bit encoding header leaves it BinHex.
        {"Content-Type: application/mac-binhex40\nContent-Transfer-Encoding: 7bit\n", 3, 4, 5},
        {"Content-Transfer-Encoding: 8bit\nContent-Type: application/mac-binhex40\n", 3, 4, 5},
        {"Content-Type: application/mac-binhex40\nContent-Transfer-Encoding: base64\n", 3, 4, 3},
        {"Content-Type: application/applefile\nContent-Transfer-Encoding: 7bit\n", 3, 4, 0},
        {"Content-Transfer-Encoding: base64 (as sent)\n", 0, 0, 3},
        {"Content-Transfer-Encoding: x-binhex\n", 0, 0, 5},
        {"Content-Transfer-Encoding: X-UUEncode\n", 0, 0, 6},
        {"Content-Transfer-Encoding: Base64  \n", 0, 0, 3},
        {"Content-Transfer-Encoding: binary\n", 0, 0, 4},
        {"Content-Type: video/x-unheard-of\n", 6, 6, 0},
        {"Content-Type: x-foo/bar\n", 7, 0, 0},
        {"Content-Type: ;\nContent-Transfer-Encoding: base64\n", 0, 0, 0},  // an empty type ends the scan
        {"Content-Type: text/plain;\n charset=\"ISO-8859-15\"\n", 0, 0, 0},
    };
    for (const auto& c : cases) {
        mime_part p = parse(c.headers + "\nbody\n");
        EXPECT_EQ(p.type, c.type) << c.headers;
        EXPECT_EQ(p.subtype, c.subtype) << c.headers;
        EXPECT_EQ(p.encoding, c.encoding) << c.headers;
    }
    EXPECT_EQ(parse("Content-Type: text/plain;\n charset=\"ISO-8859-15\"\n\nx").charset, "ISO-8859-15");
    // The name of 100 characters stays whole in long_file_name, while the other fields are cut to
    // their widths: 47 characters for file_name and description, 19 for application_type.
    mime_part cut = parse("Content-Type: application/octet-stream; name=\"" + std::string(100, 'n') +
                          "\"; type=" + std::string(30, 't') + "\nContent-Description: " +
                          std::string(60, 'd') + "\n\n");
    EXPECT_EQ(cut.file_name.size(), 47u);
    EXPECT_EQ(cut.long_file_name.size(), 100u);
    EXPECT_EQ(cut.application_type.size(), 19u);
    EXPECT_EQ(cut.description.size(), 47u);
}

// Parameters in every RFC 2231 form, types without a subtype and comments
// in structured values.
TEST_F(MimeParse, ParametersOfEveryForm) {
    // A comment is dropped only where it stands apart: the brackets in the quoted "x(y)" and in
    // "a(1).txt" belong to the value. A name ending in "*" has a charset and a language before its
    // value and is percent-decoded, so "''%3D_b%3D2" gives "=_b=2". Numbered pieces are joined in
    // order: "iso-8859" and "-15" give "iso-8859-15".
    struct {
        std::string content_type;
        int type, subtype;
        std::string subtype_name, charset, boundary, application_type, file_name;
    } cases[] = {
        {"text; charset=us-ascii", 0, 0, "", "us-ascii", "", "", ""},
        {"text ;charset=koi8-r", 0, 0, "", "koi8-r", "", "", ""},
        {"text/plain; charset=us-ascii (Plain text)", 0, 0, "plain", "us-ascii", "", "", ""},
        {"text/plain (a (nested) comment); charset=\"x(y)\"", 0, 0, "plain", "x(y)", "", "", ""},
        {"(lead) text/html; charset*=utf-8''iso-8859-2", 0, 1, "html", "iso-8859-2", "", "", ""},
        {"text/plain; charset*0=iso-8859; charset*1=-15", 0, 0, "plain", "iso-8859-15", "", "", ""},
        {"multipart/signed; (the boundary:) boundary=\"b1\"", 1, 5, "signed", "", "b1", "", ""},
        {"multipart/signed; boundary*=''%3D_b%3D2", 1, 5, "signed", "", "=_b=2", "", ""},
        {"multipart/mixed; boundary*0=\"----=_a\"; boundary*1=\"b\"", 1, 0, "mixed", "", "----=_ab", "", ""},
        {"application/octet-stream; type*=us-ascii''x-bin; name=a(1).txt", 3, 0, "octet-stream", "",
         "", "x-bin", "a(1).txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content_type);
        // A case with a boundary gets a body with one closed part, so that the boundary is also
        // proved to work. The leading line feed makes the empty line that ends the headers.
        std::string body = c.boundary.empty() ? "\nbody\n" : "\n--" + c.boundary + "\n\none\n--" + c.boundary + "--\n";
        mime_part p = parse("Content-Type: " + c.content_type + "\n" + body);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.subtype, c.subtype);
        EXPECT_EQ(p.subtype_name, c.subtype_name);
        EXPECT_EQ(p.charset, c.charset);
        EXPECT_EQ(p.boundary, c.boundary);
        EXPECT_EQ(p.application_type, c.application_type);
        EXPECT_EQ(p.file_name, c.file_name);
        if (!c.boundary.empty()) { EXPECT_EQ(p.parts.size(), 1u); }
    }
}

// A line that is neither a header field nor a continuation begins the body.
TEST_F(MimeParse, FirstNonHeaderLineBeginsTheBody) {
    // "Subject : old form" still counts as a header field, because a blank may stand before the
    // colon. "Dear Sir, thanks: ok" does not, for a field name has no blanks inside, and so it
    // begins the body.
    struct {
        std::string part, body;
    } cases[] = {
        {"Content-Type: text/plain\nHello there, no blank line before me\nsecond\n", "Hello there, no blank line before me\nsecond"},
        {"Just text at once\n", "Just text at once"},
        {"Content-Type: text/plain\n   folded\nSubject : old form\n\nbody\n", "body"},
        {"X-Odd: 1\nDear Sir, thanks: ok\n", "Dear Sir, thanks: ok"},
    };
    for (const auto& c : cases) {
        std::string msg = "Content-Type: multipart/mixed; boundary=b\n\n--b\n" + c.part + "--b--\n";
        mime_part top = parse(msg);
        ASSERT_EQ(top.parts.size(), 1u) << c.part;
        const auto& p = top.parts[0];
        // The line feed before a boundary line belongs to the boundary, so body_end stops ahead of
        // it and the expected bodies lack their last line end.
        EXPECT_EQ(msg.substr(p.body_offset, p.body_end - p.body_offset), c.body) << c.part;
    }
}

TEST_F(MimeParse, BoundaryDetails) {
    std::string boundary(70, 'b');  // the longest RFC 2046 allows
    // Blanks after the boundary are allowed, but one more character makes the line plain body
    // text. The preamble is no part, and neither is what follows the closing line, even though it
    // begins with another boundary line: two parts remain.
    std::string msg = "Content-Type: multipart/mixed; boundary=" + boundary +
                      "\n\npreamble\n--" + boundary + " \t\n\none\n--" + boundary +
                      "x\nnot a boundary\n--" + boundary + "\n\ntwo\n--" + boundary + "--\n--" +
                      boundary + "\n\nepilogue\n";
    mime_part p = parse(msg);
    ASSERT_EQ(p.parts.size(), 2u);
    EXPECT_EQ(msg.substr(p.parts[0].body_offset, p.parts[0].body_end - p.parts[0].body_offset),
              "one\n--" + boundary + "x\nnot a boundary");
    EXPECT_EQ(msg.substr(p.parts[1].body_offset, p.parts[1].body_end - p.parts[1].body_offset), "two");

    // A boundary that never closes: the parts run to the end.
    mime_part open = parse("Content-Type: multipart/mixed; boundary=x\n\n--x\n\na\n--x\n\nb\n");
    ASSERT_EQ(open.parts.size(), 2u);
    // Without a closing line the last part ends at the size of the message, so here the final line
    // feed does belong to the body.
    EXPECT_EQ(open.parts[1].body_end, std::string("Content-Type: multipart/mixed; boundary=x\n\n--x\n\na\n--x\n\nb\n").size());
}

TEST_F(MimeParse, NestedMultipartEndedByTheOuterBoundary) {
    std::string msg =
        "Content-Type: multipart/mixed; boundary=outer\n\n"
        "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n"
        "--inner\n\nplain\n"          // the inner multipart never closes
        "--outer\n\nsecond\n--outer--\n";
    // The outer boundary also ends the inner multipart that is still open. The body of "plain"
    // stops before "--outer", and "second" becomes the next outer part, number 1 counted from 0.
    mime_part tree = parse(msg, true);
    ASSERT_EQ(tree.parts.size(), 2u);
    ASSERT_EQ(tree.parts[0].parts.size(), 1u);
    const auto& plain = tree.parts[0].parts[0];
    EXPECT_EQ(msg.substr(plain.body_offset, plain.body_end - plain.body_offset), "plain");
    EXPECT_EQ(tree.parts[1].part_number, 1);
    EXPECT_EQ(parse(msg).parts.size(), 2u);
}

TEST_F(MimeParse, MalformedNestingKeepsTheOuterParts) {
    // Part headers that run into the next boundary (no empty line), an inner
    // boundary that begins like the outer closing one, and a nested
    // multipart reusing its parent's boundary: the outer parts stay as the
    // outer boundary lines make them, at every depth of parsing.
    std::string msg =
        "Content-Type: multipart/mixed; boundary=b\n\n"
        "--b\nContent-Type: text/plain\n"
        "--b\nContent-Type: multipart/alternative; boundary=\"b--\"\n\n--b--x\n\nin\n"
        "--b\nContent-Type: multipart/mixed; boundary=b\n\nsame\n"
        "--b--\n";
    mime_part one = parse(msg), tree = parse(msg, true);
    // The parts begin at the three "--b" lines. The line "--b--x" is a boundary for neither "b"
    // nor "b--", because an x follows, and so it stays in the body of the second part.
    ASSERT_EQ(one.parts.size(), 3u);
    ASSERT_EQ(tree.parts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(one.parts[i].body_offset, tree.parts[i].body_offset) << i;
        EXPECT_EQ(one.parts[i].body_end, tree.parts[i].body_end) << i;
    }
    EXPECT_EQ(one.parts[0].type, mime_type_text) << "its headers ended at the boundary";
    EXPECT_TRUE(tree.parts[2].parts.empty()) << "a reused boundary is not taken apart again";
}

TEST_F(MimeParse, SameResultFromAFileInPieces) {
    // The file source reads in chunks; a header line and a body longer than
    // a chunk come out the same as from memory.
    std::string msg = "Subject: " + std::string(200000, 's') +
                      "\nContent-Type: multipart/mixed; boundary=q\n\n--q\nContent-Type: text/plain; "
                      "name=\"" + std::string(100000, 'n') + "\"\n\n" + std::string(300000, 'x') +
                      "\n--q--\n";
    test::temp_dir dir;
    file_source f;
    // The start offset 4 skips the "0123" put before the message. The parser's offsets therefore
    // count from the start of the message and not of the file, or they would differ by 4 from
    // those of the memory source.
    ASSERT_TRUE(f.open(dir.write("m", "0123" + msg), 4));
    mime_part from_file, from_memory = parse(msg);
    ASSERT_TRUE(mime_parse_message(f, from_file));
    ASSERT_EQ(from_file.parts.size(), 1u);
    EXPECT_EQ(from_file.parts[0].body_offset, from_memory.parts[0].body_offset);
    EXPECT_EQ(from_file.parts[0].body_end, from_memory.parts[0].body_end);
    EXPECT_EQ(from_file.parts[0].long_file_name, from_memory.parts[0].long_file_name);
}

// Hostile shapes stay within the named limits and take linear time.
TEST_F(MimeParse, HostileMessagesAreBounded) {
    // One reading of the clock covers all the shapes below. steady_clock does not jump when the
    // system time is set.
    auto start = std::chrono::steady_clock::now();

    std::string nested;
    // Each part is a multipart whose boundary the next one uses: the part under b0 announces b1,
    // that under b1 announces b2, and so on for 10000 levels. None of them is closed.
    for (int i = 0; i < 10000; ++i) nested += "--b" + std::to_string(i) + "\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i + 1) + "\n\n";
    mime_part deep = parse("Content-Type: multipart/mixed; boundary=b0\n\n" + nested, true);
    int depth = 0;
    // Walks down the first part of each level. depth counts the multiparts that were taken apart,
    // and the first one without parts ends the loop.
    for (const mime_part* p = &deep; !p->parts.empty(); p = &p->parts[0]) ++depth;
    EXPECT_EQ(depth, max_mime_depth);

    std::string many = "Content-Type: multipart/mixed; boundary=p\n\n";
    for (int i = 0; i < 100000; ++i) many += "--p\n\nx\n";
    mime_part wide = parse(many);
    // The list stops at the limit and the parse still gives a result; truncated tells the caller
    // that there were more parts.
    EXPECT_EQ(wide.parts.size(), max_mime_parts);
    EXPECT_TRUE(wide.truncated);

    // The charset begins early in the line, so it is found, but of its 1 MiB only one character
    // less than the field's width is kept.
    mime_part long_line = parse("Content-Type: text/plain; charset=" + std::string(1 << 20, 'c') + "\n\nbody");
    EXPECT_EQ(long_line.charset.size(), mime_charset_width - 1);

    std::string params = "Content-Type: text/plain";
    for (int i = 0; i < 10000; ++i) params += "; p" + std::to_string(i) + "=v";
    params += "; charset=utf-8";
    mime_part p = parse(params + "\n\n");
    // Only the tail of an overlong line is lost, so the type at its front must still come out
    // right.
    EXPECT_EQ(p.type, mime_type_text);  // the charset lies beyond the header line limit

    std::string sections = "Content-Type: text/plain";
    for (int i = 0; i < 10000; ++i) sections += "; name*" + std::to_string(i) + "=a";
    // Each section adds one "a", so the length tells how many were joined: those numbered 0 up to
    // max_parameter_sections, which is one more than that number.
    EXPECT_EQ(parse(sections + "\n\n").long_file_name.size(), std::size_t(max_parameter_sections + 1));

    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10.0);
}

}  // namespace
}  // namespace dm
