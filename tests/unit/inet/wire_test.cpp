// The byte-level rules of the Internet mailer: the DATA form, the renaming
// of trusted headers, the SASL and APOP pieces, the stored password.
#include <gtest/gtest.h>

#include "inet/password_scramble.h"
#include "inet/pop3_client.h"
#include "inet/sasl.h"
#include "inet/smtp_client.h"

namespace {

// A dot that opens a line gets a second one, so ".b" goes out as "..b" and a message line of just
// "." cannot be taken for the closing one. A last line without an end gets its CR LF first, and an
// empty message is the closing "." line alone.
TEST(SmtpData, StuffsDotsAndMakesLineEndsCanonical) {
    struct {
        const char* message;
        const char* data;
    } cases[] = {
        {"a\r\n.b\r\n..c\r\n", "a\r\n..b\r\n...c\r\n.\r\n"},
        {".\r\n", "..\r\n.\r\n"},
        {"bare\nlf\n", "bare\r\nlf\r\n.\r\n"},
        {"no end", "no end\r\n.\r\n"},
        {"", ".\r\n"},
        {"x\r\n\r\n.\r\n", "x\r\n\r\n..\r\n.\r\n"},
    };
    for (auto& c : cases) EXPECT_EQ(dm::smtp_data({}, c.message), c.data) << c.message;
    std::string long_line(100000, 'y');
    EXPECT_EQ(dm::smtp_data("Comments: x", long_line + "\r\n"), "Comments: x\r\n" + long_line + "\r\n.\r\n");
}

TEST(TrustedHeaders, AreRenamedInTheHeaderOnly) {
    // The match ignores case ("x-file") and allows a blank before the colon ("X-CS :"). The name
    // keeps its own spelling behind the prefix, and the empty line ends the renaming.
    std::string m =
        "From: a@b\r\nX-DMFLAGS: 1 0\r\nx-file: ../../etc/passwd\r\nX-CS : 3\r\nX-Other: 1\r\n"
        "\r\nX-DMFLAGS: in the body\r\n";
    dm::rename_trusted_headers(m);
    EXPECT_EQ(m,
              "From: a@b\r\nX-Outside-X-DMFLAGS: 1 0\r\nX-Outside-x-file: ../../etc/passwd\r\nX-Outside-X-CS : 3\r\n"
              "X-Other: 1\r\n\r\nX-DMFLAGS: in the body\r\n");
}

TEST(Sasl, PlainLoginAndApopForms) {
    EXPECT_EQ(dm::sasl_plain_response("alice", "secret"), "AGCosOOtRXHhM2JgsP==");
    EXPECT_EQ(dm::sasl_base64("alice"), "YWxpY2U=");
    EXPECT_EQ(dm::sasl_unbase64("VXNlcm5hbWU6").value_or("?"), "Username:");
    // Three characters are no whole group, so there is no value at all rather than a partial one.
    EXPECT_FALSE(dm::sasl_unbase64("abc").has_value());
    // The example of RFC 1939.
    EXPECT_EQ(dm::apop_digest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"), "c4c9334bac560ecc979e58001b3e22fb");
}

TEST(PasswordScramble, RoundTripsAndHidesThePassword) {
    for (std::string p : {"", "a", "secret", "s3cret \"x\"", "\xe9t\xe9 long password of 46 characters....."}) {
        std::string stored = dm::scramble_password(p);
        // The stored form is one byte longer than the password because of the closing 0xFF, which
        // an empty password gets too.
        ASSERT_EQ(stored.size(), p.size() + 1);
        EXPECT_EQ(stored.back(), '\xFF');
        // With an empty password both sides would be empty and the inequality would fail.
        if (!p.empty()) {
            EXPECT_NE(stored.substr(0, p.size()), p);
        }
        EXPECT_EQ(dm::unscramble_password(stored), p);
    }
}

}  // namespace
