/*
 * Tests how a stored message becomes the lines the reader shows, and which reader template it
 * gets. Most cases pass a fixture or a literal message to build(), which sets the summary flags by
 * hand, and then look at the text and flags of the lines. The flags matter as much as the message:
 * they switch on MIME decoding, notices and the cutting of encoded data. The remaining cases call
 * the table parser, the title and the mode chooser directly.
 */
#include "display/reader_lines.h"

#include <gtest/gtest.h>

#include "mime/charset.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "temp_dir.h"

namespace dm::ui {
namespace {

class ReaderLines : public ::testing::Test {
protected:
    // Prepares global state once for the suite: the header table and the character sets used by
    // the cases come from the program's own files. The home directory is emptied, so a value left
    // by an earlier suite has no effect.
    static void SetUpTestSuite() {
        program().program_dir = test::program_dir();
        identity().home_dir.clear();
        open_resources(test::program_dir(), "");
        reset_charset_files();
    }

    // A missing file is reported here but does not stop the test, since ASSERT cannot be used in a
    // function that returns a value; the caller then goes on with an empty message.
    static std::string fixture(const char* name) {
        auto bytes = read_file(test::fixture(std::string("readers/") + name));
        EXPECT_TRUE(bytes) << name;
        return bytes.value_or("");
    }

    // Only the flags of the summary are set, so a test can pair a message with flags that do not
    // fit it and see which of the two decides.
    static display_lines build(const std::string& message, std::uint32_t flags, line_options o = {}) {
        message_summary s;
        s.flags = flags;
        return build_display_lines(message, s, o, header_display_table());
    }

    static std::vector<std::string> texts(const display_lines& lines) {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(l.text);
        return out;
    }

    static bool has_line(const display_lines& lines, std::string_view text) {
        for (const auto& l : lines)
            if (l.text == text) return true;
        return false;
    }
};

TEST_F(ReaderLines, HeaderTableComesFromTheResourceFileWhenTheCharacterFileHasNone) {
    // The character file's item 1 holds Unicode texts, not a header table:
    // the reader must not take it for one.
    const auto& table = header_display_table();
    ASSERT_FALSE(table.empty());
    bool from = false, organisation = false;
    for (const auto& e : table) {
        from = from || (e.prefix == "From:" && e.label == "From:");
        organisation = organisation || e.label == "Organization:";
    }
    EXPECT_TRUE(from);
    EXPECT_TRUE(organisation);

    // Builds the smallest valid table: a two-byte count, low byte first, then one entry. The
    // prefix starts at offset 2 and the label at 22, which leaves 20 bytes for the prefix with its
    // closing NUL; the zero fill supplies the NULs.
    std::string good(2 + header_display_entry_size, '\0');
    good[0] = 1;
    good.replace(2, 3, "To:");
    good.replace(22, 4, "For:");
    std::vector<header_display_entry> t;
    ASSERT_TRUE(parse_header_display_table(good, t));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].prefix, "To:");
    EXPECT_EQ(t[0].label, "For:");

    // Each bad table differs from the good one in one respect: a last byte missing, a prefix field
    // filled to its end without a NUL, a control character inside the prefix, an empty prefix. The
    // fifth one in the loop is a table with a count of zero.
    std::string short_table = good.substr(0, good.size() - 1);
    std::string no_nul = good;
    no_nul.replace(2, 20, std::string(20, 'x'));
    std::string control = good;
    control[3] = '\x01';
    std::string empty_prefix = good;
    empty_prefix[2] = '\0';
    for (const auto& bad : {short_table, no_nul, control, empty_prefix, std::string("\0\0", 2)})
        EXPECT_FALSE(parse_header_display_table(bad, t));
}

