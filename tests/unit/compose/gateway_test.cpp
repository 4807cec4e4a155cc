/*
 * Exercises the gateway code from table decoding through sending to collecting mail. The first
 * tests work on bytes and templates alone; the fixture then builds a user, folders and a FAX
 * gateway under a temporary directory and lets real shell programs record what they were given.
 * Settings, identity, program state and the gateway table are process-wide, so SetUp fills them
 * anew before each fixture test. Collection and incoming programs depend on earlier calls, so the
 * order of calls and the pauses between them are part of what is tested.
 */
#include "compose/gateway.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "compose/send.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/library.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/system_config.h"
#include "startup/template.h"
#include "temp_dir.h"

namespace dm {
namespace {

std::string gateway_file(const std::vector<gateway_definition>& list) {
    // Decoding skips this first block, so a table of n gateways takes (n + 1) blocks; the zeros
    // stand in for a header whose contents these tests do not depend on.
    std::string bytes(gateway_block, '\0');  // the header block
    for (const auto& g : list) {
        std::array<std::uint8_t, gateway_block> b{};
        encode(g, b);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes;
}

TEST(GatewayFile, BlocksOfFiveHundredTwelveBytes) {
    gateway_definition g;
    g.name = "FAX";
    g.flags = gw_dollar_envelope | gw_strip_prefix;
    g.outgoing = "/var/fax/out";
    g.sender = "~N@fax";
    std::string two = gateway_file({g, g});
    // One header block and two gateways: 3 * 512 = 1536.
    ASSERT_EQ(two.size(), 1536u);
    auto table = decode_gateway_file(as_bytes(two));
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].name, "FAX");
    EXPECT_EQ(table[1].flags, gw_dollar_envelope | gw_strip_prefix);
    EXPECT_EQ(table[1].outgoing, "/var/fax/out");
    EXPECT_EQ(table[1].sender, "~N@fax");
    // 1000 bytes hold the header and only 488 bytes of the first gateway, so no whole entry is
    // left to decode.
    EXPECT_TRUE(decode_gateway_file(as_bytes(std::string_view(two).substr(0, 1000))).empty());
    EXPECT_TRUE(decode_gateway_file({}).empty());
}

// The template is cut into arguments first and the codes are filled in afterwards, so blanks or
// quotes in a value cannot make new arguments. Here "to ~T" is one argument because of the
// template's own quotes and stays one when ~T becomes "x y"; the doubled tilde gives a single one.
TEST(GatewayFile, ProgramTemplateIsSplitBeforeSubstitution) {
    template_values v;
    v.subject = "a b\"; touch PWNED; echo \"";
    v.recipient = "x y";
    auto argv = gateway_command("/bin/prog -s ~S \"to ~T\" ~~", v);
    ASSERT_EQ(argv.size(), 5u);
    EXPECT_EQ(argv[2], quote_template_text(v.subject));
    EXPECT_EQ(argv[3], "to x y");
    EXPECT_EQ(argv[4], "~");
}

// An installation where ANN sends through a "FAX" gateway whose program
// records its arguments.
class Gateways : public ::testing::Test {
protected:
    void SetUp() override {
        // The resource file stays open for the whole process, so whichever test comes first opens
        // it.
        if (!resources().is_open()) open_resources(test::program_dir(), "");
        settings() = settings_record{};
        program().module_less = true;
        program().debug_flags = 0;
        root = dir.path();
        EXPECT_TRUE(make_directories(root + "/ANN"));
        EXPECT_TRUE(make_directories(root + "/out"));
        EXPECT_TRUE(make_directories(root + "/in"));
        mailbox_configuration() = mailbox_config{};
        identity().user_name = "ANN";
        identity().file_server = "SERVER";
        identity().home_dir = root + "/ANN";
        identity().newmail_dir = root + "/ANN";
        gateway_definition g;
        g.name = "FAX";
        g.flags = gw_dollar_envelope | gw_strip_prefix;
        g.outgoing = root + "/out";
        g.incoming = root + "/in";
        g.pattern = "*.MSG";
        // The shell script writes each of its arguments on a line of ARGS. The word sh after the
        // script becomes $0, so ~S and ~C arrive as $1 and $2; without it the subject would be
        // taken for $0 and be missing from "$@".
        g.program = "/bin/sh -c \"printf '%s\\n' \\\"$@\\\" > " + root + "/ARGS\" sh ~S ~C";
        gateways() = {g};
    }
    // The table outlives the fixture, so it is emptied before temp_dir and the folders it names go
    // away.
    void TearDown() override { gateways().clear(); }

    std::vector<std::string> out_files() const {
        auto names = list_directory(root + "/out");
        std::sort(names.begin(), names.end());
        return names;
    }

