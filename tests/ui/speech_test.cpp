// Reading aloud: how the display lines are cut into pieces for the speech
// module, and the module itself over espeak-ng, writing to a WAV file.
#include <QtTest>
#include <cstdlib>

#include "platform/fs.h"
#include "startup/identity.h"
#include "temp_dir.h"
#include "ui/readers/speech.h"

using namespace dm;

class SpeechTest : public QObject {
    Q_OBJECT

private slots:
    void linesBecomeSentences() {
        std::vector<std::string> pieces;
        std::vector<std::size_t> current;
        ui::speech_hooks hooks;
        hooks.make_current = [&](std::size_t n) { current.push_back(n); };
        ui::walk_speech({"", "", "Hello there. Is", "it you", "", "Yes!", "Bye ", "now"},
                        [&](const std::string& p) { pieces.push_back(p); }, hooks);
        QCOMPARE(pieces, (std::vector<std::string>{"Hello there.", " Is it you Yes!", "Bye now"}));
        QCOMPARE(current, (std::vector<std::size_t>{2, 3, 4, 5, 6, 7}));

        // A piece holds at most 2047 characters; the rest until the next
        // full stop is dropped.
        pieces.clear();
        ui::walk_speech({std::string(5000, 'a') + ". b"}, [&](const std::string& p) { pieces.push_back(p); },
                        {});
        QCOMPARE(pieces.size(), std::size_t(2));
        QCOMPARE(pieces[0], std::string(ui::speech_piece_size, 'a'));
        QCOMPARE(pieces[1], std::string(" b"));

        // A stop before a line ends the walk there.
        pieces.clear();
        int looks = 0;
        ui::speech_hooks stop;
        stop.stop_requested = [&] { return ++looks > 1; };
        ui::walk_speech({"One", "Two."}, [&](const std::string& p) { pieces.push_back(p); }, stop);
        QCOMPARE(pieces, std::vector<std::string>{"One"});
    }

    void theModuleSpeaksIntoAFile() {
        test::temp_dir t;
        program().program_dir = t.path();
        QVERIFY(!ui::speech_available());  // no module, no command
        QVERIFY(!ui::speak_lines({"Nothing."}));

        program().program_dir = test::program_dir();
        if (!file_exists(path_join(program().program_dir, "FB_SPCH.so")))
            QSKIP("the speech module is not built (no espeak-ng)");
        QVERIFY(ui::speech_available());
        std::string wav = t.file("speech.wav");
        ::setenv("DMSPEECH_WAV", wav.c_str(), 1);
        QVERIFY(ui::speak_lines({"Hello.", "This is Dovrel Mail speaking \xe9t\xe9!"}));
        ::unsetenv("DMSPEECH_WAV");
        auto bytes = read_file(wav);
        QVERIFY(bytes);
        QCOMPARE(bytes->substr(0, 4), std::string("RIFF"));
        QCOMPARE(bytes->substr(8, 8), std::string("WAVEfmt "));
        // About a second of speech at least.
        QVERIFY(bytes->size() > 44 + 20000);
        auto le32 = [&](std::size_t at) {
            return std::uint32_t(std::uint8_t((*bytes)[at])) | std::uint32_t(std::uint8_t((*bytes)[at + 1])) << 8 |
                   std::uint32_t(std::uint8_t((*bytes)[at + 2])) << 16 | std::uint32_t(std::uint8_t((*bytes)[at + 3])) << 24;
        };
        QCOMPARE(le32(40), std::uint32_t(bytes->size() - 44));
    }
};

QTEST_MAIN(SpeechTest)
#include "speech_test.moc"
