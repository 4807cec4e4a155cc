/*
 * Checks quoted-printable coding in both directions. Most decoding tests go through decode(),
 * which feeds a new qp_decoder the input whole and then byte by byte, so state held between feed()
 * calls must not alter the result. qp_decode() is run on its own over a line_reader with a
 * boundary, and the line encoders are held to their exact output. Tests that need a real character
 * table call use_program_files() before mime_charset_table().
 */
#include "mime/qp.h"

#include <gtest/gtest.h>

#include "mime_test_env.h"

namespace dm {
namespace {

std::string decode(std::string_view in, const charset_table* table = nullptr) {
    return test::whole_and_bytewise(in, [&](std::string_view s, std::size_t step) {
        qp_decoder d(table);
        std::string out;
        // For empty input the whole run gets a step of 0; the loop still ends because its
        // condition fails before the first step.
        for (std::size_t i = 0; i < s.size(); i += step) d.feed(s.substr(i, step), out);
        // finish() settles an escape still open at the end of the input: a last "=" is dropped as
        // a soft break, while "=4" is written out as it stands.
        d.finish(out);
        return out;
    });
}

// A malformed escape gives up only its own "=". In "==41" the first "=" is kept, and the second
// still starts an escape, which gives "=A". Blanks after "=" vanish only when a line end follows
// them.
TEST(QuotedPrintable, DecodesEscapesAndSoftBreaks) {
    struct {
        std::string in, out;
    } cases[] = {
        {"a=3Db\n", "a=b\n"},
        {"joined =\nline\n", "joined line\n"},
        {"crlf soft=\r\nbreak\r\n", "crlf softbreak\r\n"},
        {"lower =e9 upper =E9", "lower \xe9 upper \xe9"},
        {"padded soft break=  \t\nnext", "padded soft breaknext"},
        // Malformed escapes are kept as written.
        {"bad hex =G1 and =1G", "bad hex =G1 and =1G"},
        {"a=ZZb =4 c", "a=ZZb =4 c"},
        {"==41 =\t x =4=41", "=A =\t x =4A"},
        {"cut escape =A\nnext", "cut escape =A\nnext"},
        {"at the end =", "at the end "},
        {"at the end =4", "at the end =4"},
        {"no escapes at all", "no escapes at all"},
        // Long plain runs around escapes, soft breaks and kept "=".
        {"a plain run of thirty-one bytes=3Dand another plain run=\nsoft break joined =4 kept, then=\n",
         "a plain run of thirty-one bytes=and another plain runsoft break joined =4 kept, then"},
        {"12345678=4112345678==4212345678=", "12345678A12345678=B12345678"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.in), c.out) << c.in;
}

TEST(QuotedPrintable, BadHexIsKeptAsTheFirstError) {
    qp_decoder d;
    std::string out;
    d.feed("ok =3D then =ZZ and =YY", out);
    d.finish(out);
    EXPECT_TRUE(d.failed());
    // The offset counts input bytes from 0 and points at the "=" of "=ZZ". In the output that "="
    // stands at 10, since "=3D" shrank to one character.
    EXPECT_EQ(d.error_offset(), 12);
}

TEST(QuotedPrintable, HighBytesGoThroughTheTable) {
    charset_table t;
    // The table starts at byte 0x80, not at 0: entry 0 is 'a', so 0x80, 0x81 and 0x82 become
    // "abc". Bytes below 0x80 bypass it, and it applies to raw bytes as well as escaped ones.
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>('a' + i % 26);
    EXPECT_EQ(decode("=80=81\x82", &t), "abc");
    EXPECT_EQ(decode("plain text \x82 and more plain text =80 \x83\x84 end", &t),
              "plain text c and more plain text a de end");
    EXPECT_EQ(decode("plain text \x82 and more plain text =80 \x83\x84 end"),
              "plain text \x82 and more plain text \x80 \x83\x84 end");
}

// An escape or a boundary at any place of a long line decodes the same.
TEST(QuotedPrintable, LinesOfAnyLengthDecodeWhole) {
    for (std::size_t at : {176u, 177u, 178u, 179u, 180u, 5000u}) {
        std::string line(at, 'x');
        line += "=C3=A9";
        line += std::string(300, 'y');
        std::string msg = line + "=\n" + line + "\n--b\nafter\n";
        memory_source src(msg);
        line_reader in(src);
        std::string out;
        string_sink sink(out);
        // The boundary is passed without its leading dashes. The line end before the boundary line
        // stays in the output, hence the final "\n" expected below.
        ASSERT_TRUE(qp_decode(in, sink, nullptr, "b"));
        std::string decoded = std::string(at, 'x') + "\xc3\xa9" + std::string(300, 'y');
        EXPECT_EQ(out, decoded + decoded + "\n") << at;
        std::string_view rest;
        ASSERT_TRUE(in.next(rest));
        EXPECT_EQ(rest, "after\n") << "the boundary line is consumed, nothing more";
    }
}

TEST(QuotedPrintable, EncodesAtColumnsAndCarriesTheColumn) {
    std::string out;
    string_sink sink(out);
    int col = qp_encode_line(sink, std::string(100, 'a'), 0, nullptr);
    EXPECT_EQ(out, std::string(74, 'a') + "=\n" + std::string(26, 'a'));
    EXPECT_EQ(col, 26);

    out.clear();
    // "x" moves the column from 72 to 73, "=3D" is still put on the line and ends at 76, and only
    // then does the soft break come, before "y". The line end sets the column back to 0.
    col = qp_encode_line(sink, "x=y\n", 72, nullptr);
    EXPECT_EQ(out, "x=3D=\ny\n") << "a piece continues at the column it is given";
    EXPECT_EQ(col, 0);

    test::use_program_files();
    auto latin1 = mime_charset_table("ISO-8859-1");
    auto ascii_only = mime_charset_table("KOI8-R");
    ASSERT_TRUE(latin1 && ascii_only);
    out.clear();
    qp_encode_line(sink, "caf\xe9 \x93q\x94", 0, &*latin1);
    EXPECT_EQ(out, "caf=E9 =93q=94");
    out.clear();
    qp_encode_line(sink, "caf\xe9 \x96", 0, &*ascii_only);
    EXPECT_EQ(out, "cafe -") << "characters the set lacks become their replacements";
    out.clear();
    eightbit_encode_line(sink, "caf\xe9 \x80", 0, &*latin1);
    EXPECT_EQ(out, "caf\xe9 \x80");
    out.clear();
    // A replacement may be longer than the character it stands for: 0x80 turns into the three
    // letters "EUR".
    eightbit_encode_line(sink, "caf\xe9 \x80", 0, &*ascii_only);
    EXPECT_EQ(out, "cafe EUR");
}

TEST(QuotedPrintable, EncodedTextDecodesBack) {
    test::use_program_files();
    auto latin1 = mime_charset_table("ISO-8859-1");
    std::string text;
    // Every seventh character is a line end; the others have codes from 33 to 255, so "=" and high
    // bytes both occur. A blank never does: it would need i to be a multiple of 224, and those are
    // multiples of 7.
    for (int i = 0; i < 600; ++i) text += static_cast<char>(i % 7 == 0 ? '\n' : 32 + (i * 37) % 224);
    std::string enc;
    string_sink sink(enc);
    qp_encode_line(sink, text, 0, &*latin1);
    std::size_t start = 0;
    for (auto nl = enc.find('\n'); nl != std::string::npos; nl = enc.find('\n', start)) {
        // An escape that starts at column 73 ends at 76, and the "=" of the soft break makes 77.
        EXPECT_LE(nl - start, 77u);
        start = nl + 1;
    }
    EXPECT_EQ(decode(enc), text);
}

}  // namespace
}  // namespace dm
