/*
 * Extracts attachments from messages that were really delivered and checks the resulting files,
 * the permissions, the error boxes and what is left in the output directory. A test writes a
 * message file with deliver(), lists its attachments with gather_of() and passes a record from
 * that list, together with the same summary and folder, to attachment_extract. The last test
 * decodes whole message texts with decode_block_to_file instead, which needs no stored message.
 * The write fault, the delivery hook and the open folders are shared by the whole process, so the
 * fixture resets them.
 */
#include "display/attachment_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "display/safe_file_name.h"
#include "mime/binhex.h"
#include "mime/uuencode.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "store/message_stream.h"
#include "store/new_mail.h"
#include "temp_dir.h"

namespace dm {
namespace {

// Three separate directories keep the roles apart: home for folders, newmail for incoming messages
// and delivered files, and out for results. Counting the entries of out therefore shows any stray
// temporary file.
class AttachmentExtract : public ::testing::Test {
protected:
    void SetUp() override {
        home = tmp.file("home");
        newmail = tmp.file("newmail");
        out = tmp.file("out");
        EXPECT_TRUE(make_directories(home));
        EXPECT_TRUE(make_directories(newmail));
        EXPECT_TRUE(make_directories(out));
        identity().home_dir = home;
        identity().newmail_dir = newmail;
        program().program_dir = test::program_dir();
        if (!resources().is_open()) open_resources(test::program_dir(), "");
        inject_write_fault(-1, 0);
    }
    void TearDown() override {
        // Runs even when an ASSERT ended the test early. The hooks in these tests refer to local
        // variables of the test, so they must not outlive it.
        inject_write_fault(-1, 0);
        set_file_delivered_hook({});
        // Releases every possible folder number, so tests can open a folder without closing it.
        for (int n = 1; n <= max_open_folders; ++n) release_folder(n);
    }

    // A new-mail message file and its summary.
    message_summary deliver(std::string_view text) {
        std::string name = unique_name() + ".CNM";
        EXPECT_TRUE(write_new_file(path_join(newmail, name), text));
        std::vector<message_summary> list;
        // Given the path of one file and not a directory, the scan yields the summary of just that
        // message, even if earlier messages are still in newmail.
        scan_directory(path_join(newmail, name), list, false);
        EXPECT_EQ(list.size(), 1u);
        // A failed EXPECT does not stop the function, so an empty list has to be handled here.
        return list.empty() ? message_summary{} : list[0];
    }

    // Folder 0 means new mail, whose delivered files lie in newmail; for a folder the home
    // directory is used. The stream is closed before the list is returned, which is why extraction
    // takes the summary and folder again.
    std::vector<attachment_record> gather_of(const message_summary& s, int folder) {
        int stream = open_message(s, folder);
        EXPECT_NE(stream, 0);
        auto list = gather_attachments(*stream_source(stream),
                                       gather_place{folder == 0 ? newmail : home});
        close_message(stream);
        return list;
    }

    // Encodes through a file in a directory of its own, because the encoder takes a path and the
    // file's name goes into the "begin" line.
    static std::string uuencoded(std::string_view name, std::string_view data) {
        test::temp_dir t;
        std::string text;
        string_sink sink(text);
        EXPECT_TRUE(uuencode_file(sink, t.write(name, data)));
        return text;
    }

    static std::string binary_data() {
        std::string d;
        // The step of 7 visits all 256 byte values before repeating, so the 3000 bytes include
        // zeros, line breaks and bytes above 127.
        for (int i = 0; i < 3000; ++i) d += static_cast<char>((i * 7) & 0xFF);
        return d;
    }

