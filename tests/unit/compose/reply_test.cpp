/*
 * Checks how replies and forwards are built from a received message: subjects, recipients,
 * quoting, threading headers, and what is finally written or delivered. Reply loads a fixture
 * message into its text member, has it summarised and passes both to the code under test;
 * ForwardNow adds two local mailboxes so that delivered mail can be read back. The message sources
 * look into text without owning it, so text must not change while a source is in use. Expected
 * addresses and line lengths depend on the identity and settings made in SetUp.
 */
#include "compose/reply.h"

#include <gtest/gtest.h>

#include "compose/address.h"
#include "compose/forward.h"
#include "compose/message_writer.h"
#include "mime/binhex.h"
#include "mime/uuencode.h"
#include "store/message_stream.h"
#include "parse/summarise.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/system_config.h"
#include "temp_dir.h"

namespace dm {
namespace {

class Reply : public ::testing::Test {
protected:
    void SetUp() override {
        if (!resources().is_open()) open_resources(test::program_dir(), "");
        settings() = settings_record{};
        settings().quote_prefix = "> ";
        settings().line_length = 70;
        settings().charset = "ISO-8859-1";
        settings().use_mime = true;
        identity().user_name = "ANN";
        identity().domain = "example.com";
        identity().home_dir = dir.path();
        // Wide enough for the recipients of the fixtures; one test lowers it to force the use of a
        // list file.
        identity().address_field_length = 256;
    }

    // A fixture message and its summary, as the store would have them.
    reply_source source(const std::string& name) {
        // Each call replaces text, so a source from an earlier call no longer matches its message.
        // A fixture that cannot be read gives an empty message, and the test then fails on its
        // contents.
        text = read_file(test::fixture("replies/" + name)).value_or("");
        reply_source s;
        s.message = text;
        text_source in(text);
        summarise(in, s.summary);
        return s;
    }

    // The source lasts just for this call, while the record returned is kept and compared after
    // text has changed.
    std::unique_ptr<outgoing_record> reply(const std::string& name, const reply_choices& c) {
        return fill_reply(source(name), c);
    }

