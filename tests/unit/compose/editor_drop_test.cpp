/*
 * Checks the text that results when a message is dropped into the editor. Each test sets
 * message_drop_options, calls dropped_message_text and compares the result, first for plain
 * messages with different header choices, then with a line limit and quoting, and last for a MIME
 * message that has to be decoded. Line ends come out as a bare LF throughout.
 */
#include "compose/editor_drop.h"

#include <gtest/gtest.h>

#include "startup/resource_file.h"
#include "temp_dir.h"

namespace dm {
namespace {

const char* plain =
    "Received: from relay\r\n\tby mail\r\nFrom: Ann <ann@example.org>\r\nX-Mailer: Thing\r\n"
    "Subject: Plans\r\n\tcontinued\r\n\r\nFirst line.\r\nSecond line.\r\nThird line.\r\n";

TEST(EditorDrop, HeadersAllImportantOrNoneWithTheirContinuations) {
    // A continuation line shares the fate of its header: the tab line after Received goes away
    // with it, the one after Subject stays. The empty line that ends the headers is kept even when
    // no header is.
    struct row {
        dropped_headers headers;
        const char* expected;
    } rows[] = {
        {dropped_headers::important,
         "From: Ann <ann@example.org>\nSubject: Plans\n\tcontinued\n\nFirst line.\nSecond line.\nThird line.\n"},
        {dropped_headers::none, "\nFirst line.\nSecond line.\nThird line.\n"},
        {dropped_headers::all,
         "Received: from relay\n\tby mail\nFrom: Ann <ann@example.org>\nX-Mailer: Thing\nSubject: Plans\n\tcontinued\n"
         "\nFirst line.\nSecond line.\nThird line.\n"},
    };
    for (const row& r : rows) {
        message_drop_options o;
        o.headers = r.headers;
        EXPECT_EQ(dropped_message_text(plain, false, o, "> "), r.expected) << static_cast<int>(r.headers);
    }
}

TEST(EditorDrop, FirstLinesAndCommentingOut) {
    message_drop_options o;
    o.headers = dropped_headers::none;
    o.first_lines_only = true;
    // The separating empty line counts as one of the two, so only "First line." follows it, and
    // both lines get the prefix.
    o.line_count = 2;
    o.comment_out = true;
    EXPECT_EQ(dropped_message_text(plain, false, o, "> "), "> \n> First line.\n");
}

TEST(EditorDrop, MimeMessageIsDecodedFirst) {
    if (!resources().is_open()) open_resources(test::program_dir(), "");
    const char* mime =
        "From: =?ISO-8859-1?Q?J=FCrgen?= <j@example.org>\r\nSubject: =?ISO-8859-1?Q?Gr=FC=DFe?=\r\n"
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
        "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "Sch=F6ne Gr=FC=DFe\r\n--b\r\nContent-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nAAAA\r\n--b--\r\n";
    // The header choice is left at its default here.
    message_drop_options o;
    std::string text = dropped_message_text(mime, true, o, "> ");
    // The encoded words turn into single ISO-8859-1 bytes, =FC becoming \xfc.
    EXPECT_NE(text.find("From: J\xfcrgen <j@example.org>\n"), std::string::npos) << text;
    // The literal is split before the e because a hex escape takes in all hex digits that follow,
    // and e is one.
    EXPECT_NE(text.find("Subject: Gr\xfc\xdf" "e\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSch\xf6ne Gr\xfc\xdf" "e\n"), std::string::npos) << text;
    // The base64 part is left out altogether, both its data and its part headers.
    EXPECT_EQ(text.find("AAAA"), std::string::npos) << text;
    EXPECT_EQ(text.find("Content-Type"), std::string::npos) << text;
}

}  // namespace
}  // namespace dm