    test::recording_host host;
    test::temp_dir tmp;
    std::string home, newmail, out;
};

TEST_F(AttachmentExtract, UuencodedDataBecomesAPrivateFile) {
    const std::string data = binary_data();
    // Text before and after the block shows that only the encoded part ends up in the file.
    auto s = deliver("Subject: uu\n\nSee the file.\n" + uuencoded("DATA.BIN", data) + "Bye.\n");
    auto list = gather_of(s, new_mail_directory);
    ASSERT_EQ(list.size(), 1u);
    std::string target = path_join(out, "DATA.BIN");
    ASSERT_TRUE(attachment_extract(list[0], s, new_mail_directory, target));
    EXPECT_EQ(read_file(target).value_or(""), data);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // never executable, not readable by others
    // The target is the only entry, so the file used while decoding has been renamed or removed.
    EXPECT_EQ(list_directory(out).size(), 1u);
    EXPECT_EQ(host.box_count(), 0u);
}

TEST_F(AttachmentExtract, DataOfAFolderEntryIsFoundAtItsOffset) {
    // Two messages in a folder: the second one's data lies far into the file.
    std::string folder = path_join(home, "KEEP.DMM");
    ASSERT_TRUE(create_folder(folder, "Keep"));
    for (const char* name : {"FIRST.TXT", "SECOND.TXT"}) {
        // The contents of each file are its own name. Reading at the offset of the wrong message
        // would produce the other name and fail the comparison below.
        auto s = deliver(std::string("Subject: ") + name + "\n\n" + uuencoded(name, name));
        ASSERT_TRUE(move_message(s, new_mail_directory, folder));
    }
    int f = open_folder(folder);
    ASSERT_NE(f, 0);
    auto entries = load_folder_list(f);
    ASSERT_EQ(entries.size(), 2u);
    // Both entries are extracted while the folder stays open, each from its own position in the
    // same file.
    for (auto& e : entries) {
        auto list = gather_of(e, f);
        ASSERT_EQ(list.size(), 1u);
        std::string target = path_join(out, list[0].name);
        ASSERT_TRUE(attachment_extract(list[0], e, f, target));
        EXPECT_EQ(read_file(target).value_or(""), list[0].name);
    }
}

TEST_F(AttachmentExtract, BinHexDataIsDecoded) {
    // Byte 90 hex marks a repetition in BinHex and must be escaped when it is meant as data. A run
    // of 300 also exceeds the 255 that one count byte can express.
    const std::string data = binary_data() + std::string(300, '\x90');
    test::temp_dir t;
    std::string text;
    string_sink sink(text);
    ASSERT_TRUE(binhex_encode(sink, t.write("MAC FILE", data)));
    auto s = deliver("Subject: hqx\nX-BINHEX: 1\n\n" + text);
    auto list = gather_of(s, new_mail_directory);
    ASSERT_EQ(list.size(), 1u);
    // No target: the name proposed comes from the BinHex header.
    std::string proposed;
    // The empty target makes the extraction ask the chooser. Its answer decides where the file
    // goes; the proposed name is only a suggestion, so the two differ here.
    ASSERT_TRUE(attachment_extract(list[0], s, new_mail_directory, {}, [&](std::string_view p) {
        proposed = p;
        return std::optional<std::string>(path_join(out, "x.bin"));
    }));
    EXPECT_EQ(proposed, "MAC FILE");
    EXPECT_EQ(read_file(path_join(out, "x.bin")).value_or(""), data);
}

TEST_F(AttachmentExtract, DeliveredFileIsCopiedAndAnnounced) {
    std::string dmf = path_join(newmail, "ABCD1234.DMF");
    ASSERT_TRUE(write_new_file(dmf, "delivered bytes"));
    // The name in X-FInfo comes from the sender and tries to climb out of the directory. What
    // reaches the chooser is "profile", without the path and without the leading dot.
    auto s = deliver("Subject: file\nX-File: ABCD1234.DMF\nX-FInfo: DOS,\"../../.profile\",\"\",\"\",0,\n\nx\n");
    auto list = gather_of(s, new_mail_directory);
    ASSERT_EQ(list.size(), 1u);
    std::vector<std::string> announced;
    // Returning false lets the extraction stand. The path announced is the new copy, not the
    // delivered file.
    set_file_delivered_hook([&](std::string_view p) {
        announced.emplace_back(p);
        return false;
    });
    // The chooser is offered a cleaned name and answers a file in its directory.
    std::string proposed;
    auto choose = [&](std::string_view p) {
        proposed = p;
        return std::optional<std::string>(path_join(out, p));
    };
    ASSERT_TRUE(attachment_extract(list[0], s, new_mail_directory, {}, choose));
    EXPECT_EQ(proposed, "profile");
    EXPECT_EQ(read_file(path_join(out, "profile")).value_or(""), "delivered bytes");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], path_join(out, "profile"));
    EXPECT_TRUE(file_exists(dmf));  // the stored copy stays

    // A veto of the form event makes the extraction fail.
    set_file_delivered_hook([](std::string_view) { return true; });
    EXPECT_FALSE(attachment_extract(list[0], s, new_mail_directory, path_join(out, "again")));

    // Cancel in the chooser: nothing is written.
    EXPECT_FALSE(attachment_extract(list[0], s, new_mail_directory, {},
                                    [](std::string_view) { return std::optional<std::string>(); }));
    // The two files are "profile" and "again": the veto made the call fail, but the copy already
    // written stays. The cancelled call added nothing.
    EXPECT_EQ(list_directory(out).size(), 2u);
}

