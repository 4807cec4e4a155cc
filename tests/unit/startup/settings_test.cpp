/*
 * Drives the user's settings through real files: load_settings fills a settings_record from
 * DMAIL.INI, with site defaults and presets for what is missing, and save_settings writes it back.
 * Records are compared in their encoded, fixed-size form, which takes in all stored fields at
 * once. Other tests cover how single values are read, which parts of a file survive a rewrite, and
 * what happens when a file is writable by others, the disk is full or the process is killed. The
 * paths come from the shared identity() and program(), so these must be set before anything is
 * loaded.
 */
#include "startup/settings.h"
#include "startup/settings_items.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings_fields.h"
#include "temp_dir.h"

namespace dm {
namespace {

// Gives each test a user directory and a site directory of its own. identity() and program() are
// shared state, so SetUp copies both before pointing them at these directories, and TearDown puts
// the copies back.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(open_resources(test::program_dir(), ""), resource_file::open_result::ok);
        saved_identity_ = identity();
        saved_program_ = program();
        identity() = network_identity{};
        identity().user_name = "annalindqvist";
        identity().full_name = "Anna Lindqvist";
        identity().newmail_dir = user.path();
        identity().home_dir = user.path();
        program().program_dir = site.path();
        // With this on, a save rewrites the file even when nothing has changed, so the tests start
        // with it off.
        program().settings_rewrite = false;
    }
    void TearDown() override {
        identity() = saved_identity_;
        program() = saved_program_;
    }

    std::string user_file() const { return user.file("DMAIL.INI"); }
    // The marker tells a file that does not exist from one that is empty.
    std::string contents() const { return read_file(user_file()).value_or("<missing>"); }

    static std::array<std::uint8_t, settings_record_size> bytes(const settings_record& r) {
        // Zeroed first, so that bytes no field covers cannot make two equal records differ.
        std::array<std::uint8_t, settings_record_size> b{};
        encode(r, b);
        return b;
    }

    test::temp_dir user, site;
    test::recording_host host;

private:
    network_identity saved_identity_;
    program_state saved_program_;
};

