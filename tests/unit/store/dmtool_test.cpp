#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/fs.h"
#include "platform/safe_file.h"
#include "store/end_byte_escape.h"
#include "store/mbox.h"
#include "temp_dir.h"

namespace dm {
namespace {

struct run_result {
    int status = -1;
    std::string out;
};

// Runs dmtool with arguments (quoted for the shell here only).
run_result dmtool(const std::vector<std::string>& args, const test::temp_dir& t) {
    std::string cmd = "cd '" + t.path() + "' && '" + path_join(test::program_dir(), "dmtool") + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>" + t.file("stderr.txt");
    run_result r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// An mbox as mail programs write them: folded headers, encoded words,
// multipart mail with a base64 attachment, long HTML lines, body lines
// that begin with "From " (quoted), CR LF mail, 8-bit text, a 0x00 byte.
std::string real_world_mbox() {
    std::string m;
    auto add = [&](const std::string& from_line, const std::string& text) { m += from_line + "\n" + text + "\n"; };
    add("From alice@example.org Tue Feb  3 10:00:00 2026",
        "Return-Path: <alice@example.org>\nReceived: from mx.example.org by mail.example.net\n"
        "\twith ESMTP id 1234; Tue, 3 Feb 2026 10:00:01 +0100\nFrom: Alice Example <alice@example.org>\n"
        "To: bob@example.net\nSubject: =?UTF-8?Q?Caf=C3=A9_tonight=3F?=\n"
        "Date: Tue, 3 Feb 2026 10:00:00 +0100\nMessage-ID: <1@example.org>\nStatus: RO\n\n"
        "Hi Bob,\n\n>From what I heard, the caf\xe9 opens at 8.\n>From the archive: nothing.\n\n-- \nAlice\n");
    std::string b64;
    for (int i = 0; i < 200; ++i) b64 += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0\n";
    add("From bob@example.net Wed Feb  4 08:30:00 2026",
        "Return-Path: <bob@example.net>\nFrom: \"Bob, the builder\" <bob@example.net>\nTo: alice@example.org\n"
        "Subject: plans\nDate: Wed, 4 Feb 2026 08:30:00 +0000\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed;\n boundary=\"==sep==\"\nX-Status: A\n\n"
        "This is a multi-part message in MIME format.\n--==sep==\nContent-Type: text/html; charset=utf-8\n\n<html><body><p>" +
            std::string(6000, 'w') + "</p></body></html>\n--==sep==\nContent-Type: application/pdf\n"
            "Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"plan.pdf\"\n\n" +
            b64 + "--==sep==--\n");
    add("From carol@example.com Thu Feb  5 23:59:00 2026",
        "Return-Path: <carol@example.com>\r\nFrom: carol@example.com\r\nSubject: CR LF mail\r\n"
        "Date: Thu, 5 Feb 2026 23:59:00 -0800\r\n\r\nLine one\r\n>>From twice quoted\r\n\r\n");
    add("From MAILER-DAEMON Thu Jan  1 00:00:00 1970",
        std::string("Subject: no sender, no date\n\nodd \0 byte and an empty line at the end\n\n", 70));
    return m;
}

TEST(Dmtool, MboxRoundTripThroughAFolderIsByteForByte) {
    test::temp_dir t;
    const std::string mbox = real_world_mbox();
    t.write("in.mbox", mbox);

    auto r = dmtool({"import-mbox", "in.mbox", "Mail"}, t);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "4 messages imported into Mail.DMM\n");

    r = dmtool({"list", "Mail"}, t);
    ASSERT_EQ(r.status, 0);
    auto listed = lines(r.out);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].substr(0, listed[0].rfind('\t')),
              "0\t02000080\tAlice Example\tCaf\xc3\xa9 tonight?\t 3 Feb 26 10:00");
    EXPECT_NE(listed[1].find("\t20180000\tBob, the builder\tplans\t"), std::string::npos) << listed[1];
    EXPECT_NE(listed[3].find("\tBad Message\t"), std::string::npos) << listed[3];

    r = dmtool({"check", "Mail.DMM"}, t);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 The folder is consistent.\n");

