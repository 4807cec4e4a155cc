/*
 * Tests how attachment records are gathered from a message: from header pairs, from encoded places
 * in the body and from the parcel lists of MHS messages. Most cases pass a literal message to
 * gather(), which wraps it in a text source, and compare the records that come back field by
 * field. Cases about delivered files first write into a temporary directory and pass its path,
 * because a record's path depends on what is found there. The parser of the file information
 * header is also called directly, for its odd values.
 */
#include "display/attachment_gather.h"

#include <gtest/gtest.h>

#include <string>

#include "mime/binhex.h"
#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

// The default directory serves the tests whose attachments lie in the body; a test about delivered
// files passes the directory it wrote them to.
std::vector<attachment_record> gather(std::string_view message, std::string dir = "/mail") {
    text_source in(message);
    return gather_attachments(in, gather_place{std::move(dir)});
}

// The encoder takes a path, so the data goes through a real file, and that file's name is the one
// the BinHex header carries. The check inside is EXPECT because gtest's ASSERT macros return
// without a value and do not compile in a function that returns a string.
std::string binhex_of(std::string_view name, std::string_view data) {
    test::temp_dir t;
    std::string path = t.write(name, data);
    std::string out;
    string_sink sink(out);
    EXPECT_TRUE(binhex_encode(sink, path));
    return out;
}

// A file header and the information header after it merge into one record, whatever the case of
// the header names. The Subject line between the two pairs disturbs neither of them.
TEST(AttachmentGather, HeaderPairsMakeRecords) {
    test::temp_dir mail;
    mail.write("1234ABCD.DMF", "data");
    std::string m =
        "From: a@b\n"
        "X-File: 1234abcd.dmf\n"
        "X-FInfo: DOS,\"report \\\"final\\\".txt\",\"TEXT\",\"dera\",7,text/plain, latin\n"
        "Subject: two\n"
        "x-dmuue: pic.gif\n"
        "X-FINFO: MAC,\"pic.gif\",\"GIFf\",\"8BIM\",0,image/gif\n"
        "X-BINHEX: yes\n"
        "\n"
        "begin 644 ignored.bin\n";
    auto list = gather(m, mail.path());
    ASSERT_EQ(list.size(), 3u);

    EXPECT_EQ(list[0].marks, attach_delivered_file);
    // The file is found whatever the case of its name.
    EXPECT_EQ(list[0].path, mail.file("1234ABCD.DMF"));
    // The header writes the inner quotes as backslash and quote, and the record holds the bare
    // quotes.
    EXPECT_EQ(list[0].name, "report \"final\".txt");
    EXPECT_EQ(list[0].system, attach_system_dos);
    EXPECT_EQ(list[0].mac_type, "TEXT");
    EXPECT_EQ(list[0].mac_creator, "dera");
    EXPECT_EQ(list[0].number, 7);
    // The type is the whole rest of the line after the fifth comma, so the comma inside it does
    // not end it.
    EXPECT_EQ(list[0].type_text, "text/plain, latin");

    EXPECT_EQ(list[1].marks, attach_uuencoded);
    EXPECT_EQ(list[1].name, "pic.gif");
    EXPECT_EQ(list[1].path, "pic.gif");  // no file: the name stands for the path
    EXPECT_EQ(list[1].system, attach_system_mac);
    EXPECT_EQ(list[1].data_position, 0u);  // the body is not searched

    // A lone header at the end of the headers is a record of its own.
    EXPECT_EQ(list[2].marks, attach_binhex);
}

TEST(AttachmentGather, FileNamesWithDirectoriesAreNotFollowed) {
    auto list = gather(
        "X-File: ../../../etc/passwd\n"
        "X-File: /etc/shadow\n"
        "X-File: sub/X.DMF\n"
        "\nno attachments here\n");
    EXPECT_TRUE(list.empty());
}

TEST(AttachmentGather, EnclosuresTakeTheBodyPlacesInOrder) {
    std::string head =
        "Subject: three\n"
        "X-Enclosure-Info: DOS,\"one.txt\",\"\",\"\",0,text/plain\n"
        "X-Enclosure-Info: DOS,\"two.zip\",\"\",\"\",0,application/zip\n"
        "\n"
        "Here they are.\n";
    // The begin lines carry names of their own, so that the checks below can tell a name taken
    // from the headers from one taken from the body.
    std::string body1 = "begin 644 first-name.txt\n#0V%T\n`\nend\n";
    std::string body2 = "begin   600 second.zip\n`\nend\n";
    std::string body3 = binhex_of("THIRD.HQX", "mac data");
    std::string m = head + body1 + body2 + body3;
    auto list = gather(m);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "one.txt");  // the header's name, not the begin line's
    EXPECT_EQ(list[0].marks, attach_uuencoded | attach_in_body);
    // The position is that of the begin line itself, not of the data after it: the first place
    // starts exactly where head ends, the second one body1 further on.
    EXPECT_EQ(list[0].data_position, head.size());
    EXPECT_EQ(list[0].type_text, "text/plain");
    EXPECT_EQ(list[1].name, "two.zip");
    EXPECT_EQ(list[1].data_position, head.size() + body1.size());
    // A place left over makes a record named from the BinHex header.
    EXPECT_EQ(list[2].name, "THIRD.HQX");
    EXPECT_EQ(list[2].marks, attach_binhex | attach_in_body);
    EXPECT_EQ(m.substr(list[2].data_position, 5), "(This");
}