// Every persistent field away from its default, texts at full capacity
// where it matters.
settings_record sample_record() {
    settings_record r;
    // With its closing zero the name fills bytes 0 to 44 of the stored form; line_length begins at
    // byte 45.
    r.personal_name = "Ann \"Q\" Smith, " + std::string(29, 'n');  // 44 characters
    r.line_length = 72;
    r.home_override = "/srv/mail/ann";
    r.copy_self = 1;
    r.copy_self_ask = true;
    r.copy_self_folder = "SELFCOPY.DMM";
    // The spaces at both ends belong to the value; it is written in quotes so that they are not
    // lost when it is read.
    r.quote_prefix = " | ";
    // 0x103 is 259, which needs more than one byte: kept in a single byte it would come back as 3.
    r.folder_display = 0x103;
    r.temp_dir = "/var/tmp/ann";
    r.state_flags = state_mhs_unavailable | state_host_name_warned;
    r.reply_address = "ann@example.org";
    r.reply_options = {true, false, true, false, false, true, false, false, true};
    r.forward_option = true;
    r.mhs_mailbox = "ANNMBOX";
    r.confirm_reading = pyn::ask;
    r.working_dir = "C:\\WORK\\";
    r.mhs_folder = "MHSNEW";
    r.check_mhs_folder = false;
    r.open_newmail_at_start = true;
    r.preserve_deleted = true;
    r.ask_copy_self_folder = true;
    r.leave_read_newmail = true;
    r.folder_option = 200;
    r.ask_netware_password = true;
    r.mhs_user_name = "ann@workgroup";
    r.use_mime = false;
    r.charset = "ISO-8859-15";
    r.encrypt_copy_self = true;
    r.no_delete_confirm = true;
    r.enclosures = false;
    r.nb_sort = 3;
    r.probe_lines = 40;
    r.panel_style = 1;
    r.panel_closed = true;
    r.panel_geometry = {1, 2, 3, 4};
    r.folder_geometry = {-5, 6, 700, 800};
    r.default_signature = 3;
    r.confirm_delivery = true;
    r.main_maximised = true;
    r.main_geometry = {10, 20, 1024, 768};
    r.editor_size = {500, 400};
    r.reader_size = {600, 450};
    r.reader_font = {"Courier New", 12, 0x04};
    r.editor_font = {"Lucida", -13, 0x01};
    r.folder_font = {"Arial", 9, 0};
    r.printer_font = {"Times", 11, 0x0A};
    r.advanced_reply = true;
    r.margin_left = 15;
    r.margin_top = 25;
    r.user_list_geometry = {7, 7, 7, 7};
    r.reply_reformat = true;
    r.printer_text1 = "Page ~P";
    r.printer_text2 = "left";
    r.printer_text3 = "right";
    r.tab_width = 8;
    r.logged_in_geometry = {8, 8, 8, 8};
    r.save_desktop = true;
    r.wrap_readers = true;
    r.internet_flags = inet_on_demand | inet_send_when_idle | inet_check_minimised;
    r.internet_off = true;
    r.idle_interval = 300;
    r.poll_time = -1;
    r.organisation = "Example Org";
    r.time_zone = "+0100";
    r.refuse_confirm_reading = true;
    r.notifier_mode = 2;
    r.minimised_options = 6;
    r.notifier_position = {150, 39};
    r.list_manager_geometry = {11, 12, 13, 14};
    r.noticeboard_geometry = {21, 22, 23, 24};
    r.printer_option = 5;
    r.forms_geometry = {31, 32, 33, 34};
    // The inner space and the one at the end are part of the value and have to come back from the
    // file.
    r.alert_sound = "/usr/share/sounds/new mail.wav ";
    r.unclaimed_window_geometry = {41, 42, 43, 44};
    r.reply_omit_headers = true;
    r.reply_custom_header = true;
    r.reply_header = "On ~D, ~F wrote: ";
    r.eight_bit_mime = true;
    r.folder_manager_font = {"Fixed", 10, 0x08};
    r.quick_folders[0] = {"WORK.DMM", 0, 1};
    // Slots 1, 2 and 4 stay empty on purpose. The file lists slots by order alone, so an empty one
    // needs a line of its own; without it SHARED.DMM would move from slot 3 to slot 1.
    r.quick_folders[3] = {"SHARED.DMM", 1, 0};
    r.quick_folders[5] = {"LAST.DMM", 0, 0};
    r.quick_folder_options = 1;
    r.directory_geometry = {51, 52, 53, 54};
    return r;
}

