/*
 * Checks that an outgoing message record survives being turned into the bytes of a file and read
 * back, and that drafts, queued messages and sealed keys work on top of that. The fixture makes an
 * empty temporary directory serve as home and configuration place, and full() supplies a filled
 * record. Round trips encode, decode and compare with expect_same; other tests compare exact
 * bytes, or feed in values that must be refused and look for untouched outputs. Settings, identity
 * and XDG_CONFIG_HOME are process-wide, so SetUp has to put them in place before a test touches a
 * record.
 */
#include "compose/record_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "compose/draft.h"
#include "compose/record_key.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/selector_items.h"
#include "temp_dir.h"

namespace dm {
namespace {

// googletest builds a new fixture object for each test, so dir and host start fresh, while global
// state lives on from one test to the next.
class RecordFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The resources stay open for the whole process, so the first test to run opens them and
        // later ones find them ready.
        if (!resources().is_open()) open_resources(test::program_dir(), "");
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        settings() = settings_record{};
        // Some tests count the directory entries or the drafts listed, so home must be the test's
        // own empty directory.
        identity().home_dir = dir.path();
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // A record with every field the file keeps set to a value that is not
    // its default.
    record_file full() {
        record_file f;
        f.description = "Quarterly figures";
        f.stationery = true;
        outgoing_record& r = f.record;
        r.to = "bob@example.org, \"Carol, C.\" <carol@example.org>";
        // A hex escape ends at the first character that is no hex digit, here the t, so the quoted
        // part is the three bytes 82, 74 and 82.
        r.subject = "Figures \x82t\x82";
        r.reply_to = "ann@example.org";
        r.cc = "dave";
        r.bcc = "eve@example.org";
        r.encrypt = 4;
        r.copy_self = true;
        r.confirm_reading = true;
        r.confirm_delivery = true;
        r.urgent = true;
        r.no_signature = true;
        r.signature = 2;
        r.noticeboard_post = true;
        // The lists are made anew on each call. A record holds them by shared_ptr, so copying one
        // filled record instead would let a line appended in one test case show up in the next.
        r.extra_headers = std::make_shared<line_list>();
        r.extra_headers->append(std::string("X-Project: alpha"));
        r.extra_headers->append(std::string("X-Ticket: 12"));
        r.mhs_headers = std::make_shared<line_list>();
        r.mhs_headers->append(std::string("Importance: high"));
        r.tag_name = "Budget";
        r.encryptor = 3;
        r.key = "open sesame";
        r.attachments = std::make_shared<attachment_list>();
        attachment_entry a;
        // Spaces in a path are kept, but a comma would be refused, because commas part the fields
        // of an attachment line.
        a.path = "/home/ann/Documents/a rather long directory name/figures-2026.ods";
        a.send_name = "figures-2026.ods";
        a.type_text = "Spreadsheet";
        a.encoding = attachment_encoding::mime;
        r.attachments->append(a);
        r.spare = 0x11;
        r.kind = 0x20;
        // 0xBEEF has its top bit set and lands in the upper half of the flags word, so the round
        // trip also covers a word written as a negative number.
        r.kind_extra = 0xBEEF;
        r.has_body = true;
        // The body has empty lines of its own. The first empty line of the file ends the key
        // lines; later ones must come back as body text.
        r.body = "Dear Bob,\n\nthe figures.\n\n-- \nAnn\n";
        return f;
    }

    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. A
    // refused record therefore gives back an empty string and the calling test runs on.
    std::string encode(const record_file& f) {
        std::string out;
        record_problem why;
        EXPECT_TRUE(encode_record_file(f, out, why)) << why.message << " " << why.field;
        return out;
    }