    test::temp_dir dir;
    test::recording_host host;
    std::string text;
};

// "RE" alone counts as a reply mark, but "Report" does not, as its first two letters are followed
// by neither a colon nor the end. An empty subject still gets the mark.
TEST_F(Reply, SubjectGetsReOnce) {
    struct { const char* original; const char* reply; } cases[] = {
        {"re: lunch", "re: lunch"},     {"RE", "RE"},          {"Re:lunch", "Re:lunch"},
        {"Report", "Re: Report"},       {"", "Re: "},          {"Lunch", "Re: Lunch"},
    };
    for (const auto& c : cases) EXPECT_EQ(reply_subject(c.original), c.reply) << c.original;
    // "Re: " and 70 characters make 74, which is cut to 64, the longest subject a record file
    // keeps.
    EXPECT_EQ(reply_subject(std::string(70, 's')).size(), 64u);
}

TEST_F(Reply, AddressesFollowTheChoices) {
    reply_choices c;  // the settings' defaults: Reply-to, which the message lacks
    auto r = reply("plain.eml", c);
    // With no Reply-to in the message, the From address takes its place.
    EXPECT_EQ(r->to, "Bob Baker <bob@example.org>");
    EXPECT_TRUE(r->cc.empty());

    c.advanced = true;
    c.use_reply_to = false;
    c.use_from = true;
    c.use_cc = true;
    r = reply("plain.eml", c);
    // From, then the Cc addresses: Bob only once, whatever the case.
    EXPECT_EQ(r->to, "Bob Baker <bob@example.org>,eve@example.net");

    // Copying the Cc field takes it over as it stands, so Bob stays in it although he is in To as
    // well.
    c = {};
    c.copy_cc = true;
    r = reply("plain.eml", c);
    EXPECT_EQ(r->cc, "BOB@example.org, eve@example.net");
}

TEST_F(Reply, ReplyToAllLeavesOutOwnAddressAndDuplicates) {
    reply_choices c;
    c.reply_to_all = true;
    auto r = reply("plain.eml", c);
    // The addresses of the original To come first, then the sender. The comma in the quoted name
    // must not split Dave into two recipients.
    EXPECT_EQ(r->to, "carol@example.net, \"Dave, D.\" <dave@example.net>, Bob Baker <bob@example.org>");
    // Bob is in the original Cc too, but he is already in To and is left out here.
    EXPECT_EQ(r->cc, "eve@example.net");
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Reply, ReplyToAllTooLongGoesToTheListFile) {
    // The To field of the test above is 77 characters long, so a limit of 40 cannot hold it.
    identity().address_field_length = 40;
    reply_choices c;
    c.reply_to_all = true;
    auto r = reply("plain.eml", c);
    EXPECT_EQ(r->to, "@REPLYALL.DML");
    EXPECT_TRUE(r->cc.empty());
    EXPECT_TRUE(host.saw("warning", warning_reply_all_list));
    // The parts follow the order in which the addresses are gathered: original To, original Cc,
    // then the sender. That is why a second \TO part follows the \CC part.
    EXPECT_EQ(read_file(dir.file("REPLYALL.DML")).value_or(""),
              "\\title Temporary list\r\n\\TO\r\ncarol@example.net\r\n\"Dave, D.\" <dave@example.net>\r\n"
              "\\CC\r\neve@example.net\r\n\\TO\r\nBob Baker <bob@example.org>\r\n");
}

TEST_F(Reply, QuotesWithPrefixAndRewraps) {
    reply_choices c;
    c.include_original = true;
    c.custom_header_on = true;
    auto r = reply("plain.eml", c);
    const std::string& b = r->body;
    EXPECT_EQ(b.substr(0, b.find('\n')), "On 14 Dec 26 at 9:11, Bob Baker wrote:");
    EXPECT_NE(b.find("\n> From: Bob Baker <bob@example.org>\n"), std::string::npos);
    // A folded header line gets the prefix on each of its lines, and its tab is kept.
    EXPECT_NE(b.find("\n> To: Ann Smith <ann@example.com>, carol@example.net,\n> \t\"Dave, D.\""), std::string::npos);
    EXPECT_EQ(b.find("Received:"), std::string::npos);
    EXPECT_EQ(b.find("X-Mailer"), std::string::npos);
    // Without reformat a line longer than the set 70 characters is quoted whole.
    EXPECT_NE(b.find("\n> here are the figures for the quarter, as promised last week when we met in the office on "
                     "the third floor.\n"), std::string::npos);
    // A line that was quoted already gets one more prefix in front of its own.
    EXPECT_NE(b.find("\n> > an older quoted line\n"), std::string::npos);

    c.reformat = true;
    c.omit_headers = true;
    c.custom_header_on = false;
    r = reply("plain.eml", c);
    EXPECT_EQ(r->body.find("From:"), std::string::npos);
    std::size_t pos = 0;
    while (pos < r->body.size()) {
        std::size_t nl = r->body.find('\n', pos);
        // The length is counted without the line feed but with the prefix, so the wrapped text
        // itself has 68 characters at most.
        EXPECT_LE(nl - pos, 70u) << r->body.substr(pos, nl - pos);
        pos = nl + 1;
    }
    EXPECT_NE(r->body.find("> here are the figures"), std::string::npos);
}

TEST_F(Reply, MimeOriginalIsQuotedDecoded) {
    reply_choices c;
    c.include_original = true;
    auto r = reply("mime.eml", c);
    EXPECT_NE(r->body.find("> Subject: Caf\xE9 menu\n"), std::string::npos) << r->body;
    // The quoted text is in the character set of the settings, ISO-8859-1, where E9 is an accented
    // e. The subject checked below holds the same letter as 82, since record fields use the OEM
    // set.
    EXPECT_NE(r->body.find("> Le caf\xE9 est pr\xEAt.\n"), std::string::npos) << r->body;
    // Of the text and HTML forms in the message, the plain text alone is quoted.
    EXPECT_EQ(r->body.find("HTML copy"), std::string::npos);
    EXPECT_EQ(r->body.find("=E9"), std::string::npos);
    EXPECT_EQ(r->subject, "Re: Caf\x82 menu");  // OEM
}

TEST_F(Reply, RepliesCarryTheThreadingHeaders) {
    auto r = reply("plain.eml", {});
    ASSERT_TRUE(r->extra_headers);
    std::vector<std::string> lines;
    r->extra_headers->for_each([&](const std::string& l) { lines.push_back(l); });
    // In-Reply-To names the message being answered; References repeats its list and puts that same
    // message at the end.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "In-Reply-To: <20261214.0911@example.org>",
                         "References: <first@example.org> <second@example.org> <20261214.0911@example.org>"}));

    original_fields f;
    f.message_id = "<last@x>";
    // A hundred references come to well over 3000 characters, far past the 998 that the mail
    // standard allows on a line. The first one and the last must survive, so the cut has to fall
    // between them.
    for (int i = 0; i < 100; ++i) f.references.push_back("<reference-number-" + std::to_string(i) + "@example.org>");
    auto h = threading_headers(f);
    EXPECT_LE(h[1].size(), 998u);
    EXPECT_EQ(h[1].substr(0, 40), "References: <reference-number-0@example.");
    EXPECT_EQ(h[1].substr(h[1].size() - 9), " <last@x>");
}