TEST_F(SettingsTest, NewUserGetsPresetsAndDefaults) {
    identity().mhs_flags = 0x1;
    settings_record r;
    r.line_length = 99;  // the record is cleared first
    // The result is 0 when no user file was read and 1 when one was.
    EXPECT_EQ(load_settings(r), 0);
    EXPECT_TRUE(r.check_mhs_folder && r.use_mime && r.enclosures);
    EXPECT_EQ(r.reply_options, (std::array<bool, 9>{false, true, false, true}));
    EXPECT_EQ(r.reply_header, "On ~D at ~T, ~F wrote:");
    EXPECT_EQ(r.panel_style, 2);
    EXPECT_EQ(r.internet_flags, inet_on_demand);
    EXPECT_FALSE(r.internet_off);
    EXPECT_EQ(r.charset, "ISO-8859-1");
    EXPECT_EQ(r.copy_self_folder, "COPYSELF");
    EXPECT_EQ(r.quote_prefix, "> ");
    EXPECT_EQ(r.personal_name, "Anna Lindqvist");
    // The 13 characters of the user name are cut to the first 8.
    EXPECT_EQ(r.mhs_mailbox, "annalind");
    EXPECT_EQ(r.mhs_user_name, "annalind");  // MHS flag 0x10 off: cut to 8
    EXPECT_EQ(r.mhs_folder, "DMAIL");
    EXPECT_EQ(r.reader_font, (font_description{"Helv", 14, 0}));
    EXPECT_EQ(r.folder_font, (font_description{"Helv", 14, 0}));
    EXPECT_TRUE(r.editor_font.face.empty());
    EXPECT_EQ(r.line_length, 70);
    EXPECT_EQ(r.margin_left, 20);
    EXPECT_EQ(r.margin_top, 20);
    EXPECT_EQ(r.poll_time, 10);
    EXPECT_EQ(r.probe_lines, 20);
    EXPECT_EQ(r.internal_width, 66);
    EXPECT_EQ(r.copy_self, 0);
    EXPECT_EQ(r.confirm_reading, pyn::no);

    // 0x11 adds bit 0x10 to the earlier 0x1, and with it the MHS user name is no longer cut.
    identity().mhs_flags = 0x11;
    load_settings(r);
    EXPECT_EQ(r.mhs_user_name, "annalindqvist");
    // Having no settings file is normal for a new user and must not bring up a warning.
    EXPECT_EQ(host.box_count(), 0u);
}

TEST_F(SettingsTest, EveryFieldSurvivesSaveAndLoad) {
    settings_record saved = sample_record();
    ASSERT_TRUE(save_settings(saved));
    settings_record loaded;
    ASSERT_EQ(load_settings(loaded), 1);
    // Comparing the encoded bytes catches a field that is lost or altered on the way without
    // naming it here.
    EXPECT_EQ(bytes(loaded), bytes(saved));
    EXPECT_EQ(settings_checksum(loaded), settings_checksum(saved));

    std::string text = contents();
    EXPECT_NE(text.find("QuotePrefix=\" | \"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PersonalName=Ann \"Q\" Smith, nnn"), std::string::npos) << text;
    EXPECT_NE(text.find("QuickFolder= \r\n"), std::string::npos) << text;  // an empty slot
    EXPECT_NE(text.find("EightBitMIME=Y\r\n"), std::string::npos);
    EXPECT_LT(text.find("[Personal]"), text.find("[Settings]"));
    EXPECT_LT(text.find("[Settings]"), text.find("[Written By]"));

    // Field 80 is written only when it is on.
    saved.eight_bit_mime = false;
    // Turning the field off changes the record, so this save writes the file anew instead of only
    // touching it.
    ASSERT_TRUE(save_settings(saved));
    EXPECT_EQ(contents().find("EightBitMIME"), std::string::npos);
}

