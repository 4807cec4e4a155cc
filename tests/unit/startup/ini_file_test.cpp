/*
 * Checks the reading and writing of INI text: finding a section and its pairs, quoting, numbers,
 * rewriting a file section by section, and the test of owner and mode made on a file before its
 * text is used. The reader works on bytes in memory and hands pairs to a callback; the writer
 * works on a path and asks a callback which sections it replaces. The two meet in quoting, since
 * what ini_quote() writes must come back unchanged from read_section().
 */
#include "startup/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// Gathers the pairs in file order and keeps repeated keys, which a map would lose. The views are
// copied because they need not outlast the callback. found tells a missing section from an empty
// one.
pairs read_all(std::string_view bytes, std::string_view section, bool* found = nullptr) {
    pairs out;
    bool f = read_section(bytes, section, [&](std::string_view k, std::string_view v) {
        out.emplace_back(std::string(k), std::string(v));
    });
    if (found) *found = f;
    return out;
}

TEST(ReadSection, FollowsTheLineRules) {
    std::string file =
        "Top=outside\r\n"
        "[other]\r\n"
        "Key=wrong section\r\n"
        "[MY SECTION]\r\n"
        "  \tIndented = value with blanks  \t\r\n"
        "\r\n"
        "; a comment\n"
        "   # another\n"
        "* and another\n"
        "no equals sign here\n"
        "Key  =first\n"
        "Key= second = with equals\n"
        "Empty=\n"
        "[not a header\n"
        "After=never read\n";
    bool found = false;
    // The header matches in any case. Blanks around keys and values go, and only the first equals
    // sign divides a line. The line "[not a header" lacks its closing bracket but still ends the
    // section, so After is not reached.
    pairs got = read_all(file, "[My Section]", &found);
    EXPECT_TRUE(found);
    pairs want = {{"Indented", "value with blanks"},
                  {"Key", "first"},
                  {"Key", "second = with equals"},
                  {"Empty", ""}};
    EXPECT_EQ(got, want);

    // found is still true from the first read, so this also proves that a missing section sets it
    // to false.
    read_all(file, "[Missing]", &found);
    EXPECT_FALSE(found);
    // A header with anything after its bracket is not a header.
    read_all("[My Section] \nKey=1\n", "[My Section]", &found);
    EXPECT_FALSE(found);
}

TEST(ReadSection, UnquotesAndUnescapesValues) {
    struct {
        const char* raw;
        std::string value;
    } cases[] = {
        {R"("\65\tB")", "A\tB"},
        {R"("  two blanks  ")", "  two blanks  "},
        {R"("\r\n\e\f\h\\\"\q")", std::string("\r\n\x1b\f\b\\\"q")},
        {R"("\0651")", std::string(1, char(651 % 256))},  // as many digits as follow
        {R"("unbalanced)", "unbalance"},  // first and last characters go, whatever they are
        {R"(")", ""},
        {R"("a\0b")", "a"},             // a NUL ends the text
        {R"("ends in \")", "ends in "},
        {R"(not "quoted" \t)", R"(not "quoted" \t)"},
    };
    // Escapes count only inside quotes. Codes are decimal: \65 is A, and \0651 is 651, which
    // leaves 139 after taking off 512. An unknown letter such as q stands for itself, and a lone
    // backslash at the end gives nothing.
    for (const auto& c : cases) {
        pairs got = read_all(std::string("[S]\nK=") + c.raw + "\n", "[S]");
        ASSERT_EQ(got.size(), 1u) << c.raw;
        EXPECT_EQ(got[0].second, c.value) << c.raw;
    }
}