TEST_F(ReaderLines, KnownHeadersShowWithLabelsOthersAndTheirContinuationsHide) {
    auto lines = build(fixture("plain.cnm"), 0);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0].text, "From: Ann Example <ann@example.org>");
    EXPECT_EQ(lines[0].flags, line_header);
    EXPECT_EQ(lines[1].text, "To: Bob <bob@example.org>");
    EXPECT_EQ(lines[2].text, "Subject: Lunch on Friday");
    EXPECT_EQ(lines[3].text, "Date: Mon, 4 Mar 2024 10:00:00 +0000");
    EXPECT_EQ(lines[4].text, "");  // the end of the headers
    EXPECT_EQ(lines[5].text, "Hello Bob,");
    for (const auto& l : lines) {
        EXPECT_EQ(l.text.find("Received"), std::string::npos);
        EXPECT_EQ(l.text.find("with SMTP"), std::string::npos);  // its continuation
        EXPECT_EQ(l.text.find("Message-ID"), std::string::npos);
        EXPECT_EQ(l.text.find('\r'), std::string::npos);
    }
    EXPECT_EQ(lines.back().text, "Ann");

    // Every line as stored, none marked as a header line.
    line_options all;
    // This option turns off the header table as well as the hiding, so the first line is the first
    // one in the file.
    all.show_all_headers = true;
    auto raw = build(fixture("plain.cnm"), 0, all);
    EXPECT_EQ(raw[0].text, "Received: from relay.example.org by mail.example.org");
    EXPECT_EQ(raw[1].text, "\twith SMTP id 1234; Mon, 4 Mar 2024 10:00:00 +0000");
    for (const auto& l : raw) EXPECT_EQ(l.flags, 0u);
    EXPECT_TRUE(has_line(raw, "X-Mailer: Something"));
}

TEST_F(ReaderLines, ContinuationOfAShownHeaderStaysWithIt) {
    // A folded line shares the fate of the header it continues: the one under Subject is shown and
    // marked as a header line, the one under X-Hidden goes with it.
    auto lines = build("Subject: a long\r\n  subject line\r\nX-Hidden: x\r\n  more\r\n\r\nbody\r\n", 0);
    std::vector<std::string> want = {"Subject: a long", "  subject line", "", "body"};
    EXPECT_EQ(texts(lines), want);
    EXPECT_EQ(lines[1].flags, line_header);

    // A line that is no header field (no blank line before it) is body text.
    lines = build("Subject: s\r\nDear Sir, thanks: ok\r\nsecond\r\n", 0);
    // The colon alone does not make a header, as the text before it contains blanks. The empty
    // line that normally ends the headers is put in although the message has none.
    want = {"Subject: s", "", "Dear Sir, thanks: ok", "second"};
    EXPECT_EQ(texts(lines), want);
}

TEST_F(ReaderLines, NoticesFollowTheHeadersEachAfterAnEmptyLine) {
    // The message itself has neither an expiry date nor an attachment: the notices come from the
    // flags alone.
    auto lines = build("From: a\r\n\r\nbody\r\n", flag_expired | flag_attachment_files);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1].text, "");
    EXPECT_EQ(lines[2].text, "*** This message has passed its expiry date ***");
    EXPECT_EQ(lines[2].flags, line_notice);
    EXPECT_EQ(lines[3].text, "");
    EXPECT_EQ(lines[4].text, "This message has attachments; click 'Attachment' to see them.");
    EXPECT_EQ(lines[4].flags, line_notice);
    EXPECT_EQ(lines[5].text, "");
    EXPECT_EQ(lines[6].text, "body");
}

TEST_F(ReaderLines, BodyStopsBeforeUuencodedAndBinHexData) {
    auto uu = build(fixture("uuencoded.cnm"), flag_uuencoded);
    EXPECT_TRUE(has_line(uu, "Here is the file."));
    // Looking for the text backwards from position 0 finds it at the start of the line or not at
    // all.
    for (const auto& l : uu) EXPECT_NE(l.text.rfind("begin ", 0), 0u) << l.text;
    auto bh = build(fixture("binhex.cnm"), flag_binhex);
    EXPECT_TRUE(has_line(bh, "The notes follow."));
    for (const auto& l : bh) EXPECT_EQ(l.text.find("BinHex 4.0"), std::string::npos) << l.text;
    // With every header shown the data is shown too.
    line_options all;
    all.show_all_headers = true;
    EXPECT_TRUE(has_line(build(fixture("uuencoded.cnm"), flag_uuencoded, all), "begin 644 hello.txt"));
    // Without the flag nothing is cut.
    EXPECT_TRUE(has_line(build(fixture("uuencoded.cnm"), 0), "begin 644 hello.txt"));

    // A uuencode start needs lower case "begin", blanks and a digit, and "begin 6" is already
    // enough. The BinHex sentence is matched in any case and may break off after its first words,
    // but a blank before it rules it out.
    struct {
        const char* line;
        bool starts;
    } cases[] = {
        {"begin 644 x", true},      {"begin 6", true},       {"Begin 644 x", false},
        {"begin x", false},         {"begin  644", true},   {"(This file must be converted with BinHex 4.0)", true},
        {"(THIS FILE MUST BE CONVERTED WITH BINHEX", true}, {" (This file must", false},
    };
    for (const auto& c : cases) EXPECT_EQ(starts_encoded_data(c.line), c.starts) << c.line;
}