TEST_F(SettingsTest, ValueFormsReadAsTheProgramReadsThem) {
    user.write("DMAIL.INI",
               "[personal]\n"  // section names are compared ignoring case
               "CopySelf=yes\n"
               "ConfirmReading=p\n"
               "ForwardOption=y\n"
               "CheckMHSFolder=no\n"
               "MHSMailbox=" + std::string(40, 'm') + "\n"
               "NoSuchKey=1\n"
               "[Settings]\n"
               "linelength=66 columns\n"  // keys too
               "PanelStyle=258\n"
               "ReplyOptions=1x1\n"
               "MainGeometry=1 2,\t3\n"
               "EditorSize=9\n"
               "ReaderFont=" + std::string(40, 'f') + ",0,2\n"
               "FolderFont=Arial\n"
               "QuickFolder=,5,5\n"
               "QuickFolder=LONGFOLDERNAME.DMM,1,1\n"
               "PollTime=99999999999\n");
    settings_record r;
    ASSERT_EQ(load_settings(r), 1);
    EXPECT_EQ(r.copy_self, 1);
    // CopySelf carries two fields: "yes" sets copy_self alone, while the value P stands for
    // copying after asking.
    EXPECT_FALSE(r.copy_self_ask);
    EXPECT_EQ(r.confirm_reading, pyn::ask);
    EXPECT_TRUE(r.forward_option);
    EXPECT_FALSE(r.check_mhs_folder);
    EXPECT_EQ(r.mhs_mailbox, std::string(29, 'm'));
    // Reading a number stops at the first character that cannot belong to it, so "66 columns"
    // gives 66.
    EXPECT_EQ(r.line_length, 66);
    // 258 is 0x102, and its low byte is 2.
    EXPECT_EQ(r.panel_style, 2);  // an 8-bit field keeps the low 8 bits
    // One character stands for one option, and only '1' turns it on. Options past the end of the
    // text are cleared rather than left at their presets: option 3 is preset to on but is off
    // here.
    EXPECT_EQ(r.reply_options, (std::array<bool, 9>{true, false, true}));
    // Commas, spaces and tabs all separate numbers, and a number that is missing becomes 0.
    EXPECT_EQ(r.main_geometry, (quad{1, 2, 3, 0}));
    EXPECT_EQ(r.editor_size, (pair{9, 0}));
    // The face is cut to 31 characters. A size of 0 turns into 15, as does a missing size in the
    // next check; neither falls back to the preset of 14.
    EXPECT_EQ(r.reader_font, (font_description{std::string(31, 'f'), 15, 2}));
    EXPECT_EQ(r.folder_font, (font_description{"Arial", 15, 0}));
    // A line without a name leaves its slot empty whatever numbers follow, yet it uses the slot
    // up, so the next line fills slot 1.
    EXPECT_EQ(r.quick_folders[0], quick_folder{});
    // Names are cut to 12 characters, enough for eight, a dot and three.
    EXPECT_EQ(r.quick_folders[1], (quick_folder{"LONGFOLDERNA", 1, 1}));
    // A number too large for 32 bits stops at the largest value instead of wrapping round.
    EXPECT_EQ(r.poll_time, INT32_MAX);
}

TEST_F(SettingsTest, QuickFoldersFillSixSlotsPerSection) {
    std::string b = "[Settings]\n";
    // Seven lines for six slots. The last number alternates so that neighbours differ: F1.DMM,0,1
    // belongs in slot 0 and F2.DMM,0,0 in slot 1.
    for (int i = 1; i <= 7; ++i) b += "QuickFolder=F" + std::to_string(i) + ".DMM,0," + std::to_string(i % 2) + "\n";
    user.write("DMAIL.INI", "[Personal]\nQuickFolder=FROMA.DMM,1,1\nQuickFolder=FROMA2.DMM\n" + b);
    settings_record r;
    ASSERT_EQ(load_settings(r), 1);
    // Section B starts again at the first slot, and a seventh entry is ignored.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.quick_folders[i], (quick_folder{"F" + std::to_string(i + 1) + ".DMM", 0,
                                                    std::uint8_t((i + 1) % 2)}));
}