TEST(ReadSection, SurvivesLongLinesAndNulBytes) {
    // A line is read up to 255 characters; the rest of it is dropped, never
    // taken for a line of its own.
    std::string long_value(300, 'x');
    // The J line has 263 characters, so 8 are left over: seven y and an equals sign. Read as a
    // line of its own, that rest would give a false sixth pair.
    std::string file = "[S]\nK=" + long_value + "\nJ=" + std::string(260, 'y') + "=\nL=1\n";
    // The explicit length keeps the NUL inside the string; a plain literal would stop there.
    file += std::string("M=a\0b\nN=2\n", 11);
    pairs got = read_all(file, "[S]");
    ASSERT_EQ(got.size(), 5u);
    // The 255 characters include the key and the equals sign, which leaves 253 for the value.
    EXPECT_EQ(got[0].second.size(), 255u - 2);
    EXPECT_EQ(got[1].first, "J");
    EXPECT_EQ(got[1].second, std::string(253, 'y'));
    EXPECT_EQ(got[2], (std::pair<std::string, std::string>{"L", "1"}));
    EXPECT_EQ(got[3].second, "a");
    // The NUL cuts only its own line short; reading goes on with the next one.
    EXPECT_EQ(got[4].second, "2");
}

TEST(IniQuote, WritesWhatTheReaderGivesBack) {
    // The text with \x01 before a 5 is the hard one: written as a bare decimal code, the two would
    // be read back as 15. Its literal is split so that the C++ escape does not take in the 5
    // either.
    const std::string texts[] = {
        "plain", "> ", " lead", "trail\t", "\"starts with a quote", "back\\slash",
        std::string("ctl\x01" "5 digit after a code"), "line\r\nbreak", std::string("\x1b\f\b"), "",
    };
    for (const auto& t : texts) {
        std::string written = ini_quote(t);
        pairs got = read_all("[S]\nK=" + written + "\n", "[S]");
        ASSERT_EQ(got.size(), 1u) << written;
        EXPECT_EQ(got[0].second, t) << written;
    }
    EXPECT_EQ(ini_quote("plain"), "plain");
    EXPECT_EQ(ini_quote(R"(C:\MAIL\)"), R"(C:\MAIL\)");  // backslashes stay as they are unquoted
    // The reader trims blanks at the end of an unquoted value, so this text survives only in
    // quotes.
    EXPECT_EQ(ini_quote("> "), "\"> \"");
}

TEST(IniNumber, LeadingDigitsRule) {
    struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"70", 70},           {"  -12abc", -12},         {"+5", 5},
                 {"abc", 0},           {"", 0},                   {"99999999999999999999", INT32_MAX},
                 {"-99999999999", INT32_MIN}, {"2147483648", INT32_MAX}, {"- 3", 0}};
    // Reading stops at the first character that is no digit, and values out of range stick at the
    // nearest limit: 2147483648 is one too many and gives INT32_MAX. A sign must touch its digits,
    // so "- 3" is 0.
    for (const auto& c : cases) EXPECT_EQ(ini_number(c.text), c.value) << c.text;

    // The second argument fixes the length of the result: the fifth number is dropped here, and
    // missing ones below are filled with 0. Two commas in a row count as one separator, so 8 comes
    // second and not third.
    EXPECT_EQ(ini_numbers("1, 2\t3\n4,5", 4), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ini_numbers("7,,8", 4), (std::vector<std::int32_t>{7, 8, 0, 0}));
    EXPECT_EQ(ini_numbers("", 2), (std::vector<std::int32_t>{0, 0}));
}

