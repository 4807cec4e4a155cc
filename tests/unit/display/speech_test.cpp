// Reading aloud: how the display lines are cut into pieces for the speech
// module, and the module itself over espeak-ng, writing to a WAV file.
#include "display/speech.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

#include "platform/fs.h"
#include "startup/identity.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(Speech, LinesBecomeSentences) {
    std::vector<std::string> pieces;
    std::vector<std::size_t> current;
    speech_hooks hooks;
    hooks.make_current = [&](std::size_t n) { current.push_back(n); };
    walk_speech({"", "", "Hello there. Is", "it you", "", "Yes!", "Bye ", "now"},
                [&](const std::string& p) { pieces.push_back(p); }, hooks);
    EXPECT_EQ(pieces, (std::vector<std::string>{"Hello there.", " Is it you Yes!", "Bye now"}));
    EXPECT_EQ(current, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7}));

    // A piece holds at most 2047 characters; the rest until the next full
    // stop is dropped.
    pieces.clear();
    walk_speech({std::string(5000, 'a') + ". b"}, [&](const std::string& p) { pieces.push_back(p); }, {});
    ASSERT_EQ(pieces.size(), std::size_t(2));
    EXPECT_EQ(pieces[0], std::string(speech_piece_size, 'a'));
    EXPECT_EQ(pieces[1], std::string(" b"));

    // A stop before a line ends the walk there.
    pieces.clear();
    int looks = 0;
    speech_hooks stop;
    stop.stop_requested = [&] { return ++looks > 1; };
    walk_speech({"One", "Two."}, [&](const std::string& p) { pieces.push_back(p); }, stop);
    EXPECT_EQ(pieces, std::vector<std::string>{"One"});
}

TEST(Speech, TheModuleSpeaksIntoAFile) {
    test::temp_dir t;
    program().program_dir = t.path();
    EXPECT_FALSE(speech_available()) << "no module, no command";
    EXPECT_FALSE(speak_lines({"Nothing."}));

    program().program_dir = test::program_dir();
    if (!file_exists(path_join(program().program_dir, "FB_SPCH.so")))
        GTEST_SKIP() << "the speech module is not built (no espeak-ng)";
    // espeak-ng keeps some buffers after it is shut down. Held loaded here,
    // it stays mapped after the module is unloaded, so the leak check at
    // exit can name it (tests/lsan.supp) and still sees the module's own.
    ::dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_NODELETE);
    EXPECT_TRUE(speech_available());
    std::string wav = t.file("speech.wav");
    ::setenv("DMSPEECH_WAV", wav.c_str(), 1);
    EXPECT_TRUE(speak_lines({"Hello.", "This is Dovrel Mail speaking \xe9t\xe9!"}));
    ::unsetenv("DMSPEECH_WAV");
    auto bytes = read_file(wav);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->substr(0, 4), std::string("RIFF"));
    EXPECT_EQ(bytes->substr(8, 8), std::string("WAVEfmt "));
    // About a second of speech at least.
    ASSERT_GT(bytes->size(), std::size_t(44 + 20000));
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t((*bytes)[at])) | std::uint32_t(std::uint8_t((*bytes)[at + 1])) << 8 |
               std::uint32_t(std::uint8_t((*bytes)[at + 2])) << 16 | std::uint32_t(std::uint8_t((*bytes)[at + 3])) << 24;
    };
    EXPECT_EQ(le32(40), std::uint32_t(bytes->size() - 44));
}

}  // namespace
}  // namespace dm