TEST_F(AttachmentExtract, FailuresLeaveNoPartialFileAndKeepAnExistingOne) {
    std::string target = path_join(out, "KEEP.TXT");
    // Every failing extraction below that aims at this target must leave its contents alone, so
    // the new data may replace it only once it is complete.
    ASSERT_TRUE(write_new_file(target, "old contents"));

    // The text ends before "end": error 25 with reason 2.
    auto cut = deliver("Subject: cut\n\nbegin 644 CUT.TXT\nM86)C9&5F9VAI:FML;6YO<'%R<W1U=G=X>7I!0D-$149'2$E*2TQ-3D]045)3\n");
    auto list = gather_of(cut, new_mail_directory);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(attachment_extract(list[0], cut, new_mail_directory, target));
    EXPECT_TRUE(host.saw("error", error_uudecode));
    // The box carries the reason as text in its first argument.
    EXPECT_EQ(host.boxes.back().a, "2");

    // A delivered file that is missing, or is a link or a FIFO planted in
    // its place (opening a FIFO must not wait for a writer).
    ::symlink("/etc/passwd", path_join(newmail, "LINK.DMF").c_str());
    ASSERT_EQ(::mkfifo(path_join(newmail, "FIFO.DMF").c_str(), 0600), 0);
    for (const char* name : {"GONE.DMF", "LINK.DMF", "FIFO.DMF"}) {
        // Cleared for each name, otherwise the box from the previous one would satisfy the check.
        host.boxes.clear();
        auto s = deliver(std::string("Subject: x\nX-File: ") + name + "\n\nx\n");
        auto l = gather_of(s, new_mail_directory);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_FALSE(attachment_extract(l[0], s, new_mail_directory, target)) << name;
        EXPECT_TRUE(host.saw("error", msg_cannot_extract)) << name;
    }

    // The disk fills up while decoding.
    host.boxes.clear();
    // Large enough to reach the fault in the middle of decoding.
    auto big = deliver("Subject: big\n\n" + uuencoded("BIG.BIN", std::string(200000, 'b')));
    list = gather_of(big, new_mail_directory);
    // Armed only after the message is delivered and its attachments are listed, since deliver()
    // writes a file too.
    inject_write_fault(1000, ENOSPC);
    EXPECT_FALSE(attachment_extract(list[0], big, new_mail_directory, target));
    inject_write_fault(-1, 0);
    EXPECT_TRUE(host.saw("error", msg_cannot_extract));

    // A directory that cannot be written to.
    host.boxes.clear();
    // The same record is used again after the failed attempt, now with a good disk and a bad path.
    EXPECT_FALSE(attachment_extract(list[0], big, new_mail_directory, "/nonexistent/dir/X"));
    EXPECT_TRUE(host.saw("error", msg_cannot_extract));

    EXPECT_EQ(read_file(target).value_or(""), "old contents");
    EXPECT_EQ(list_directory(out).size(), 1u);  // no temporary file left behind
}

// Some mailers write a BinHex block as one line of any length; the data
// is decoded whole however long the line.
TEST_F(AttachmentExtract, BinHexOnOneLongLineIsDecodedWhole) {
    std::string data;
    for (int i = 0; i < 40000; ++i) data += static_cast<char>((i * 31 + i / 7) & 0xFF);
    test::temp_dir t;
    std::string text;
    string_sink sink(text);
    ASSERT_TRUE(binhex_encode(sink, t.write("LONG.BIN", data)));
    // A BinHex block lies between two colons. The part copied includes the opening one and stops
    // before the closing one, which comes back with the rest of the text when the message is put
    // together again.
    const std::size_t open = text.find(':'), close = text.rfind(':');
    std::string block = text.substr(open, close - open);
    std::erase(block, '\r');
    std::erase(block, '\n');
    // Guards the test itself. Four characters carry three bytes, so 40000 bytes need about 53334
    // characters; a much shorter line would not prove the point.
    ASSERT_GT(block.size(), 50000u);
    text = text.substr(0, open) + block + text.substr(close);

    auto s = deliver("Subject: hqx\n\n" + text);
    auto list = gather_of(s, new_mail_directory);
    ASSERT_EQ(list.size(), 1u);
    std::string target = path_join(out, "LONG.BIN");
    EXPECT_TRUE(attachment_extract(list[0], s, new_mail_directory, target));
    EXPECT_EQ(read_file(target).value_or(""), data);

    std::string whole = path_join(out, "WHOLE.BIN");
    // The same text is decoded without a stored message, so both ways in are tried with the long
    // line.
    EXPECT_TRUE(decode_block_to_file(text, encoded_block::binhex, whole));
    EXPECT_EQ(read_file(whole).value_or(""), data);
    EXPECT_EQ(host.box_count(), 0u);
}

