/*
 * Runs mail rules against real folders and checks what becomes of the messages, in memory and when
 * the folders are opened again. The fixture's helper stores one message in a new folder, closes
 * the rule list with its marker, applies the rules and releases the folder, after which a test
 * looks at the source and target folders. Other cases apply a saved rule file to a whole list, or
 * check by themselves the arguments for programs, the limits on automatic answers and the naming
 * of folders.
 */
#include "rules/rule_engine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>


#include "../store/store_fixture.h"
#include "rules/auto_answer.h"
#include "rules/rule_actions.h"
#include "rules/rule_file.h"

namespace dm {
namespace {

using test::message;

class RuleEngine : public test::store_test {
protected:
    // Applies rules to the one message of a new folder; answers the
    // engine's answer and leaves the message's summary in `after`.
    bool apply_to_one(std::vector<rule_record> rules, const std::string& text, rule_mode mode,
                      message_summary& after) {
        std::string f = folder_with(source, {text});
        int n = open_folder(f);
        // auto takes a copy of the list, so the summary that apply_rules changes, and that is
        // handed out in after, is the local one.
        auto list = load_folder_list(n);
        EXPECT_EQ(list.size(), 1u);
        // The engine walks a list closed by an end marker, which the tests leave out. rules is
        // passed by value, so adding it here does not change the caller's list.
        rules.push_back(end_of_list_marker());
        bool gone = apply_rules(list[0], n, rules, mode);
        after = list[0];
        release_folder(n);
        return gone;
    }
    std::string empty_folder(const char* name) {
        std::string p = path_join(home, name);
        EXPECT_TRUE(create_folder(p, name));
        return p;
    }
    int errors(int number) const {
        int n = 0;
        // The comparison adds 1 for a box with this number and 0 for another.
        for (const auto& b : host.boxes) n += b.number == number;
        return n;
    }
    message_summary after;
    // A member and not a constant, so that a test applying rules several times can name a new
    // folder for each round.
    std::string source = "SRC.DMM";
};

TEST_F(RuleEngine, CopyThenMoveLeavesTheMessageInBothAndTakesItAway) {
    std::string x = empty_folder("X.DMM"), y = empty_folder("Y.DMM");
    std::string m = message("joe@x", "Urgent", "text\n");
    // X is given without an extension and Y.DMM with one, and both reach the folders made above.
    // The true answer says that the message left its source folder, which is the work of the move
    // and not of the copy.
    EXPECT_TRUE(apply_to_one({make_rule(rule_subject, action_copy, "URGENT", "X"),
                              make_rule(rule_subject, action_move, "URGENT", "Y.DMM")},
                             m, rule_mode::plain, after));
    EXPECT_EQ(texts_of(x).size(), 1u);
    EXPECT_EQ(texts_of(y).size(), 1u);
    EXPECT_TRUE(texts_of(path_join(home, "SRC.DMM")).empty());
}

TEST_F(RuleEngine, MoveFirstEndsTheRules) {
    std::string x = empty_folder("X.DMM"), y = empty_folder("Y.DMM");
    EXPECT_TRUE(apply_to_one({make_rule(rule_from, action_move, "*", "Y"), make_rule(rule_from, action_copy, "*", "X")},
                             message("joe@x", "s", "t\n"), rule_mode::plain, after));
    // Both rules match, so their order alone decides: once the move has taken the message, the
    // copy after it no longer runs.
    EXPECT_TRUE(texts_of(x).empty());
    EXPECT_EQ(texts_of(y).size(), 1u);
}

TEST_F(RuleEngine, MoveToAMissingFolderIsReportedAndLaterRulesRun) {
    // A move that fails does not end the list as a successful one does. The message stays in its
    // folder, the answer is false and the expire rule still sets its flag.
    EXPECT_FALSE(apply_to_one({make_rule(rule_from, action_move, "*", "GONE"),
                               make_rule(rule_from, action_expire, "*")},
                              message("joe@x", "s", "t\n"), rule_mode::plain, after));
    EXPECT_EQ(errors(error_rule_folder_missing), 1);
    EXPECT_TRUE(after.flags & flag_expired);
    EXPECT_EQ(texts_of(path_join(home, "SRC.DMM")).size(), 1u);
}

TEST_F(RuleEngine, DeleteTakesTheMessage) {
    EXPECT_TRUE(apply_to_one({make_rule(rule_in_body, action_delete, "*LOTTERY*")},
                             message("a@x", "s", "you won the LOTTERY today\n"), rule_mode::plain, after));
    EXPECT_TRUE(texts_of(path_join(home, "SRC.DMM")).empty());
}

TEST_F(RuleEngine, ColourOnlyInRangeAndWithoutMarkingRead) {
    struct {
        const char* arg;
        int colour;
    } cases[] = {{"5", 5}, {"16", 0}, {"-1", 0}, {"", 0}};
    for (const auto& c : cases) {
        // The difference of the addresses is the row's index, giving C0.DMM to C3.DMM, so each
        // round starts with a folder of its own holding one message.
        source = std::string("C") + std::to_string(&c - cases) + ".DMM";
        EXPECT_FALSE(apply_to_one({make_rule(rule_from, action_colour, "*", c.arg)}, message("a@x", "s", "b\n"),
                                  rule_mode::new_mail, after));
        // An argument out of range is ignored, not brought to the nearest limit: 16 and -1 leave
        // the colour at 0, as does an empty text.
        EXPECT_EQ(after.colour, c.colour) << c.arg;
        // In this same mode a matching expire rule does mark the message read, as the next test
        // shows, so the engine has to treat colouring differently.
        EXPECT_FALSE(after.flags & flag_read) << c.arg;
    }
}

TEST_F(RuleEngine, NewMailModeMarksReadAndSkipsWhatIsRead) {
    EXPECT_FALSE(apply_to_one({make_rule(rule_from, action_expire, "*")}, message("a@x", "s", "b\n"),
                              rule_mode::new_mail, after));
    EXPECT_TRUE(after.flags & flag_read);
    // Read already: left alone.
    std::vector<rule_record> rules = {make_rule(rule_from, action_colour, "*", "3"), end_of_list_marker()};
    // The read flag set above must survive the release of the folder, for it is what holds the
    // rules back now. The colour stays 0 and the rule's own mark stays clear, so the message does
    // not count as matched either.
    int n = open_folder(path_join(home, "SRC.DMM"));
    auto& list = load_folder_list(n);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(apply_rules(list[0], n, rules, rule_mode::new_mail));
    EXPECT_EQ(list[0].colour, 0);
    EXPECT_FALSE(rules[0].matched);
    release_folder(n);
}

TEST_F(RuleEngine, RuleFileOverAListRemovesWhatWasTakenAndAnEmptyFileChangesNothing) {
    std::string f = folder_with("SRC.DMM", {message("a@x", "keep", "1\n"), message("b@x", "drop", "2\n"),
                                            message("c@x", "keep", "3\n")});
    std::string set = *create_rule_set(home, "Tidy");
    int n = open_folder(f);
    auto list = load_folder_list(n);
    // A new rule set holds a title and no rules, so nothing can match and the list must come
    // through whole.
    rules_applied none = apply_rule_file(list, n, set, rule_mode::plain);
    EXPECT_EQ(none.removed, 0);
    EXPECT_EQ(list.size(), 3u);
    ASSERT_TRUE(save_rules({make_rule(rule_subject, action_delete, "DROP")}, set));
    rules_applied r = apply_rule_file(list, n, set, rule_mode::plain);
    EXPECT_EQ(r.messages, 3);
    EXPECT_EQ(r.matched, 1);
    EXPECT_EQ(r.removed, 1);
    // The deleted message leaves the caller's list at once; the count after the release shows that
    // it is gone from the folder file too.
    ASSERT_EQ(list.size(), 2u);
    release_folder(n);
    EXPECT_EQ(texts_of(f).size(), 2u);
}

TEST_F(RuleEngine, StatusesARunSetsReachTheIndexAndAMovedMessageKeepsItsColour) {
    std::string y = empty_folder("Y.DMM");
    std::string f = folder_with("SRC.DMM", {message("a@x", "red", "1\n"), message("b@x", "red old", "2\n"),
                                            message("c@x", "plain", "3\n"), message("d@x", "red gone", "4\n")});
    std::string set = *create_rule_set(home, "Marks");
    // RED matches the first, second and fourth subjects, which get colour 4. The second also
    // contains OLD and expires, and the fourth also contains GONE and moves to Y after it was
    // coloured. The third matches nothing and must stay as it was.
    ASSERT_TRUE(save_rules({make_rule(rule_subject, action_colour, "RED", "4"),
                            make_rule(rule_subject, action_expire, "OLD"),
                            make_rule(rule_subject, action_move, "GONE", "Y")},
                           set));
    int n = open_folder(f);
    auto list = load_folder_list(n);
    rules_applied r = apply_rule_file(list, n, set, rule_mode::plain);
    EXPECT_EQ(r.removed, 1);
    ASSERT_EQ(list.size(), 3u);
    release_folder(n);
    // What is stored, read back from the files.
    n = open_folder(f);
    auto stored = load_folder_list(n);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].colour, 4);
    EXPECT_EQ(stored[1].colour, 4);
    EXPECT_TRUE(stored[1].flags & flag_expired);
    EXPECT_EQ(stored[2].colour, 0);
    EXPECT_FALSE(stored[2].flags & flag_expired);
    release_folder(n);
    n = open_folder(y);
    auto moved = load_folder_list(n);
    ASSERT_EQ(moved.size(), 1u);
    // The colour was set earlier in the same run, so the move has to carry the message's current
    // status and not the one it was first stored with.
    EXPECT_EQ(moved[0].colour, 4);
    release_folder(n);
}

