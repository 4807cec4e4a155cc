/*
 * Drives the first-run setup and the user administration dialog, then checks what they leave on
 * disk. The setup tests queue one action per expected dialog and then call the blocking setup
 * function; an action runs while its dialog is open and has to close it before setup can go on.
 * Outcomes are read from the return value, from the errors and questions kept by the recording
 * host, and from files read back out of a temporary directory. The last test works on the user
 * administration dialog directly, without a watcher.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include "platform/fs.h"
#include "recording_host.h"
#include "startup/system_config.h"
#include "startup/user_db.h"
#include "temp_dir.h"
#include "ui/kit/messages.h"
#include "ui/setup/setup_dialogs.h"
#include "ui/setup/user_admin_dialog.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

using namespace dm;
using dm::test::DialogWatcher;

namespace {

// A file that cannot be read gives a default mailbox_config, so the caller's comparisons fail
// instead of the test crashing.
mailbox_config read_config(const std::string& path) {
    auto bytes = read_file(path);
    if (!bytes) return {};
    return decode_config({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

}  // namespace

// Every test makes its own host and temporary directory, so the tests do not depend on their
// order. A test with a matching _data function runs once per row.
class SetupDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the other slots and skips them if it fails.
    void initTestCase() { QVERIFY(test::open_program_resources()); }

    void singleUserSetupCreatesTheMailboxAndWritesTheConfiguration() {
        test::recording_host host;
        test::temp_dir t;
        // Neither "mail" nor "box" exists yet, so setup has to create both levels.
        std::string mailbox = t.file("mail/box");
        QString proposal;
        DialogWatcher watch;
        watch.then([](QDialog* d) { test::click(d, 450); });
        watch.then([&](QDialog* d) {
            // Read the proposal before typing, which replaces it.
            proposal = static_cast<QLineEdit*>(ui::dialog_item(d, 101))->text();
            test::type_into(d, 101, QString::fromStdString(mailbox));
            test::click(d, ui::id_ok);
        });
        QVERIFY(ui::run_first_run_setup(t.file("DMAIL.CFG")));
        QCOMPARE(watch.shown, (QStringList{"SETUP1", "SA"}));
        QCOMPARE(proposal.toStdString(), default_mailbox_proposal(false));
        QVERIFY(is_directory(mailbox));
        mailbox_config c = read_config(t.file("DMAIL.CFG"));
        // Here both templates are the plain directory; the network choice stores a template ending
        // in "~8" instead.
        QCOMPARE(c.newmail_template, mailbox);
        QCOMPARE(c.home_template, mailbox);
        QCOMPARE(c.flags, 0u);
        // Checks the raw file length, which the decoded fields do not show.
        QCOMPARE(read_file(t.file("DMAIL.CFG"))->size(), config_file_block);
    }

    void cancellingAStepWritesNothing_data() {
        QTest::addColumn<int>("choice");  // SETUP1's button
        QTest::addColumn<int>("cancel_at");  // 1-based dialog that is cancelled
        QTest::newRow("SETUP1") << 450 << 1;
        // Reads as: button 450 in SETUP1 opens SA, and SA, the second dialog, is cancelled.
        QTest::newRow("SA") << 450 << 2;
        QTest::newRow("SETUP2") << 452 << 2;
        QTest::newRow("SETUP3") << 451 << 2;
    }
    void cancellingAStepWritesNothing() {
        QFETCH(int, choice);
        QFETCH(int, cancel_at);
        test::recording_host host;
        test::temp_dir t;
        DialogWatcher watch;
        // With cancel_at 1 no button is pressed first, so SETUP1 itself gets the Cancel and choice
        // has no effect.
        if (cancel_at > 1) watch.then([choice](QDialog* d) { test::click(d, choice); });
        watch.then([](QDialog* d) { test::click(d, ui::id_cancel); });
        QVERIFY(!ui::run_first_run_setup(t.file("DMAIL.CFG")));
        // Cancelling a later step ends the whole setup; going back to SETUP1 would add another
        // entry to shown.
        QCOMPARE(watch.shown.size(), cancel_at);
        QVERIFY(!file_exists(t.file("DMAIL.CFG")));
    }

    void aPathThatCannotBeCreatedIsRefusedAndTheDialogStays() {
        test::recording_host host;
        test::temp_dir t;
        // A regular file already has this name, so no directory can be made there.
        t.write("plain", "a file, not a directory");
        DialogWatcher watch;
        bool stayed = false;
        watch.then([](QDialog* d) { test::click(d, 450); });
        watch.then([&](QDialog* d) {
            test::type_into(d, 101, QString::fromStdString(t.file("plain")));
            test::click(d, ui::id_ok);
            // Visibility must be taken before the Cancel below, which is needed to let setup
            // return.
            stayed = d->isVisible();
            test::click(d, ui::id_cancel);
        });
        QVERIFY(!ui::run_first_run_setup(t.file("DMAIL.CFG")));
        QVERIFY(stayed);
        QVERIFY(host.saw("error", 940));
    }

    // A path longer than the configuration's template field is refused
    // whole with a message: the field takes every character typed, and no
    // cut directory is made.
    void aPathTooLongIsRefusedNotCut_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("longest");
        // The limit depends on the dialog: 65 characters in SA, 60 in SETUP3.
        QTest::newRow("SA") << 450 << 65;
        QTest::newRow("SETUP3") << 451 << 60;
    }
    void aPathTooLongIsRefusedNotCut() {
        QFETCH(int, choice);
        QFETCH(int, longest);
        test::recording_host host;
        test::temp_dir t;
        std::string base = t.file("m");
        // Guards the unsigned subtraction below, which would wrap to a huge count if the temporary
        // path were too long.
        QVERIFY(base.size() < static_cast<std::size_t>(longest));
        // Gives exactly one character too many: with a base of 20 and a limit of 60, 41 are added,
        // making 61.
        std::string path = base + std::string(longest + 1 - base.size(), 'x');
        DialogWatcher watch;
        bool stayed = false;
        QString held;
        watch.then([choice](QDialog* d) { test::click(d, choice); });
        watch.then([&](QDialog* d) {
            test::type_into(d, 101, QString::fromStdString(path));
            held = static_cast<QLineEdit*>(ui::dialog_item(d, 101))->text();
            test::click(d, ui::id_ok);
            stayed = d->isVisible();
            test::click(d, ui::id_cancel);
        });
        QVERIFY(!ui::run_first_run_setup(t.file("DMAIL.CFG")));
        QCOMPARE(held.toStdString(), path);
        QVERIFY(stayed);
        QVERIFY(host.saw("error", 943));
        QVERIFY(!file_exists(t.file("DMAIL.CFG")));
        // The refused name starts with "m", and so would any shortened form of it. rfind with
        // position 0 matches only at the start of the name.
        for (const auto& name : list_directory(t.path()))
            QVERIFY2(name.rfind("m", 0) != 0, name.c_str());  // nothing cut was made
    }

    // The network choice: notice, root, then at least one administrator.
    // J.SMITH is refused (265), JSMITH accepted; closing with one ordinary
    // user gives 268; once JSMITH is an administrator the list closes.
    void networkSetupNeedsAnAdministrator() {
        test::recording_host host;
        test::temp_dir t;
        std::string root = t.file("spool");
        DialogWatcher watch;
        bool refused_stayed = false, refused_268_stayed = false;
        watch.then([](QDialog* d) { test::click(d, 452); });
        watch.then([](QDialog* d) { test::click(d, ui::id_ok); });  // SETUP2
        watch.then([&](QDialog* d) {
            test::type_into(d, 101, QString::fromStdString(root));
            test::click(d, ui::id_ok);
        });
        // Both USER actions are queued after this one because their dialogs open from inside it.
        watch.then([&](QDialog* d) {  // UADMIN1
            test::click(d, 170);       // Add: the USER dialog below
            // The click on Add returns after USER has closed, so JSMITH is already listed, but as
            // an ordinary user.
            test::click(d, 173);
            refused_268_stayed = d->isVisible() && host.saw("error", 268);
            // Rename works on the selected row, and JSMITH is the only one.
            static_cast<ui::UserAdminDialog*>(d)->user_list()->setCurrentRow(0);
            test::click(d, 177);  // Rename: make JSMITH an administrator
            test::click(d, 173);
        });
        watch.then([&](QDialog* d) {  // USER, from Add
            test::type_into(d, 101, "J.SMITH");
            test::type_into(d, 102, "John Smith");
            test::click(d, ui::id_ok);
            refused_stayed = d->isVisible() && host.saw("error", 265);
            // Only the refused name is typed again; "John Smith" remains in field 102 and is
            // checked at the end.
            test::type_into(d, 101, "JSMITH");
            test::click(d, ui::id_ok);
        });
        watch.then([](QDialog* d) {  // USER, from Rename
            static_cast<QCheckBox*>(ui::dialog_item(d, 103))->setChecked(true);
            test::click(d, ui::id_ok);
        });

        QVERIFY(ui::run_first_run_setup(t.file("DMAIL.CFG")));
        QCOMPARE(watch.shown, (QStringList{"SETUP1", "SETUP2", "SETUP3", "UADMIN1", "USER", "USER"}));
        QVERIFY(refused_stayed);
        QVERIFY(refused_268_stayed);
        mailbox_config c = read_config(t.file("DMAIL.CFG"));
        QCOMPARE(c.newmail_template, path_join(root, "~8"));
        QCOMPARE(c.flags, config_per_user | config_network);
        auto users = list_users(c.newmail_template);
        // Comes before users[0] is used, since a failed QCOMPARE leaves the test.
        QCOMPARE(users.size(), std::size_t(1));
        QCOMPARE(users[0].name, std::string("JSMITH"));
        QCOMPARE(users[0].personal_name, std::string("John Smith"));
        QVERIFY(users[0].administrator());
        // Accepting a user also creates the mailbox directory, named after the user, under the
        // root.
        QVERIFY(is_directory(path_join(root, "JSMITH")));
    }

    void deletingTheLastUserRemovesTheUserFile() {
        test::recording_host host;
        test::temp_dir t;
        t.write("spool/DMAIL.USR", "U;BOB;Bob\r\n");
        t.write("spool/BOB/MAIN.DMM", "mail");
        // CAROL has a directory but no line in the user file, which matters once that file is
        // gone.
        QVERIFY(make_directories(t.file("spool/CAROL")));
        std::string tmpl = t.file("spool/~8");

        ui::UserAdminDialog d(false, tmpl, "ANN");
        QCOMPARE(static_cast<QLabel*>(ui::dialog_item(&d, 101))->text().toStdString(), t.file("spool"));
        // While DMAIL.USR exists it alone decides who is listed, so CAROL does not appear.
        QCOMPARE(d.user_list()->count(), 1);
        // The name is padded to ten columns: three letters and seven blanks before "Bob".
        QCOMPARE(d.user_list()->item(0)->text(), QStringLiteral("BOB       Bob"));
        // Deleting asks two questions, 263 and 264, so two answers must be queued before the
        // click.
        host.answer(true);
        host.answer(true);
        d.user_list()->setCurrentRow(0);
        test::click(&d, 171);
        QVERIFY(host.saw("question", 263));
        QVERIFY(host.saw("question", 264));
        QCOMPARE(d.user_list()->count(), 0);
        QVERIFY(!file_exists(t.file("spool/DMAIL.USR")));
        QVERIFY(!file_exists(t.file("spool/BOB")));
        // Without the file every mailbox directory is an administrator.
        auto users = list_users(tmpl);
        QCOMPARE(users.size(), std::size_t(1));
        // BOB is not found this way because his directory was deleted with him.
        QCOMPARE(users[0].name, std::string("CAROL"));
        QVERIFY(users[0].administrator());
    }
};

QTEST_MAIN(SetupDialogsTest)
#include "setup_dialogs_test.moc"