TEST_F(SettingsTest, SiteDefaultsFillOnlyMissingSections) {
    site.write("DMDFLTS.INI",
               "[Personal]\nPersonalName=Site ~N\nReplyAddress=~N@site.example\n"
               "[Settings]\nOrganization=Site of ~N\nReplyHeader=~F said on ~D:\nLineLength=60\n");
    // Site defaults work by whole section, not key by key. In the second case the user's
    // [Personal] has no ReplyAddress, and the result is empty although the site file offers one;
    // in the third, the user's [Settings] alone keeps the site's [Personal] out as well.
    struct {
        const char* user_file;  // nullptr: none
        std::string organisation, reply_header, personal_name, reply_address;
        int line_length;
    } cases[] = {
        // No user file: both sections, expanded, field 79 keeps its codes.
        {nullptr, "Site of annalindqvist", "~F said on ~D:", "Site annalindqvist", "annalindqvist@site.example", 60},
        // Only section A: B from the site, A stays the user's.
        {"[Personal]\nPersonalName=Own Name\n", "Site of annalindqvist", "~F said on ~D:", "Own Name", "", 60},
        // Section B present: nothing from the site.
        {"[Settings]\nLineLength=80\n", "", "On ~D at ~T, ~F wrote:", "Anna Lindqvist", "", 80},
    };
    for (const auto& c : cases) {
        ::unlink(user_file().c_str());
        if (c.user_file) user.write("DMAIL.INI", c.user_file);
        settings_record r;
        EXPECT_EQ(load_settings(r), c.user_file ? 1 : 0);
        SCOPED_TRACE(c.user_file ? c.user_file : "(no user file)");
        EXPECT_EQ(r.organisation, c.organisation);
        EXPECT_EQ(r.reply_header, c.reply_header);
        EXPECT_EQ(r.personal_name, c.personal_name);
        EXPECT_EQ(r.reply_address, c.reply_address);
        EXPECT_EQ(r.line_length, c.line_length);
    }
}

void set_mtime(const std::string& path, long seconds_ago) {
    struct timeval tv[2];
    ::gettimeofday(&tv[0], nullptr);
    // Both times are moved back, so that a later touch by save_settings shows up as a newer time.
    tv[0].tv_sec -= seconds_ago;
    tv[1] = tv[0];
    ::utimes(path.c_str(), tv);
}

