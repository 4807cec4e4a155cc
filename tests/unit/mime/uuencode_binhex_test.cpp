/*
 * Checks uuencode and BinHex 4.0 coding by exact output, by round trips through temporary files
 * and by damaged input. The helpers uudecode_text() and decode() run a new decoder over the text
 * whole and byte by byte, and hand back the decoder's result next to the data. Errors that the
 * file and line functions report to the user are caught by a recording_host, which is set up
 * before the call. The shared CRC routine is compared with a plain bit-by-bit version written
 * here.
 */
#include <gtest/gtest.h>

#include <random>

#include "mime/binhex.h"
#include "mime/uuencode.h"
#include "mime_test_env.h"
#include "platform/crc16.h"
#include "platform/fs.h"
#include "recording_host.h"

namespace dm {
namespace {

// The byte-by-byte run comes second and overwrites *r, so the caller sees the result of that run.
std::string uudecode_text(std::string_view text, uudecoder::result* r = nullptr) {
    return test::whole_and_bytewise(text, [&](std::string_view s, std::size_t step) {
        uudecoder d;
        std::string out;
        for (std::size_t i = 0; i < s.size(); i += step) d.feed(s.substr(i, step), out);
        auto res = d.finish(out);
        if (r) *r = res;
        return out;
    });
}

TEST(Uuencode, LinesOfTheEncoding) {
    test::temp_dir dir;
    std::string out;
    string_sink sink(out);
    // Only the last part of the path goes into the "begin" line. An empty file has no data lines,
    // just the "`" line that stands for a count of zero.
    ASSERT_TRUE(uuencode_file(sink, dir.write("sub/E.BIN", "")));
    EXPECT_EQ(out, "begin 660 E.BIN\n`\nend\n");

    out.clear();
    ASSERT_TRUE(uuencode_file(sink, dir.write("F45", std::string(45, 'x'))));
    auto first_nl = out.find('\n');
    auto second_nl = out.find('\n', first_nl + 1);
    EXPECT_EQ(out.substr(first_nl + 1, 1), "M") << "45 bytes";
    // The count character is 45 + 32 = 77, "M". After it come 60 characters, four for every three
    // bytes, which makes 61.
    EXPECT_EQ(second_nl - first_nl - 1, 61u);
    EXPECT_EQ(out.substr(second_nl + 1), "`\nend\n");

    test::recording_host host;
    EXPECT_FALSE(uuencode_file(sink, dir.file("missing")));
    EXPECT_TRUE(host.saw("error", error_cannot_open));
}

TEST(Uuencode, DecodesWhatItEncodes) {
    test::temp_dir dir;
    std::mt19937 rng(5);
    // The sizes lie around the 45 bytes of a full line, so that an empty file, a short last line,
    // an exactly full line and a line of one byte all occur.
    for (std::size_t n : {0u, 1u, 44u, 45u, 46u, 1000u}) {
        std::string data(n, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        std::string enc;
        string_sink sink(enc);
        ASSERT_TRUE(uuencode_file(sink, dir.write("d", data)));
        uudecoder::result r;
        // Text ahead of the "begin" line has to be skipped.
        EXPECT_EQ(uudecode_text("some text first\r\n" + enc, &r), data) << n;
        EXPECT_EQ(r, uudecoder::result::done);
    }
}

// In "#86)C" the "#" is 35 - 32 = 3 bytes, and the four characters after it give "abc"; the 500
// letters beyond them add nothing. In the line with the count character '"', 2 bytes are due but
// only "86" is there. The missing characters count as zero, so the second byte is 0x60, the "`"
// after "a".
TEST(Uuencode, MalformedBlocks) {
    uudecoder::result r;
    // A line longer than its count says: the rest is ignored.
    EXPECT_EQ(uudecode_text("begin 644 x\n#86)C" + std::string(500, 'Z') + "\n`\nend\n", &r), "abc");
    EXPECT_EQ(r, uudecoder::result::done);
    // Blanks stripped from a line's end count as zero bits.
    EXPECT_EQ(uudecode_text("BEGIN 644 x\n\"86\nEND\n", &r), "a`");
    uudecode_text("no block here\n", &r);
    EXPECT_EQ(r, uudecoder::result::no_begin);
    uudecode_text("begin 644 x\n#86)C\n", &r);
    // The data is decoded, but without an "end" line the result is not done.
    EXPECT_EQ(r, uudecoder::result::no_end);

    test::recording_host host;
    std::string none = "nothing\n";
    memory_source src(none);
    line_reader in(src);
    std::string out;
    string_sink sink(out);
    // Unlike uudecoder, which only returns a result, uudecode() also shows the user an error box.
    EXPECT_FALSE(uudecode(in, sink));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].number, error_uudecode);
    EXPECT_EQ(host.boxes[0].a, "1");
}

// A blank or tab and then a digit must follow "begin"; a file name is not needed. The test is
// stricter than the decoder, which also takes "BEGIN" in capitals.
TEST(Uuencode, BeginLinesThatStartABlock) {
    struct {
        const char* line;
        bool begins;
    } cases[] = {
        {"begin 644 hello.txt", true},   {"begin 644 hello.txt\r\n", true}, {"begin 6", true},
        {"begin   600 second.zip", true}, {"begin \t644 x", true},           {"begin 644", true},
        {"Begin 644 x", false},           {"BEGIN 644 x", false},             {"begin x", false},
        {"begin ", false},                {"begin", false},                   {"begin644 x", false},
        {" begin 644 x", false},          {"begin  \n", false},              {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_uuencode_begin(c.line), c.begins) << c.line;
}

// The CRC exactly as BinHex 4.0 defines it: bits shifted in from the top,
// two zero bytes fed at the end.
std::uint16_t binhex_crc_by_the_book(std::string_view data) {
    std::uint32_t reg = 0;
    auto shift_in = [&](std::uint8_t byte) {
        for (int bit = 7; bit >= 0; --bit) {
            // The top bit has to be read before the shift, because the mask to 16 bits drops it.
            bool top = reg & 0x8000;
            reg = ((reg << 1) | ((byte >> bit) & 1)) & 0xFFFF;
            if (top) reg ^= 0x1021;
        }
    };
    for (char c : data) shift_in(static_cast<std::uint8_t>(c));
    // Each data bit enters at the bottom of the 16-bit register, so 16 more bits are needed to
    // push the last two bytes through the division.
    shift_in(0);
    shift_in(0);
    return static_cast<std::uint16_t>(reg);
}

TEST(BinHex, SharedCrcIsTheBinHexCrc) {
    for (std::string s : {std::string(""), std::string("123456789"), std::string("\x90\x00\xff", 3),
                          std::string(1000, 'q')})
        EXPECT_EQ(crc16_update(0, s.data(), s.size()), binhex_crc_by_the_book(s)) << s;
    // 0x31C3 is the well-known check value of this CRC for these nine digits. It ties both
    // versions to a fixed number, so they cannot merely agree on the same mistake.
    EXPECT_EQ(crc16_update(0, "123456789", 9), 0x31C3);
}

std::string encode_file(test::temp_dir& dir, const std::string& name, const std::string& data) {
    std::string out;
    string_sink sink(out);
    EXPECT_TRUE(binhex_encode(sink, dir.write(name, data)));
    return out;
}

// The result and the header come from the second, byte-by-byte run. The header is read after
// finish(), and also when decoding failed.
binhex_result decode(std::string_view text, std::string& out, binhex_header* h = nullptr) {
    binhex_result res{};
    out = test::whole_and_bytewise(text, [&](std::string_view s, std::size_t step) {
        binhex_decoder d;
        std::string o;
        for (std::size_t i = 0; i < s.size(); i += step) d.feed(s.substr(i, step), o);
        res = d.finish();
        if (h) *h = d.header();
        return o;
    });
    return res;
}

TEST(BinHex, EncodesAndDecodesBack) {
    test::temp_dir dir;
    // 0x90 marks a run in BinHex, so as plain data it must be escaped, here alone and doubled. The
    // explicit length keeps the zero byte from ending the string early.
    std::string data = std::string("\x90 marker \x90\x90\x00 end", 17) + std::string(600, 'r');
    std::string text = encode_file(dir, "notes.txt", data);
    EXPECT_EQ(text.substr(0, 52), "\r\n(This file must be converted with BinHex 4.0)\r\n\r\n:");
    EXPECT_EQ(text.substr(text.size() - 5), ":\r\n\r\n");
    auto first_line_end = text.find('\n', 52);
    // The colon is at index 51, after the 45-character banner and three line ends of two
    // characters. The difference counts the colon and all that stands before the '\n', a '\r'
    // included.
    EXPECT_EQ(first_line_end - 51, 64u) << "the opening colon counts on the first line";
    std::string out;
    binhex_header h;
    EXPECT_EQ(decode(text, out, &h), binhex_result::done);
    EXPECT_EQ(out, data);
    EXPECT_EQ(h.name, "notes.txt");
    EXPECT_EQ(h.type, "TEXT");
    EXPECT_EQ(h.creator, "dera");
    EXPECT_EQ(h.data_length, data.size());
    EXPECT_EQ(h.resource_length, 0u);

    std::string empty_text = encode_file(dir, "empty", "");
    EXPECT_EQ(decode(empty_text, out, &h), binhex_result::done);
    EXPECT_EQ(out, "");
    EXPECT_EQ(h.data_length, 0u);
}

TEST(BinHex, DamageIsReportedBySection) {
    test::temp_dir dir;
    std::string text = encode_file(dir, "f", std::string(300, 'a') + "bcdefg");
    std::string out;
    EXPECT_EQ(decode("no binhex here", out), binhex_result::not_found);
    std::string damaged = text;
    auto pos = damaged.find('\n', 60) + 20;  // well inside the data fork
    // Swapping "A" and "B" makes sure that the character changes and still belongs to the BinHex
    // alphabet, so it is the CRC that has to catch the damage.
    damaged[pos] = damaged[pos] == 'A' ? 'B' : 'A';
    EXPECT_EQ(decode(damaged, out), binhex_result::bad_data_fork);
    std::string bad_header = text;
    // The coded text starts at index 52, so index 53 lies in the first bytes of the header.
    bad_header[53] = bad_header[53] == 'A' ? 'B' : 'A';
    EXPECT_EQ(decode(bad_header, out), binhex_result::bad_header);
    // Only 18 coded characters are left after the colon, about 13 bytes, while the header with a
    // one-letter name takes 23 with its CRC.
    EXPECT_EQ(decode(text.substr(0, 70), out), binhex_result::bad_header);
    // The cut takes away the closing colon, both fork CRCs and the end of the data, so the data
    // fork is the first section found incomplete.
    EXPECT_EQ(decode(text.substr(0, text.size() - 60), out), binhex_result::bad_data_fork);
}

TEST(BinHex, DecodesRunLengthCodingFromOtherEncoders) {
    std::string msg = *read_file(test::fixture("mime/binhex.eml"));
    memory_source src(msg);
    line_reader in(src);
    std::string out;
    string_sink sink(out);
    EXPECT_EQ(binhex_decode_quiet(in, sink), binhex_result::done);
    EXPECT_EQ(out, *read_file(test::fixture("mime/binhex.eml.decoded1")));
    // A second reader over the same source finds the header again, although the first one has
    // already read through the data.
    line_reader again(src);
    binhex_header h;
    ASSERT_TRUE(binhex_info(again, h));
    EXPECT_EQ(h.name, "Read Me");
    EXPECT_EQ(h.creator, "ttxt");
}

}  // namespace
}  // namespace dm