    test::temp_dir dir;
    std::string root;
};

TEST_F(Gateways, DollarEnvelopeListsEveryRecipientOnce) {
    test::recording_host host;
    outgoing_record r;
    // The prefix is matched in either case and stripped, and the three recipients share one file
    // with one T line each.
    r.to = "fax/111, FAX/222, fax/333";
    r.subject = "Quote; rm -rf / \"x\"";
    r.has_body = true;
    r.body = "Please fax this.\n";
    const delivery_state& s = send_message(r);
    EXPECT_EQ(s.errors, 0);
    auto files = out_files();
    ASSERT_EQ(files.size(), 1u);
    std::string text = read_file(root + "/out/" + files[0]).value_or("");
    // The cut includes the blank line, so the comparison covers the whole envelope and would
    // notice an extra or repeated recipient.
    EXPECT_EQ(text.substr(0, text.find("\r\n\r\n") + 4), "$$ SERVER/ANN\r\nT 111\r\nT 222\r\nT 333\r\n\r\n");
    EXPECT_NE(text.find("Please fax this."), std::string::npos);
    // The program got the subject and the file as two arguments of their own.
    for (int i = 0; i < 200 && !file_exists(root + "/ARGS"); ++i) ::usleep(10000);
    ::usleep(20000);
    // The shell creates ARGS when it opens the redirection, before printf writes to it. The loop
    // therefore waits up to two seconds for the file to appear, and the further 20 ms are for its
    // contents.
    std::string args = read_file(root + "/ARGS").value_or("");
    EXPECT_EQ(args, quote_template_text(r.subject) + "\n" + root + "/out/" + files[0] + "\n");
}

TEST_F(Gateways, IncomingMailIsCollectedOnceItStopsChanging) {
    const std::string in = root + "/in/A.MSG";
    ASSERT_TRUE(write_file_atomic(in, "From: fax\r\nSubject: page\r\n\r\nhello\r\n"));
    EXPECT_TRUE(write_file_atomic(root + "/in/B.TXT", "not a gateway file"));
    EXPECT_EQ(collect_gateway_mail(), 0);  // first seen: maybe still being written
    ::sleep(1);
    // The file is the same as at the first look, so now it is taken: removed from the gateway's
    // folder and stored as new mail with its bytes unchanged.
    EXPECT_EQ(collect_gateway_mail(), 1);
    EXPECT_FALSE(file_exists(in));
    EXPECT_TRUE(file_exists(root + "/in/B.TXT"));
    auto mail = list_directory(root + "/ANN");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(extension_of(mail[0]), ".CNM");
    EXPECT_EQ(read_file(root + "/ANN/" + mail[0]).value_or(""), "From: fax\r\nSubject: page\r\n\r\nhello\r\n");
    // B.TXT is still there but does not match *.MSG, so it is not counted.
    EXPECT_EQ(collect_gateway_mail(), 0);
}

TEST_F(Gateways, GrowingFileWaitsForTheNextCollection) {
    const std::string in = root + "/in/C.MSG";
    ASSERT_TRUE(write_file_atomic(in, "From: fax\r\n"));
    EXPECT_EQ(collect_gateway_mail(), 0);
    ::sleep(1);
    ASSERT_TRUE(write_file_atomic(in, "From: fax\r\nSubject: longer now\r\n\r\nbody\r\n"));
    EXPECT_EQ(collect_gateway_mail(), 0);  // it changed since the last look
    ::sleep(1);
    // The second look counted as a new first look at the longer file; only an unchanged third look
    // collects it.
    EXPECT_EQ(collect_gateway_mail(), 1);
}

// DMGATE.SYS names programs to run: one that others may write is ignored.
TEST_F(Gateways, TableOthersMayWriteIsIgnored) {
    test::recording_host host;
    const std::string saved = program().program_dir;
    // load_gateways looks for the table in the program directory, so that is pointed at the
    // temporary one for this test and put back at the end.
    program().program_dir = root;
    gateway_definition g;
    g.name = "FAX";
    g.incoming = "/bin/true";
    g.flags = gw_incoming_program;
    const std::string file = dir.write(std::string(gateway_file_name), gateway_file({g}));
    // The mode is set outright so that the umask of whoever runs the tests does not decide the
    // result.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    load_gateways();
    // One, not two: loading does not add to the FAX entry that SetUp put there.
    EXPECT_EQ(gateways().size(), 1u);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    load_gateways();
    // A refused file leaves an empty table, not the one loaded before it.
    EXPECT_TRUE(gateways().empty());
    EXPECT_TRUE(host.saw("warning", msg_untrusted_file));
    program().program_dir = saved;
}

// A gateway whose incoming field names a program: each mail check starts
// it with its arguments split before the codes are filled in, and one still
// running from the last check is not started again.
TEST_F(Gateways, IncomingProgramRunsOncePerCheckAndNeverTwiceAtATime) {
    gateway_definition fetch;
    fetch.name = "PAGER";
    fetch.flags = gw_incoming_program;
    // ~N becomes the user's name and reaches the script as $1, so each run adds the line "ANN" to
    // RUNS. The sleep keeps the program alive long enough for the second call to find it running.
    fetch.incoming = "/bin/sh -c \"echo \\\"$1\\\" >> " + root + "/RUNS; sleep 1\" sh ~N";
    gateways().push_back(fetch);
    // Counts finished lines, one for each run; a missing file counts as none.
    auto runs = [&] {
        std::string t = read_file(root + "/RUNS").value_or("");
        return std::count(t.begin(), t.end(), '\n');
    };
    run_gateway_programs();
    run_gateway_programs();  // the first is still running
    for (int i = 0; i < 300 && runs() < 1; ++i) ::usleep(10000);
    // Two calls but one line: the second call started nothing.
    EXPECT_EQ(read_file(root + "/RUNS").value_or(""), "ANN\n");
    ::usleep(1300000);  // it has ended
    run_gateway_programs();
    for (int i = 0; i < 300 && runs() < 2; ++i) ::usleep(10000);
    EXPECT_EQ(runs(), 2);
}

}  // namespace
}  // namespace dm