TEST(RewriteSections, KeepsUnclaimedSectionsInPlace) {
    test::temp_dir t;
    std::string old =
        "; leading comment\n"
        "[Keep One]\n"
        "a=1\n"
        "\n"
        "[Mine]   \n"
        "old=gone\n"
        "[no bracket line\n"
        "x=also gone? no: the section ended\n"
        "[Keep Two]\r\n"
        "  b = 2  \r\n"
        "last line without end";
    std::string path = t.write("DMAIL.INI", old);
    int calls_at_end = 0;
    // Called with a section's header, the writer returns true to replace that section with what it
    // appended to out, or false to keep it. The call without a header comes at the end of the file
    // and is the place to add new sections.
    section_writer w = [&](std::string& out, std::optional<std::string_view> header) {
        if (!header) {
            ++calls_at_end;
            out += "[Appended]\nz=9\n";
            return true;
        }
        if (*header == "[Mine]") {  // trailing blanks are gone from the header
            out += "[Mine]\nnew=here\n";
            return true;
        }
        return false;
    };
    ASSERT_EQ(rewrite_sections(path, w), 0);
    EXPECT_EQ(calls_at_end, 1);
    // Line ends come out as CR LF whatever they were, including those the callback wrote, and the
    // unfinished last line gets one. Blanks within kept lines stay. Any line starting with a
    // bracket ends the replaced section, so "[no bracket line" and the line after it survive.
    EXPECT_EQ(*read_file(path),
              "; leading comment\r\n"
              "[Keep One]\r\n"
              "a=1\r\n"
              "\r\n"
              "[Mine]\r\n"
              "new=here\r\n"
              "[no bracket line\r\n"
              "x=also gone? no: the section ended\r\n"
              "[Keep Two]\r\n"
              "  b = 2  \r\n"
              "last line without end\r\n"
              "[Appended]\r\n"
              "z=9\r\n");
}

TEST(RewriteSections, NewFileAndFailures) {
    test::temp_dir t;
    std::string path = t.file("NEW.INI");
    // Declines all headers and writes only at the end, so a file that did not exist yet still gets
    // its section.
    section_writer all = [](std::string& out, std::optional<std::string_view> h) {
        if (h) return false;
        out += "[A]\nk=v\n";
        return true;
    };
    ASSERT_EQ(rewrite_sections(path, all), 0);
    EXPECT_EQ(*read_file(path), "[A]\r\nk=v\r\n");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // personal data: the owner's only

    // A directory that cannot be written: nothing is created (answer 1).
    EXPECT_EQ(rewrite_sections(t.file("no/such/dir/X.INI"), all), 1);
}

TEST(ReadTrustedFile, RefusesFilesOthersControl) {
    test::temp_dir t;
    std::string out;
    // A missing file has its own answer, so callers can tell it from one that was refused.
    EXPECT_EQ(read_trusted_file(t.file("none"), out), file_trust::missing);

    std::string own = t.write("own.ini", "[S]\n");
    EXPECT_EQ(read_trusted_file(own, out), file_trust::trusted);
    EXPECT_EQ(out, "[S]\n");

    ::chmod(own.c_str(), 0666);
    EXPECT_EQ(read_trusted_file(own, out), file_trust::untrusted);
    ::chmod(own.c_str(), 0620);
    // Write permission for the group alone is enough to refuse the file.
    EXPECT_EQ(read_trusted_file(own, out), file_trust::untrusted);
    ::chmod(own.c_str(), 0644);

    // A link planted by someone else, or one that leads to a file others may
    // write, counts as that.
    std::string loose = t.write("loose.ini", "x");
    ::chmod(loose.c_str(), 0646);
    // The link belongs to the user running the test, so only the mode of its target can cause the
    // refusal.
    ASSERT_EQ(::symlink(loose.c_str(), t.file("link.ini").c_str()), 0);
    EXPECT_EQ(read_trusted_file(t.file("link.ini"), out), file_trust::untrusted);

    // The checks above have already run by the time this skips.
    if (::geteuid() != 0) GTEST_SKIP() << "planting a file of another owner needs root";
    std::string planted = t.write("planted.ini", "[S]\n");
    ASSERT_EQ(::chown(planted.c_str(), 4321, 4321), 0);
    EXPECT_EQ(read_trusted_file(planted, out), file_trust::untrusted);
    ASSERT_EQ(::symlink(own.c_str(), t.file("theirs.ini").c_str()), 0);
    // lchown() changes the link and not its target. own.ini is back at 0644 and still belongs to
    // the running user, so the link's owner alone decides here.
    ASSERT_EQ(::lchown(t.file("theirs.ini").c_str(), 4321, 4321), 0);
    EXPECT_EQ(read_trusted_file(t.file("theirs.ini"), out), file_trust::untrusted);
}

}  // namespace
}  // namespace dm