// Nothing of a hostile original reaches a header line of the reply or the
// forward, and no address form it holds is taken as typed.
TEST_F(Reply, HostileOriginalStartsNoHeaderLine) {
    reply_choices c;
    c.reply_to_all = true;
    auto r = reply("hostile.eml", c);
    EXPECT_EQ(r->to, "mallory@evil.org");
    // The CR and LF in the name have each become a space, so what would have been a header line is
    // now part of a display name.
    EXPECT_EQ(r->cc, "x  X-Injected: 1 <x@evil.org>");
    int left_out = 0;
    for (const auto& b : host.boxes) left_out += b.number == warning_address_left_out;
    EXPECT_EQ(left_out, 6);  // @CONTACTS, #STAFF, NB:general, DM:bob, \REPLYTO x, "list" @FRIENDS

    c = {};
    c.advanced = true;
    c.use_from = true;
    auto plain = reply("hostile.eml", c);
    // The source first: reading it replaces text, which fs then views.
    const message_summary hostile = source("hostile.eml").summary;
    forward_source fs{text, hostile, 0, false};
    auto fwd = fill_forward(fs, "carol@example.net");
    // All three ways of building a record are put through the writer as well, because a clean
    // field would not prove that the written header is right.
    for (const outgoing_record* rec : {r.get(), plain.get(), fwd.get()}) {
        for (const std::string* field : {&rec->to, &rec->cc, &rec->subject}) {
            // The length is given so that the NUL is searched for too; without it the string would
            // end there.
            EXPECT_EQ(field->find_first_of(std::string("\r\n\0", 3)), std::string::npos) << *field;
        }
        std::string out;
        string_sink sink(out);
        writer_params p;
        p.sender = "ann@example.com";
        p.internet = true;
        ASSERT_TRUE(write_message(*rec, sink, p));
        // The headers end at the first empty line; adding 1 keeps the line feed of the last header
        // line.
        std::string headers = out.substr(0, out.find("\n\n") + 1);
        EXPECT_EQ(headers.find("\nBcc:"), std::string::npos) << headers;
        EXPECT_EQ(headers.find("\nX-Injected:"), std::string::npos) << headers;
        EXPECT_EQ(headers.find("bad id"), std::string::npos) << headers;
    }
    // Leaving out the other elements must not cost the sender's real address.
    EXPECT_NE(plain->to.find("mallory@evil.org"), std::string::npos);
}

TEST_F(Reply, ReceivedElementsThatMeanMoreAsTyped) {
    struct { const char* element; bool kept; } cases[] = {
        {"bob@example.org", true},         {"Bob <bob@example.org>", true}, {"\"B, B\" <b@x.org>", true},
        {"bob", true},                     {"@LIST", false},                {"@route@x.org", true},
        {"#STAFF", false},                 {"NB:board", false},             {"in:bob@x.org", false},
        {"MHS:bob", false},                {"\\CC", false},                 {"\"unbalanced <a@b>", false},
        {"\"Team\" @FRIENDS", false},
    };
    for (const auto& c : cases) EXPECT_EQ(received_element(c.element).has_value(), c.kept) << c.element;
}

TEST_F(Reply, ForwardQuotesUnderTheSeparator) {
    reply_source s = source("plain.eml");
    forward_source fs{s.message, s.summary, 0, false};
    auto r = fill_forward(fs, "carol@example.net");
    EXPECT_EQ(r->to, "carol@example.net");
    EXPECT_EQ(r->subject, "(Fwd) Quarterly figures");
    EXPECT_EQ(r->body.substr(0, 43), "\n------- Forwarded Message Follows -------\n");
    // The forwarded lines carry no quote prefix, although the settings have one.
    EXPECT_NE(r->body.find("\nFrom: Bob Baker <bob@example.org>\n"), std::string::npos);
    EXPECT_NE(r->body.find("\nHello Ann,\n"), std::string::npos);
    // The mark takes 6 characters and 56 of the subject are kept, 62 in all, which is shorter than
    // the limit for a reply.
    EXPECT_EQ(forward_subject(std::string(70, 'x')), "(Fwd) " + std::string(56, 'x'));

    auto a = fill_forward_attached(fs, "carol@example.net");
    ASSERT_TRUE(a && a->attachments && a->attachments->count() == 1);
    const attachment_entry& e = *a->attachments->first()->item;
    EXPECT_EQ(e.send_name, "FORWARD.EML");
    // The attached copy is the message as stored, byte for byte. It is a file made for this
    // forward, and remove_forward_copy deletes it when it is no longer needed.
    EXPECT_EQ(read_file(e.path).value_or(""), text);
    remove_forward_copy(*a);
    EXPECT_FALSE(file_exists(e.path));
}