    test::temp_dir dir;
    test::recording_host host;
};

// A null list gives an empty vector, so a record without a list compares equal to one whose list
// is empty.
std::vector<std::string> lines_of(const outgoing_record& r, bool mhs) {
    std::vector<std::string> v;
    auto& list = mhs ? r.mhs_headers : r.extra_headers;
    if (list) list->for_each([&](const std::string& s) { v.push_back(s); });
    return v;
}

// A failing ASSERT in here leaves this helper but not the test that called it. Of the attachments,
// the count and the first entry are compared.
void expect_same(const record_file& a, const record_file& b) {
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.stationery, b.stationery);
    const outgoing_record &x = a.record, &y = b.record;
    EXPECT_EQ(x.to, y.to);
    EXPECT_EQ(x.subject, y.subject);
    EXPECT_EQ(x.reply_to, y.reply_to);
    EXPECT_EQ(x.cc, y.cc);
    EXPECT_EQ(x.bcc, y.bcc);
    EXPECT_EQ(x.encrypt, y.encrypt);
    EXPECT_EQ(x.copy_self, y.copy_self);
    EXPECT_EQ(x.confirm_reading, y.confirm_reading);
    EXPECT_EQ(x.confirm_delivery, y.confirm_delivery);
    EXPECT_EQ(x.urgent, y.urgent);
    EXPECT_EQ(x.no_signature, y.no_signature);
    EXPECT_EQ(x.signature, y.signature);
    EXPECT_EQ(x.noticeboard_post, y.noticeboard_post);
    EXPECT_EQ(lines_of(x, false), lines_of(y, false));
    EXPECT_EQ(lines_of(x, true), lines_of(y, true));
    EXPECT_EQ(x.tag_name, y.tag_name);
    EXPECT_EQ(x.encryptor, y.encryptor);
    EXPECT_EQ(x.key, y.key);
    EXPECT_EQ(x.spare, y.spare);
    EXPECT_EQ(x.kind, y.kind);
    EXPECT_EQ(x.kind_extra, y.kind_extra);
    EXPECT_EQ(x.body_is_file, y.body_is_file);
    EXPECT_EQ(x.body, y.body);
    // Both must be null or both set before either is followed.
    ASSERT_EQ(!x.attachments, !y.attachments);
    if (x.attachments) {
        ASSERT_EQ(x.attachments->count(), y.attachments->count());
        const attachment_entry &p = *x.attachments->first()->item, &q = *y.attachments->first()->item;
        EXPECT_EQ(p.path, q.path);
        EXPECT_EQ(p.send_name, q.send_name);
        EXPECT_EQ(p.type_text, q.type_text);
        EXPECT_EQ(p.encoding, q.encoding);
    }
}

TEST_F(RecordFile, EveryFieldReadsBackAsWritten) {
    record_file f = full();
    std::string bytes = encode(f);
    record_file back;
    record_problem why;
    ASSERT_TRUE(decode_record_file(bytes, back, why)) << why.detail;
    expect_same(f, back);
    // This flag tells how the reading went and is no part of the saved values, so expect_same
    // leaves it out and it is checked here.
    EXPECT_FALSE(back.key_lost);

    // And through a real file, written in one step.
    std::string path = dir.file("DRAFT.DMO");
    ASSERT_TRUE(write_record_file(path, f));
    auto again = read_record_file(path, record_reading::startup);
    ASSERT_TRUE(again);
    expect_same(f, *again);
}

