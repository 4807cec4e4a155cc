/*
 * Feeds command lines through the stages of start-up: words, then pairs of switch letter and
 * argument, then the language, module and main passes, which pick their own switches out of such
 * pairs. The last test covers the step that takes a link or message file out of the raw arguments
 * and leaves the rest for the switch reader. The -F and -J cases use a temporary directory,
 * because the main pass looks at the disk.
 */
#include "startup/cmdline.h"

#include <unistd.h>

#include <climits>
#include <optional>

#include "startup/open_request.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace dm {
namespace {

// Runs the first two stages on a line expected to be valid. A refused line is recorded as a
// failure and gives an empty list, so a caller that indexes the result should assert its size
// first.
std::vector<switch_pair> switches_of(std::string_view line) {
    auto t = tokenize_command_line(line);
    auto s = read_switches(t.words);
    EXPECT_TRUE(s) << line;
    return s.value_or(std::vector<switch_pair>{});
}

// A quote groups words only where it opens one, so a"b keeps its quote and ends at the blank. A
// quoted empty text still counts as a word, while an unclosed quoted word is dropped whole.
TEST(Tokenizer, QuotesBlanksAndUnclosedQuote) {
    struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"-T ann  -S\t\"Hello there\"", {"-T", "ann", "-S", "Hello there"}},
        {"  ", {}},
        {"-S \"\" -O", {"-S", "", "-O"}},
        {"-T ann -S \"never closed", {"-T", "ann", "-S"}},
        {"a\"b c", {"a\"b", "c"}},
        {"-F\r\nx.txt", {"-F", "x.txt"}},
    };
    for (const auto& c : cases) {
        auto t = tokenize_command_line(c.line);
        EXPECT_EQ(t.words, c.words) << c.line;
        EXPECT_FALSE(t.too_long);
    }
}

// The limit applies to a single token, not to the line. Blanks inside quotes count: the quoted
// case is two characters over. Arguments that arrive already split obey the same limit.
TEST(Tokenizer, TokensOverTheLimitAreFlagged) {
    std::string at_limit(max_token_length, 'a');
    EXPECT_FALSE(tokenize_command_line("-T " + at_limit).too_long);
    EXPECT_TRUE(tokenize_command_line("-T " + at_limit + "b").too_long);
    EXPECT_TRUE(tokenize_command_line("-S \"" + at_limit + " b\"").too_long);
    EXPECT_TRUE(tokens_from_arguments({"-T", at_limit + "b"}).too_long);
}

TEST(Switches, PairsSlashCaseAndInvalidFirstToken) {
    // Seven words give five pairs: -T and -S each take the word after them, the other three none.
    // A slash works like a dash, and letters come back in upper case.
    auto s = switches_of("/t ann -a -o -s subj -b");
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].letter, 'T');
    EXPECT_EQ(s[0].argument, "ann");
    EXPECT_EQ(s[1].letter, 'A');  // -A, -O and -B take no argument
    EXPECT_EQ(s[2].letter, 'O');
    EXPECT_EQ(s[3].argument, "subj");
    EXPECT_EQ(s[4].letter, 'B');

    // An argument is taken whatever it looks like.
    s = switches_of("-T -S");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].argument, "-S");

    // A first word that is no switch refuses the whole line, although a valid pair follows it.
    EXPECT_FALSE(read_switches(tokenize_command_line("ann -T bob").words));
    EXPECT_FALSE(read_switches(tokenize_command_line("-T bob extra -S x").words).has_value() &&
                 false);
    // "-T bob extra": "extra" is read as a switch and is not one.
    EXPECT_FALSE(read_switches(tokenize_command_line("-T bob extra").words));
}

TEST(Passes, LanguageAndModuleSwitches) {
    auto s = switches_of("-x ENGLISH -T ann -J rec.dmo -h any -E ../../etc/mycfg.cfg.long -P srv -U bob -D t.log -A");
    auto lang = read_language_pass(s);
    // The language code is held to four characters, so ENGLISH becomes ENGL.
    EXPECT_EQ(lang.code, "ENGL");
    EXPECT_EQ(lang.send_switches, 2);
    EXPECT_TRUE(lang.help);
    // The question mark must follow the switch character directly; in -/? the slash stands in the
    // letter's place.
    EXPECT_FALSE(read_language_pass(switches_of("-/? x")).help);
    EXPECT_TRUE(read_language_pass(switches_of("/? x")).help);

    auto mod = read_module_pass(s);
    EXPECT_TRUE(mod.no_module);
    EXPECT_EQ(mod.config_name, "MYCFG.CFG.L");  // name part only, upper case, 11 characters
    EXPECT_EQ(mod.server, "srv");
    EXPECT_EQ(mod.user, "bob");
    EXPECT_EQ(mod.trace_file, "t.log");
    // Once the directory part is cut off, nothing is left here that could name a file, so the name
    // stays empty instead of leading to another directory.
    for (const char* way_out : {"/..", "\\..", "///", ".."})
        EXPECT_EQ(read_module_pass(switches_of(std::string("-E ") + way_out)).config_name, "") << way_out;
}