// Forwarding at once: a module-less installation of ANN and BOB.
class ForwardNow : public Reply {
protected:
    void SetUp() override {
        // Must come first, as it resets the settings and sets the home directory, which is then
        // changed below.
        Reply::SetUp();
        program().module_less = true;
        system_config() = system_settings{};
        root = dir.path() + "/boxes";
        for (const char* u : {"ANN", "BOB"}) { EXPECT_TRUE(make_directories(root + "/" + u)); }
        dir.write("boxes/DMAIL.USR", "A;ANN;Ann Smith\r\nU;BOB;Bob\r\n");
        mailbox_configuration() = mailbox_config{};
        // Delivery finds each user's mailbox through this template, so mail for bob ends up in the
        // BOB directory that take_bobs reads.
        mailbox_configuration().newmail_template = root + "/~8";
        mailbox_configuration().flags = config_per_user;
        identity().home_dir = identity().newmail_dir = root + "/ANN";
    }
    // The mailbox configuration is global and names directories that go away with this test.
    void TearDown() override { mailbox_configuration() = mailbox_config{}; }

    // The one message BOB has, removed.
    std::string take_bobs() {
        auto names = list_directory(root + "/BOB");
        EXPECT_EQ(names.size(), 1u);
        // The check above does not stop the function, so this keeps names[0] from being read when
        // nothing was delivered.
        if (names.size() != 1) return {};
        std::string got = read_file(root + "/BOB/" + names[0]).value_or("");
        // Removing the message lets the next delivery again be the single file in the mailbox.
        std::remove((root + "/BOB/" + names[0]).c_str());
        return got;
    }

    std::string root;
};

// A message that can go on unchanged is resent: the Resent lines, then
// the message as stored, its body byte for byte (long and 8-bit lines
// whole), its header lines without control characters or X-DMFLAGS.
TEST_F(ForwardNow, ResendsTheStoredMessageUnchanged) {
    const std::string body = "Line one\r\n" + std::string(2000, 'x') + "\r\n\xE9t\xE9\r\n\r\nlast\r\n";
    // The subject holds a bare CR followed by what looks like a Bcc line. It must come out as a
    // space, so that the text stays within the subject.
    text = "X-DMFLAGS: 00000080\r\nReceived: from relay\r\n\tby mail\r\nFrom: Carol <carol@example.net>\r\n"
           "To: ann\r\nSubject: Plans\rBcc: eve@evil.org\r\n\r\n" + body;
    message_summary sum;
    text_source in(text);
    summarise(in, sum);
    // The X-DMFLAGS line is where the flags come from; a message not marked as received would not
    // show the resending looked for here.
    ASSERT_TRUE(sum.flags & flag_received);
    forward_source fs{text, sum, 0, false};
    EXPECT_TRUE(forward_now(fs, "bob", true));
    std::string got = take_bobs();
    // rfind from position 0 finds a match at the very start or none, so this is a test for a
    // prefix.
    ASSERT_EQ(got.rfind("Resent-From: \"Ann Smith\" <ANN>\r\nResent-To: bob\r\nResent-Date: ", 0), 0u) << got;
    const std::size_t stored = got.find("Received: from relay\r\n");
    ASSERT_NE(stored, std::string::npos);
    // The new message id belongs to the Resent lines, ahead of the first stored header line.
    EXPECT_NE(got.substr(0, stored).find("\r\nResent-Message-ID: <"), std::string::npos) << got;
    EXPECT_EQ(got.substr(stored),
              "Received: from relay\r\n\tby mail\r\nFrom: Carol <carol@example.net>\r\nTo: ann\r\n"
              "Subject: Plans Bcc: eve@evil.org\r\n\r\n" + body);

    // Mail that came through MHS goes under "Forwarded message:" instead,
    // as the reader shows it.
    reply_source s = source("mime.eml");
    s.summary.flags |= flag_mhs;
    forward_source mhs{s.message, s.summary, 0, false};
    EXPECT_TRUE(forward_now(mhs, "bob", false));
    got = take_bobs();
    std::string text_part = got.substr(got.find("\r\n\r\n") + 4);
    EXPECT_EQ(text_part.substr(0, 20), "Forwarded message:\r\n") << got;
    // The subject is "(Fwd) Café menu" in encoded form: 28 and 29 are the brackets, E9 is the
    // accented letter and underscores stand for spaces.
    EXPECT_NE(got.find("Subject: =?ISO-8859-1?Q?=28Fwd=29_Caf=E9_menu?="), std::string::npos) << got;
    EXPECT_NE(text_part.find("Le caf"), std::string::npos) << got;
    // An unknown recipient makes the call fail and shows an error, instead of reporting a message
    // as sent.
    EXPECT_FALSE(forward_now(mhs, "nobody-here", false));
    EXPECT_TRUE(host.saw("error", error_unknown_user));
}

