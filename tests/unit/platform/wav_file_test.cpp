/*
 * Builds small RIFF files in memory and checks which of them the parser accepts as sound. The
 * helpers nest: format makes a 16-byte body, chunk puts an id and a length before a body, and wav
 * joins the chunks. The overall length after RIFF is filled with dashes, so the accepted files
 * also show that the parser does not depend on it.
 */
#include "platform/wav_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dm {
namespace {

// The size is given apart from the body so that a chunk can claim a false length. It is stored low
// byte first whatever the host's order: 1000 is 0x3e8 and becomes e8 03 00 00. No pad byte is
// added after an odd body; the caller must do that.
std::string chunk(const char* id, const std::string& body, std::uint32_t size) {
    std::string n(4, '\0');
    for (int i = 0; i < 4; ++i) n[static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    return std::string(id, 4) + n + body;
}
std::string chunk(const char* id, const std::string& body) {
    return chunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// Bytes 8 to 13, the byte rate and block size in the WAV layout, stay zero. The rate is written as
// two halves: 22050 is 0x5622, so bytes 4 and 5 are 22 56 and the next two are zero.
std::string format(int tag, int channels, int rate, int bits) {
    std::string f(16, '\0');
    auto put16 = [&](std::size_t off, int v) {
        f[off] = static_cast<char>(v & 0xff);
        f[off + 1] = static_cast<char>((v >> 8) & 0xff);
    };
    put16(0, tag);
    put16(2, channels);
    put16(4, rate & 0xffff);
    put16(6, rate >> 16);
    put16(14, bits);
    return f;
}

// A WAV file with an odd-sized chunk (and its pad byte) between the
// format and the data.
std::string wav(int tag, int channels, int rate, int bits, const std::string& data) {
    return "RIFF----WAVE" + chunk("fmt ", format(tag, channels, rate, bits)) + chunk("LIST", "xyz") +
           std::string(1, '\0') + chunk("data", data);
}

TEST(WavFile, PcmSoundKeepsWholeFrames) {
    auto s = parse_wav(wav(1, 2, 22050, 16, std::string(10, 'x')));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->rate, 22050);
    EXPECT_EQ(s->bits, 16);
    // Two channels of 16 bits make a 4-byte frame, so 10 bytes hold two whole frames and the last
    // 2 bytes are dropped.
    EXPECT_EQ(s->samples, std::string(8, 'x'));
}

TEST(WavFile, DataChunkLongerThanTheFileGivesWhatIsThere) {
    std::string bytes = "RIFF----WAVE" + chunk("fmt ", format(1, 1, 8000, 8)) + chunk("data", "abc", 1000);
    auto s = parse_wav(bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->samples, "abc");
}

TEST(WavFile, WhatIsNotPlainPcmIsNoSound) {
    // The size 0xffffffff is the largest a chunk can claim. Added to a 32-bit offset it would wrap
    // to a small number, yet the answer must still be no sound.
    const std::pair<const char*, std::string> cases[] = {
        {"floating point", wav(3, 1, 8000, 32, "abcd")},
        {"no channels", wav(1, 0, 8000, 8, "abcd")},
        {"nine channels", wav(1, 9, 8000, 8, "abcd")},
        {"rate too low", wav(1, 1, 999, 8, "abcd")},
        {"24 bits", wav(1, 1, 8000, 24, "abcdef")},
        {"data before the format", "RIFF----WAVE" + chunk("data", "abcd") + chunk("fmt ", format(1, 1, 8000, 8))},
        {"format chunk too short", "RIFF----WAVE" + chunk("fmt ", format(1, 1, 8000, 8).substr(0, 12)) +
                                       chunk("data", "abcd")},
        {"no data chunk", "RIFF----WAVE" + chunk("fmt ", format(1, 1, 8000, 8))},
        {"a chunk longer than the file", "RIFF----WAVE" + chunk("LIST", "xy", 0xffffffff) + chunk("data", "abcd")},
        {"cut after RIFF", "RIFF"},
        {"not RIFF", std::string(64, '\xff')},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(parse_wav(bytes)) << what;
}

}  // namespace
}  // namespace dm