TEST(AttachmentGather, BodyProbeWithoutAttachmentHeaders) {
    std::string m =
        "Subject: plain\n\n"
        "begin with this\n"            // not a digit after "begin "
        "Begin 644 upper.txt\n"        // "begin" is lower case
        "begin 644 a b.txt\n`\nend\n"  // the third word is the name
        "(this file must be converted with BinHex 4.0)\n:garbage:\n"  // no header: no record
        "begin 644\n"                  // no name: the scan ends here
        "begin 644 never.txt\n";
    // The single record proves two things: the lines before it are refused or give no record, and
    // the scan stops at the begin line without a name. The last line is well formed and would make
    // a second record if that line were merely skipped.
    auto list = gather(m);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "a");
    EXPECT_TRUE(list[0].in_body());
}

TEST(AttachmentGather, MhsMessageListsItsParcels) {
    test::temp_dir mail;
    // One parcel is written to disk, yet three records are expected: a parcel is listed whether or
    // not its file exists.
    mail.write("T1234567.DMF", "x");
    std::string m =
        "SMF-71\n"
        "From: someone @ WG\n"
        "Attachment: T1234567.DMF,\n"
        "  T7654321.DMF, ..\\X.DMF,\n"
        "  T0000001.DMF\n"
        "Attachment-name: C:\\DOCS\\REPORT.TXT,\n"
        "  picture.gif\n"
        "Attachment-type: TEXT\n"
        "000MAC-FTYPE: TEXT\n"
        "Attachment: ignored.DMF\n"
        "\n"
        "body\n";
    auto list = gather(m, mail.path());
    ASSERT_EQ(list.size(), 3u);  // the name with a directory part is left out
    EXPECT_EQ(list[0].path, mail.file("T1234567.DMF"));
    // Names go to parcels by position, and the directory part of the sender's path is dropped. The
    // third parcel has no name in the list, so its file name stands in.
    EXPECT_EQ(list[0].name, "REPORT.TXT");
    EXPECT_EQ(list[0].type_text, "TEXT");
    EXPECT_EQ(list[0].system, attach_system_mac);
    EXPECT_EQ(list[0].marks, attach_delivered_file);
    EXPECT_EQ(list[1].name, "picture.gif");
    EXPECT_EQ(list[1].type_text, "TEXT");  // the last type holds for the rest
    EXPECT_EQ(list[2].path, mail.file("T0000001.DMF"));
    EXPECT_EQ(list[2].name, "T0000001.DMF");

    // The first byte 0x03 marks an MHS message too.
    EXPECT_TRUE(gather("\x03\nAttachment: A.DMF\n\n", mail.path()).size() == 1);
}

// The return value tells whether a name was read, but the other fields are filled either way: a
// value of just DOS is unusable and still sets the system to 2. The system word is matched in any
// case, and an unknown one gives 0.
TEST(AttachmentGather, FileInfoFields) {
    struct {
        const char* value;
        bool usable;
        const char* name;
        int system;
        const char* type;
    } cases[] = {
        {"DOS,\"a.txt\",\"TEXT\",\"dera\",0,text/plain", true, "a.txt", 2, "text/plain"},
        {"mac , \"b, c.txt\" ,\"TEXT\",\"dera\",1,x", true, "b, c.txt", 1, "x"},
        {"DOS,\"\",\"TEXT\",\"dera\",0,text/plain", false, "", 2, "text/plain"},
        {"DOS", false, "", 2, ""},
        {"OS2,\"unquoted\"", true, "unquoted", 0, ""},
        {"DOS,\"no end", true, "no end", 2, ""},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, so that an empty field cannot be hidden by a value from
        // the case before.
        attachment_record r;
        EXPECT_EQ(parse_file_info(c.value, r), c.usable) << c.value;
        EXPECT_EQ(r.name, c.name) << c.value;
        EXPECT_EQ(r.system, c.system) << c.value;
        EXPECT_EQ(r.type_text, c.type) << c.value;
    }
    attachment_record r;
    // The 100 characters must exceed both limits, otherwise nothing is cut here.
    parse_file_info("DOS,\"" + std::string(100, 'n') + "\",\"\",\"\",0," + std::string(100, 't'), r);
    EXPECT_EQ(r.name.size(), attach_name_width - 1);
    EXPECT_EQ(r.type_text.size(), attach_type_width - 1);
}

TEST(AttachmentGather, ManyPlacesAreCapped) {
    std::string m = "Subject: flood\n\n";
    // These begin lines have neither data nor an end line and still count as places. The 2000 must
    // stay above the cap for the test to mean something.
    for (int i = 0; i < 2000; ++i) m += "begin 644 f" + std::to_string(i) + "\n";
    EXPECT_EQ(gather(m).size(), max_gathered_attachments);
}

}  // namespace
}  // namespace dm