TEST_F(ReaderLines, TextAppearsAsTheSenderWroteIt) {
    // The subject, the plain text and the names all arrive as UTF-8, whatever character set the
    // message used; the letters here span several scripts that no single 8-bit set holds.
    auto utf8 = build(fixture("utf8.cnm"), flag_mime);
    EXPECT_EQ(utf8[0].text, "From: J\u00fcrgen M\u00fcller <jm@example.de>");
    EXPECT_TRUE(has_line(utf8, "Subject: Gr\u00fc\u00dfe aus K\u00f6ln \u20ac"));
    EXPECT_TRUE(has_line(utf8, "Gr\u00fc\u00dfe aus K\u00f6ln! Das Essen kostet 12 \u20ac."));
    EXPECT_TRUE(has_line(utf8, "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac, "
                               "\u0440\u0443\u0441\u0441\u043a\u0438\u0439, \u65e5\u672c\u8a9e."));

    auto latin1 = build(fixture("latin1_qp.cnm"), flag_mime);
    EXPECT_TRUE(has_line(latin1, "Subject: Caf\u00e9"));
    EXPECT_TRUE(has_line(latin1, "Un caf\u00e9 cr\u00e8me, s'il vous pla\u00eet."));

    // A message without MIME holds the program's own (OEM) characters:
    // 0x82 is e acute there.
    auto oem = build("Subject: Caf\x82\r\n\r\nCaf\x82 cr\x8Ame\r\n", 0);
    EXPECT_EQ(oem[0].text, "Subject: Caf\u00e9");
    EXPECT_EQ(oem[2].text, "Caf\u00e9 cr\u00e8me");
}