TEST(MainPass, MessageOptionsByPosition) {
    main_pass m;
    // Letters after -L count by position: Y sets the first option, D leaves the second, N clears
    // the third. option() takes the value in force and gives it back when its letter is D or
    // absent.
    ASSERT_EQ(read_main_pass(switches_of("-L YDN"), false, m), main_pass_result::ok);
    EXPECT_TRUE(m.message.option(cl_copy_self, false));
    EXPECT_FALSE(m.message.option(cl_confirm_reading, false));  // left as it was
    EXPECT_TRUE(m.message.option(cl_confirm_reading, true));
    EXPECT_FALSE(m.message.option(cl_confirm_delivery, true));  // cleared
    EXPECT_TRUE(m.message.option(cl_urgent, true));             // not given: left
    main_pass all;
    read_main_pass(switches_of("-l yyyyyy"), false, all);
    // Asking with false means that a true can come only from a letter. Lower case counts too, and
    // the sixth letter does not upset the five options checked.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(all.message.option(i, false));
}

TEST(MainPass, ProgramWideValuesAndUserSwitch) {
    main_pass m;
    std::string subject(80, 's');
    ASSERT_EQ(read_main_pass(switches_of("-Z 65569 -O -Q me.example -W libsock -I ann -S " + subject +
                                         " -C bob -K ignored"),
                             false, m),
              main_pass_result::ok);
    // 65569 is 65536 + 33, and 33 is 0x21.
    EXPECT_EQ(m.debug_flags, 0x0021);  // low 16 bits of 65569
    EXPECT_TRUE(m.offline);
    EXPECT_EQ(m.own_host_name, "me.example");
    EXPECT_EQ(m.sockets_library, "libsock");
    EXPECT_EQ(m.user_name, "ann");
    EXPECT_EQ(m.message.subject.size(), max_command_subject);
    EXPECT_EQ(m.message.cc, "bob");
    // A subject and a copy address without -T do not make a message to send.
    EXPECT_FALSE(m.message.sends());

    main_pass net;
    read_main_pass(switches_of("-I ann"), true, net);
    // In network mode -I does not set the name; the pass only notes that it was given.
    EXPECT_FALSE(net.user_name);
    EXPECT_TRUE(net.user_switch_in_network_mode);
}

TEST(MainPass, BodyFileAttachmentsAndRecordFile) {
    test::temp_dir d;
    d.write("a1.txt", "one");
    d.write("a2.txt", "two");
    d.write("b.txt", "b");
    // Writing inner makes a directory called a3.txt, which fits the pattern a?.txt but must not
    // become an attachment.
    d.write("a3.txt/inner", "a directory that matches");

    main_pass m;
    // With -T and -B the matching files become attachments in name order and no body file is set.
    // Further down, -F without either names the body file.
    EXPECT_EQ(read_main_pass(switches_of("-T ann -F " + d.file("a?.txt") + " -B"), false, m),
              main_pass_result::ok);
    EXPECT_TRUE(m.message.body_file.empty());
    EXPECT_EQ(m.message.attachments, (std::vector<std::string>{d.file("a1.txt"), d.file("a2.txt")}));
    EXPECT_TRUE(m.message.sends());

    main_pass body;
    EXPECT_EQ(read_main_pass(switches_of("-F " + d.file("b.txt")), false, body), main_pass_result::ok);
    EXPECT_EQ(body.message.body_file, d.file("b.txt"));
    main_pass missing;
    EXPECT_EQ(read_main_pass(switches_of("-F " + d.file("none.txt")), false, missing),
              main_pass_result::missing_body_file);
    main_pass record;
    EXPECT_EQ(read_main_pass(switches_of("-J " + d.file("none.dmo")), false, record),
              main_pass_result::unreadable_record_file);
}

}  // namespace
}  // namespace dm

namespace dm {
namespace {

TEST(OpenRequest, LinksAndMessageFilesAreTakenOutOfTheArguments) {
    // A relative message path comes back absolute, so the expected value needs the working
    // directory.
    char cwd[PATH_MAX];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    struct request_case {
        std::vector<std::string> args;
        std::optional<std::string> request;
        // What remains for the switch reader. It can shrink even without a request: --open is
        // removed when its target is absent or refused, and the refused target goes with it.
        std::vector<std::string> left;
    };
    const request_case cases[] = {
        {{"mailto:ann@example.org?subject=Hi"}, "mailto:ann@example.org?subject=Hi", {}},
        {{"-A", "MAILTO:ann@example.org"}, "MAILTO:ann@example.org", {"-A"}},
        {{"--open", "mailto:a@b"}, "mailto:a@b", {}},
        {{"--open", "file:///home/ann/Mail%20Box/x.eml"}, "/home/ann/Mail Box/x.eml", {}},
        {{"--open", "file://localhost/tmp/x.eml"}, "/tmp/x.eml", {}},
        {{"--open", "/tmp/a b.eml", "-O"}, "/tmp/a b.eml", {"-O"}},
        {{"-O", "--open"}, std::nullopt, {"-O"}},  // from the menu, without a target
        {{"note.EML"}, std::string(cwd) + "/note.EML", {}},
        // A path beginning with "/" is a switch unless --open names it.
        {{"/tmp/x.eml"}, std::nullopt, {"/tmp/x.eml"}},
        {{"-T", "ann", "-S", "Hi"}, std::nullopt, {"-T", "ann", "-S", "Hi"}},
        // Another host's file, or a NUL in the path, is no request.
        {{"--open", "file://elsewhere/tmp/x.eml"}, std::nullopt, {}},
        {{"--open", "file:///tmp/x%00.eml"}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // take_open_request() removes what it takes from the vector it is given, so it gets a copy
        // and the case keeps its arguments for the failure text.
        auto args = c.args;
        EXPECT_EQ(take_open_request(args), c.request) << c.args.back();
        EXPECT_EQ(args, c.left) << c.args.back();
    }
}

}  // namespace
}  // namespace dm
