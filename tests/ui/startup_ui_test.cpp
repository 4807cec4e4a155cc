/*
 * Drives program start-up through its Qt user interface. Some tests hand a QtStartupUi to
 * run_program together with a temporary program directory, others call one dialog or one
 * QtStartupUi method directly. Modal boxes block their caller, so a test queues its reactions in a
 * DialogWatcher beforehand, and they run from the event loop while the call is still open.
 * Outcomes are then read from the return value, the recorded dialog names, the windows left and
 * the files in the temporary directory.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <csignal>

#include "platform/fs.h"
#include "recording_host.h"
#include "startup/startup.h"
#include "startup/system_config.h"
#include "temp_dir.h"
#include "ui/kit/qt_host.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/messages.h"
#include "ui/frame/qt_startup_ui.h"
#include "ui/frame/splash_window.h"
#include "ui/setup/uname_dialog.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

using namespace dm;
using dm::test::DialogWatcher;

namespace {

// A program directory of its own: the build's resource files, and the
// system configuration when one is given.
void make_program_dir(const test::temp_dir& t, const std::string& mailbox) {
    // Both files have to exist in test::program_dir(), as the result of read_file is dereferenced
    // straight away.
    for (const char* name : {"WINDMAIL.DAT", "WINDMSTR.DAT"})
        t.write(std::string("program/") + name, *read_file(test::program_dir() + "/" + name));
    // An empty mailbox leaves DMAIL.CFG out, and that is what brings up the first-run setup in
    // leavingFirstRunSetupEndsWithoutAWindow().
    if (mailbox.empty()) return;
    mailbox_config c;
    c.newmail_template = c.home_template = mailbox;
    // A failure here marks the running test as failed but returns only from this helper.
    QVERIFY(write_config(t.file("program/DMAIL.CFG"), c));
}

// Ends the program as soon as the main window is there: by closing the
// window, or by an interrupt from the terminal.
void end_when_frame_up(bool interrupt) {
    // run_program blocks until the frame is gone, so the ending must come from a timer that is
    // already ticking. Its parent is qApp because this function returns before the first tick.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, interrupt] {
        auto frames = ui::windows_of_class("FRAME");
        // No frame yet: the timer keeps running and looks again at the next tick.
        if (frames.empty()) return;
        if (interrupt)
            std::raise(SIGINT);
        else
            ui::send_message(frames.front(), ui::msg_close);
        // The timer is still inside its own timeout signal here, so it is deleted later from the
        // event loop and not at once.
        poll->deleteLater();
    });
    poll->start(20);
}

}  // namespace

// QtTest runs the private slots as tests in the order they are declared. A slot ending in _data
// supplies the rows for the test of the same name, which then runs once per row.
class StartupUiTest : public QObject {
    Q_OBJECT
private slots:
    // If this check fails, QtTest runs none of the tests below.
    void initTestCase() { QVERIFY(test::open_program_resources()); }

    // SIGTERM while the home directory question is open: the box answers
    // Cancel, start-up ends in order without a window or a directory, and
    // the program knows it was interrupted (main() then ends with 1).
    void terminationDuringAStartupBoxEndsInOrder() {
        test::temp_dir t;
        // The configured mailbox directory does not exist, which is what makes start-up ask about
        // it.
        make_program_dir(t, t.file("not/yet"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(t.file("config")));
        ui::QtHost host;
        ui::QtStartupUi startup("windmail");
        DialogWatcher watch;
        // Actions are handed out in the order in which dialogs appear. The empty one uses up the
        // splash's turn; without it the signal would be raised before the question is open.
        watch.then([](QDialog*) {});  // the splash
        watch.then([](QDialog*) { std::raise(SIGTERM); });
        run_program({"-A"}, startup, t.file("program"));
        QCOMPARE(watch.shown.size(), 2);  // the splash, then the question
        QVERIFY(startup.interrupted_before_window());
        QVERIFY(ui::windows_of_class("FRAME").empty());
        QVERIFY(!startup.frame());
        // Cancel must not create the directory that the question was about.
        QVERIFY(!is_directory(t.file("not/yet")));
    }

    void userNameDialogRules_data() {
        QTest::addColumn<bool>("gateway");
        QTest::addColumn<bool>("save_allowed");
        QTest::newRow("UNAME, no saving") << false << false;
        QTest::newRow("UNAME2, network installation") << true << true;
    }
    void userNameDialogRules() {
        QFETCH(bool, gateway);
        QFETCH(bool, save_allowed);
        test::recording_host host;
        DialogWatcher watch;
        // These start at values that fail the checks below if the action never runs: max_length
        // would still be 0 and not 47.
        bool box_enabled = false, stayed_on_empty = false;
        int max_length = 0;
        watch.then([&](QDialog* d) {
            auto* save = static_cast<QCheckBox*>(ui::dialog_item(d, 102));
            // What the action sees is copied out and compared after the dialog has closed, since a
            // failing check inside the lambda would only leave the lambda.
            box_enabled = save->isEnabled();
            QCOMPARE(save->text(), QStringLiteral("&Save this username in WIN.INI"));
            max_length = static_cast<QLineEdit*>(ui::dialog_item(d, 101))->maxLength();
            test::click(d, ui::id_ok);  // empty: beeps and stays
            stayed_on_empty = d->isVisible() && host.beeps == 1;
            test::type_into(d, 101, QStringLiteral("Ann Example"));
            // setChecked() also works on a disabled box. In the first row the box is therefore
            // ticked but disabled, and the answer must still say no saving.
            save->setChecked(true);
            test::click(d, ui::id_ok);
        });
        // Returns only after the second OK; the first one, with an empty name, leaves the dialog
        // open.
        auto a = ui::ask_user_name(gateway, save_allowed, 47);
        QCOMPARE(watch.shown, QStringList{gateway ? "UNAME2" : "UNAME"});
        QCOMPARE(box_enabled, save_allowed);
        QCOMPARE(max_length, 47);
        QVERIFY(stayed_on_empty);
        QVERIFY(a);
        QCOMPARE(a->name, std::string("Ann Example"));
        // A box that is not enabled cannot ask for saving.
        QCOMPARE(a->save_in_profile, save_allowed);
    }

    void userNameCancelGivesNoName() {
        DialogWatcher watch;
        watch.then([](QDialog* d) { test::click(d, ui::id_cancel); });
        QVERIFY(!ui::ask_user_name(false, false, 48));
    }

    // The enum values travel as int, so neither type has to be made known to Qt's meta-type system
    // for the columns.
    void homeQuestionHasThreeAnswers_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << int(yes_no_cancel::yes);
        QTest::newRow("No") << int(QMessageBox::No) << int(yes_no_cancel::no);
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << int(yes_no_cancel::cancel);
    }
    void homeQuestionHasThreeAnswers() {
        QFETCH(int, button);
        QFETCH(int, answer);
        ui::QtStartupUi startup("windmail");
        DialogWatcher watch;
        QString title;
        watch.then([&](QDialog* d) {
            title = d->windowTitle();
            // Clicking the real button closes the box and so lets ask_yes_no_cancel() return.
            static_cast<QMessageBox*>(d)->button(QMessageBox::StandardButton(button))->click();
        });
        QCOMPARE(int(startup.ask_yes_no_cancel("Home directory", "Create it?")), answer);
        QCOMPARE(title, QStringLiteral("Home directory"));
    }

    void splashWindowsAreShownCentredAtOnce() {
        ui::QtStartupUi startup("windmail");
        startup.show_splash(splash_kind::sending);
        // findChild() searches only the children of qApp, and a top-level window without a parent
        // is not one of them, hence the search through topLevelWidgets().
        auto* pwdm = qApp->findChild<QDialog*>(QStringLiteral("PWDM"));
        if (!pwdm)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "PWDM") pwdm = static_cast<QDialog*>(w);
        QVERIFY(pwdm);
        // The event loop has not run since show_splash(), so the window has to be visible by the
        // time that call returns.
        QVERIFY(pwdm->isVisible());
        QCOMPARE(static_cast<QLabel*>(ui::dialog_item(pwdm, 101))->text(),
                 QStringLiteral("Please wait...\nDovrel Mail is sending your message."));
        QPoint off = pwdm->frameGeometry().center() - pwdm->screen()->availableGeometry().center();
        // manhattanLength() is |x| + |y|: an offset of (2, 2) passes, one of (3, 2) does not.
        QVERIFY(off.manhattanLength() <= 4);
        startup.destroy_splash();
        // Either outcome will do: the window is gone from the list, or it is still there but
        // hidden.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(w->objectName() != "PWDM" || !w->isVisible());
    }

    // windmail -T ... -S ... -F ...: "Please wait..." is on the screen for
    // as long as the message is being sent, and gone when the program ends.
    void commandLineSendShowsThePleaseWaitWindowWhileSending() {
        test::temp_dir t;
        QVERIFY(make_directories(t.file("mail")));
        make_program_dir(t, t.file("mail"));
        t.write("body.txt", "Hello\n");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(t.file("config")));
        ui::QtHost host;
        ui::QtStartupUi startup("windmail");
        // Searches the top-level windows afresh on each call, so it holds no pointer to a window
        // that may be deleted between the two uses.
        auto pwdm_visible = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "PWDM" && w->isVisible()) return true;
            return false;
        };
        bool shown_while_sending = false;
        // The hooks outlive this test and the replacement captures locals by reference, so the old
        // one is kept to be put back after the run.
        auto saved = hooks().send_command_line_message;
        hooks().send_command_line_message = [&](const command_line_message&) {
            // Samples the screen at the moment of sending. The 0 returned below is also the result
            // expected from run_program.
            shown_while_sending = pwdm_visible();
            return std::optional<int>(0);
        };
        QCOMPARE(run_program({"-T", "ann", "-S", "Hi", "-F", t.file("body.txt")}, startup, t.file("program")), 0);
        hooks().send_command_line_message = saved;
        QVERIFY(shown_while_sending);
        QVERIFY(!pwdm_visible());
        QVERIFY(ui::windows_of_class("FRAME").empty());
    }

    void theProgramRunsOnASingleUserProfileUntilTheFrameCloses_data() {
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("Exit") << false;
        QTest::newRow("Ctrl+C") << true;
    }
    void theProgramRunsOnASingleUserProfileUntilTheFrameCloses() {
        QFETCH(bool, interrupt);
        test::temp_dir t;
        QVERIFY(make_directories(t.file("mail")));
        make_program_dir(t, t.file("mail"));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(t.file("config")));
        ui::QtHost host;
        ui::QtStartupUi startup("windmail");
        // No actions are queued: this watcher only records names, and the dialogs stay until the
        // program closes them.
        DialogWatcher watch;
        // Has to come before run_program, which does not return until the frame has closed.
        end_when_frame_up(interrupt);
        // Both rows expect 0: an interrupt once the main window is up counts as an ordinary end.
        QCOMPARE(run_program({"-A"}, startup, t.file("program")), 0);
        QVERIFY(watch.shown.contains("SPLASH"));
        QVERIFY(!watch.shown.contains("SETUP1"));
        QVERIFY(!startup.frame());
        // Shutdown saved the single user's settings in the mailbox.
        QVERIFY(file_exists(t.file("mail/DMAIL.INI")));
    }

    void leavingFirstRunSetupEndsWithoutAWindow() {
        test::temp_dir t;
        make_program_dir(t, {});
        ui::QtHost host;
        ui::QtStartupUi startup("windmail");
        DialogWatcher watch;
        watch.then([](QDialog*) {});  // the splash
        watch.then([](QDialog* d) { test::click(d, ui::id_cancel); });
        QCOMPARE(run_program({"-A"}, startup, t.file("program")), 0);
        QCOMPARE(watch.shown, (QStringList{"SPLASH", "SETUP1"}));
        QVERIFY(ui::windows_of_class("FRAME").empty());
        // Cancelling the setup must not leave a configuration behind.
        QVERIFY(!file_exists(t.file("program/DMAIL.CFG")));
    }

    void mainWindowRunsUntilItIsClosed() {
        ui::QtStartupUi startup("windmail");
        QVERIFY(startup.create_main_window({.maximised = true}));
        ui::FrameWindow* f = startup.frame();
        QVERIFY(f);
        QTRY_VERIFY(f->isMaximized());
        // Fires only once events are processed, that is inside run_message_loop(), and is dropped
        // if f is destroyed first.
        QTimer::singleShot(0, f, [f] { f->close(); });
        QCOMPARE(startup.run_message_loop(), 0);
        QVERIFY(!startup.frame());
    }
};

QTEST_MAIN(StartupUiTest)
#include "startup_ui_test.moc"
