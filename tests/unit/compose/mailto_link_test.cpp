// mailto: links as browsers hand them over, hostile ones included.
#include "compose/mailto_link.h"

#include <gtest/gtest.h>

namespace dm {
namespace {

TEST(MailtoLink, FieldsOfTheLink) {
    struct link_case {
        const char* url;
        mailto_link want;
    };
    const link_case cases[] = {
        {"mailto:ann@example.org", {"ann@example.org", "", "", "", "", ""}},
        {"MAILTO:ann@example.org?subject=Hi", {"ann@example.org", "", "", "Hi", "", ""}},
        // Several addresses in the path and in to=, joined.
        {"mailto:ann@example.org,bob@example.org?to=cy@example.org",
         {"ann@example.org,bob@example.org, cy@example.org", "", "", "", "", ""}},
        {"mailto:?to=ann@example.org&cc=bob@example.org&bcc=cy@example.org",
         {"ann@example.org", "bob@example.org", "cy@example.org", "", "", ""}},
        // Percent escapes, UTF-8 to the ANSI set; "+" is a plus, not a blank.
        {"mailto:ann@example.org?subject=Caf%C3%A9%20%E2%82%AC5+tip", {"ann@example.org", "", "", "Caf\xE9 \x80" "5+tip", "", ""}},
        // The body keeps its line breaks.
        {"mailto:ann@example.org?body=line%20one%0D%0Aline%20two%0Athree",
         {"ann@example.org", "", "", "", "line one\nline two\nthree", ""}},
        // Headers a link may not set are ignored; names in any case.
        {"mailto:ann@example.org?X-Evil=1&From=boss@example.org&SUBJECT=s&Reply-To=x@example.org",
         {"ann@example.org", "", "", "s", "", ""}},
        {"mailto:ann@example.org?in-reply-to=%3C1234%40example.org%3E", {"ann@example.org", "", "", "", "", "<1234@example.org>"}},
        // A fragment is no part of it; a field without "=" is skipped.
        {"mailto:ann@example.org?subject=a#frag", {"ann@example.org", "", "", "a", "", ""}},
        {"mailto:ann@example.org?junk&subject=b", {"ann@example.org", "", "", "b", "", ""}},
        // CR, LF and other controls cannot start a header line: blanks in
        // header fields; NUL is dropped everywhere.
        {"mailto:ann@example.org%0D%0ABcc:%20eve@example.org?subject=Hi%0D%0AX-Evil:%201&cc=b%0Ac",
         {"ann@example.org  Bcc: eve@example.org", "b c", "", "Hi  X-Evil: 1", "", ""}},
        {"mailto:a%00nn@example.org?body=x%00y%07z", {"ann@example.org", "", "", "", "xyz", ""}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto got = parse_mailto(c.url, error);
        ASSERT_TRUE(got) << c.url << ": " << error;
        EXPECT_EQ(got->to, c.want.to) << c.url;
        EXPECT_EQ(got->cc, c.want.cc) << c.url;
        EXPECT_EQ(got->bcc, c.want.bcc) << c.url;
        EXPECT_EQ(got->subject, c.want.subject) << c.url;
        EXPECT_EQ(got->body, c.want.body) << c.url;
        EXPECT_EQ(got->in_reply_to, c.want.in_reply_to) << c.url;
    }
}

TEST(MailtoLink, BadLinksAreRefusedWithAReason) {
    for (const char* bad : {"mailto:ann%2", "mailto:ann%zz@example.org", "mailto:a?subject=%G0", "http://example.org",
                            "mail:ann@example.org"}) {
        std::string error;
        EXPECT_FALSE(parse_mailto(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // A huge body is taken up to the limit, and a longer link refused.
    std::string big = "mailto:ann@example.org?body=" + std::string(mailto_max_length - 40, 'x');
    std::string error;
    auto got = parse_mailto(big, error);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->body.size(), mailto_max_length - 40);
    EXPECT_FALSE(parse_mailto(big + std::string(100, 'y'), error));
}

TEST(MailtoLink, EditorFieldsOfTheLink) {
    std::string error;
    auto link = parse_mailto("mailto:ann@example.org?subject=Gr%C3%BC%C3%9Fe&body=Hi&cc=bob@example.org", error);
    ASSERT_TRUE(link);
    editor_fields f;
    f.copy_self = true;  // a default the link leaves alone
    apply_mailto(*link, f);
    EXPECT_EQ(f.to, "ann@example.org");
    EXPECT_EQ(f.cc, "bob@example.org");
    EXPECT_EQ(f.subject, "Gr\xFC\xDF" "e");
    EXPECT_EQ(f.body, "Hi");
    EXPECT_TRUE(f.copy_self);
    EXPECT_FALSE(f.special_options);
    // A Bcc shows the special options it lives in; a long subject is cut
    // to the field's width, as typing would.
    link = parse_mailto("mailto:a@b?bcc=c@d&subject=" + std::string(300, 's'), error);
    apply_mailto(*link, f);
    EXPECT_TRUE(f.special_options);
    EXPECT_EQ(f.bcc, "c@d");
    EXPECT_EQ(f.subject.size(), editor_subject_length);
}

}  // namespace
}  // namespace dm