// The bytes other copies of the program read: key order, CR LF, the padded
// description, the flags word and the key never in the clear.
TEST_F(RecordFile, LayoutIsTheSharedFormat) {
    record_file f;
    f.record.to = "bob";
    f.record.subject = "Hi";
    f.record.kind = kind_forwards_stored >> 1;  // 0x40: kept as it is
    // kind_extra fills the upper 16 bits of the flags word and kind the 8 bits below: 1 * 65536 +
    // 0x40 * 256 = 81920, the FL value expected below.
    f.record.kind_extra = 1;
    f.record.body = "one\ntwo\n";
    // "bob, Hi" has 7 characters and 45 spaces bring it to the fixed width of 52. CC is written
    // even when empty, while an empty reply address, blind copy or tag name gets no line at all.
    std::string want = std::string("bob, Hi") + std::string(45, ' ') +
                       "\r\nSY:0\r\nTO:bob\r\nSU:Hi\r\nCC:\r\nEN:0\r\nCS:0\r\nRC:0\r\nDC:0\r\nUR:0\r\nSS:0\r\nSG:0\r\n"
                       "EX:0\r\nFL:81920\r\n\r\none\r\ntwo\r\n";
    f.description = default_description(f.record);
    EXPECT_EQ(encode(f), want);

    f.record.key = "secret words";
    std::string bytes = encode(f);
    EXPECT_EQ(bytes.find("secret words"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nKY:~K1:"), std::string::npos);
    // A negative flags word is written signed, as other copies read it.
    f.record.kind_extra = 0xFFFF;
    // 0xFFFF above 0x4000 is 0xFFFF4000, which read as a signed 32-bit number is -49152.
    EXPECT_NE(encode(f).find("\r\nFL:-49152\r\n"), std::string::npos);
}

TEST_F(RecordFile, ReadsWhatOtherCopiesWrite) {
    // Lower-case keys, LF line ends, a plain-text key with EN:0, a body
    // file, the noticeboard key and an unknown key.
    std::string bytes =
        "Old draft\nsy:1\nto:bob\nSu:Lunch\nen:0\nky:plainkey\nnb:1\nZZ:whatever\nfi:/tmp/body.txt\n"
        "at:/tmp/a.txt,Text,2\nFL:0\n\nignored text\n";
    record_file f;
    record_problem why;
    ASSERT_TRUE(decode_record_file(bytes, f, why)) << why.detail;
    EXPECT_EQ(f.description, "Old draft");
    EXPECT_TRUE(f.stationery);
    EXPECT_EQ(f.record.to, "bob");
    EXPECT_EQ(f.record.subject, "Lunch");
    EXPECT_EQ(f.record.key, "plainkey");
    // The file says EN:0 but holds a key, so the mode is raised to 1; otherwise the key would have
    // no effect.
    EXPECT_EQ(f.record.encrypt, 1);
    EXPECT_TRUE(f.record.noticeboard_post);
    EXPECT_TRUE(f.record.body_is_file);
    // With an FI line the path itself becomes the body, and the text after the empty line is
    // dropped.
    EXPECT_EQ(f.record.body, "/tmp/body.txt");
    ASSERT_TRUE(f.record.attachments);
    // The attachment line has just path, type and encoding, so the send name is taken from the
    // last part of the path.
    EXPECT_EQ(f.record.attachments->first()->item->send_name, "a.txt");
    EXPECT_EQ(f.record.attachments->first()->item->encoding, attachment_encoding::ascii_text);
}

TEST_F(RecordFile, DamagedFilesYieldNothing) {
    // The cuts are found by searching these bytes, so they stay right if a value in full() changes
    // length. Adding 2 keeps the line end of the last key line, so that the empty line is all that
    // is missing.
    std::string good = encode(full());
    struct damage {
        const char* what;
        std::string bytes;
    };
    // 900 does not fit in a byte, whose highest value is 255, and 99999999999 is beyond 32 bits,
    // whose highest value is 4294967295.
    std::vector<damage> cases = {
        {"empty", ""},
        {"cut inside the key lines", good.substr(0, good.find("EX:"))},
        {"cut before the empty line", good.substr(0, good.find("\r\n\r\n") + 2)},
        {"a number that is not one", "desc\r\nTO:x\r\nEN:yes\r\n\r\n"},
        {"a byte out of range", "desc\r\nSG:900\r\n\r\n"},
        {"attachment without encoding", "desc\r\nAT:/tmp/x,Text\r\n\r\n"},
        {"flags word too large", "desc\r\nFL:99999999999\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // Decoding into a filled record, not an empty one, is what makes a partly overwritten
        // result show.
        record_file f = full();
        record_problem why;
        EXPECT_FALSE(decode_record_file(c.bytes, f, why)) << c.what;
        EXPECT_EQ(why.message, error_record_damaged) << c.what;
        EXPECT_FALSE(why.detail.empty()) << c.what;
        // Untouched: nothing half-filled.
        EXPECT_EQ(f.record.subject, full().record.subject) << c.what;
    }
    // The padded description and its line end take 54 bytes, so a file of 100 bytes stops among
    // the key lines. Unlike the decoder, which hands back the problem, read_record_file shows the
    // error itself.
    std::string path = dir.write("CUT.DMO", good.substr(0, 100));
    EXPECT_FALSE(read_record_file(path));
    EXPECT_TRUE(host.saw("error", error_record_damaged));
}

TEST_F(RecordFile, ValuesTheFileCannotKeepAreRefused) {
    struct refusal {
        const char* what;
        std::function<void(record_file&)> change;
        int message;
    };
    // The lengths are each one past the limit: 64 for a subject, 47 for a key, 52 for a
    // description. A line break would let a value start a key line of its own; the To value here
    // would come back as an FI line naming a body file.
    std::vector<refusal> cases = {
        {"subject of 65", [](record_file& f) { f.record.subject = std::string(65, 's'); }, error_record_field_too_long},
        {"key of 48", [](record_file& f) { f.record.key = std::string(48, 'k'); }, error_record_field_too_long},
        {"tag name of 20", [](record_file& f) { f.record.tag_name = std::string(20, 't'); }, error_record_field_too_long},
        {"description of 53", [](record_file& f) { f.description = std::string(53, 'd'); }, error_record_field_too_long},
        {"line break in To", [](record_file& f) { f.record.to = "bob\r\nFI:/etc/shadow"; }, error_record_line_break},
        {"line break in subject", [](record_file& f) { f.record.subject = "a\nb"; }, error_record_line_break},
        {"line break in a header line",
         [](record_file& f) { f.record.extra_headers->append(std::string("X-A: 1\r\nX-B: 2")); },
         error_record_line_break},
        {"comma in a path", [](record_file& f) { f.record.attachments->first()->item->path = "/tmp/a,b"; },
         error_record_attachment},
    };
    for (const auto& c : cases) {
        record_file f = full();
        c.change(f);
        // The output must not be written until the whole record has passed, so a caller never sees
        // half a file.
        std::string out = "untouched";
        record_problem why;
        EXPECT_FALSE(encode_record_file(f, out, why)) << c.what;
        EXPECT_EQ(why.message, c.message) << c.what;
        EXPECT_EQ(out, "untouched") << c.what;
    }
    // The longest values that fit are kept whole.
    record_file f = full();
    f.record.subject = std::string(64, 's');
    f.record.key = std::string(47, 'k');
    f.description = std::string(52, 'd');
    record_file back;
    record_problem why;
    ASSERT_TRUE(decode_record_file(encode(f), back, why));
    expect_same(f, back);
}

// A description is free text; one that begins like a key line must not
// become one when the file is read (a To field taken from received mail
// goes into the default description).
TEST_F(RecordFile, DescriptionNeverReadsAsAKey) {
    record_file f;
    // Written as it stands, this would be read as an FI line and make the named file the body of
    // the message.
    f.record.to = "fi:/etc/passwd";
    f.description = default_description(f.record);
    record_file back;
    record_problem why;
    ASSERT_TRUE(decode_record_file(encode(f), back, why));
    EXPECT_FALSE(back.record.body_is_file);
    // The default description is To, a comma, a space and the subject. The subject is empty here,
    // so the comma stays last once the spaces at both ends are taken off.
    EXPECT_EQ(back.description, "fi:/etc/passwd,");
    // The space in front is what keeps the first line from matching a key.
    EXPECT_EQ(encode(f).substr(0, 4), " fi:");
}

TEST_F(RecordFile, AFailedWriteLeavesTheOldFile) {
    std::string path = dir.file("KEEP.DMO");
    record_file f = full();
    ASSERT_TRUE(write_record_file(path, f));
    std::string before = *read_file(path);
    // The body makes the new file far longer than the 1000 given to the fault, so the write cannot
    // finish before it strikes.
    f.record.body = std::string(100000, 'x');
    inject_write_fault(1000, ENOSPC);
    EXPECT_FALSE(write_record_file(path, f));
    // The fault is process-wide and has to be cleared before anything else is written.
    inject_write_fault(-1, 0);
    EXPECT_TRUE(host.saw("error", error_record_write));
    EXPECT_EQ(*read_file(path), before);
    EXPECT_EQ(list_directory(dir.path()).size(), 2u);  // the file and config/, no temporary left
}

TEST_F(RecordFile, QueuedMessagesGetNewNames) {
    outgoing_record r = full().record;
    auto a = queue_record(r);
    // The same record queued twice must give two files, or the second message would replace the
    // first.
    auto b = queue_record(r);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(extension_of(file_name_part(*a)), ".DMW");
    auto back = read_record_file(*a);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->record.to, r.to);
}

TEST_F(RecordFile, KeySealedByAnotherSecretIsLost) {
    // The stored form depends on the secret file in the configuration directory, which the rest of
    // this test replaces.
    std::string stored = *protect_key("abc");
    std::string key;
    EXPECT_EQ(recover_key(stored, key), key_recovery::recovered);
    EXPECT_EQ(key, "abc");
    EXPECT_EQ(recover_key("typed in the clear", key), key_recovery::plain);
    // Another user's secret.
    ASSERT_TRUE(write_file_atomic(record_secret_path(), std::string(32, 'z'), 0600));
    EXPECT_EQ(recover_key(stored, key), key_recovery::lost);
    // key still held text from the calls before, so a lost key must empty it rather than leave an
    // old value to be used.
    EXPECT_TRUE(key.empty());
    // A secret others may read is not trusted.
    ASSERT_TRUE(write_file_atomic(record_secret_path(), std::string(32, 'z'), 0644));
    // The secret has the same bytes as before; the file mode alone makes the difference.
    EXPECT_FALSE(protect_key("abc"));
}

// Saved, listed by the selector under its description, reopened with the
// same text: characters the OEM set has and one it lacks (the euro sign).
TEST_F(RecordFile, DraftSavedListedAndReopenedIdentical) {
    outgoing_record r;
    r.to = "bob";
    r.subject = "Caf\x82";  // OEM
    for (std::string body : {std::string("Caf\xE9 cr\xE8me\n"), std::string("Price: 5 \x80\nBye\n")}) {
        r.body = body;
        // The body sizes are 11 and 15, which gives the descriptions "Menu 11" and "Menu 15".
        auto path = save_new_draft(r, "Menu " + std::to_string(body.size()), false);
        ASSERT_TRUE(path);
        // The name must end in a dot and three characters, so its length is the position of the
        // dot plus 4.
        EXPECT_EQ(file_name_part(*path).size(), std::string(file_name_part(*path)).find('.') + 4);
        auto back = load_draft(*path);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->record.body, body);
        EXPECT_EQ(back->record.subject, r.subject);
        // A draft that is not stationery counts as used up once loaded. This is just an answer to
        // the caller: the file stays, which is why two drafts are listed below.
        EXPECT_TRUE(draft_used_up(*back));
    }
    auto items = selector_items(selector_type::draft);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(selector_title(selector_type::draft, item_path(selector_type::draft, items[0])), "Menu 11");
}

TEST_F(RecordFile, DraftReplacedKeepsItsDescriptionAndStationeryStays) {
    outgoing_record r;
    r.to = "bob";
    r.body = "first\n";
    auto path = save_new_draft(r, "Weekly report", true);
    ASSERT_TRUE(path);
    r.body = "second\n";
    // No description is passed, so the one expected below has to come from the file being
    // replaced.
    ASSERT_TRUE(replace_draft(*path, r, true));
    auto back = load_draft(*path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->description, "Weekly report");
    EXPECT_EQ(back->record.body, "second\n");
    EXPECT_TRUE(back->stationery);
    // Stationery is meant to be used again, so loading it does not use it up.
    EXPECT_FALSE(draft_used_up(*back));
}

}  // namespace
}  // namespace dm
