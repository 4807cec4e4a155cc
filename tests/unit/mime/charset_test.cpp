/*
 * Checks the conversions between the local ANSI and OEM sets, the tables of 8-bit mail character
 * sets, the label chosen for outgoing text, and the decoder that turns incoming text into ANSI or
 * UTF-8. The system's iconv serves as an outside judge for the local sets. The CharsetFiles tests
 * set up the program files before each test. The one that moves program_dir has to put it back and
 * reset the charset files again, because that state is shared with the tests that follow.
 */
#include "mime/charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include "mime/oem.h"
#include "mime/text_decoder.h"
#include "mime_test_env.h"
#include "platform/fs.h"

namespace dm {
namespace {

// The character of one byte of a set, by the system's iconv (0 when it has none).
char32_t iconv_char(const char* set, unsigned char b) {
    // UTF-32LE fixes the byte order and writes no byte order mark, so one character is exactly 4
    // bytes. The low three are put together below, which is enough because Unicode ends at
    // 0x10FFFF.
    iconv_t cd = iconv_open("UTF-32LE", set);
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* src = in;
    char* dst = out;
    std::size_t sl = 1, dl = sizeof out;
    std::size_t r = iconv(cd, &src, &sl, &dst, &dl);
    iconv_close(cd);
    // iconv answers -1 for a byte that the set does not define, and any length other than 4 is not
    // one character; both become 0.
    if (r == static_cast<std::size_t>(-1) || dst - out != 4) return 0;
    return static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8) |
           (static_cast<unsigned char>(out[2]) << 16);
}

TEST(LocalSets, ConversionsAgreeWithIconvWhereBothSetsHaveTheCharacter) {
    int shared = 0;
    for (int b = 0x80; b < 0x100; ++b) {
        auto c = static_cast<unsigned char>(b);
        char32_t o = iconv_char("CP437", c);
        EXPECT_EQ(oem_to_unicode(c), o) << b;
        // Windows-1252 leaves a few codes undefined. iconv_char gives 0 for them and they are not
        // compared.
        if (char32_t a = iconv_char("WINDOWS-1252", c)) { EXPECT_EQ(ansi_to_unicode(c), a) << b; }
        // A negative result means that the OEM character has no ANSI code. Where it has one, the
        // way there and back must end at the same OEM byte: 0x82 is e acute, ANSI 0xE9, and 0x82
        // again.
        int ansi = unicode_to_ansi(o);
        if (ansi >= 0) {
            EXPECT_EQ(oem_to_ansi(c), ansi) << b;
            EXPECT_EQ(ansi_to_oem(static_cast<unsigned char>(ansi)), c) << b;
            ++shared;
        }
    }
    // Guards the loop itself: if unicode_to_ansi found nothing, the checks inside the condition
    // would be passed over and the test would still succeed.
    EXPECT_GT(shared, 50);
    // Characters the other set lacks become look-alikes, not blanks.
    EXPECT_EQ(ansi_to_oem(0xC0), 'A');   // A grave
    EXPECT_EQ(ansi_to_oem(0x93), '"');   // left double quote
    EXPECT_EQ(oem_to_ansi(0xC4), '-');   // box drawing horizontal
    EXPECT_EQ(oem_to_ansi(0xDA), '+');   // box drawing corner
}

TEST(LocalSets, OemUpperFoldsAccentedLetters) {
    // Code page 437 has capitals for only some accented letters: a umlaut (0x84) has 0x8E, but a
    // grave (0x85) has none and falls back to a plain A. Sharp s (0xE1) stays as it is, like signs
    // and blanks.
    const std::pair<unsigned char, unsigned char> cases[] = {
        {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'!', '!'}, {0x84, 0x8E}, {0x82, 0x90}, {0x87, 0x80},
        {0x85, 'A'}, {0x8A, 'E'}, {0xA4, 0xA5}, {0x98, 'Y'}, {0xA3, 'U'}, {0xE1, 0xE1}, {0x20, 0x20},
    };
    for (auto [lower, upper] : cases) EXPECT_EQ(oem_upper(lower), upper) << int(lower);
    std::string s = "caf\x82 \x84rger";
    oem_strupr(s);
    EXPECT_EQ(s, "CAF\x90 \x8ERGER");
    // Both texts are folded before they are compared, so 0x84 finds 0x8E, and the result is the
    // index where the match begins. An empty search text matches at 0, and one longer than the
    // text gives npos.
    EXPECT_EQ(oem_stristr("Der \x8E" "rger", "\x84RG"), 4u);
    EXPECT_EQ(oem_stristr("abc", ""), 0u);
    EXPECT_EQ(oem_stristr("abc", "abcd"), std::string_view::npos);
    EXPECT_EQ(oem_stristr("b\x82t\x82", "\x90T\x82"), 1u);
}

class CharsetFiles : public ::testing::Test {
protected:
    void SetUp() override { test::use_program_files(); }
};

TEST_F(CharsetFiles, TablesComeFromTheGeneratedFile) {
    auto latin1 = mime_charset_table("iso-8859-1");
    ASSERT_TRUE(latin1);
    // A table covers only the bytes from 0x80 up, so the entry of a byte sits at its value minus
    // 0x80. It holds an ANSI code, or a plain letter where ANSI lacks the character.
    EXPECT_EQ((*latin1)[0xE9 - 0x80], 0xE9);
    auto latin2 = mime_charset_table("ISO-8859-2");
    ASSERT_TRUE(latin2);
    EXPECT_EQ((*latin2)[0xE9 - 0x80], 0xE9) << "e acute is in both";
    EXPECT_EQ((*latin2)[0xE8 - 0x80], 'c') << "c caron has no ANSI form: its letter";
    auto latin9 = mime_charset_table("LATIN9");
    ASSERT_TRUE(latin9);
    EXPECT_EQ((*latin9)[0xA4 - 0x80], 0x80) << "the euro sign";
    auto koi = mime_charset_table("koi8-r");
    ASSERT_TRUE(koi);
    EXPECT_EQ((*koi)[0xC1 - 0x80], 'a') << "Cyrillic a, spelt in Latin";
    for (const char* name : {"WINDOWS-1250", "CP1251", "IBM850", "CP437", "KOI8-U", "ISO-8859-16", "CP737"})
        EXPECT_TRUE(mime_charset_table(name)) << name;
    EXPECT_FALSE(mime_charset_table("UTF-8")) << "not an 8-bit set";
    EXPECT_FALSE(mime_charset_table("no-such-set"));
}

TEST_F(CharsetFiles, ResourceFileIndexServesWhenTheFileIsMissing) {
    test::temp_dir empty;
    std::string saved = program().program_dir;
    program().program_dir = empty.path();
    reset_charset_files();
    EXPECT_TRUE(mime_charset_table("ISO-8859-1")) << "item 105 of the resource file";
    EXPECT_FALSE(mime_charset_table("ISO-8859-2"));
    // The checks above are EXPECT and go on after a failure, so the directory is restored even
    // then.
    program().program_dir = saved;
    reset_charset_files();
}

// The label of outgoing text covers every code the text is written with.
TEST_F(CharsetFiles, OutgoingLabelCoversTheText) {
    // The label leaves the configured set only when the text needs it. US-ASCII becomes ISO-8859-1
    // for 0xE9 but windows-1252 for 0x80, since ISO-8859-1 has no euro sign. With nothing
    // configured, plain text is labelled ISO-8859-1.
    struct {
        const char* configured;
        std::string text;  // local (ANSI) characters
        const char* label;
    } cases[] = {
        {"", "plain", "ISO-8859-1"},
        {"ISO-8859-1", "caf\xe9", "ISO-8859-1"},
        {"ISO-8859-1", "5 \x80", "windows-1252"},      // euro sign
        {"latin1", "\x83 and \x93q\x94", "windows-1252"},  // f with hook, curly quotes
        {"US-ASCII", "plain", "US-ASCII"},
        {"US-ASCII", "caf\xe9", "ISO-8859-1"},
        {"US-ASCII", "caf\xe9 \x80", "windows-1252"},
        {"ISO-8859-15", "5 \x80", "ISO-8859-15"},      // the set has its own euro sign
        {"UTF-8", "5 \x80", "UTF-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(outgoing_charset(c.configured, c.text), c.label) << c.configured << " " << c.text;
}

TEST_F(CharsetFiles, ReplacementsKeepMeaning) {
    // The argument is an ANSI code and the result a text of varying length: one character for
    // 0xE9, three for the euro sign, none for the soft hyphen.
    EXPECT_EQ(char_replacement(0xE9), "e");
    EXPECT_EQ(char_replacement(0x80), "EUR");
    EXPECT_EQ(char_replacement(0x93), "\"");
    EXPECT_EQ(char_replacement(0x97), "--");
    EXPECT_EQ(char_replacement(0xDF), "ss");
    EXPECT_EQ(char_replacement(0xA0), " ") << "no-break space: a blank";
    EXPECT_EQ(char_replacement(0xAD), "") << "soft hyphen: nothing";
}

TEST_F(CharsetFiles, ResourceFileCarriesTheSameReplacementTable) {
    auto item5 = resources().read_item(replacement_text_item, item_message);
    ASSERT_TRUE(item5);
    auto file = read_file(path_join(test::program_dir(), replacements_file));
    ASSERT_TRUE(file);
    // The item counts up to its first zero byte, or whole if it has none. That text must occur in
    // the replacements file as one unbroken piece, so a change to only one of the two copies fails
    // here.
    EXPECT_NE(file->find(item5->substr(0, item5->find('\0'))), std::string::npos)
        << "resources/text/mime.dmr item 5 is out of date: dmrc charsets --replacement-source";
}

TEST_F(CharsetFiles, TextDecoderHandlesEverySet) {
    // What ANSI lacks becomes a look-alike or a Latin spelling (U+0416 gives "Zh"), and each kanji
    // a "?". A byte that is not valid UTF-8 is read as ANSI, and so is text in an unknown set.
    struct {
        const char* charset;
        std::string in, ansi, utf8;
    } cases[] = {
        {"UTF-8", "caf\xc3\xa9 \xe2\x80\x9cx\xe2\x80\x9d \xe2\x82\xac", "caf\xe9 \x93x\x94 \x80",
         "caf\xc3\xa9 \xe2\x80\x9cx\xe2\x80\x9d \xe2\x82\xac"},
        {"utf-8", "Latin-1 in disguise: caf\xe9", "Latin-1 in disguise: caf\xe9",
         "Latin-1 in disguise: caf\xc3\xa9"},
        {"UTF-8", "\xc5\x81\xc3\xb3" "d\xc5\xba \xd0\x96", "L\xf3" "dz Zh",
         "\xc5\x81\xc3\xb3" "d\xc5\xba \xd0\x96"},
        {"ISO-8859-2", "\xb3\xf3" "d\xbc", "l\xf3" "dz", "\xc5\x82\xc3\xb3" "d\xc5\xba"},
        {"SHIFT_JIS", "\x93\xfa\x96\x7b", "??", "\xe6\x97\xa5\xe6\x9c\xac"},
        {"ISO-2022-JP", "\x1b$BF|K\\\x1b(B ok", "?? ok", "\xe6\x97\xa5\xe6\x9c\xac ok"},
        {"x-unknown", "as is \xe9", "as is \xe9", "as is \xc3\xa9"},
    };
    for (const auto& c : cases) {
        for (auto target : {text_target::ansi, text_target::utf8}) {
            auto got = test::whole_and_bytewise(c.in, [&](std::string_view s, std::size_t step) {
                // At one byte a feed the decoder has to carry a character cut in the middle, or
                // the shift state of ISO-2022-JP, over to the next feed.
                text_decoder d(c.charset, target);
                std::string out;
                for (std::size_t i = 0; i < s.size(); i += step) d.feed(s.substr(i, step), out);
                d.finish(out);
                return out;
            });
            EXPECT_EQ(got, target == text_target::ansi ? c.ansi : c.utf8) << c.charset << " " << c.in;
        }
    }
}

}  // namespace
}  // namespace dm