// Gives whole seconds only. Two changes within one second look the same, so a caller has to age
// the file with set_mtime before it can see a touch.
long mtime(const std::string& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

TEST_F(SettingsTest, UnchangedSaveOnlyTouchesTheFile) {
    // A comment inside a section shows whether the file was rewritten.
    std::string original = "[Personal]\n; keep me\nPersonalName=Ann\n[Settings]\nLineLength=72\n";
    user.write("DMAIL.INI", original);
    settings_record r;
    ASSERT_EQ(load_settings(r), 1);
    // The second round shows that a save which only touched the file still counts the record as
    // unchanged.
    for (int round = 0; round < 2; ++round) {
        set_mtime(user_file(), 3600);
        long before = mtime(user_file());
        ASSERT_TRUE(save_settings(r));
        EXPECT_EQ(contents(), original);
        EXPECT_GT(mtime(user_file()), before);
    }

    // One changed field is enough for a rewrite. The sections the program owns are then written
    // from the record, so a comment inside them is lost.
    r.line_length = 73;
    ASSERT_TRUE(save_settings(r));
    EXPECT_EQ(contents().find("; keep me"), std::string::npos);
    // Saved once, the new state is the unchanged one.
    std::string rewritten = contents();
    ASSERT_TRUE(save_settings(r));
    EXPECT_EQ(contents(), rewritten);

    // DMDBG and a forced save rewrite regardless.
    user.write("DMAIL.INI", rewritten + "; trailing note\n");
    // The record is the same as at the last save, so without this flag the note would stay in the
    // file.
    program().settings_rewrite = true;
    ASSERT_TRUE(save_settings(r));
    EXPECT_EQ(contents().find("; trailing note"), std::string::npos);
    program().settings_rewrite = false;
    user.write("DMAIL.INI", rewritten + "; trailing note\n");
    // Has to come before the save it is meant for; with settings_rewrite off again, nothing else
    // would cause this rewrite.
    force_settings_save();
    ASSERT_TRUE(save_settings(r));
    EXPECT_EQ(contents().find("; trailing note"), std::string::npos);
}

TEST_F(SettingsTest, SectionsNoWriterClaimsStayInPlace) {
    // These lines already end in \r\n and have odd spacing, so finding the same text after the
    // save proves it was copied byte for byte and not parsed and written again.
    std::string noticeboards = "[Noticeboards]\r\nRoot = /srv/nb\r\n  ; their comment\r\n\r\n";
    std::string extra = "[Extra Things]\r\nodd line without equals\r\n";
    user.write("DMAIL.INI", "[Personal]\nPersonalName=Ann\n\n" + noticeboards +
                                "[Settings]\nLineLength=72\n" + extra);
    settings_record r;
    ASSERT_EQ(load_settings(r), 1);
    r.organisation = "Changed";
    ASSERT_TRUE(save_settings(r));
    std::string text = contents();
    // The positions show the order in the file: the foreign sections keep their places between and
    // after the known ones, and the new report section goes to the end.
    std::size_t a = text.find("[Personal]"), nb = text.find(noticeboards), b = text.find("[Settings]"),
                x = text.find(extra), rep = text.find("[Written By]");
    ASSERT_NE(nb, std::string::npos) << text;
    ASSERT_NE(x, std::string::npos) << text;
    EXPECT_LT(a, nb);
    EXPECT_LT(nb, b);
    EXPECT_LT(b, x);
    EXPECT_LT(x, rep);
    EXPECT_NE(text.find("Organization=Changed\r\n"), std::string::npos);

    // The report section is rewritten in place the next time, not added again.
    r.organisation = "Again";
    ASSERT_TRUE(save_settings(r));
    text = contents();
    // The first and the last match are the same position only when the section occurs once.
    EXPECT_EQ(text.find("[Written By]"), text.rfind("[Written By]"));
    EXPECT_NE(text.find("Version=v2.31 for Win32, Apr 10 1996"), std::string::npos);
}

TEST_F(SettingsTest, FilesOthersControlAreIgnored) {
    site.write("DMDFLTS.INI", "[Settings]\nOrganization=Planted\n");
    ::chmod(site.file("DMDFLTS.INI").c_str(), 0666);
    // If this file were read, its HomeMailbox would turn up in home_override, which is checked
    // below.
    user.write("DMAIL.INI", "[Personal]\nHomeMailbox=/tmp/theirs\n[Plant]\nx=1\n");
    ::chmod(user_file().c_str(), 0622);

    settings_record r;
    EXPECT_EQ(load_settings(r), 0);  // treated as a new user
    EXPECT_TRUE(r.home_override.empty());
    EXPECT_TRUE(r.organisation.empty());
    // One box for each file passed over: the site defaults and the user's own.
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_TRUE(host.saw("warning", 901));

    // The ignored file is never written over: it may hold the user's own
    // values. Saving says so and leaves it as it was.
    std::string before = contents();
    r.organisation = "Changed this run";
    EXPECT_FALSE(save_settings(r));
    EXPECT_TRUE(host.saw("warning", message_settings_kept_in_memory));
    EXPECT_EQ(contents(), before);
    struct stat st{};
    ::stat(user_file().c_str(), &st);
    // The permissions are left alone too, so the file goes on being ignored until its owner
    // changes them.
    EXPECT_EQ(st.st_mode & 0777, 0622u);
}

TEST_F(SettingsTest, FailedSaveKeepsTheOldFileAndWarns) {
    std::string original = "[Personal]\nPersonalName=Ann\n";
    user.write("DMAIL.INI", original);
    settings_record r;
    ASSERT_EQ(load_settings(r), 1);
    r.personal_name = "Changed";
    inject_write_fault(100, ENOSPC);  // the disk fills up during the rewrite
    bool ok = save_settings(r);
    // The result is kept in ok and the fault is cleared before any check, so that the file access
    // that follows here and in other tests works normally.
    inject_write_fault(-1, 0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(host.saw("warning", 902));
    // The failure comes in the middle of the rewrite, and the old file must still be whole, with
    // nothing of the new one in it.
    EXPECT_EQ(contents(), original);
}

TEST_F(SettingsTest, SystemSettings) {
    // The site directory is still empty, so there is no system file to load.
    EXPECT_FALSE(load_system_settings());
    EXPECT_TRUE(make_directories(site.file("lib")));
    site.write("DMSYSTEM.INI",
               "[Personal]\nOption=9\n"
               "[SETTINGS]\nOption=3\nNewMailTemplate=/var/mail/~8/new\nMailboxTemplate=/var/mail/~N\n"
               "InterfaceLibrary=" + site.file("lib") + "\nNetworkModule=/opt/dm/NETMOD.so\n");
    ASSERT_TRUE(load_system_settings());
    // Only the settings section counts, its name compared without regard to case: the 9 under
    // [Personal] is passed over.
    EXPECT_EQ(system_config().option, 3);
    // The ~ codes stay in the templates at this stage; loading does not replace them.
    EXPECT_EQ(system_config().newmail_template, "/var/mail/~8/new");
    EXPECT_EQ(system_config().mailbox_template, "/var/mail/~N");
    // InterfaceLibrary names an existing directory here, and the library's file name is added to
    // it. NetworkModule already names a file and is taken as it stands.
    EXPECT_EQ(system_config().interface_library, site.file("lib/WINDMIF.so"));
    EXPECT_EQ(system_config().network_module, "/opt/dm/NETMOD.so");

    ::chmod(site.file("DMSYSTEM.INI").c_str(), 0664);
    // Emptied first, so that an empty template after the refused load cannot be confused with
    // values left over from the good one.
    system_config() = {};
    EXPECT_FALSE(load_system_settings());
    EXPECT_TRUE(host.saw("warning", 901));
    EXPECT_TRUE(system_config().newmail_template.empty());
    // TearDown does not restore system_config(), so the test clears it for those that follow.
    system_config() = {};
}

TEST_F(SettingsTest, StoredFormHasFixedOffsets) {
    // No two fields share a byte, and all fit in the record.
    std::vector<int> owner(settings_record_size, -1);
    // owner holds, for each byte of the record, the number of the field that claimed it, or -1. A
    // second claim is then reported with both field numbers.
    for (int n = 0; n < setting::count; ++n) {
        const field_info* f = find_field(n);
        // These four numbers have no field behind them, and the lookup must say so with a null
        // pointer.
        if (n == 19 || (n >= 27 && n <= 29)) {
            EXPECT_EQ(f, nullptr) << n;
            continue;
        }
        ASSERT_NE(f, nullptr) << n;
        ASSERT_LE(f->offset + f->size, settings_record_size) << n;
        for (int i = f->offset; i < f->offset + f->size; ++i) {
            EXPECT_EQ(owner[i], -1) << "fields " << owner[i] << " and " << n;
            owner[i] = n;
        }
    }

    settings_record r;
    r.personal_name = "Ann";
    // Four different bytes make the byte order visible: the low byte 0x04 comes first at 45, the
    // high byte 0x01 last at 48.
    r.line_length = 0x01020304;
    r.copy_self_ask = true;
    r.quick_folders[5] = {"Z.DMM", 1, 1};
    auto b = bytes(r);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[0]), 4), std::string("Ann\0", 4));
    EXPECT_EQ(b[45], 0x04);
    EXPECT_EQ(b[48], 0x01);
    EXPECT_EQ(b[98], 1);  // field 3's "ask" byte
    // The quick folders start at byte 1211 and take 15 bytes each: 13 for the name with its
    // closing zero, then two single bytes. Slot 5 is therefore at 5 * 15 = 75, and its two numbers
    // are at 88 and 89.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[1211 + 75]), 6), std::string("Z.DMM\0", 6));
    EXPECT_EQ(b[1211 + 88], 1);
    EXPECT_EQ(b[1211 + 89], 1);

    settings_record s = sample_record();
    // Decoding and encoding again must give the same bytes, so neither direction may drop or alter
    // a field.
    EXPECT_EQ(bytes(decode_settings(bytes(s))), bytes(s));
    EXPECT_NE(settings_checksum(s), settings_checksum(r));
    s.quick_folders[5].mode = 1;  // one byte differs
    EXPECT_NE(settings_checksum(s), settings_checksum(sample_record()));
}