    r = dmtool({"show", "Mail.DMM:2"}, t);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 38), "Return-Path: <carol@example.com>\r\nFrom");

    EXPECT_EQ(dmtool({"compress", "Mail.DMM"}, t).status, 0);
    r = dmtool({"export-mbox", "Mail.DMM", "out.mbox"}, t);
    ASSERT_EQ(r.status, 0);
    EXPECT_TRUE(read_file(t.file("out.mbox")) == mbox) << "exported mbox differs from the imported one";

    // Export and import again: the same messages, byte for byte.
    EXPECT_EQ(dmtool({"import-mbox", "out.mbox", "Again.MAI"}, t).status, 0);
    EXPECT_EQ(dmtool({"export-mbox", "Again", "again.mbox"}, t).status, 0);
    mbox_reader a, b;
    ASSERT_TRUE(a.open(t.file("in.mbox")));
    ASSERT_TRUE(b.open(t.file("again.mbox")));
    std::multiset<std::string> first, second;
    std::string m;
    while (a.next(m)) first.insert(m);
    while (b.next(m)) second.insert(m);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_TRUE(first == second);
}

TEST(Dmtool, FolderCommandsAndErrors) {
    test::temp_dir t;
    t.write("in.mbox", real_world_mbox());
    ASSERT_EQ(dmtool({"mkfolder", "Other.DMM", "Other mail"}, t).status, 0);
    EXPECT_EQ(dmtool({"mkfolder", "Other.DMM"}, t).status, 1) << "exists";
    ASSERT_EQ(dmtool({"import-mbox", "in.mbox", "Mail.DMM"}, t).status, 0);
    EXPECT_EQ(dmtool({"copy", "Mail.DMM:0", "Other"}, t).status, 0);
    EXPECT_EQ(dmtool({"move", "Mail.DMM:1", "Other.DMM"}, t).status, 0);
    EXPECT_EQ(dmtool({"delete", "Mail.DMM:2"}, t).status, 0);
    EXPECT_EQ(lines(dmtool({"list", "Mail.DMM"}, t).out).size(), 2u);
    EXPECT_EQ(lines(dmtool({"list", "Other.DMM"}, t).out).size(), 2u);
    auto r = dmtool({"reindex", "Mail.DMM"}, t);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "4 messages indexed\n") << "a rebuild brings deleted messages back";

    EXPECT_EQ(dmtool({"list"}, t).status, 2);
    EXPECT_EQ(dmtool({"list", "Missing"}, t).status, 1);
    EXPECT_EQ(dmtool({"show", "Mail.DMM:99"}, t).status, 1);
    EXPECT_EQ(dmtool({"show", "Mail.DMM:x"}, t).status, 1);
    EXPECT_EQ(dmtool({"import-mbox", "nothere.mbox", "X.DMM"}, t).status, 1);
    EXPECT_EQ(dmtool({"import-mbox", "in.mbox", "bad.TXT"}, t).status, 1);
    EXPECT_EQ(dmtool({"export-mbox", "Mail.DMM", "in.mbox"}, t).status, 1) << "never overwrites";
    auto stderr_text = read_file(t.file("stderr.txt"));
    EXPECT_NE(stderr_text->find("not overwritten"), std::string::npos);

    // A damaged index: check says why and exits 1.
    auto index = *read_file(t.file("Mail.DMI"));
    EXPECT_TRUE(write_file_atomic(t.file("Mail.DMI"), index.substr(0, index.size() - 1)));
    r = dmtool({"check", "Mail"}, t);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, 2), "3 ");
    EXPECT_EQ(dmtool({"compress", "Mail"}, t).status, 1);
}

