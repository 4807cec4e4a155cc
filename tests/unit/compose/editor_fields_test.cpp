/*
 * Checks the step between the editor's fields and an outgoing record, in both directions, along
 * with expiry dates, recipient checks and the enabling of commands. collect_fields fills the
 * record and also writes some choices back to the settings as defaults, so the tests look at both.
 * fields_from_record then rebuilds the fields from the two. The command tests go through ids under
 * different services and panes and look for duplicates in the table.
 */
#include "compose/editor_fields.h"

#include <gtest/gtest.h>

#include <set>

#include "compose/editor_commands.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/system_config.h"
#include "startup/user_db.h"

namespace dm {
namespace {

TEST(EditorExpiry, DatesAreCheckedWithTheTwoDigitYear) {
    // The year is kept as its last two digits, 1996 as 96 and 2026 as 26. Since 2000 gives 0,
    // which stands for no expiry, its 30 February passes while that of 1996 does not.
    struct row {
        editor_expiry e;
        bool valid;
        int year_byte;
    } rows[] = {
        {{1996, 2, 30, 0, 0}, false, 96}, {{1996, 2, 29, 12, 0}, true, 96}, {{1997, 2, 29, 0, 0}, false, 97},
        {{2000, 2, 30, 0, 0}, true, 0},   // a year of 00 is "none", whatever follows
        {{2026, 13, 1, 0, 0}, false, 26}, {{2026, 4, 31, 0, 0}, false, 26}, {{2026, 12, 31, 23, 59}, true, 26},
        {{0, 0, 0, 0, 0}, true, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(expiry_valid(r.e), r.valid) << r.e.year << "-" << r.e.month << "-" << r.e.day;
        EXPECT_EQ(expiry_date(r.e).year, r.year_byte);
    }
}

TEST(EditorCollect, FillsTheRecordAndKeepsTheChoicesAsDefaults) {
    test::recording_host host;
    settings_record s;
    s.eight_bit_mime = true;
    editor_fields f;
    f.to = "bob, carol";
    f.cc = "dave";
    f.subject = std::string("Gr\xfc\xdf" "e ") + std::string(70, 'x');  // ANSI, longer than the field
    f.body = "line one\nline two\n";
    f.confirm_reading = true;
    f.copy_self = true;
    f.urgent = true;
    // The field counts from 1 with 0 for none, the record counts from 0: 2 becomes signature 1,
    // and 0 sets no_signature further down.
    f.signature_set = 2;
    f.special_options = true;
    f.bcc = "eve";
    f.reply_to = "me@example.org";
    f.use_mime = true;
    f.expiry = {2026, 2, 29, 10, 30};  // not a leap year
    attachment_entry file;
    file.path = "/tmp/a.bin";
    f.attachments.push_back(file);

    outgoing_record r;
    // An invalid date does not stop the collection. It raises the error, leaves the record without
    // expiry, and all other fields are still taken over.
    collect_fields(f, r, s);
    EXPECT_TRUE(host.saw("error", error_invalid_expiry));
    EXPECT_EQ(r.expiry.year, 0);  // left out; the message still goes
    EXPECT_EQ(r.to, "bob, carol");
    EXPECT_EQ(r.bcc, "eve");
    // The \xfc\xdf and 70 x exceed the limit, so the subject is cut to editor_subject_length; its
    // u umlaut changes from \xfc to \x81 on the way.
    EXPECT_EQ(r.subject.size(), editor_subject_length);
    EXPECT_EQ(r.subject.substr(0, 3), "Gr\x81");  // OEM, as the writer takes it
    EXPECT_EQ(r.body, f.body);
    EXPECT_TRUE(r.has_body);
    EXPECT_FALSE(r.no_signature);
    EXPECT_EQ(r.signature, 1);
    EXPECT_TRUE(r.eight_bit);
    ASSERT_TRUE(r.attachments);
    EXPECT_EQ(r.attachments->count(), 1u);
    EXPECT_TRUE(s.use_mime);
    EXPECT_EQ(s.confirm_reading, pyn::yes);
    EXPECT_EQ(s.copy_self, 1);

    // Back into fields: what a reopened draft shows.
    editor_fields back = fields_from_record(r, s);
    // The way back undoes the change of character set but cannot restore what was cut off.
    EXPECT_EQ(back.subject, f.subject.substr(0, editor_subject_length));
    EXPECT_EQ(back.signature_set, 2);
    EXPECT_EQ(back.bcc, "eve");
    ASSERT_EQ(back.attachments.size(), 1u);
    EXPECT_EQ(back.attachments[0].path, "/tmp/a.bin");

    // No signature, and copy to self while it is always asked.
    f.signature_set = 0;
    f.copy_self = false;
    f.expiry = {};
    s.copy_self_ask = true;
    // While the question is switched on, the answer comes from prompt_copy_self, so the record
    // asks for a copy although copy_self is false.
    f.prompt_copy_self = true;
    outgoing_record r2;
    collect_fields(f, r2, s);
    EXPECT_TRUE(r2.no_signature);
    EXPECT_TRUE(r2.copy_self);
    // The 1 dates from the first collect_fields above, which is why both calls have to use the
    // same settings.
    EXPECT_EQ(s.copy_self, 1);  // the stored choice stays as it was
}

TEST(EditorCollect, InvalidAddressFieldIsRefusedWithItsError) {
    test::recording_host host;
    identity().user_name = "ALICE";
    mailbox_configuration() = {};
    address_environment env;
    outgoing_record r;
    r.to = "alice";
    EXPECT_TRUE(validate_recipients(r, env));
    r.cc = "\"unbalanced <x>";
    EXPECT_FALSE(validate_recipients(r, env));
    EXPECT_TRUE(host.saw("error", error_bad_address));
    // The bad Cc has to go first, otherwise the refusal below could come from it and would prove
    // nothing about Bcc.
    r.cc.clear();
    r.bcc = "nobody-here";
    EXPECT_FALSE(validate_recipients(r, env));
    EXPECT_TRUE(host.saw("error", error_unknown_user));
}

TEST(EditorCommands, MissingServicesKeepTheirCommandsDisabled) {
    editor_services none;
    // One value for each service, given by position, so a new member in editor_services needs
    // another true here to stay enabled.
    editor_services all{true, true, true, true, true, true, true, true, true, true, true, true};
    for (int id : {ed_button_send, ed_save_draft, ed_glossary_expand, ed_spelling, ed_print, ed_address_books,
                   ed_quick_lookup, ed_local_users, ed_logged_in_users, ed_distribution_lists, ed_mhs_directory}) {
        EXPECT_FALSE(editor_command_enabled(id, none, editor_pane::message)) << id;
        EXPECT_TRUE(editor_command_enabled(id, all, editor_pane::message)) << id;
    }
    // Text commands need the message pane; the panes and find are always there.
    EXPECT_FALSE(editor_command_enabled(ed_reformat, all, editor_pane::attachments));
    EXPECT_TRUE(editor_command_enabled(ed_reformat, none, editor_pane::message));
    EXPECT_TRUE(editor_command_enabled(ed_special_pane, none, editor_pane::attachments));
    // Every command of the table has its own number and key.
    std::set<int> ids;
    std::set<std::string_view> keys;
    for (const editor_command& c : editor_command_table()) {
        // Rows with id 0 are passed over, as several of them would count as duplicates; commands
        // without a key are likewise not entered in the key set.
        if (c.id == 0) continue;
        EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        if (!c.keys.empty()) {
            EXPECT_TRUE(keys.insert(c.keys).second) << c.keys;
        }
    }
}

}  // namespace
}  // namespace dm