TEST_F(SettingsTest, FieldValuesAsWritten) {
    settings_record r = sample_record();
    // copy_self is 1 here as well, but the "ask" setting decides what is written.
    EXPECT_EQ(settings_field_value(r, 3), "P");
    EXPECT_EQ(settings_field_value(r, 10), "101001001");
    EXPECT_EQ(settings_field_value(r, 42), "10,20,1024,768");
    // The style 0x04 is written in decimal, like the other numbers.
    EXPECT_EQ(settings_field_value(r, 45), "Courier New,12,4");
    EXPECT_EQ(settings_field_value(r, 5), "\" | \"");
    // The six slots are joined with " | ". An empty slot leaves nothing between two bars, so the
    // position of each folder can still be counted.
    EXPECT_EQ(settings_field_value(r, 82), "WORK.DMM,0,1 |  |  | SHARED.DMM,1,0 |  | LAST.DMM,0,0");
    EXPECT_EQ(settings_field_value(r, 19), std::nullopt);
}

TEST_F(SettingsTest, TemporaryDirectory) {
    settings_record r;
    r.temp_dir = "/var/tmp/";
    // A slash at the end is dropped, except for "/" itself, which would otherwise become an empty
    // path.
    EXPECT_EQ(settings_temp_directory(r), "/var/tmp");
    r.temp_dir = "/";
    EXPECT_EQ(settings_temp_directory(r), "/");
    r.temp_dir.clear();
    ::setenv("TEMP", "  /scratch/", 1);
    // With no directory in the record, TEMP is used instead, and spaces in front of its value are
    // dropped as well as the slash at the end.
    EXPECT_EQ(settings_temp_directory(r), "/scratch");
    ::unsetenv("TEMP");
}