TEST_F(AttachmentExtract, DamagedBinHexKeepsWhatWasDecoded) {
    test::temp_dir t;
    std::string text;
    string_sink sink(text);
    ASSERT_TRUE(binhex_encode(sink, t.write("M", std::string(500, 'z'))));
    // One changed character in the data fork.
    std::size_t colon = text.find(':');
    // Picks B if the character is already an A, so the text is certain to change.
    text[colon + 90] = text[colon + 90] == 'A' ? 'B' : 'A';
    auto s = deliver("Subject: hqx\n\n" + text);
    auto list = gather_of(s, new_mail_directory);
    ASSERT_EQ(list.size(), 1u);
    std::string target = path_join(out, "M");
    EXPECT_FALSE(attachment_extract(list[0], s, new_mail_directory, target));
    EXPECT_TRUE(host.saw("error", error_binhex));
    EXPECT_EQ(host.boxes.back().a, "data fork");
    // The call reports failure but the file stays, so the user can still use what was decoded. A
    // uuencoded block that is cut off leaves no file.
    EXPECT_TRUE(file_exists(target));
}

// A whole message decoded with UUdecode or Un-BinHex message: the name the
// data stores is proposed (made safe), and each way of failing is reported
// as an attachment extraction reports it.
TEST_F(AttachmentExtract, WholeMessageBlocksDecodeIntoTheChosenFile) {
    const std::string data = binary_data();
    const std::string uu = "Subject: uu\n\nHere.\n" + uuencoded("DATA.BIN", data) + "Bye.\n";
    EXPECT_EQ(proposed_block_name(uu, encoded_block::uuencoded), "DATA.BIN");
    // The capital BEGIN is recognised as well, and the name is compared with what safe_file_name
    // makes of it, not with a fixed spelling.
    EXPECT_EQ(proposed_block_name("BEGIN 644 ../../x/evil name.txt\n`\nend\n", encoded_block::uuencoded),
              safe_file_name("../../x/evil name.txt"));
    // With no block there is no name to propose, which is an empty string and not an error.
    EXPECT_EQ(proposed_block_name("no block\n", encoded_block::uuencoded), "");
    std::string target = path_join(out, "U");
    ASSERT_TRUE(decode_block_to_file(uu, encoded_block::uuencoded, target));
    EXPECT_EQ(read_file(target).value_or(""), data);

    test::temp_dir t;
    std::string hqx;
    string_sink sink(hqx);
    ASSERT_TRUE(binhex_encode(sink, t.write("notes.txt", "Notes.\n")));
    EXPECT_EQ(proposed_block_name(hqx, encoded_block::binhex), "notes.txt");
    std::string announced;
    set_file_delivered_hook([&](std::string_view p) {
        announced = p;
        return true;  // a veto does not undo a decode
    });
    // The hook answers true here, which would make attachment_extract fail.
    ASSERT_TRUE(decode_block_to_file(hqx, encoded_block::binhex, path_join(out, "B")));
    EXPECT_EQ(read_file(path_join(out, "B")).value_or(""), "Notes.\n");
    EXPECT_EQ(announced, path_join(out, "B"));
    EXPECT_EQ(host.box_count(), 0u);

    // The argument is the text expected in the error box: "1" without a begin line, "2" without an
    // end, "id" without a BinHex start. For the last row it is also the path to write to. In the
    // second row "#" stands for 3 bytes (35 - 32) and the line decodes to "abc", yet no file may
    // remain.
    struct {
        std::string text;
        encoded_block kind;
        int error;
        const char* argument;
    } failures[] = {
        {"nothing here\n", encoded_block::uuencoded, error_uudecode, "1"},
        {"begin 644 x\n#86)C\n", encoded_block::uuencoded, error_uudecode, "2"},
        {"nothing here\n", encoded_block::binhex, error_binhex, "id"},
        {uu, encoded_block::uuencoded, msg_cannot_extract, "/nonexistent/dir/F"},
    };
    for (const auto& f : failures) {
        host.boxes.clear();
        std::string path = f.error == msg_cannot_extract ? f.argument : path_join(out, "F");
        EXPECT_FALSE(decode_block_to_file(f.text, f.kind, path)) << f.argument;
        // Exactly one box, so a failure is not reported twice on its way up.
        ASSERT_EQ(host.box_count(), 1u) << f.argument;
        EXPECT_EQ(host.boxes[0].number, f.error);
        EXPECT_EQ(host.boxes[0].a, f.argument);
        EXPECT_FALSE(file_exists(path)) << f.argument;
    }
    // A block that decodes to nothing makes no file and no message.
    host.boxes.clear();
    // The backquote is a line of length zero, so the block is well formed but empty. The result is
    // false although nothing went wrong that the user needs to be told.
    EXPECT_FALSE(decode_block_to_file("begin 644 e\n`\nend\n", encoded_block::uuencoded, path_join(out, "E")));
    EXPECT_FALSE(file_exists(path_join(out, "E")));
    EXPECT_EQ(host.box_count(), 0u);
    EXPECT_EQ(list_directory(out).size(), 2u);  // U and B, no temporary file
}

}  // namespace
}  // namespace dm