// The peak resident memory of one dmtool run in kilobytes, measured by
// time(1) around dmtool alone (a child of this test would count the test's
// resident pages as its own); -1 when the run fails. Compared with the same
// run on a small input, the difference holds with the sanitizers'
// allocator too.
long dmtool_peak_kb(const std::vector<std::string>& args, test::temp_dir& t) {
    std::vector<std::string> timed = {"-f", "%M", "-o", t.file("peak.txt"), path_join(test::program_dir(), "dmtool")};
    timed.insert(timed.end(), args.begin(), args.end());
    // Under AddressSanitizer its quarantine of freed blocks would count as
    // memory the command holds: it is turned off for the runs.
    std::string cmd = "cd '" + t.path() + "' && ASAN_OPTIONS=\"${ASAN_OPTIONS}:quarantine_size_mb=0\" /usr/bin/time";
    for (const auto& a : timed) cmd += " '" + a + "'";
    cmd += " >/dev/null 2>" + t.file("stderr.txt");
    if (std::system(cmd.c_str()) != 0) return -1;
    return std::atol(read_file(t.file("peak.txt")).value_or("-1").c_str());
}

// dmtool decode reads a message where it lies and writes each decoded
// piece as it goes: a 48 MB message is decoded in a few megabytes, from a
// file and from a folder entry alike.
TEST(Dmtool, DecodeReadsAMessageWhereItLiesInBoundedMemory) {
    test::temp_dir t;
    const std::string line = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0\n";
    const std::string decoded_line = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234";
    const std::size_t lines_count = 48 * 1024 * 1024 / line.size();
    // Written in pieces: a test that held the message would count as the
    // child's memory (they share it until dmtool starts).
    {
        int fd = ::open(t.file("big.eml").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string piece = "From: a@example.org\nSubject: big\nMIME-Version: 1.0\nContent-Type: multipart/mixed; "
                            "boundary=b\n\n--b\nContent-Type: text/plain\n\nhi\n--b\nContent-Type: application/octet-stream\n"
                            "Content-Transfer-Encoding: base64\n\n";
        for (std::size_t i = 0; i < lines_count; ++i) {
            piece += line;
            if (piece.size() >= 1 << 20 || i + 1 == lines_count) {
                if (i + 1 == lines_count) piece += "--b--\n";
                ASSERT_TRUE(write_all(fd, piece.data(), piece.size()));
                piece.clear();
            }
        }
        ::close(fd);
    }
    const std::string small = "From: a@example.org\nSubject: small\nMIME-Version: 1.0\nContent-Type: multipart/mixed; "
                              "boundary=b\n\n--b\nContent-Type: text/plain\n\nhi\n--b\nContent-Type: application/octet-stream\n"
                              "Content-Transfer-Encoding: base64\n\n" + line + line + "--b--\n";
    ASSERT_TRUE(write_file_atomic(t.file("small.eml"), small));
    const long small_kb = dmtool_peak_kb({"decode", "small.eml", "1", "small.bin"}, t);
    const long big_kb = dmtool_peak_kb({"decode", "big.eml", "1", "out.bin"}, t);
    ASSERT_GT(small_kb, 0);
    ASSERT_GT(big_kb, 0);
    // Far less than the message's 48 MB more than for a small one.
    EXPECT_LT(big_kb - small_kb, 16 * 1024) << "kilobytes more than for a small message";
    auto out = read_file(t.file("out.bin"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), lines_count * decoded_line.size());
    EXPECT_EQ(out->substr(0, decoded_line.size()), decoded_line);
    EXPECT_EQ(out->substr(out->size() - decoded_line.size()), decoded_line);

    // The same part of the small message read from its place in a folder.
    t.write("in.mbox", "From a@example.org Tue Feb  3 10:00:00 2026\n" + small + "\nFrom b@example.org Tue Feb  3 10:00:00 2026\n" + small);
    ASSERT_EQ(dmtool({"import-mbox", "in.mbox", "Mail.DMM"}, t).status, 0);
    ASSERT_EQ(dmtool({"decode", "Mail.DMM:1", "1", "entry.bin"}, t).status, 0);
    EXPECT_EQ(*read_file(t.file("entry.bin")), decoded_line + decoded_line);
    ASSERT_EQ(dmtool({"decode", "Mail.DMM:1", "0", "-"}, t).out, "hi");
}

// A message of 48 MB that holds a 0x1A byte is imported from an mbox and
// from a maildir, and into a directory folder, in a few megabytes: it is
// written as it is read and re-encoded from where it was written.
TEST(Dmtool, ImportsOfLargeMessagesHoldBoundedMemory) {
    test::temp_dir t;
    const std::string header = "From: a@example.org\nSubject: big\n\n";
    const std::string line = std::string(70, 'x') + " = \n";
    const std::size_t lines_count = 48 * 1024 * 1024 / line.size();
    // Written in pieces: a test that held the message would count as the
    // child's memory (they share it until dmtool starts).
    auto write_message = [&](const std::string& path, const std::string& before) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string piece = before + header;
        for (std::size_t i = 0; i < lines_count; ++i) {
            piece += i == lines_count / 2 ? "end \x1A byte\n" : line;
            if (piece.size() >= 1 << 20 || i + 1 == lines_count) {
                ASSERT_TRUE(write_all(fd, piece.data(), piece.size()));
                piece.clear();
            }
        }
        ::close(fd);
    };
    write_message(t.file("big.mbox"), "From a@example.org Tue Feb  3 10:00:00 2026\n");
    ASSERT_TRUE(make_directories(t.file("md/cur")));
    ASSERT_TRUE(make_directories(t.file("md/new")));
    write_message(t.file("md/cur/1700000001.1.host:2,S"), "");
    // Each import's own peak against the same import of a small message:
    // memory may not grow with the message's 48 MB.
    auto peak_kb = [&](const std::vector<std::string>& args) { return dmtool_peak_kb(args, t); };
    {
        int fd = ::open(t.file("small.mbox").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string small = "From a@example.org Tue Feb  3 10:00:00 2026\n" + header + line + "end \x1A byte\n";
        ASSERT_TRUE(write_all(fd, small.data(), small.size()));
        ::close(fd);
    }
    ASSERT_TRUE(make_directories(t.file("smd/cur")));
    ASSERT_TRUE(make_directories(t.file("smd/new")));
    ASSERT_TRUE(write_file_atomic(t.file("smd/cur/1700000001.1.host:2,S"), header + line + "end \x1A byte\n"));
    ASSERT_EQ(dmtool({"mkfolder", "Dir.MAI"}, t).status, 0);
    ASSERT_EQ(dmtool({"mkfolder", "Small.MAI"}, t).status, 0);
    const struct {
        std::vector<std::string> big, small;
    } runs[] = {
        {{"import-mbox", "big.mbox", "Mbox.DMM"}, {"import-mbox", "small.mbox", "SmallMbox.DMM"}},
        {{"import-maildir", "md", "Maildir.DMM"}, {"import-maildir", "smd", "SmallMaildir.DMM"}},
        {{"import-mbox", "big.mbox", "Dir.MAI"}, {"import-mbox", "small.mbox", "Small.MAI"}},
    };
    for (const auto& r : runs) {
        const long small = peak_kb(r.small), big = peak_kb(r.big);
        ASSERT_GT(small, 0) << r.small[0];
        ASSERT_GT(big, 0) << r.big[0];
        // Less than half the message more than for a small one.
        EXPECT_LT(big - small, 24 * 1024) << r.big[0] << " " << r.big[2] << ": kilobytes more than for a small message";
    }

    // Each holds the message as re-encoding it in memory gives it.
    std::string whole = header;
    for (std::size_t i = 0; i < lines_count; ++i) whole += i == lines_count / 2 ? "end \x1A byte\n" : line;
    ASSERT_TRUE(escape_end_bytes(whole));
    whole += '\x1A';
    for (const char* folder : {"Mbox.DMM", "Maildir.DMM"}) {
        const std::string stored = *read_file(t.file(folder));
        EXPECT_TRUE(stored.size() > whole.size() && stored.compare(stored.size() - whole.size(), whole.size(), whole) == 0)
            << folder;
    }
    std::vector<std::string> names;
    for (auto& name : list_directory(t.file("Dir.MAI")))
        if (name != "DMFOLDER.ID") names.push_back(name);
    ASSERT_EQ(names.size(), 1u) << "no temporary file is left";
    EXPECT_TRUE(*read_file(path_join(t.file("Dir.MAI"), names[0])) == whole);
    auto listed = lines(dmtool({"list", "Maildir"}, t).out);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0].find("big"), std::string::npos);
    EXPECT_EQ(dmtool({"check", "Mbox"}, t).status, 0);
}

