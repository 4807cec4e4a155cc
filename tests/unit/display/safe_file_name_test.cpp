#include "display/safe_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace dm {
namespace {

TEST(SafeFileName, ShortensToAnEightThreeName) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"report.final.txt", "report.final_"},  // second dot turned into "_"
        {"verylongname.txt", "verylong.ame_"},  // only dot beyond the ninth character
        {"PIC.GIF", "PIC.GIF"},
        {"a*b\"c|d.x", "a_b_c_d.x"},
        {"a;b:c.x", "a_b_c.x"},
        {"x<y>z?,w", "x_y_z__w"},
        {"noextensionatall", "noextens.onat"},
        {"my file.doc", "my file.doc"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
}

// Names a stranger may send. Whatever they say, the result is a plain name
// that stays in the directory it is joined to.
TEST(SafeFileName, HostileNamesBecomePlainNames) {
    const std::string long_name(4096, 'A');
    struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\x", "x"},
        {"C:\\WINDOWS\\system32\\evil.exe", "evil.exe"},
        {"dir/", "UNNAMED"},
        {"..", "UNNAMED"},
        {"", "UNNAMED"},
        {std::string("a\0b.txt", 7), "ab.txt"},
        {"a\x01\x1b[31mb\x7f.txt", "a[31mb.txt"},
        {"\xE2\x80\xAEgpj.exe", "gpj.exe"},  // right-to-left override
        {"x\xE2\x81\xA6y.txt", "xy.txt"},    // left-to-right isolate
        {"\xE2\x01\x80\xAEgpj.exe", "gpj.exe"},  // a mark joined by a dropped control
        {"-rf", "rf"},
        {"--help.txt", "help.txt"},
        {" . .-hidden", "hidden"},
        {long_name, "AAAAAAAA.AAAA"},
        {std::string(4000, '.') + "x", "x"},
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"com1.abc", "_com1.abc"},
        {"COMMAND.COM", "COMMAND.COM"},
        {"COM1.abcdefgh", "_COM1.abcdefg"},
        {"nul" + std::string(16, ' ') + "xt", "_ul     ."},  // a device name left by cutting
    };
    for (const auto& c : cases) {
        std::string got = safe_file_name(c.in);
        EXPECT_EQ(got, c.out) << c.in.substr(0, 40);
        EXPECT_LE(got.size(), safe_name_length);
        EXPECT_EQ(got.find_first_of("/\\"), std::string::npos);
        EXPECT_NE(got[0], '.');
        EXPECT_NE(got[0], '-');
        for (char ch : got) EXPECT_GE(static_cast<unsigned char>(ch), 0x20u) << c.in.substr(0, 40);
    }
}

// A name sent in UTF-8 (a MIME attachment's long name) is cut between its
// characters and stays UTF-8; a byte name (the ANSI set) is cut by bytes.
TEST(SafeFileName, Utf8NamesCountCharacters) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\xC3\xA9l\xC3\xA9phant.png", "\xC3\xA9l\xC3\xA9phant.png"},            // "éléphant.png"
        {"Bericht f\xC3\xBCr M\xC3\xA4rz.pdf", "Bericht .\xC3\xBCr M"},             // 13 characters
        {"\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1.txt", "\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1.txt"},  // "Αλφα.txt"
        {"\xE9l\xE9phant.png", "\xE9l\xE9phant.png"},                            // ANSI bytes
        {"\xE9l\xE9phantissimo.png", "\xE9l\xE9phant.ssim"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace dm
