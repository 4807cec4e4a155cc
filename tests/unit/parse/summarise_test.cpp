/*
 * Checks how summarise condenses a message into sender, subject, date, colour and flags, from its
 * header and the first lines of its body. Most tests pass text through summary_of; those for the
 * body probe and the notes also call summarise directly, to read from a file or to collect the
 * notes. Flags are mostly compared as a whole, so a flag too many fails as well as one missing.
 * The encryption marker test and the program directory are process-wide settings, and the test
 * that sets a marker clears it again.
 */
#include "parse/summarise.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "mime/charset.h"
#include "parse/address.h"
#include "parse/date.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "temp_dir.h"

namespace dm {
namespace {

// The answer of summarise tells whether a sender was found. The summary is returned in either
// case, so a test can still look at the other fields of a bad message.
message_summary summary_of(std::string_view text, bool* has_sender = nullptr) {
    text_source in(text);
    message_summary s;
    bool ok = summarise(in, s);
    if (has_sender) *has_sender = ok;
    return s;
}

TEST(Summarise, FillsSenderSubjectDateAndFlags) {
    bool ok = false;
    auto s = summary_of(
        "Received: from a by b\n"
        "Received: from c by d\n"
        "From: \"Fred Smith\" <fred@x.org>\n"
        "Subject: quarterly\n\tfigures\n"
        "Date: Tue, 3 Feb 2026 10:00:00 +0100\n"
        "MIME-Version: 1.0\n"
        "Content-Type: Multipart/Mixed; boundary=b\n"
        "\n"
        "body\n",
        &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(s.sender.view(), "Fred Smith");
    // Unfolding removes the line end and keeps the tab that began the next line.
    EXPECT_EQ(s.subject.view(), "quarterly\tfigures");
    // The text shows the time as written, while date_value on the next line takes in the zone.
    EXPECT_EQ(s.date_text.view(), " 3 Feb 26 10:00");
    EXPECT_EQ(s.date_value, parse_date("3 Feb 2026 10:00 +0100"));
    // Two Received lines set the same single flag.
    EXPECT_EQ(s.flags, flag_received | flag_mime | flag_multipart);
}

TEST(Summarise, HeaderFlagTable) {
    struct row {
        std::string header;
        std::uint32_t flags;
    };
    // Priority counts when its value begins with "urgent" in any case, and the Encryptor line with
    // 3 but not with 2. The two expiry dates lie in the past and in the future, so only the first
    // marks the message expired.
    const std::vector<row> rows = {
        {"Priority: URGENT please", flag_urgent},
        {"Priority: urgent", flag_urgent},
        {"Priority: high", 0},
        {"X-File: 1234.DMF", flag_attachment_files},
        {"X-DMUUE: a.zip", flag_uuencoded},
        {"X-DMENC: 1.0", flag_encrypted},
        {"X-DM-Encryptor: Builtin, 3", flag_encrypted},
        {"X-DM-Encryptor: Builtin, 2", 0},
        {"X-DMRQC: yes", flag_confirm_reading},
        {"X-Confirm-Reading-To: f@x", flag_confirm_reading},
        {"Resent-From: r@x\nX-DMRQC: yes", 0},  // confirmations after a resend are ignored
        {"X-BinHex: a", flag_binhex},
        {"X-Enclosure-Info: MAC", flag_enclosures},
        {"Expiry-Date: 1 Jan 1995 00:00", flag_expired},
        {"Expiry-Date: 1 Jan 2045 00:00", 0},
        {"Reply-To: x@y", 0},
        {"X-Unknown: z", 0},
    };
    for (const auto& r : rows) {
        // The From line adds no flag, so what is compared comes from the row's header alone.
        auto s = summary_of("From: f@x\n" + r.header + "\n\n");
        EXPECT_EQ(s.flags, r.flags) << r.header;
    }
}

// Fields the summary only needs the name of are passed over where they
// lie: their folded lines, a line end inside a name, the message's end
// inside one and keywords on a later line read as the unfolded line does.
TEST(Summarise, FieldsPassedOverReadAsUnfolded) {
    struct row {
        std::string text;
        std::string sender;
        std::uint32_t flags;
    };
    // A folded "From:" belongs to the line above and names nobody. "urg" and "ent" unfold to "urg
    // ent", which is not the keyword. After 505 blanks URGENT starts at byte 514 of its line and
    // is no longer seen. With X-CS the sender is taken from a To line that follows it: a To line
    // before it is not used, nor is the From line after it, so that row has no sender.
    const std::vector<row> rows = {
        {"Received: a\n\tFrom: fake@x\nFrom: real@x\n\n", "real@x", flag_received},
        {"Received: a\r\n From: fake@x\r\nFrom: real@x\r\n\r\n", "real@x", flag_received},
        {"X-Other: a\n\n From: body@x\n", "", 0},
        {"From: a@x\nX-Other: cut\x1A" "From: b@x\n\n", "a@x", 0},
        {"From: a@x\nReceived: cut at the end", "a@x", flag_received},
        {"Fr\rom: cr@x\n\n", "cr@x", 0},
        {"From: a@x\nPriority:   URGENT\n\n", "a@x", flag_urgent},
        {"From: a@x\nPriority:\n urgent\n\n", "a@x", flag_urgent},
        {"From: a@x\nPriority: urg\n ent\n\n", "a@x", 0},
        {"From: a@x\nContent-Type:\tMultipart/Mixed;\n\tboundary=b\n\n", "a@x", flag_multipart},
        {"From: a@x\nContent-Type: text\n\n", "a@x", 0},
        {"From: a@x\nPriority:" + std::string(505, ' ') + "URGENT\n\n", "a@x", 0},
        {"To: b@x\nX-CS: 1\nFrom: a@x\n\n", "", flag_copy_to_self},
        {"X-CS: 1\nTo: b@x\nFrom: a@x\n\n", "b@x", flag_copy_to_self},
        {"A-Very-Long-Field-Name-Indeed: x\nFrom: a@x\n\n", "a@x", 0},
        {"mime-version  : 1.0\nFROM: a@x\n\n", "a@x", flag_mime},
    };
    for (const auto& r : rows) {
        auto s = summary_of(r.text);
        EXPECT_EQ(s.sender.view(), r.sender) << r.text;
        EXPECT_EQ(s.flags, r.flags) << r.text;
    }
}

// A field whose value counts is taken where it lies only when that is what
// unfolding its line gives.
TEST(Summarise, ValuesTakenInPlaceReadAsUnfolded) {
    struct row {
        std::string header;
        std::string subject;
    };
    // Blanks before the value are dropped and blanks at its end stay; a CR is dropped even in the
    // middle, and other control bytes are kept. Of the 500 characters the subject holds 35.
    const std::vector<row> rows = {
        {"Subject: plain\n", "plain"},
        {"Subject:\t tabbed\tinside \n", "tabbed\tinside "},
        {"Subject: crlf\r\n", "crlf"},
        {"Subject: a\rb\n", "ab"},
        {"Subject: folded\n line\n", "folded line"},
        {"Subject: folded\r\n\tline\r\n", "folded\tline"},
        {"Subject: ctrl\x01" "byte\n", "ctrl\x01" "byte"},
        {"Subject: " + std::string(500, 's') + "\n", std::string(35, 's')},
        {"Subject: end\x1A" "byte\n", "end"},
    };
    for (const auto& r : rows) {
        // From stands before the row's header so that it is still found in the row where 0x1A ends
        // the message.
        auto s = summary_of("From: a@x\n" + r.header + "Date: 3 Feb 2026 10:00\n\n");
        EXPECT_EQ(s.subject.view(), r.subject) << r.header;
        EXPECT_EQ(s.sender.view(), "a@x") << r.header;
    }
    // The last line of a message that ends without its line end.
    EXPECT_EQ(summary_of("From: a@x\nSubject: last").subject.view(), "last");
    EXPECT_EQ(summary_of("From: a@x\nSubject: last\n").subject.view(), "last");
}

TEST(Summarise, DmflagsReplaceEarlierFlagsAndSetColour) {
    auto s = summary_of("MIME-Version: 1.0\nX-File: a.DMF\nX-DMFLAGS: 1048704 5\nPriority: urgent\nFrom: f@x\n\n");
    // 1048704 is 0x100080. It replaces the flags of the two lines before it, while Priority comes
    // later and is added.
    EXPECT_EQ(s.flags, 0x100080u | flag_urgent);
    EXPECT_EQ(s.colour, 5);
    // Marks that belong to lists and index entries are not taken from a text.
    s = summary_of("X-DMFLAGS: 268697792 99\nFrom: f@x\n\n");
    // 268697792 is 0x100400C0, of which only 0x80 is taken over. The colour 99 is not accepted and
    // leaves 0.
    EXPECT_EQ(s.flags, 0x80u);
    EXPECT_EQ(s.colour, 0);
}

TEST(Summarise, CopyToSelfShowsRecipient) {
    auto s = summary_of("X-CS: 1\nFrom: me@here\nTo: Someone <them@there>\n\n");
    // The To value is shown whole, whereas a From line is reduced to its name.
    EXPECT_EQ(s.sender.view(), "Someone <them@there>");
    EXPECT_TRUE(s.flags & flag_copy_to_self);
    // Without X-CS first the From line names the sender.
    s = summary_of("From: me@here\nTo: them@there\n\n");
    EXPECT_EQ(s.sender.view(), "me@here");
}

TEST(Summarise, EncodedWordsAreDecoded) {
    auto s = summary_of("From: =?ISO-8859-1?Q?J=F6rg?= <j@x>\nSubject: =?utf-8?B?SGVsbG8=?= there\n\n");
    EXPECT_EQ(s.sender.view(), "J\x94rg");  // o-umlaut in the OEM set
    // The Base64 word decodes to "Hello", and the blank between it and the plain text stays.
    EXPECT_EQ(s.subject.view(), "Hello there");
}

// The name is taken out of the address before it is decoded: quotes that
// decoding (or its conversion to local characters) makes are name text.
TEST(Summarise, SenderNameIsDecodedAfterTheAddressIsSplit) {
    program().program_dir = test::program_dir();
    open_resources(test::program_dir(), "");
    reset_charset_files();
    // The curly quotes become plain ones and stay in the name; decoded before the split, they
    // would be read as address quoting, and the brackets of "a<b>" as an address. In the last row
    // "_" decodes to a blank, which leaves no name, so the address is shown.
    struct {
        std::string from, sender;
    } rows[] = {
        {"=?UTF-8?Q?=E2=80=9CPJ=E2=80=9D_Smith?= <pj@x>", "\"PJ\" Smith"},
        {"=?KOI8-R?Q?=F3=DF=C5=DB=D8_=D6=C5_=C5=DD=A3?= <k@x>", "S\"es' ze esy"},
        {"\"=?ISO-8859-1?Q?J=F6rg?=\" <j@x>", "J\x94rg"},
        {"j@x (=?ISO-8859-1?Q?J=F6rg?=)", "J\x94rg"},
        {"=?UTF-8?Q?a=3Cb=3E?= <ab@x>", "a<b>"},
        {"=?UTF-8?Q?_?= <blank@x>", "blank@x"},
    };
    for (const auto& r : rows) EXPECT_EQ(summary_of("From: " + r.from + "\n\n").sender.view(), r.sender) << r.from;
}

TEST(Summarise, FieldsAreCutToTheirWidths) {
    auto s = summary_of("From: " + std::string(100, 'f') + "\nSubject: " + std::string(100, 's') + "\n\n");
    // Both inputs have 100 characters, so these are the widths at which sender and subject are
    // cut.
    EXPECT_EQ(s.sender.view().size(), 29u);
    EXPECT_EQ(s.subject.view().size(), 35u);
}

TEST(Summarise, BodyProbeFindsEnclosures) {
    struct row {
        std::string body;
        std::uint32_t flags;
    };
    // The word "begin" needs a number after it, with one blank or several between them, and
    // nothing more: "begin   6" is enough. The line of 600 characters counts as one line although
    // it is longer than what is kept, so the "begin" after it is still found.
    const std::vector<row> rows = {
        {"text\nbegin 644 file.zip\nM...\n", flag_enclosures | flag_uuencoded},
        {"begin   6\n", flag_enclosures | flag_uuencoded},
        {"Begin 644 x\n", 0},  // exact case only
        {"begin file\n", 0},
        {"(This file must be converted with BinHex 4.0)\n", flag_enclosures | flag_binhex},
        {std::string(25, '\n') + "begin 644 late\n", 0},  // beyond the 20 probed lines
        {std::string(600, 'x') + "\nbegin 644 after a long line\n", flag_enclosures | flag_uuencoded},
        {"text\nbegin 644 without a line end", flag_enclosures | flag_uuencoded},
        {"text\n\x1a" "begin 644 after the message's end\n", 0},
    };
    test::temp_dir dir;
    for (const auto& r : rows) {
        const std::string text = "From: f@x\n\n" + r.body;
        EXPECT_EQ(summary_of(text).flags, r.flags) << r.body;
        // The same read from a file, its buffer ending at places in and
        // around the probed lines.
        for (std::size_t pad = 16330; pad < 16400; pad += 7) {
            // The header takes pad + 19 bytes, so over the ten pads, 16330 to 16393, the body
            // starts at offsets 16349 to 16412, on both sides of 16384.
            int fd = ::open(dir.write("m", "From: f@x\nX-Pad: " + std::string(pad, 'p') + "\n\n" + r.body).c_str(),
                            O_RDONLY);
            text_source in(fd, 0);
            message_summary s;
            summarise(in, s);
            ::close(fd);
            EXPECT_EQ(s.flags, r.flags) << r.body << pad;
        }
    }
}

TEST(Summarise, EncryptionMarkerTest) {
    // rfind with position 0 matches only at the start of the line. The second argument is not used
    // here.
    set_encryption_marker_test([](std::string_view line, bool) { return line.rfind("-----BEGIN ENCRYPTED", 0) == 0; });
    EXPECT_EQ(summary_of("From: f@x\n\nhello\n-----BEGIN ENCRYPTED-----\n").flags, flag_encrypted);
    // While a marker test is set, summaries must not be made on several threads at once.
    EXPECT_FALSE(summaries_thread_safe());
    // Cleared so that the bodies in later tests are not judged by it; the same text then gives no
    // flag.
    set_encryption_marker_test(nullptr);
    EXPECT_TRUE(summaries_thread_safe());
    EXPECT_EQ(summary_of("From: f@x\n\nhello\n-----BEGIN ENCRYPTED-----\n").flags, 0u);
}

// What a summary would tell the user comes back as notes, in the order the
// fields stand, and only the summary without notes shows them itself.
TEST(Summarise, UnbalancedSendersComeBackAsNotes) {
    struct row {
        std::string text;
        summary_notes notes;
    };
    // The second row has two faulty senders and expects both notes, in the order of their lines.
    // The last has a comment that is balanced and gives none.
    const std::vector<row> rows = {
        {"From: <a@x> (\nSubject: s\n\n", {{msg_unbalanced_address, "<a@x> ("}}},
        {"From: <a@x> (\nResent-From: <b@x> ())\n\n",
         {{msg_unbalanced_address, "<a@x> ("}, {msg_unbalanced_address, "<b@x> ())"}}},
        {"SMF-71\nFrom: <a@x> ())\n\n", {{msg_unbalanced_address, "<a@x> ())"}}},
        {"From: Ann (a) <a@x>\n\n", {}},
    };
    for (const auto& r : rows) {
        test::recording_host host;
        text_source in(r.text);
        message_summary s;
        summary_notes notes;
        // Unbalanced text is no failure: a sender is still found.
        EXPECT_TRUE(summarise(in, s, {}, notes)) << r.text;
        EXPECT_EQ(notes, r.notes) << r.text;
        // Checked before summary_of runs, because the same host then records the boxes which that
        // call shows.
        EXPECT_EQ(host.box_count(), 0u) << r.text;
        summary_of(r.text);
        // Must stop the test on a mismatch, since the loop below indexes boxes by the number of
        // notes.
        ASSERT_EQ(host.box_count(), r.notes.size()) << r.text;
        for (std::size_t k = 0; k < r.notes.size(); ++k) {
            EXPECT_EQ(host.boxes[k].kind, "error");
            EXPECT_EQ(host.boxes[k].number, r.notes[k].message);
            EXPECT_EQ(host.boxes[k].a, r.notes[k].text);
        }
    }
}

TEST(Summarise, SmfMessages) {
    // The opening line is recognised in lower case too. The digits before Importance and
    // MCB-options are dropped before the names are compared.
    auto s = summary_of(
        "smf-71\n"
        "From: fred @ sales (Fred Smith)\n"
        "To: jane @ sales\n"
        "Subject: parcels\n"
        "Date: 3-Feb-2026 10:00:00 +0100; local\n"
        "Attachment: A1, A2\n"
        "000Importance: High\n"
        "20MCB-options: YYYNANADD\n"
        "\n"
        "body\n");
    EXPECT_EQ(s.sender.view(), "Fred Smith");
    EXPECT_EQ(s.subject.view(), "parcels");
    // The text after the semicolon in the Date line plays no part in the value.
    EXPECT_EQ(s.date_value, parse_date("3 Feb 2026 10:00:00 +0100"));
    EXPECT_EQ(s.flags, flag_mhs | flag_attachment_files | flag_urgent | flag_confirm_reading);

    // After MHS-ID attachments and options are not taken; after
    // RE-SENT-BY nothing is; SENDER stands in for a missing FROM.
    s = summary_of("SMF-71\nSender: boss @ hq\nMHS-ID: 1\nAttachment: A\nRe-sent-by: x\nSubject: late\n\n");
    EXPECT_EQ(s.sender.view(), "boss @ hq");
    EXPECT_EQ(s.subject.view(), "");
    // Only the mark of the format itself is left: the attachment came too late to count.
    EXPECT_EQ(s.flags, flag_mhs);
}

TEST(Summarise, HostileHeadersEndWithoutCrash) {
    std::string many;
    // The number of header lines has no limit at this size: the subject after 100000 of them is
    // still found.
    for (int i = 0; i < 100000; ++i) many += "X-H: " + std::to_string(i) + "\n";
    bool ok = true;
    auto s = summary_of(many + "Subject: after many\n\n", &ok);
    EXPECT_FALSE(ok);  // no sender: a bad message
    EXPECT_EQ(s.subject.view(), "after many");

    // The overlong subject is cut, and reading goes on at the next line, where the sender stands.
    s = summary_of("Subject: " + std::string(1 << 20, 'x') + "\nFrom: f@x\n\n", &ok);
    EXPECT_TRUE(ok);
    // The length is given because the literal alone would end at its first zero byte. 26 is the 25
    // bytes written here and the closing zero.
    std::string nuls("From: a\0b@x\nSubject: \0\0\n\n", 26);
    // The result is not looked at; the call only has to return.
    summary_of(nuls, &ok);
    summary_of("", &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace dm