TEST_F(RuleEngine, SaveRuleTakesOnlyASafeNameFromTheMessage) {
    std::string dir = tmp.file("saved");
    EXPECT_TRUE(make_directories(dir));
    // ~S is filled from the subject, here ../../evil, which would lead out of the directory if
    // used as it stands. One file must still land in saved, under a name without a slash.
    apply_to_one({make_rule(rule_from, action_save, "*", dir + "/~S.txt")},
                 message("a@x", "../../evil", "body\n"), rule_mode::plain, after);
    auto names = list_directory(dir);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find('/'), std::string::npos);
    EXPECT_NE(read_file(path_join(dir, names[0]))->find("body"), std::string::npos);
    EXPECT_FALSE(file_exists(tmp.file("evil.txt")));
}

TEST_F(RuleEngine, ProgramArgumentsKeepThePathOneArgument) {
    rule_context c;
    c.fields.subject = "%n%s; rm -rf ~";
    const std::string path = "/tmp/dm rule";
    // The path takes the place of %s, and is added as a last argument when the command has none.
    // The blank in the path does not split it, and %d below stays as it is.
    EXPECT_EQ(rule_program_arguments("VIEWER %s", path, c), (std::vector<std::string>{"VIEWER", path}));
    EXPECT_EQ(rule_program_arguments("VIEWER", path, c), (std::vector<std::string>{"VIEWER", path}));
    EXPECT_EQ(rule_program_arguments("VIEWER --in=%s %d", path, c),
              (std::vector<std::string>{"VIEWER", "--in=" + path, "%d"}));
    // The subject fills a code but stays inside its one argument.
    auto argv = rule_program_arguments("VIEWER ~S", path, c);
    // The three are VIEWER, the filled subject and the path. The subject holds a %s of its own,
    // but that must not count as the command's, or the path would not be added at the end.
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_NE(argv[1].find("rm -rf"), std::string::npos);
}