TEST(Dmtool, MaildirFlagsAndNewMail) {
    test::temp_dir t;
    t.write("md/cur/1700000001.1.host:2,S", "From: a@x\nSubject: seen\n\nbody\n");
    t.write("md/cur/1700000002.1.host:2,RS", "From: b@x\nSubject: answered\n\nbody\n");
    t.write("md/new/1700000003.1.host", "From: c@x\nSubject: new\n\nbody\n");
    EXPECT_TRUE(make_directories(t.file("md/tmp")));
    ASSERT_EQ(dmtool({"import-maildir", "md", "Box"}, t).status, 0);
    auto listed = lines(dmtool({"list", "Box.DMM"}, t).out);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].substr(0, 11), "0\t00000080\t");
    EXPECT_EQ(listed[1].substr(0, 11), "1\t00100080\t");
    EXPECT_EQ(listed[2].substr(0, 11), "2\t00000000\t");
    EXPECT_EQ(dmtool({"import-maildir", "nothing", "Box"}, t).status, 1);

    t.write("nm/A.CNM", "From: a@x\nSubject: waiting\n\nbody\n");
    t.write("nm/!B.CNM", "From: b@x\nSubject: read\n\nbody\n");
    auto r = dmtool({"newmail", "nm"}, t);
    ASSERT_EQ(r.status, 0);
    auto nl = lines(r.out);
    ASSERT_EQ(nl.size(), 3u);
    EXPECT_EQ(nl[0], "2 new");
    EXPECT_EQ(nl[1].substr(0, 18), "!B.CNM\t00000080\tb@");
}


