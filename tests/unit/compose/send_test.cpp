/*
 * Sends small messages through send_message into real mailbox directories and reads the delivered
 * files back, so the checks cover the bytes on disk as well as the returned state. The fixture
 * resets the process-wide settings, identity, gateways and mailbox configuration before a test
 * runs. A test then creates a recording_host to collect the errors raised, builds its message with
 * record() and adjusts it before sending. The write fault and the mailer hook are process-wide
 * too, so a test that arms one has to disarm it before the next test starts.
 */
#include "compose/send.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>

#include "compose/address.h"
#include "compose/gateway.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/system_config.h"
#include "temp_dir.h"

namespace dm {
namespace {

// A module-less installation of three users (ANN, BOB, CAROL) whose
// mailboxes lie below one root; the test sends as ANN.
class Send : public ::testing::Test {
protected:
    // The globals assigned here outlive a test, so they are rebuilt from default values before the
    // few fields that matter are set. The resource file is the exception: it is opened once and
    // stays open for the tests that follow.
    void SetUp() override {
        if (!resources().is_open()) open_resources(test::program_dir(), "");
        settings() = settings_record{};
        settings().personal_name = "Ann Smith";
        program().module_less = true;
        program().debug_flags = 0;
        system_config() = system_settings{};
        gateways().clear();
        root = dir.path() + "/boxes";
        for (const char* u : {"ANN", "BOB", "CAROL"}) { EXPECT_TRUE(make_directories(root + "/" + u)); }
        dir.write("boxes/DMAIL.USR", "A;ANN;Ann Smith\r\nU;BOB;Bob\r\nU;CAROL;Carol\r\n");
        mailbox_configuration() = mailbox_config{};
        // Mail for a user has to land in the directory under root that carries the user's name,
        // because box() and only_message() look there. The template and the directories created
        // above must therefore stay in step.
        mailbox_configuration().newmail_template = root + "/~8";
        mailbox_configuration().flags = config_per_user;
        identity().user_name = "ANN";
        identity().home_dir = root + "/ANN";
        identity().newmail_dir = root + "/ANN";
    }
    void TearDown() override {
        // Disarms the write fault even when a failed ASSERT has left the test body early; a fault
        // still armed would break the writes of the next test.
        inject_write_fault(-1, 0);
        mailbox_configuration() = mailbox_config{};
    }

    // Sorted, because the order in which a directory is listed is not something a test can rely
    // on.
    std::vector<std::string> box(const std::string& user) const {
        std::vector<std::string> names = list_directory(root + "/" + user);
        std::sort(names.begin(), names.end());
        return names;
    }
    // When the box does not hold exactly one file, the count comes back as text, such as "(2
    // files)". A comparison with the expected message then fails and shows why, and names[0] is
    // not touched on an empty box.
    std::string only_message(const std::string& user) const {
        auto names = box(user);
        if (names.size() != 1) return "(" + std::to_string(names.size()) + " files)";
        return read_file(root + "/" + user + "/" + names[0]).value_or("");
    }
    // Returns the value of the first line that starts with the name. A missing line and an empty
    // value both give an empty string, so a test for emptiness does not tell them apart.
    static std::string header(const std::string& msg, const std::string& name) {
        // The line break put in front lets a header on the very first line match as well. It also
        // shifts positions by two, which cancels the two characters of the break in the match, so
        // at is the index of the name in msg itself. For "To: bob" at the top, at is 0 and start
        // is 0 + 2 + 2 = 4, where "bob" begins.
        std::size_t at = ("\r\n" + msg).find("\r\n" + name + ": ");
        if (at == std::string::npos) return {};
        std::size_t start = at + name.size() + 2;
        return msg.substr(start, msg.find("\r\n", start) - start);
    }

    // The body ends its line with a bare LF on purpose: the delivered file is expected to hold CR
    // LF instead.
    outgoing_record record(std::string to, std::string cc = {}, std::string bcc = {}) {
        outgoing_record r;
        r.to = std::move(to);
        r.cc = std::move(cc);
        r.bcc = std::move(bcc);
        r.subject = "Lunch";
        r.body = "See you at noon.\n";
        r.has_body = true;
        return r;
    }

