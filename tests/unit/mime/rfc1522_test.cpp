#include "mime/rfc1522.h"

#include <gtest/gtest.h>

#include "mime/oem.h"
#include "mime_test_env.h"

namespace dm {
namespace {

struct decoded {
    bool ok;
    std::string text;
};

// Decodes in pieces of `step` bytes (whole when step >= size) into OEM, as
// rfc1522_decode does.
std::string decode_in_pieces(std::string_view in, std::size_t step, bool& ok) {
    rfc1522_decoder d;
    for (std::size_t i = 0; i < in.size(); i += step) d.feed(in.substr(i, step));
    d.finish();
    ok = d.decoded();
    std::string out = d.text();
    ansi_to_oem(out);
    return out;
}

decoded decode(std::string_view in) {
    bool ok_whole = false, ok_bytes = false;
    auto text = test::whole_and_bytewise(in, [&](std::string_view s, std::size_t step) {
        return decode_in_pieces(s, step, step == 1 ? ok_bytes : ok_whole);
    });
    EXPECT_EQ(ok_whole, ok_bytes);
    std::string direct;
    bool ok = rfc1522_decode(direct, in);
    EXPECT_EQ(ok, ok_whole);
    if (ok) { EXPECT_EQ(direct, text); }
    return {ok, text};
}

class Rfc1522 : public ::testing::Test {
protected:
    void SetUp() override { test::use_program_files(); }
};

TEST_F(Rfc1522, DecodesWordsAndKeepsTheRest) {
    const std::string e_acute_oem = "\x82";
    struct {
        const char* in;
        bool ok;
        std::string out;
    } cases[] = {
        {"Re: =?ISO-8859-1?Q?Caf=E9?= ouvert", true, "Re: Caf" + e_acute_oem + " ouvert"},
        // White space between adjacent words is dropped, a folded line end too;
        // text between words keeps its blanks.
        {"=?iso-8859-1?q?a_b?= =?iso-8859-1?q?c?=", true, "a bc"},
        {"=?utf-8?q?Hello?=\r\n\t=?utf-8?q?World?=", true, "HelloWorld"},
        {"=?utf-8?q?Bericht_f=C3=BCr_?=  =?utf-8?q?M=C3=A4rz.pdf?=", true,
         "Bericht f\x81r M\x84rz.pdf"},
        {"=?utf-8?q?a?= - =?utf-8?q?b?=", true, "a - b"},
        {"=?utf-8?q?a?=  tail", true, "a  tail"},
        {"=?utf-8?q?a?= =bad", true, "a =bad"},
        {"=?utf-8?q?a?= =?utf-8?q?never", true, "a "},
        {"=?US-ASCII?B?SGVsbG8=?=", true, "Hello"},
        {"plain text", false, ""},
        {"a == b", false, ""},
        {"=?ISO-8859-1?Q?ok?= then =?ISO-8859-1?Q?never", true, "ok then "},
        {"=?ISO-8859-1?Q?never", false, ""},
        {"=?ISO-8859-1", false, ""},
        {"=?x?Q?=", false, ""},
        {"x =", false, ""},
        {"=?UTF-8?Q?=C3=A9t=C3=A9?=", true, e_acute_oem + "t" + e_acute_oem},
        {"=?utf-8?B?w6l0w6k=?=", true, e_acute_oem + "t" + e_acute_oem},
        // A character split over two words is joined, the blank between dropped.
        {"=?UTF-8?Q?=C3?= =?UTF-8?B?qQ==?=", true, e_acute_oem},
        {"=?UTF-8*en?Q?caf=C3=A9?=", true, "caf" + e_acute_oem},
        {"=?unknown-set?Q?A=E9?=", true, std::string("A") + char(ansi_to_oem(0xE9))},
        {"=?ISO-8859-1?Q?a?b?=", true, "a?b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto r = decode(c.in);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) { EXPECT_EQ(r.text, c.out); }
    }
}

TEST_F(Rfc1522, UnicodeOutputKeepsEveryCharacter) {
    std::string out;
    EXPECT_TRUE(rfc1522_decode_utf8(out, "=?UTF-8?B?5pel5pys?= and =?KOI8-R?Q?=F0=D2=C9?= \xc3\xa9"));
    EXPECT_EQ(out, "\xe6\x97\xa5\xe6\x9c\xac and \xd0\x9f\xd1\x80\xd0\xb8 \xc3\xa9");
    // Characters the local set lacks still read as something in local text.
    EXPECT_TRUE(rfc1522_decode(out, "=?UTF-8?Q?=E2=80=9Cq=E2=80=9D?="));
    EXPECT_EQ(out, "\"q\"");
}

TEST_F(Rfc1522, EncodesOnlyWhatNeedsIt) {
    std::string out;
    EXPECT_FALSE(rfc1522_encode(out, "John Smith"));
    ASSERT_TRUE(rfc1522_encode(out, "Ren\x82 (R=1)_?"));  // OEM e acute
    EXPECT_EQ(out, "=?ISO-8859-1?Q?Ren=E9_=28R=3D1=29=5F=3F?=");
    // Windows characters at codes 0x80-0x9F are not Latin-1: the word says so.
    ASSERT_TRUE(rfc1522_encode(out, "\x9F Ren\x82"));  // OEM f with hook
    EXPECT_EQ(out, "=?windows-1252?Q?=83_Ren=E9?=");
    ASSERT_TRUE(rfc1522_encode(out, "Ren\x82", "US-ASCII"));
    EXPECT_EQ(out, "=?ISO-8859-1?Q?Ren=E9?=");
    ASSERT_TRUE(rfc1522_encode(out, "Ren\x82", "UTF-8"));
    EXPECT_EQ(out, "=?UTF-8?Q?Ren=C3=A9?=");
    std::string back;
    ASSERT_TRUE(rfc1522_decode(back, out));
    EXPECT_EQ(back, "Ren\x82");
}

}  // namespace
}  // namespace dm