TEST_F(ReaderLines, TitleIsTheSendersNameInUnicode) {
    // From wins over Sender even when Sender comes first, and of several addresses the first gives
    // the title. A comma inside the quotes belongs to the name and does not end the address.
    // Without a name the bare address is used, and without either header the title is empty.
    struct {
        const char* message;
        bool mime;
        const char* title;
    } cases[] = {
        {"From: =?UTF-8?B?zpHOu86tzr7Osc69zrTPgc6/z4I=?= <alex@example.gr>\r\n\r\nx", true,
         "\u0391\u03bb\u03ad\u03be\u03b1\u03bd\u03b4\u03c1\u03bf\u03c2"},
        {"Sender: List <l@example.org>\r\nFrom: \"Ann, B.\" <ann@example.org>, bob@example.org\r\n\r\n", false,
         "Ann, B."},
        {"Sender: Only Sender <s@example.org>\r\n\r\n", false, "Only Sender"},
        {"From: ann@example.org\r\n\r\n", false, "ann@example.org"},
        {"Subject: none\r\n\r\nFrom: in the body\r\n", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sender_title(c.message, c.mime), c.title) << c.message;
}

TEST_F(ReaderLines, HtmlIsShownAsTextAndAlternativesShowThePlainOne) {
    auto html = build(fixture("html.cnm"), flag_mime);
    EXPECT_TRUE(has_line(html, "Spring offers"));
    EXPECT_TRUE(has_line(html, "Seeds at half price \u2013 this week only."));
    EXPECT_TRUE(has_line(html, "* Caf\u00e9 beans"));
    // The link's address moves out of the text: a number in brackets takes its place, and the
    // address follows on a line with the same number.
    EXPECT_TRUE(has_line(html, "See all offers[1]"));
    EXPECT_TRUE(has_line(html, "[1] https://shop.example/spring"));
    for (const auto& l : html) {
        // Header lines may rightly hold an angle bracket around an address, so the search for
        // leftover markup is limited to the body.
        if (l.flags & line_header) continue;
        EXPECT_EQ(l.text.find('<'), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("tracker"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("color"), std::string::npos) << l.text;
    }

    auto alt = build(fixture("alternative.cnm"), flag_mime | flag_multipart);
    EXPECT_TRUE(has_line(alt, "The plain version."));
    EXPECT_FALSE(has_line(alt, "The HTML version."));
}

TEST_F(ReaderLines, WrappingKeepsEveryCharacterWithinTheWidth) {
    std::string para;
    // Eleven characters but fourteen bytes a round, so a width counted in bytes would differ from
    // one counted in characters. The 330 characters have to be broken several times at a width of
    // 40.
    for (int i = 0; i < 30; ++i) para += "Gr\u00fc\u00dfe caf\u00e9 ";
    std::string message = "Subject: x\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n"
                          "Hi,\r\n\r\n" + para + "\r\n\r\n> quoted " + para + "\r\n";
    line_options o;
    o.wrap_width = 40;
    auto lines = build(message, flag_mime, o);
    std::string joined;
    bool quoted_seen = false;
    // Starts after the Subject line and the empty line that ends the headers; Content-Type is not
    // shown.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& t = lines[i].text;
        std::size_t chars = 0;
        // Counts the bytes that do not continue a UTF-8 character, so an accented letter of two
        // bytes adds one.
        for (unsigned char c : t) chars += (c & 0xC0) != 0x80;
        EXPECT_LE(chars, 40u) << t;
        if (t.rfind("> ", 0) == 0) quoted_seen = true;
        // Wrapping may drop blanks at a break and repeat the quote mark on a new line, so both are
        // left out of the comparison. What remains must be the same characters in the same order,
        // which shows that none was lost, doubled or split.
        for (char c : t)
            if (c != ' ' && c != '>') joined += c;
    }
    EXPECT_TRUE(quoted_seen);
    std::string expected;
    for (char c : "Hi," + para + "quoted" + para)
        if (c != ' ') expected += c;
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(lines[2].text, "Hi,");  // a short line stays on its own
}

TEST_F(ReaderLines, TemplateFollowsTheMimeStructure) {
    // The same message gets different templates: folder -2 selects the noticeboard, and asking for
    // plain text overrides the multipart view. An alternative message is shown as plain text but
    // still hands back its part.
    struct {
        const char* fixture;
        std::uint32_t flags;
        int folder;
        bool plain_text;
        reader_mode mode;
        bool keeps_part;
    } cases[] = {
        {"plain.cnm", 0, 1, false, reader_mode::plain, false},
        {"plain.cnm", 0, -2, false, reader_mode::noticeboard, false},
        {"multipart.cnm", flag_mime, 1, false, reader_mode::multipart, true},
        {"multipart.cnm", flag_mime, 1, true, reader_mode::plain, false},
        {"multipart.cnm", 0, 1, false, reader_mode::plain, false},  // no MIME flag: not looked at
        {"digest.cnm", flag_mime, 1, false, reader_mode::digest, true},
        {"alternative.cnm", flag_mime, 1, false, reader_mode::plain, true},
        {"data.cnm", flag_mime, 1, false, reader_mode::data, true},
        {"utf8.cnm", flag_mime, 1, false, reader_mode::plain, false},
        {"utf8.cnm", flag_mime, -2, false, reader_mode::noticeboard, false},
    };
    for (const auto& c : cases) {
        message_summary s;
        s.flags = c.flags;
        mime_part part;
        // A value the chooser has to overwrite. If it left the part untouched, the 99 would count
        // as a kept part below, so the rows that expect none also prove that the part is reset.
        part.type = 99;
        EXPECT_EQ(choose_reader_mode(s, c.folder, c.plain_text, fixture(c.fixture), &part), c.mode)
            << c.fixture << " folder " << c.folder;
        EXPECT_EQ(part.type != 0 || !part.parts.empty(), c.keeps_part) << c.fixture;
    }
    EXPECT_STREQ(reader_template(reader_mode::digest), "READERD");
    EXPECT_EQ(reader_template_number(reader_mode::data), 9);
}

}  // namespace
}  // namespace dm::ui