// A save killed at any moment leaves the old file or the new one, whole.
TEST_F(SettingsTest, KilledSaveLeavesOneWholeVersion) {
    // A fixed seed gives the same series of delays in each run.
    std::mt19937 rng(12345);
    settings_record r = sample_record();
    // A complete file has to exist before the first child starts. It may be killed before its
    // first save is done, and the load below must still return 1.
    ASSERT_TRUE(save_settings(r));
    for (int round = 0; round < 25; ++round) {
        // The child is a copy of the test process working on the same directory. Its loop has no
        // way out, so it cannot return into the test framework and ends only when it is killed.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            settings_record c = sample_record();
            // Each pass uses a new number, so no save finds the record unchanged and merely
            // touches the file. Name and line length carry the same number, which is what shows up
            // a mixture of two versions.
            for (int i = round * 100000 + 1;; ++i) {
                c.line_length = i;
                c.personal_name = "v" + std::to_string(i);
                save_settings(c);
            }
        }
        ::usleep(1000 + rng() % 20000);
        ::kill(child, SIGKILL);
        // Waiting until the child is gone ensures that nothing is writing to the file while it is
        // checked.
        int status = 0;
        ::waitpid(child, &status, 0);

        settings_record got;
        ASSERT_EQ(load_settings(got), 1);
        std::string text = contents();
        // One version: the name and the line length were saved together, and
        // the file runs to the end of its last section.
        if (got.personal_name != sample_record().personal_name) {
            // The name comes from a child's save: the first one in round 2, for example, writes
            // "v200001" with line length 200001.
            EXPECT_EQ(got.personal_name, "v" + std::to_string(got.line_length)) << text;
        }
        EXPECT_NE(text.find("DirectoryGeometry=51,52,53,54\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("NetworkModule="), std::string::npos) << text;
        // A second [Personal] would mean that parts of two versions had ended up in one file.
        EXPECT_EQ(text.find("[Personal]"), text.rfind("[Personal]"));
    }
}

}  // namespace
}  // namespace dm
