#include "rules/rule_entry.h"

#include <gtest/gtest.h>

#include "compose/copy_to_self.h"
#include "compose/send.h"
#include "addressing/distribution_list.h"
#include "rules/rule_engine.h"
#include "rules/rule_file.h"
#include "startup/system_config.h"
#include "../store/store_fixture.h"

namespace dm {
namespace {

// ANN and BOB, users of one installation: ANN's copies to self go through
// her copy-to-self rules, and her rules forward, answer and list BOB's
// messages by real local delivery.
class RulesThatSend : public test::store_test {
protected:
    void SetUp() override {
        store_test::SetUp();
        program().module_less = true;
        system_config() = system_settings{};
        root = tmp.file("boxes");
        for (const char* u : {"ANN", "BOB"}) { EXPECT_TRUE(make_directories(root + "/" + u)); }
        tmp.write("boxes/DMAIL.USR", "A;ANN;Ann Smith\r\nU;BOB;Bob\r\n");
        mailbox_configuration() = mailbox_config{};
        mailbox_configuration().newmail_template = root + "/~8";
        mailbox_configuration().flags = config_per_user;
        identity().user_name = "ANN";
        settings().copy_self_folder = "COPYSELF";
        settings().temp_dir = tmp.file("temp");
        EXPECT_TRUE(make_directories(settings().temp_dir));
        install_copy_self_rules();
    }
    void TearDown() override {
        set_copy_to_self_rules_hook({});
        mailbox_configuration() = mailbox_config{};
        store_test::TearDown();
    }

    // Sends one message to BOB as the editor does: delivery, then the copy.
    void send(const std::string& subject) {
        outgoing_record r;
        r.to = "bob";
        r.subject = subject;
        r.has_body = true;
        r.body = "See you at noon.\n";
        r.copy_self = true;
        const delivery_state& d = send_message(r);
        EXPECT_EQ(d.errors, 0);
        ASSERT_TRUE(write_copy_to_self(r));
    }
    std::vector<message_summary> entries(const char* folder) {
        std::vector<message_summary> out;
        (void)read_index(path_join(home, folder), out);
        return out;
    }

    std::string root;
};

TEST_F(RulesThatSend, AMoveRuleFilesTheCopyElsewhereAndOthersStoreItMarked) {
    ASSERT_TRUE(create_folder(path_join(home, "LUNCH.DMM"), "Lunches"));
    ASSERT_TRUE(save_rules({make_rule(rule_subject, action_colour, "LUNCH", "3"),
                            make_rule(rule_subject, action_move, "LUNCH", "LUNCH"),
                            make_rule(rule_in_body, action_expire, "*NOON*")},
                           copy_self_rules_path()));
    send("Lunch on Friday");
    send("Plans");
    // Both reached BOB whatever became of the copies.
    EXPECT_EQ(list_directory(root + "/BOB").size(), 2u);

    // The first copy was moved: it is in LUNCH with its colour and not in
    // the copy-to-self folder; the move's later rule did not run on it.
    auto lunch = entries("LUNCH.DMM");
    ASSERT_EQ(lunch.size(), 1u);
    EXPECT_EQ(lunch[0].colour, 3);
    EXPECT_TRUE(lunch[0].flags & flag_copy_to_self);
    EXPECT_FALSE(lunch[0].flags & flag_expired);
    auto copies = entries("COPYSELF.DMM");
    ASSERT_EQ(copies.size(), 1u);
    // The second was only marked: stored in the copy-to-self folder
    // expired, its text as written (no status header added to it).
    EXPECT_TRUE(copies[0].flags & flag_expired);
    EXPECT_EQ(copies[0].colour, 0);
    auto texts = texts_of(path_join(home, "COPYSELF.DMM"));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].find("X-DMFLAGS"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("Subject: Plans\r\n"), std::string::npos) << texts[0];
    // Nothing of the copies is left in the temporary directory.
    EXPECT_TRUE(list_directory(settings().temp_dir).empty());
}

TEST_F(RulesThatSend, ADeleteRuleKeepsTheCopyOutOfEveryFolder) {
    ASSERT_TRUE(save_rules({make_rule(rule_to, action_delete, "BOB")}, copy_self_rules_path()));
    send("Lunch");
    EXPECT_EQ(list_directory(root + "/BOB").size(), 1u);
    EXPECT_TRUE(entries("COPYSELF.DMM").empty());
    EXPECT_TRUE(list_directory(settings().temp_dir).empty());
}

TEST_F(RulesThatSend, ForwardAnswerAndListRulesActOnTheWholeMessage) {
    std::string answer = tmp.write("answer.txt", "I am away until Monday.\n");
    std::string list = tmp.write("home/FRIENDS.DML", "\\title Friends\r\n");
    std::string long_body;
    for (int i = 0; i < 2000; ++i) long_body += "Line " + std::to_string(i) + " of the plan.\n";
    long_body += "The last line of the plan.\n";
    std::string f = folder_with("INBOX.DMM", {test::message("Bob <bob>", "The plan", long_body)});
    std::vector<rule_record> rules = {make_rule(rule_subject, action_forward, "PLAN", "bob"),
                                      make_rule(rule_from, action_reply_text, "BOB", answer),
                                      make_rule(rule_from, action_add_to_list, "BOB", "FRIENDS.DML"),
                                      end_of_list_marker()};
    int n = open_folder(f);
    auto messages = load_folder_list(n);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(apply_rules(messages[0], n, rules, rule_mode::plain));
    release_folder(n);

    auto names = list_directory(root + "/BOB");
    ASSERT_EQ(names.size(), 2u);
    std::string both;
    for (const auto& name : names) both += read_file(root + "/BOB/" + name).value_or("") + "\n----\n";
    // The forward carries the body to its end, the answer its file.
    EXPECT_NE(both.find("The last line of the plan."), std::string::npos) << both;
    EXPECT_NE(both.find("Subject: Re: The plan\r\n"), std::string::npos) << both;
    EXPECT_NE(both.find("Auto-Submitted: auto-replied"), std::string::npos) << both;
    EXPECT_NE(both.find("I am away until Monday."), std::string::npos) << both;
    auto friends = read_list(list);
    ASSERT_TRUE(friends);
    EXPECT_NE(format_list(*friends).find("bob"), std::string::npos);
}

}  // namespace
}  // namespace dm
