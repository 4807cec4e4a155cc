/*
 * Checks base64 decoding and encoding: the decoder and encoder fed in pieces, the body decoder
 * that reads lines up to a boundary, and the file encoder. The local decode helper runs a text
 * both whole and byte by byte, so the cases that use it also prove the state kept between feeds. A
 * slow reference decoder gives an independent answer for random text. The tests that go beyond the
 * plain decoder and encoder call use_program_files first.
 */
#include "mime/base64.h"

#include <gtest/gtest.h>

#include <random>

#include "mime_test_env.h"

namespace dm {
namespace {

struct result {
    std::string out;
    bool whole;
};

result decode(std::string_view in) {
    // The lambda returns only the text, so the verdict of each run leaves through its own flag: a
    // step of 1 is the bytewise run and sets whole_b. Both runs have to agree.
    bool whole_a = false, whole_b = false;
    auto out = test::whole_and_bytewise(in, [&](std::string_view s, std::size_t step) {
        base64_decoder d;
        std::string o;
        for (std::size_t i = 0; i < s.size(); i += step) d.feed(s.substr(i, step), o);
        (step == 1 ? whole_b : whole_a) = d.finish(o);
        return o;
    });
    EXPECT_EQ(whole_a, whole_b);
    return {out, whole_a};
}

TEST(Base64, DecodesGroupsPaddingAndWhiteSpace) {
    struct {
        std::string in, out;
        bool whole;
    } cases[] = {
        {"TWFu", "Man", true},
        {"TWE=", "Ma", true},
        {"TQ==", "M", true},
        {"T W\r\nF\tu\n", "Man", true},
        {"TWFuTWFu\nTWFu\n", "ManManMan", true},
        {"TQ==TWFu", "M", true},           // nothing after the closing "="
        {"=TWFu", "", true},               // "=" first in a group gives nothing
        {"T=Fu", "", true},                // ... as second
        {"TW=", "M", true},                // as third one byte
        {"TWF", "Ma", false},              // ends inside a group: what it holds, and false
        {"TW*Fu", "Man", true},            // a stray character is skipped
        {"TW\x80\xff" "Fu", "Man", true}, // so are bytes from 0x80 up
        {"", "", true},
    };
    for (const auto& c : cases) {
        auto r = decode(c.in);
        EXPECT_EQ(r.out, c.out) << c.in;
        EXPECT_EQ(r.whole, c.whole) << c.in;
    }
}

TEST(Base64, StrayCharacterIsTheFirstError) {
    base64_decoder d;
    std::string out;
    d.feed("TWFu\nTW*Fu", out);
    d.finish(out);
    // The offset counts from 0 over all the input, line feed included: "TWFu" is 0 to 3, the line
    // feed 4, "TW" 5 and 6, and the "*" 7.
    EXPECT_EQ(d.error_offset(), 7);
}

TEST(Base64, EncodesInLinesOf72AndRoundTrips) {
    std::mt19937 rng(7);
    // A line of 72 characters holds 54 bytes, so 53, 54 and 55 lie just under, at and just over
    // one full line.
    for (std::size_t n : {0u, 1u, 2u, 3u, 53u, 54u, 55u, 1000u}) {
        std::string data(n, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        // The 17-byte pieces below are no multiple of 3, so the encoder has to carry the rest of a
        // group from one feed to the next.
        base64_encoder e;
        std::string enc;
        // In uneven pieces, as a file is read.
        for (std::size_t i = 0; i < n; i += 17) e.feed(std::string_view(data).substr(i, 17), enc);
        e.finish(enc);
        // start is the beginning of the current line and must end up at the size of the text. That
        // holds for no input too: no line feed is found, and start and size are both 0.
        std::size_t start = 0;
        for (auto nl = enc.find('\n'); nl != std::string::npos; nl = enc.find('\n', start)) {
            EXPECT_LE(nl - start, 72u);
            if (nl + 1 < enc.size()) { EXPECT_EQ(nl - start, 72u) << "only the last line is shorter"; }
            start = nl + 1;
        }
        EXPECT_EQ(start, enc.size()) << "every line ends with a line feed";
        EXPECT_EQ(decode(enc).out, data);
    }
}

// The simplest decoder there is, to hold the fast one against.
std::string reference_decode(std::string_view in) {
    // acc gathers 6 bits a character and n counts the characters of the open group. Four make 24
    // bits, which go out as three bytes from the top down. Characters outside the alphabet are
    // passed over without counting.
    const std::string& a = standard_base64().alphabet;
    std::string out;
    std::uint32_t acc = 0;
    int n = 0;
    for (char c : in) {
        if (c == '=') break;
        auto pos = a.find(c);
        if (pos == std::string::npos) continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(pos);
        if (++n == 4) {
            out += static_cast<char>(acc >> 16);
            out += static_cast<char>(acc >> 8);
            out += static_cast<char>(acc);
            n = 0;
            acc = 0;
        }
    }
    // A group cut short: n = 2 holds 12 bits, so the byte is acc >> 4; n = 3 holds 18 bits, so the
    // bytes are acc >> 10 and acc >> 2. A single character holds only 6 bits and gives nothing.
    if (n >= 2) out += static_cast<char>(acc >> (6 * n - 8));
    if (n == 3) out += static_cast<char>(acc >> 2);
    return out;
}

// Long runs of the alphabet go through the vector loop where the processor
// has one; the result is that of the plain decoder for every shape of text.
TEST(Base64, FastPathsAgreeWithTheSimplestDecoder) {
    std::mt19937 rng(11);
    const std::string& a = standard_base64().alphabet;
    for (int round = 0; round < 400; ++round) {
        std::string text;
        std::size_t n = rng() % 300;
        for (std::size_t i = 0; i < n; ++i) {
            unsigned r = rng() % 100;
            // Every fourth round is pure alphabet and gives the longest unbroken runs; in the
            // others about 8 draws in 100 put in a line break or a stray character.
            if (round % 4 == 0 || r < 92) text += a[rng() % 64];
            else if (r < 96) text += "\r\n";
            else text += "*-_ \x80"[rng() % 5];
        }
        if (round % 5 == 0) text += "==";
        EXPECT_EQ(decode(text).out, reference_decode(text)) << text;
    }
}

TEST(Base64, BodyDecodingStopsAtALineStartingWithMinus) {
    test::use_program_files();
    std::string msg = "TWFu\nTWFu\n--bound\nafter\n";
    memory_source src(msg);
    line_reader in(src);
    std::string out;
    string_sink sink(out);
    EXPECT_TRUE(base64_decode(in, sink, nullptr, "bound"));
    EXPECT_EQ(out, "ManMan");
    // base64_decode has read the boundary line itself, so the reader goes on with the line after
    // it.
    std::string_view rest;
    ASSERT_TRUE(in.next(rest));
    EXPECT_EQ(rest, "after\n");

    std::string other = "TWFu\n-- signature\n";
    memory_source src2(other);
    line_reader in2(src2);
    out.clear();
    EXPECT_FALSE(base64_decode(in2, sink, nullptr, "bound")) << "a line of '-' that is not the boundary";
    EXPECT_EQ(out, "Man");
}

// The tables found through the program files must equal the built-in ones, whose alphabet the
// reference decoder above relies on.
TEST(Base64, ResourceTablesAreTheStandardAlphabet) {
    test::use_program_files();
    auto t = base64_tables();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->alphabet, standard_base64().alphabet);
    EXPECT_EQ(t->value, standard_base64().value);
}

TEST(Base64, EncodesAFile) {
    test::use_program_files();
    test::temp_dir dir;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. The 8 bytes make the groups "AAEC" and "aGVs" and a rest of two bytes, "bG8=".
    std::string path = dir.write("f.bin", std::string("\0\1\2hello", 8));
    std::string out;
    string_sink sink(out);
    ASSERT_TRUE(base64_encode_file(path, sink));
    EXPECT_EQ(out, "AAECaGVsbG8=\n");
    EXPECT_FALSE(base64_encode_file(dir.file("missing"), sink));
}

}  // namespace
}  // namespace dm