TEST_F(RuleEngine, RunProgramGetsACopyOfTheMessage) {
    std::string out = tmp.file("got");
    // The script copies to a second name and renames it when done, so the file at the final name
    // is whole as soon as it exists. The wait below tests only for existence and relies on this.
    std::string script = tmp.write("copy.sh", "#!/bin/sh\ncp \"$1\" \"$2.tmp\" && mv \"$2.tmp\" \"$2\"\n");
    ::chmod(script.c_str(), 0700);
    apply_to_one({make_rule(rule_from, action_run, "*", script + " %s " + out)}, message("a@x", "s", "hello\n"),
                 rule_mode::plain, after);
    // The program may still be running when the rules are finished, so this waits up to 200 times
    // 10 ms, about two seconds.
    for (int i = 0; i < 200 && !file_exists(out); ++i) ::usleep(10000);
    auto got = read_file(out);
    ASSERT_TRUE(got);
    EXPECT_NE(got->find("hello"), std::string::npos);
}

TEST_F(RuleEngine, AutomaticAnswersGoOnlyToPeopleOnceADay) {
    struct {
        const char* headers;
        bool answered;
    } cases[] = {
        {"", true},
        {"Auto-Submitted: no\n", true},
        {"Auto-Submitted: auto-replied\n", false},
        {"Precedence: bulk\n", false},
        {"Precedence: List\n", false},
        {"List-Id: <x.lists.example>\n", false},
        {"Return-Path: <>\n", false},
    };
    for (const auto& c : cases) {
        rule_context ctx;
        ctx.header = message("Ann <ann@example.com>", "hi", "", c.headers);
        ctx.fields = read_original_fields(ctx.header);
        // An empty refusal means that an answer may go out. The row with List in capitals shows
        // that the precedence word is compared without regard to case.
        EXPECT_EQ(auto_answer_refusal(ctx).empty(), c.answered) << c.headers;
    }
    std::string seen = tmp.file("AUTOREPL.DAT");
    // A claim asks and records in one step: the first for an address on a day answers true, a
    // repeat answers false, and the case of the address makes no difference.
    EXPECT_TRUE(claim_auto_answer(seen, "ann@example.com", "20261221"));
    EXPECT_FALSE(claim_auto_answer(seen, "ANN@example.com", "20261221"));
    EXPECT_TRUE(claim_auto_answer(seen, "bob@example.com", "20261221"));
    EXPECT_TRUE(claim_auto_answer(seen, "ann@example.com", "20261222"));
    // The first claim of a new day drops the lines of the day before, Bob's among them, so the
    // file holds one day's addresses and does not keep growing.
    EXPECT_EQ(*read_file(seen), "20261222 ann@example.com\n");
}

TEST_F(RuleEngine, FolderArgumentsResolveToFolderFiles) {
    // The drive and directories of a backslash path are cut off, so the folder is sought in home.
    // The extension is added only where there is none: IMPORT becomes IMPORT.DMM, while SHARED.MAI
    // keeps its own.
    EXPECT_EQ(rule_folder_path("IMPORT"), path_join(home, "IMPORT.DMM"));
    EXPECT_EQ(rule_folder_path("C:\\MAIL\\IMPORT.DMM"), path_join(home, "IMPORT.DMM"));
    EXPECT_EQ(file_name_part(rule_folder_path("SHARED.MAI")), "SHARED.MAI");
}

}  // namespace
}  // namespace dm