// Refusals end non-zero and say why; nothing dmtool prints carries a
// control character from a file name; what it writes is its owner's only.
TEST(Dmtool, RefusalsEscapesAndModes) {
    test::temp_dir t;
    t.write("in.mbox", real_world_mbox());
    ASSERT_EQ(dmtool({"import-mbox", "in.mbox", "Mail.DMM"}, t).status, 0);
    ::unlink(t.file("Mail.DMI").c_str());
    auto r = dmtool({"export-mbox", "Mail.DMM", "out.mbox"}, t);
    EXPECT_EQ(r.status, 1) << "a folder without its index is not exported as empty";
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(file_exists(t.file("out.mbox")));

    for (const char* text : {"just some text\nwithout a From line\n", "From a@x Thu Jan  1 00:00:00 2026\rSubject: x\r\rbody\r"}) {
        t.write("none.mbox", text);
        r = dmtool({"import-mbox", "none.mbox", "None.DMM"}, t);
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_NE(read_file(t.file("stderr.txt"))->find("no message found"), std::string::npos);
        EXPECT_FALSE(file_exists(t.file("None.DMM"))) << "no folder made for nothing";
    }

    t.write("m.txt", "From: a@x\nSubject: s\n\nbody\n");
    ::umask(022);
    ASSERT_EQ(dmtool({"decode", "m.txt", "0", "part.out"}, t).status, 0);
    struct stat st;
    ASSERT_EQ(::stat(t.file("part.out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    t.write("nm/E\x1b]0;x\x07\n.CNM", "From: a@x\nSubject: s\n\nbody\n");
    r = dmtool({"newmail", "nm"}, t);
    ASSERT_EQ(r.status, 0);
    auto nl = lines(r.out);
    ASSERT_EQ(nl.size(), 2u);
    EXPECT_EQ(nl[1].substr(0, nl[1].find('\t')), "E\\x1B]0;x\\x07\\x0A.CNM");
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

    t.write("secret.txt", "From: me@x\nSubject: private\n\nmine\n");
    t.write("md/cur/1700000001.1.host:2,S", "From: a@x\nSubject: seen\n\nbody\n");
    ASSERT_EQ(::symlink(t.file("secret.txt").c_str(), t.file("md/cur/1700000002.1.host:2,S").c_str()), 0);
    r = dmtool({"import-maildir", "md", "Box"}, t);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 messages imported into Box.DMM\n");
    EXPECT_NE(read_file(t.file("stderr.txt"))->find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace dm
