/*
 * Checks how rules become fixed-size records and how they are kept in files. Plain DMQ files hold
 * records alone, while DMV rule sets put a header with a title before them. Loading closes the
 * list with an end marker, even for a missing or damaged file, and reports damage as text beside
 * the rules it could still read.
 */
#include "rules/rule_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

std::string as_text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

TEST(RuleRecord, MatchesItsFixtureBothWays) {
    auto bytes = test::hex_fixture("rules/record.hex");
    ASSERT_EQ(bytes.size(), rule_record_size);
    rule_record r;
    ASSERT_TRUE(decode(bytes, r));
    EXPECT_EQ(r.scope, rule_from | rule_subject);
    // The fixture has the mark set, as the comparison after encoding shows. A mark belongs to one
    // matching run, so decoding starts it at 0 whatever was stored.
    EXPECT_EQ(r.matched, 0) << "the stored mark is ignored";
    EXPECT_EQ(r.action, action_move);
    EXPECT_EQ(r.trigger, "^JOE SMITH");
    EXPECT_EQ(r.argument, "FOLD1A2B.DMM");
    r.matched = 1;  // written as it stands in memory
    std::uint8_t out[rule_record_size];
    encode(r, out);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out));
    // A span one byte short is refused, as the last field would otherwise be read past its end.
    EXPECT_FALSE(decode(std::span(bytes).first(rule_record_size - 1), r));
}

TEST(RuleRecord, OverlongTextsKeepTheirTerminator) {
    // The widths count the terminator, so both texts are longer than their fields and come back
    // cut to the width minus 1.
    rule_record r = make_rule(rule_in_body, action_run, std::string(60, 'T'), std::string(80, 'A'));
    std::uint8_t out[rule_record_size];
    encode(r, out);
    rule_record back;
    ASSERT_TRUE(decode(out, back));
    EXPECT_EQ(back.trigger, std::string(rule_trigger_width - 1, 'T'));
    EXPECT_EQ(back.argument, std::string(rule_argument_width - 1, 'A'));
}

TEST(RuleFile, RuleSetMatchesItsFixtureAndKeepsItsTitleAcrossASave) {
    test::temp_dir dir;
    auto bytes = test::hex_fixture("rules/set.hex");
    std::string path = dir.write("RULE1234.DMV", as_text(bytes));
    rule_list list = load_rules(path);
    EXPECT_TRUE(list.damage.empty());
    ASSERT_EQ(list.rules.size(), 2u);
    EXPECT_EQ(list.rules[0], make_rule(rule_in_body, action_expire, "*UNSUBSCRIBE*"));
    EXPECT_TRUE(list.rules[1].is_end_of_list());
    EXPECT_EQ(rule_set_title(path), "Lists");

    ASSERT_TRUE(save_rules(list.rules, path));
    EXPECT_EQ(read_file(path), as_text(bytes));
    list.rules.insert(list.rules.begin(), make_rule(rule_from, action_delete, "SPAM"));
    ASSERT_TRUE(save_rules(list.rules, path));
    auto text = read_file(path);
    ASSERT_TRUE(text);
    // The list now holds two rules and the end marker. The marker is not written, so two records
    // follow the header.
    EXPECT_EQ(text->size(), rule_set_header_size + 2 * rule_record_size);
    EXPECT_EQ(text->substr(0, rule_set_header_size), as_text(bytes).substr(0, rule_set_header_size));
}

TEST(RuleFile, PlainFileHasNoHeaderAndIsCreatedOnSave) {
    test::temp_dir dir;
    std::string path = dir.file("WINRULES.DMQ");
    std::vector<rule_record> rules = {make_rule(rule_subject, action_copy, "URGENT", "IMPORT"), end_of_list_marker()};
    ASSERT_TRUE(save_rules(rules, path));
    auto text = read_file(path);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->size(), rule_record_size);
    // With no header in front, the first byte of the file already belongs to the record.
    EXPECT_EQ((*text)[0], 8);
    EXPECT_EQ(load_rules(path).rules, rules);
    // The lower-case extension is the same kind of file.
    EXPECT_TRUE(is_plain_rule_file("x/winrules.dmq"));
}

TEST(RuleFile, MissingFilesAreEmptySetsAndAVanishedSetIsNotRecreated) {
    test::temp_dir dir;
    for (std::string name : {"NONE.DMQ", "RULENONE.DMV", "NOEXT"}) {
        rule_list list = load_rules(dir.file(name));
        // A missing file is told apart from a damaged one by this flag. The list still has its end
        // marker, so code that walks it needs no special case.
        EXPECT_TRUE(list.missing) << name;
        ASSERT_EQ(list.rules.size(), 1u) << name;
        EXPECT_TRUE(list.rules[0].is_end_of_list());
    }
    // save_rules is given no title, so it could not rebuild the header of a set that is gone. It
    // fails and leaves no file, where a plain file would be created.
    EXPECT_FALSE(save_rules({make_rule(rule_from, action_delete, "X")}, dir.file("RULEGONE.DMV")));
    EXPECT_FALSE(file_exists(dir.file("RULEGONE.DMV")));
}

TEST(RuleFile, DamagedFilesGiveWhatIsReadableAndSaySo) {
    test::temp_dir dir;
    std::vector<rule_record> rules = {make_rule(rule_from, action_delete, "A"), make_rule(rule_to, action_expire, "B")};
    std::string good = encode_rules(rules);
    std::string bad_action = good;
    // Only the first of the two records is spoiled, so one rule can still be kept.
    bad_action[4] = 99;  // first record's action
    struct {
        std::string name, bytes, says;
        std::size_t kept;
    } cases[] = {
        {"CUT.DMQ", good.substr(0, good.size() - 10), "cut short", 1},
        {"ODD.DMQ", bad_action, "unknown action", 1},
        {"RULESHRT.DMV", std::string(50, 'T'), "header", 0},
    };
    for (const auto& c : cases) {
        rule_list list = load_rules(dir.write(c.name, c.bytes));
        EXPECT_FALSE(list.missing);
        EXPECT_NE(list.damage.find(c.says), std::string::npos) << c.name << ": " << list.damage;
        // kept leaves out the end marker, hence the 1 added. CUT.DMQ loses the last 10 bytes of
        // its second record, so it gives the first rule and the marker, 2 in all.
        EXPECT_EQ(list.rules.size(), c.kept + 1) << c.name;
        EXPECT_TRUE(list.rules.back().is_end_of_list());
    }
}

TEST(RuleFile, NewRuleSetHoldsItsTitleAndNoRecords) {
    test::temp_dir dir;
    auto path = create_rule_set(dir.path(), "Sorting mailing lists for the whole office, and then some more");
    ASSERT_TRUE(path);
    EXPECT_EQ(file_name_part(*path).substr(0, 4), "RULE");
    EXPECT_EQ(extension_of(*path), ".DMV");
    auto text = read_file(*path);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), rule_set_header_size);
    // The title given is longer than a header can hold, so it is cut to the maximum while the
    // header keeps its size.
    EXPECT_EQ(rule_set_title(*path).size(), rule_set_title_max);
    EXPECT_EQ(load_rules(*path).rules.size(), 1u);
}

}  // namespace
}  // namespace dm