// A message holding uuencoded or BinHex data in its text: a forward
// carries the data as a file of its own, in the editor and at once, also
// without the whole original attached, and leaves no decoded file behind.
TEST_F(ForwardNow, ForwardCarriesDataHeldInTheText) {
    settings().enclosures = true;  // attachments travel inside, as MIME parts
    const std::string temp = dir.path() + "/tmp";
    EXPECT_TRUE(make_directories(temp));
    // Temporary files go to a directory of their own, so one that is left behind can be seen at
    // the end of each round.
    settings().temp_dir = temp;

    std::string data;
    // The step 37 is odd, so the values run through all 256 bytes before they repeat: 11, 48, 85
    // and so on. 300 bytes therefore hold every value.
    for (int i = 0; i < 300; ++i) data += static_cast<char>((i * 37 + 11) & 0xFF);
    const std::string data_file = dir.write("PLAN.BIN", data);
    struct { const char* header; bool binhex; std::uint32_t flag; } cases[] = {
        {"X-DMUUE: PLAN.BIN", false, attachment_uuencoded},
        {"X-BINHEX: ", true, attachment_binhex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        std::string encoded;
        string_sink enc(encoded);
        ASSERT_TRUE(c.binhex ? binhex_encode(enc, data_file) : uuencode_file(enc, data_file));
        text = "From: Bob <bob@example.org>\nTo: ann\nSubject: Drawing\n" + std::string(c.header) +
               "\n\nHere is the plan.\n" + encoded + "Regards\n";
        dir.write("boxes/ANN/DATA.CNM", text);
        message_summary sum;
        text_source in(text);
        summarise(in, sum);
        // The summary has to name the file just written to ANN's mailbox, since the source refers
        // to the message by directory and file name as well as by its text.
        sum.file_name.assign("DATA.CNM");
        ASSERT_TRUE(sum.flags & (flag_uuencoded | flag_binhex));
        forward_source fs{text, sum, new_mail_directory, false};

        auto r = fill_forward(fs, "bob");
        ASSERT_TRUE(r->attachments && r->attachments->count() == 1);
        // Copied, because the path is needed after remove_forward_copy has worked on the record.
        const attachment_entry e = *r->attachments->first()->item;
        EXPECT_EQ(e.send_name, "PLAN.BIN");
        EXPECT_EQ(e.flags, attachment_in_text | c.flag);
        // The attachment must hold the decoded bytes, not the encoded lines found in the text.
        EXPECT_EQ(read_file(e.path).value_or(""), data);
        EXPECT_NE(r->body.find("Here is the plan."), std::string::npos);
        EXPECT_EQ(r->body.find(encoded.substr(0, 20)), std::string::npos);  // the data travels once
        remove_forward_copy(*r);
        EXPECT_FALSE(file_exists(e.path));
        // With false as the last argument the editor gets no attachment, so there is no decoded
        // file to remove either.
        EXPECT_FALSE(fill_forward(fs, "bob", false)->attachments);

        EXPECT_TRUE(forward_now(fs, "bob", true));
        std::string got = take_bobs();
        EXPECT_NE(got.find("PLAN.BIN"), std::string::npos) << got;
        EXPECT_NE(got.find("Content-Transfer-Encoding: base64"), std::string::npos) << got;
        // No cleaning up is done here after forward_now, so it has to delete its decoded file
        // itself.
        EXPECT_TRUE(list_directory(temp).empty());
    }
}

}  // namespace
}  // namespace dm