    test::temp_dir dir;
    std::string root;
};

TEST_F(Send, EachLocalRecipientGetsOneFileListingTheOthers) {
    test::recording_host host;
    auto r = record("bob, carol", "ann");
    const delivery_state& s = send_message(r);
    EXPECT_EQ(s.errors, 0);
    // Two To addresses and one Cc address make three copies. The sender is among them, since "ann"
    // is addressed like anybody else.
    EXPECT_EQ(s.written, 3);
    ASSERT_EQ(s.results.size(), 3u);
    for (const char* u : {"BOB", "CAROL", "ANN"}) {
        std::string m = only_message(u);
        EXPECT_EQ(header(m, "To"), "bob, carol") << u;
        EXPECT_EQ(header(m, "Cc"), "ann") << u;
        EXPECT_EQ(header(m, "From"), "\"Ann Smith\" <ANN>") << u;
        EXPECT_EQ(header(m, "Subject"), "Lunch") << u;
        EXPECT_NE(m.find("\r\n\r\nSee you at noon.\r\n"), std::string::npos) << u;
        EXPECT_TRUE(header(m, "Bcc").empty()) << u;
        auto names = box(u);
        EXPECT_EQ(extension_of(names[0]), ".CNM");
        struct stat st {};
        ASSERT_EQ(::stat((root + "/" + u + "/" + names[0]).c_str(), &st), 0);
        // The mask drops the file type bits. What remains must be read and write for the owner,
        // read for the group and nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    // The copies are separate messages with an identifier each, not one file written several
    // times.
    EXPECT_NE(header(only_message("BOB"), "Message-ID"), header(only_message("CAROL"), "Message-ID"));
}

TEST_F(Send, BccLineOnlyInTheBccCopy) {
    test::recording_host host;
    auto r = record("bob", {}, "carol");
    EXPECT_TRUE(send_message(r).all_sent());
    EXPECT_TRUE(header(only_message("BOB"), "Bcc").empty());
    // The blind recipient sees the Bcc line in the copy made for CAROL, while BOB's copy must give
    // no hint that she was addressed.
    EXPECT_EQ(header(only_message("CAROL"), "Bcc"), "carol");
}

TEST_F(Send, FailedAddressDoesNotStopTheOthers) {
    test::recording_host host;
    // Five addresses, of which dave and the two at example.org fail and bob and carol succeed.
    // Carol comes after the failures, so her copy shows that the send went on past them.
    auto r = record("bob, dave, x@example.org, IN:y@example.org", "carol");
    const delivery_state& s = send_message(r);
    EXPECT_EQ(s.errors, 3);
    EXPECT_EQ(s.written, 2);
    EXPECT_EQ(box("BOB").size(), 1u);
    EXPECT_EQ(box("CAROL").size(), 1u);
    std::map<std::string, int> errors;
    for (const auto& a : s.results)
        if (a.outcome == address_outcome::failed) errors[a.address] = a.error;
    EXPECT_EQ(errors["dave"], error_unknown_user);
    EXPECT_EQ(errors["x@example.org"], error_undeliverable);  // no transport takes it here
    EXPECT_EQ(errors["IN:y@example.org"], error_no_internet_gateway);  // no Internet mailer
    for (const auto& a : s.results) {
        if (a.outcome == address_outcome::failed) {
            EXPECT_FALSE(a.reason.empty()) << a.address;
        }
    }
}

TEST_F(Send, InternetRecipientsGoToTheRegisteredMailer) {
    test::recording_host host;
    std::vector<std::pair<int, std::string>> handed;
    // The hook stands in for the mailer. It receives the recipient list, local entries included,
    // so it filters by kind. Returning true accepts the message, and the Internet addresses are
    // then reported as queued rather than written.
    set_smtp_enqueue_hook([&](const outgoing_record&, const recipient_list& list, int pass) {
        list.for_each([&](const recipient_entry& e) {
            if (e.kind == delivery_kind::internet) handed.emplace_back(pass, e.address);
        });
        return true;
    });
    auto r = record("bob, x@example.org", {}, "y@example.org");
    const delivery_state& s = send_message(r);
    // The hook holds a reference to handed, a local of this test, and TearDown does not clear it.
    // It has to go before the ASSERT below can leave the function.
    set_smtp_enqueue_hook({});
    EXPECT_EQ(s.errors, 0);
    EXPECT_EQ(s.queued, 2);
    EXPECT_EQ(box("BOB").size(), 1u);
    ASSERT_FALSE(handed.empty());
    // Only the first address handed over is pinned, with its pass number. The Bcc address is
    // covered by the count of two queued results.
    EXPECT_EQ(handed.front(), std::make_pair(1, std::string("x@example.org")));
    int queued = 0;
    for (const auto& a : s.results) queued += a.outcome == address_outcome::queued;
    EXPECT_EQ(queued, 2);
}

TEST_F(Send, FullDiskLeavesNoFileAndTheOthersStillGetIt) {
    test::recording_host host;
    auto r = record("bob");
    // Armed just before the send and disarmed right after it, so that no other write of the test
    // runs into the fault.
    inject_write_fault(100, ENOSPC);
    const delivery_state& s = send_message(r);
    inject_write_fault(-1, 0);
    EXPECT_EQ(s.errors, 1);
    EXPECT_TRUE(box("BOB").empty());  // not even a hidden temporary file
    EXPECT_TRUE(host.saw("error", error_mailbox_file));
    auto again = record("bob, carol");
    EXPECT_TRUE(send_message(again).all_sent());
    // One file after two sends to BOB: the failed attempt left nothing and the second one was
    // delivered normally.
    EXPECT_EQ(box("BOB").size(), 1u);
}

TEST_F(Send, UnreadableAttachmentSendsNothing) {
    test::recording_host host;
    auto r = record("bob");
    r.attachments = std::make_shared<attachment_list>();
    attachment_entry a;
    a.path = dir.path() + "/missing.bin";
    // The path was never created. The error must come up before any delivery, so even a valid
    // recipient such as BOB gets nothing, not a message without its attachment.
    r.attachments->append(a);
    const delivery_state& s = send_message(r);
    EXPECT_FALSE(s.all_sent());
    EXPECT_TRUE(host.saw("error", error_source_unreadable));
    EXPECT_TRUE(box("BOB").empty());
}

// The sends follow each other as fast as the loop runs, so a name built from the time alone would
// repeat. A repeated name would replace an earlier file and leave fewer than 200.
TEST_F(Send, ManyMessagesGetDistinctNames) {
    test::recording_host host;
    for (int i = 0; i < 200; ++i) {
        auto r = record("bob");
        ASSERT_TRUE(send_message(r).all_sent());
    }
    EXPECT_EQ(box("BOB").size(), 200u);
}


// Every field that reaches a header line, with line breaks and other
// control characters typed or pasted into it: no field can start a header
// line of its own or end the header block.
TEST_F(Send, NoFieldCanAddAHeaderLine) {
    test::recording_host host;
    const std::string evil = "x\r\nX-Injected: yes\n\nbody\r\x00\x1b" "end";
    // A row spoils one field and leaves the others as record() made them, so a failure points to
    // the field named in the output.
    struct row {
        const char* field;
        std::function<void(outgoing_record&)> set;
    } rows[] = {
        {"subject", [&](outgoing_record& r) { r.subject += evil; }},
        {"reply_to", [&](outgoing_record& r) { r.reply_to = "ann" + evil; }},
        {"to", [&](outgoing_record& r) { r.to = "bob, \"B" + evil + "\" <carol>"; }},
        {"cc", [&](outgoing_record& r) { r.cc = "carol (" + evil + ")"; }},
        {"tag_name", [&](outgoing_record& r) { r.tag_name = "t" + evil; }},
        {"extra_headers", [&](outgoing_record& r) {
             r.extra_headers = std::make_shared<line_list>();
             r.extra_headers->append("X-Note: a" + evil);
         }},
        {"personal name", [&](outgoing_record&) { settings().personal_name = "Ann" + evil; }},
    };
    for (const row& c : rows) {
        // The last row changes the global settings and not the record, so the name is put back
        // before each row.
        settings().personal_name = "Ann Smith";
        // Some rows address CAROL as well, so both boxes are emptied; the check for exactly one
        // file in BOB's box depends on it.
        for (const char* u : {"BOB", "CAROL"})
            for (const auto& n : box(u)) std::remove((root + "/" + u + "/" + n).c_str());
        auto r = record("bob");
        c.set(r);
        send_message(r);
        auto names = box("BOB");
        ASSERT_EQ(names.size(), 1u) << c.field;
        std::string m = read_file(root + "/BOB/" + names[0]).value_or("");
        // Everything before the first blank line, which is where a mail reader stops looking for
        // headers.
        std::string head = m.substr(0, m.find("\r\n\r\n"));
        EXPECT_EQ(head.find("\r\nX-Injected:"), std::string::npos) << c.field << "\n" << head;
        EXPECT_EQ(head.find('\0'), std::string::npos) << c.field;
        EXPECT_EQ(head.find('\x1b'), std::string::npos) << c.field;
        // Every line of the block is a header line or a continuation.
        std::size_t at = 0;
        while (at < head.size()) {
            std::size_t end = head.find("\r\n", at);
            if (end == std::string::npos) end = head.size();
            std::string line = head.substr(at, end - at);
            EXPECT_TRUE(line.empty() || line[0] == ' ' || line[0] == '\t' || line.find(':') != std::string::npos)
                << c.field << ": " << line;
            // Steps over the CR LF. After the last line, end equals the size of head, so at moves
            // past it and the loop ends.
            at = end + 2;
        }
        EXPECT_NE(m.find("\r\n\r\nSee you at noon."), std::string::npos) << c.field;
    }
}

// With MIME off, a file of encoding "program decides" is placed beside the
// message as a .DMF file that an X-File line names, and a uuencoded one
// travels as a message of its own.
TEST_F(Send, AttachmentsBesideTheMessageWithoutMime) {
    test::recording_host host;
    settings().use_mime = false;
    std::string bin;
    // Since 7 and 256 share no factor, the pattern runs through all 256 byte values before
    // repeating; for example, i = 37 gives 259 % 256 = 3. Zero bytes and line breaks are thus
    // included, and a text conversion of the file would show.
    for (int i = 0; i < 3000; ++i) bin += static_cast<char>((i * 7) % 256);
    auto r = record("bob");
    r.attachments = std::make_shared<attachment_list>();
    attachment_entry plain;
    plain.path = dir.write("data.bin", bin);
    plain.send_name = "data.bin";
    r.attachments->append(plain);
    // Starts as a copy of the first entry, so path, name and encoding all have to be replaced
    // below.
    attachment_entry uu = plain;
    uu.path = dir.write("uu.bin", bin);
    uu.send_name = "uu.bin";
    uu.encoding = attachment_encoding::uuencode;
    r.attachments->append(uu);
    EXPECT_TRUE(send_message(r).all_sent());
    std::vector<std::string> cnm, dmf;
    for (const auto& n : box("BOB")) (extension_of(n) == ".DMF" ? dmf : cnm).push_back(n);
    // Two messages, the main one and the uuencoded one, plus one data file for the first
    // attachment.
    ASSERT_EQ(cnm.size(), 2u);
    ASSERT_EQ(dmf.size(), 1u);
    EXPECT_EQ(read_file(root + "/BOB/" + dmf[0]).value_or(""), bin);
    int with_file = 0, uuencoded = 0;
    // The file names do not tell which message is which, so each one is recognised by its headers.
    // The two counters then make sure that both kinds occurred exactly once.
    for (const auto& n : cnm) {
        std::string m = read_file(root + "/BOB/" + n).value_or("");
        if (header(m, "X-File") == dmf[0]) {
            ++with_file;
            EXPECT_EQ(header(m, "X-FInfo"), "DOS, \"data.bin\", \"\", \"\", 0, \"\"");
            EXPECT_NE(m.find("See you at noon."), std::string::npos);
        }
        if (header(m, "X-DMUUE") == "uu.bin") {
            ++uuencoded;
            EXPECT_NE(m.find("\r\nbegin 660 "), std::string::npos);
            // The text belongs to the main message alone; the one carrying the uuencoded file must
            // not repeat it.
            EXPECT_EQ(m.find("See you at noon."), std::string::npos);
        }
    }
    EXPECT_EQ(with_file, 1);
    EXPECT_EQ(uuencoded, 1);
}

}  // namespace
}  // namespace dm
