#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QtTest>

#include "compose/gateway.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/operations.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "store/new_mail.h"
#include "ui/frame/about_dialog.h"
#include "ui/kit/commands.h"
#include "ui/frame/dropped_files.h"
#include "ui/frame/main_menu.h"
#include "ui/frame/menu_help.h"
#include "ui/kit/message_box.h"
#include "ui/frame/new_mail_alert.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/messages.h"
#include "ui/kit/qt_host.h"
#include "ui/kit/window.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "ui_test_support.h"

using namespace dm;

namespace {

// A document window that may refuse to close and records its commands,
// the end-of-session messages and the attachments it is handed.
class Child : public QWidget {
public:
    // Stands for a document that blocks at the close event itself, later than the query that
    // refuse_query turns down.
    bool refuse = false;        // refuses its close event
    bool refuse_query = false;  // refuses the query at exit
    // Left empty, the request for the path is answered with 0, so the window counts as having no
    // folder.
    std::string folder;         // answers 1134 with this path
    std::vector<int> commands;
    std::vector<long> end_session;
    std::vector<std::string> attachments;
    ui::handle h;
    explicit Child(const char* cls = "TEST") {
        // The handler captures this and runs synchronously inside send_message, so a test can read
        // the vectors directly after sending. Its return value travels back to the sender: 1 means
        // handled, and the 0 at the end covers messages that are not listed.
        h = ui::register_window(this, cls, [this](ui::handle, unsigned msg, ui::wparam w, ui::lparam l) -> long {
            switch (msg) {
                case ui::msg_command:
                    commands.push_back(static_cast<int>(w));
                    return 1;
                case ui::msg_query_end:
                    return refuse_query ? ui::query_end_refused : 1;
                case ui::msg_end_session:
                    end_session.push_back(static_cast<long>(w));
                    return 1;
                case ui::msg_folder_path:
                    if (folder.empty()) return 0;
                    // The message carries the buffer size in w and the buffer address in l.
                    // snprintf cuts a longer path to w - 1 characters and still terminates it.
                    std::snprintf(reinterpret_cast<char*>(l), w, "%s", folder.c_str());
                    return 1;
                case ui::msg_add_attachment:
                    attachments.emplace_back(reinterpret_cast<const char*>(l));
                    return 1;
            }
            return 0;
        });
    }
    void closeEvent(QCloseEvent* e) override { refuse ? e->ignore() : e->accept(); }
};

// Wraps the child in an MDI subwindow and makes it the active one, which is where the frame looks
// for the target of commands and drops. The subwindow becomes the parent of the child, so tests do
// not delete children themselves; they go with the frame.
QMdiSubWindow* add_child(ui::FrameWindow* f, Child* c) {
    QMdiSubWindow* sub = f->mdi_area()->addSubWindow(c);
    sub->show();
    f->mdi_area()->setActiveSubWindow(sub);
    return sub;
}

// Sends the poll timer's message directly instead of waiting for a real timer. One tick stands for
// three seconds of running time, and its work is done by the time the call returns, so status
// fields can be compared right after it.
void tick(ui::FrameWindow* f, int n) {
    for (int i = 0; i < n; ++i) ui::send_message(f->window(), ui::msg_timer, ui::timer_main_poll);
}

}  // namespace

// A frame that closes successfully deletes itself. Tests that close it therefore watch it through
// a QPointer and wait for that to become null, while the others delete the frame at the end.
class FrameWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. If it fails, Qt Test skips all of them, since they could
    // not work without the resources.
    void initTestCase() { QVERIFY(test::open_program_resources()); }
    // Runs before each test and resets the settings only. Identity, program flags, gateways and
    // hooks keep their values, which is why tests that change them clean up by hand.
    void init() { settings() = settings_record{}; }

    void opensWithTitleStatusBarAndMenus() {
        test::temp_dir newmail;
        newmail.write("A1.CNM", "Subject: one\r\n\r\nbody\r\n");
        newmail.write("A2.CNM", "Subject: two\r\n\r\nbody\r\n");
        newmail.write("A3.CNM", "Sub");  // an aborted delivery does not count
        // The identity is filled in before the frame exists, because the user name and the count
        // of new mail are expected without a single timer tick.
        identity().user_name = "ANN";
        identity().newmail_dir = newmail.path();
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        QCOMPARE(f->windowTitle(), QStringLiteral("Dovrel Mail"));
        QCOMPARE(ui::window_class(f->window()), std::string("FRAME"));
        QVERIFY(f->findChild<QMdiArea*>(QStringLiteral("MDIClient")));
        // No help in the program: the status line does not offer it.
        QCOMPARE(f->status_field(50), QString());
        QCOMPARE(f->status_field(51), QStringLiteral("ANN"));
        // Three files match by name, but only A1 and A2 hold a complete message.
        QCOMPARE(f->status_field(52), QStringLiteral("2 new"));
        // Items whose work is not in the program are there but disabled.
        for (int id : {ui::cmd_new_message, ui::cmd_open_saved_message, ui::cmd_general_settings,
                       ui::cmd_print, ui::cmd_local_users}) {
            // Checked separately from the enabled state, so a missing item is reported as such and
            // not dereferenced on the next line. The message names the failing command id.
            QVERIFY2(f->command_action(id), qPrintable(QString::number(id)));
            QVERIFY2(!f->command_action(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        for (int id : {ui::cmd_exit, ui::cmd_tile, ui::cmd_read_new_mail, ui::cmd_mail_folders,
                       ui::cmd_about, ui::cmd_button_panel_settings})
            QVERIFY2(f->command_action(id)->isEnabled(), qPrintable(QString::number(id)));
        // No user database here: no user management.
        QVERIFY(!f->command_action(ui::cmd_user_management));
        delete f;
        // The temporary directory goes away with this scope while identity lives on, so the path
        // must not stay behind.
        identity().newmail_dir.clear();
    }

    void hostStatusAndProgressReachTheStatusBar() {
        ui::QtHost host;
        auto* f = new ui::FrameWindow;
        f->show();
        host.status("Reading folder");
        QCOMPARE(f->status_field(50), QStringLiteral("Reading folder"));
        host.progress(3, 10);
        // The progress bar (104) and the status text (50) take each other's place. A call with a
        // total shows the bar, and 0 of 0 brings the text back.
        QVERIFY(ui::dialog_item(f, 104)->isVisible());
        QVERIFY(!ui::dialog_item(f, 50)->isVisible());
        host.progress(0, 0);
        QVERIFY(!ui::dialog_item(f, 104)->isVisible());
        QVERIFY(ui::dialog_item(f, 50)->isVisible());
        delete f;
        // The host outlives the frame here, so it must notice that its target has gone.
        host.status("after the frame");  // goes nowhere, harmlessly
    }

    void commandsItDoesNotServeGoToTheActiveChild() {
        auto* f = new ui::FrameWindow;
        f->show();
        auto* child = new Child;
        QMdiSubWindow* sub = f->mdi_area()->addSubWindow(child);
        sub->show();
        f->mdi_area()->setActiveSubWindow(sub);
        // The result 1 is the child's own answer to msg_command, which shows that the frame hands
        // the return value back as well as passing the command on.
        QCOMPARE(ui::send_message(f->window(), ui::msg_command, ui::cmd_print), 1L);
        QCOMPARE(child->commands, std::vector<int>{ui::cmd_print});
        // 1126 closes the child named by its handle.
        QPointer<QMdiSubWindow> gone = sub;
        ui::send_message(f->window(), ui::msg_close_child, 0, static_cast<ui::lparam>(child->h));
        // Closing may either hide the subwindow or delete it, perhaps only once events run, so
        // both outcomes are accepted and waited for.
        QTRY_VERIFY(!gone || !gone->isVisible());
        delete f;
    }

    void exitClosesChildrenAndStoresTheGeometry() {
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->setGeometry(40, 50, 640, 480);
        f->show();
        auto* keeper = new Child;
        // The child agrees to the query at exit and refuses only its close event, so this covers
        // the later of the two points at which a window can stop the exit.
        keeper->refuse = true;
        f->mdi_area()->addSubWindow(keeper)->show();

        // A child that refuses keeps everything open.
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        QCoreApplication::processEvents();
        QVERIFY(f);
        QVERIFY(f->isVisible());
        // Still the default from init(): the geometry is written only when the close goes through,
        // not when it is merely attempted.
        QCOMPARE(settings().main_geometry, (quad{}));

        keeper->refuse = false;
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        QTRY_VERIFY(!f);
        QCOMPARE(settings().main_maximised, false);
        // The four numbers are left, top, width and height, the same order setGeometry takes, not
        // right and bottom edges.
        QCOMPARE(settings().main_geometry, (quad{40, 50, 640, 480}));
    }

    void maximisedStateIsStored() {
        auto* f = new ui::FrameWindow;
        f->showMaximized();
        // The window system may apply the state later than the call, so the test waits for it
        // before closing.
        QTRY_VERIFY(f->isMaximized());
        QPointer<ui::FrameWindow> p = f;
        f->close();
        QTRY_VERIFY(!p);
        QVERIFY(settings().main_maximised);
    }

    void savedRectangleIsRestoredAndFitted() {
        // Must be set before the frame is constructed, because the geometry is compared straight
        // afterwards, without showing the window.
        settings().main_geometry = {30, 40, 500, 300};
        auto* f = new ui::FrameWindow;
        QCOMPARE(f->geometry(), QRect(30, 40, 500, 300));
        delete f;

        QSize screen(800, 600);
        QCOMPARE(ui::fit_saved_rect(QRect(30, 40, 500, 300), screen), QRect(30, 40, 500, 300));
        // Each axis is fitted on its own. A width of 900 exceeds the 800 of the screen, so it
        // becomes 800 - 10 = 790 at left 5, while top and height stay. In the next case the height
        // of 700 becomes 600 - 10 = 590 at top 5, and left and width stay.
        QCOMPARE(ui::fit_saved_rect(QRect(30, 40, 900, 300), screen), QRect(5, 40, 790, 300));
        QCOMPARE(ui::fit_saved_rect(QRect(30, 40, 500, 700), screen), QRect(30, 5, 500, 590));
    }

    void closeDuringALongOperationAbortsItFirst() {
        ui::QtHost host;
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        // A long operation pumping events sees the close as an abort and
        // the frame stays until the operation has returned.
        QTimer::singleShot(0, f, [&] { f->close(); });
        bool went_on = true;
        // The queued close is delivered from inside yield_messages, as it would be in a real
        // operation. That call then answers false, which ends the loop; the limit of 20 keeps a
        // lost close from looping forever.
        for (int i = 0; i < 20 && went_on; ++i) went_on = host.yield_messages();
        QVERIFY(!went_on);
        // Has to come before the QTRY_VERIFY below, which runs the event loop and thereby lets the
        // postponed close finish.
        QVERIFY(f);
        QTRY_VERIFY(!f);
    }

    void pollThresholds() {
        // The figures are poll_time / 3 in whole numbers, times six once the last total is above
        // 200. So 10 gives 3, and with 201 waiting 3 * 6 = 18; dividing last would give 20
        // instead. A total of exactly 200 still polls at the normal rate, and 60 gives 20 * 6 =
        // 120.
        struct { int poll_time, last_total, threshold; } cases[] = {
            {10, 0, 3}, {10, 200, 3}, {10, 201, 18}, {3, 0, 1}, {2, 0, 0}, {60, 500, 120},
        };
        for (const auto& c : cases) QCOMPARE(ui::poll_threshold(c.poll_time, c.last_total), c.threshold);
    }

    void pollCountsEveryFourthTickAndRarelyWhenMuchWaits() {
        test::temp_dir newmail;
        identity().newmail_dir = newmail.path();
        newmail.write("DMAIL.INI", "");  // not a new user
        settings().poll_time = 10;
        auto* f = new ui::FrameWindow;
        QCOMPARE(f->status_field(52), QStringLiteral("0 new"));
        newmail.write("B1.CNM", "Subject: one\r\n\r\nbody\r\n");
        // With a poll time of 10 the threshold is 3, and a count is made only when the ticks go
        // past it. Three ticks therefore change nothing, and the fourth one counts.
        tick(f, 3);
        QCOMPARE(f->status_field(52), QStringLiteral("0 new"));
        tick(f, 1);  // the fourth tick: 12 seconds
        QCOMPARE(f->status_field(52), QStringLiteral("1 new"));

        // Above 200 waiting: every 19 ticks.
        for (int i = 0; i < 201; ++i) newmail.write("M" + std::to_string(i) + ".CNM", "Subject: x\r\n\r\nx\r\n");
        // Four ticks are still enough, because the threshold depends on the total of the previous
        // count, which was 1. The new total is 1 + 201 = 202.
        tick(f, 4);
        QCOMPARE(f->status_field(52), QStringLiteral("202 new"));
        newmail.write("LAST.CNM", "Subject: last\r\n\r\nbody\r\n");
        // The last total is now 202, so the threshold is 18: eighteen ticks leave the field as it
        // was, and the nineteenth finds the new message.
        tick(f, 18);
        QCOMPARE(f->status_field(52), QStringLiteral("202 new"));
        tick(f, 1);
        QCOMPARE(f->status_field(52), QStringLiteral("203 new"));

        // Poll time -1: no polling at all.
        settings().poll_time = -1;
        newmail.write("NEVER.CNM", "Subject: never\r\n\r\nbody\r\n");
        // Forty ticks are more than either threshold, 3 or 18, so an unchanged field means that
        // polling is off and not that too few ticks were sent.
        tick(f, 40);
        QCOMPARE(f->status_field(52), QStringLiteral("203 new"));
        // Nor while a long operation runs.
        settings().poll_time = 10;
        {
            // The operation counts as running for as long as this object exists, so the closing
            // brace ends it and lets polling start again.
            long_operation op;
            tick(f, 40);
            QCOMPARE(f->status_field(52), QStringLiteral("203 new"));
        }
        // The last total is 203, so the slow rate still applies and up to nineteen ticks are
        // needed. The message written while polling was off is counted now.
        tick(f, 19);
        QCOMPARE(f->status_field(52), QStringLiteral("204 new"));
        delete f;
        identity().newmail_dir.clear();
    }

    void idleInternetCheckAfterTheIdleInterval() {
        std::vector<bool> checks;
        // The hook captures a local vector by reference, so it has to be cleared before the test
        // returns.
        ui::frame_services().idle_check = [&](bool send) { checks.push_back(send); };
        settings().idle_interval = 60;
        settings().internet_flags = inet_send_when_idle;
        // Turns the mail count off. The idle check comes from the same timer message and must
        // still run without it.
        settings().poll_time = -1;
        auto* f = new ui::FrameWindow;
        auto now = static_cast<std::int64_t>(tick_ms());
        // The interval is in seconds and the activity time in milliseconds: 30000 is half of the
        // 60 seconds and triggers nothing, while 61000 below is just past it. Moving the activity
        // time back saves the test from really waiting.
        ui::FrameWindow::set_last_activity_tick(now - 30000);
        tick(f, 1);
        QVERIFY(checks.empty());
        ui::FrameWindow::set_last_activity_tick(now - 61000);
        tick(f, 1);
        // The argument is true because inet_send_when_idle is set in the internet flags.
        QCOMPARE(checks, std::vector<bool>{true});
        tick(f, 1);  // the activity time was reset
        QCOMPARE(checks.size(), std::size_t(1));
        // An interval of 0 switches the check off, however long ago the last activity was.
        settings().idle_interval = 0;
        ui::FrameWindow::set_last_activity_tick(now - 1000000);
        tick(f, 1);
        QCOMPARE(checks.size(), std::size_t(1));
        ui::frame_services().idle_check = nullptr;
        delete f;
    }

    void alertSoundForNewArrivals() {
        test::temp_dir newmail;
        identity().newmail_dir = newmail.path();
        newmail.write("DMAIL.INI", "");
        std::vector<std::string> played;
        ui::set_alert_player([&](const std::string& p) { played.push_back(p); });
        settings().poll_time = 3;  // a count every other tick
        settings().alert_sound = "/sounds/ding.wav";
        auto* f = new ui::FrameWindow;
        f->show();
        // Not minimised: only with debugging flag 0x0200.
        newmail.write("A.CNM", "Subject: a\r\n\r\nbody\r\n");
        // The count rises from 0 to 1 here, so the silence is due to the window not being
        // minimised and not to a lack of new mail.
        tick(f, 2);
        QVERIFY(played.empty());
        program().debug_flags = debug_sound_rule;
        newmail.write("B.CNM", "Subject: b\r\n\r\nbody\r\n");
        tick(f, 2);
        QCOMPARE(played, std::vector<std::string>{"/sounds/ding.wav"});
        // init() does not reset the program flags, and leaving this one on would also spoil the
        // minimised cases below, which must depend on the options alone.
        program().debug_flags = 0;
        // Minimised: when "Use alert sound" is on, and only for more mail.
        settings().minimised_options = 0x1 | 0x4;
        f->showMinimized();
        QTRY_VERIFY(f->isMinimized());
        // A count is made, but the total stays at 2. The sound follows a rise in the total, not
        // the presence of mail.
        tick(f, 2);
        QCOMPARE(played.size(), std::size_t(1));  // nothing new
        newmail.write("C.CNM", "Subject: c\r\n\r\nbody\r\n");
        tick(f, 2);
        QCOMPARE(played.size(), std::size_t(2));
        // Drops the 0x4 bit, the one that stands for the alert sound. D still raises the total,
        // yet the number of sounds stays at 2.
        settings().minimised_options = 0x1;
        newmail.write("D.CNM", "Subject: d\r\n\r\nbody\r\n");
        tick(f, 2);
        QCOMPARE(played.size(), std::size_t(2));
        ui::set_alert_player(nullptr);
        delete f;
        identity().newmail_dir.clear();
    }

    // A gateway's incoming program fetches at the poll; a directory gateway
    // collects what it left once the file has stopped changing.
    void pollRunsGatewayProgramsAndCollectsTheirMail() {
        test::temp_dir root;
        const std::string in = root.path() + "/in";
        QVERIFY(make_directories(in));
        identity().user_name = "ANN";
        identity().home_dir = root.path();
        identity().newmail_dir = root.path();
        root.write("DMAIL.INI", "");
        // The gateway's fetcher: leaves one message in the directory it is
        // given, written aside and moved in whole, the first time only.
        const std::string script = root.write("fetch.sh",
            "#!/bin/sh\n"
            "[ -e \"$1/../DONE\" ] && exit 0\n"
            "touch \"$1/../DONE\"\n"
            "printf 'From: pager\\r\\nSubject: page\\r\\n\\r\\nhi\\r\\n' > \"$1/.P\"\n"
            "mv \"$1/.P\" \"$1/P.MSG\"\n");
        // Two definitions share the work, and the incoming field means something different in
        // each. With gw_incoming_program it is a command line to run; without that flag it is a
        // directory to search using the pattern.
        gateway_definition fetch;
        fetch.name = "PAGER";
        fetch.flags = gw_incoming_program;
        fetch.incoming = "/bin/sh " + script + " " + in;
        gateway_definition collect;
        collect.name = "PAGERIN";
        collect.incoming = in;
        collect.pattern = "*.MSG";
        gateways() = {fetch, collect};
        set_gateway_collector([] { collect_gateway_mail(); });
        settings().poll_time = 3;  // a count every other tick
        auto* f = new ui::FrameWindow;
        tick(f, 2);
        // The poll starts the script but does not wait for it, so the test waits for the file to
        // appear.
        QTRY_VERIFY(file_exists(in + "/P.MSG"));
        QTest::qWait(1100);
        tick(f, 2);  // first seen: it may still be growing
        QTest::qWait(1100);
        // This poll finds the file unchanged since the previous one and takes it. Collecting comes
        // before counting, since the same two ticks already bring the field to 1. While the file
        // lay in the subdirectory it was not part of the count.
        tick(f, 2);
        QCOMPARE(f->status_field(52), QStringLiteral("1 new"));
        QVERIFY(!file_exists(in + "/P.MSG"));
        delete f;
        set_gateway_collector(nullptr);
        gateways().clear();
        identity().newmail_dir.clear();
    }

    void missingAlertSoundIsSilent() {
        // A missing file plays nothing and reports nothing.
        test::recording_host boxes;
        ui::play_alert_sound("/nonexistent/alert.wav");
        QCOMPARE(boxes.box_count(), std::size_t(0));
    }

    void menuHelpOnTheStatusLine() {
        // Serving this command is what gives the program help. The resting status text then offers
        // F1, whereas without it the field is empty, as the first test expects.
        ui::register_frame_command(ui::cmd_specific_help, [](int) { return true; });
        auto* f = new ui::FrameWindow;
        f->show();
        QMenu* file = f->menuBar()->actions().first()->menu();
        // popup() returns at once, unlike exec(), so the test can move the highlight itself. Each
        // newly active item puts its text in the status line, and hiding the menu restores the
        // resting text.
        file->popup(QPoint(10, 10));
        file->setActiveAction(f->command_action(ui::cmd_exit));
        QCOMPARE(f->status_field(50), QStringLiteral("Leave Dovrel Mail"));
        file->setActiveAction(f->command_action(ui::cmd_read_new_mail));
        QCOMPARE(f->status_field(50), QStringLiteral("Open the folder of new mail that has arrived for you"));
        file->hide();
        QCOMPARE(f->status_field(50), QStringLiteral("Press <F1> for help"));
        delete f;
        ui::unregister_frame_command(ui::cmd_specific_help);
    }

    void menuBuilderFollowsTheInstallation() {
        // The conditions are filled in by position, so their values depend on the order of the
        // fields in menu_conditions. The id lists follow as present, absent, enabled and greyed;
        // an empty list means that nothing is checked, not that there are no such items.
        struct {
            const char* what;
            ui::menu_conditions c;
            std::vector<int> present, absent, enabled_when_served, greyed;
        } cases[] = {
            {"plain", {}, {}, {ui::cmd_file_servers, ui::cmd_internet_settings, ui::cmd_user_management},
             {ui::cmd_logged_in_users}, {ui::cmd_extended_features, ui::cmd_mhs_directory}},
            {"network", {0x21, true, false, true}, {ui::cmd_file_servers}, {ui::cmd_internet_settings},
             {ui::cmd_extended_features, ui::cmd_mhs_directory, ui::cmd_logged_in_users}, {}},
            {"high features, module flag 4", {0x30, false, true}, {}, {}, {}, {ui::cmd_extended_features, ui::cmd_logged_in_users}},
            {"internet, offline", {0, false, false, false, true, true, true},
             {ui::cmd_internet_settings, ui::cmd_check_pop3, ui::cmd_send_queued, ui::cmd_check_and_send,
              ui::cmd_delivery_queue, ui::cmd_leave_offline, ui::cmd_user_management},
             {ui::cmd_enter_offline}, {ui::cmd_internet_settings, ui::cmd_delivery_queue},
             {ui::cmd_check_pop3, ui::cmd_send_queued, ui::cmd_check_and_send}},
        };
        for (const auto& c : cases) {
            QMenuBar bar;
            ui::build_frame_menu(&bar, [](int) {}, [](int) { return false; });
            ui::complete_menu(&bar, ui::menu_kind::frame, c.c, [](int) {});
            ui::update_offline_items(&bar, c.c.offline);
            // Every command is reported as served here, so an item that is still grey is grey
            // because of the installation and not for want of a handler. It comes last so that it
            // also covers the items added or changed by the calls before it.
            ui::refresh_menu_enabled(&bar, [](int) { return true; });
            for (int id : c.present) QVERIFY2(ui::find_command(&bar, id), c.what);
            for (int id : c.absent) QVERIFY2(!ui::find_command(&bar, id), c.what);
            for (int id : c.enabled_when_served) QVERIFY2(ui::find_command(&bar, id)->isEnabled(), c.what);
            for (int id : c.greyed) QVERIFY2(!ui::find_command(&bar, id)->isEnabled(), c.what);
        }
        // Where the builder puts its items.
        QMenuBar bar;
        ui::build_frame_menu(&bar, [](int) {}, [](int) { return true; });
        ui::complete_menu(&bar, ui::menu_kind::frame, {0, false, false, true, true, false, true}, [](int) {});
        QMenu* file = bar.actions()[0]->menu();
        // Gives the position among all entries of the menu, separators included, or -1 if the item
        // is not in that menu. The differences below thus fix the exact layout: + 1 means directly
        // before, + 2 means one entry in between.
        auto pos = [&](QMenu* m, int id) { return m->actions().indexOf(ui::find_command(&bar, id)); };
        QCOMPARE(pos(file, ui::cmd_file_servers) + 1, pos(file, ui::cmd_exit));
        QVERIFY(pos(file, ui::cmd_delivery_queue) < pos(file, ui::cmd_print));
        QCOMPARE(pos(file, ui::cmd_internet_settings) + 5, pos(file, ui::cmd_enter_offline));
        QMenu* addresses = bar.actions()[2]->menu();
        QCOMPARE(pos(addresses, ui::cmd_user_management) + 2, pos(addresses, ui::cmd_local_users));
    }

    void offlineModeFollowsTheCommands() {
        // Answers for the installation in place of a real connection, so that the offline item is
        // offered at all. It is taken back at the end because it is global.
        ui::set_internet_available([] { return true; });
        auto* f = new ui::FrameWindow;
        f->show();
        QVERIFY(!ui::dialog_item(f, 60)->isVisible());
        QAction* off = f->command_action(ui::cmd_enter_offline);
        QVERIFY(off);
        QCOMPARE(off->text(), QStringLiteral("Enter offline mode"));
        off->trigger();
        QVERIFY(program().offline);
        QVERIFY(ui::dialog_item(f, 60)->isVisible());
        // The same QAction is changed in place, both its text and the command id it carries, so
        // the pointer taken earlier stays valid and the next trigger would run the opposite
        // command.
        QCOMPARE(off->text(), QStringLiteral("Leave offline mode"));
        QCOMPARE(off->data().toInt(), ui::cmd_leave_offline);
        // The status bar's button leaves offline mode.
        static_cast<QAbstractButton*>(ui::dialog_item(f, 60))->click();
        // Also leaves the global flag as it was found, which matters because init() does not reset
        // it.
        QVERIFY(!program().offline);
        QVERIFY(!ui::dialog_item(f, 60)->isVisible());
        QCOMPARE(off->text(), QStringLiteral("Enter offline mode"));
        delete f;
        ui::set_internet_available(nullptr);
    }

    void registeredCommandsAreServed() {
        std::vector<int> ran;
        // Registered before the frame is built, so the item starts out enabled. Returning true
        // reports the command as done. The handler refers to the local vector and is therefore
        // unregistered before the test ends.
        ui::register_frame_command(ui::cmd_general_settings, [&](int id) { ran.push_back(id); return true; });
        auto* f = new ui::FrameWindow;
        QVERIFY(f->command_action(ui::cmd_general_settings)->isEnabled());
        f->command_action(ui::cmd_general_settings)->trigger();
        QCOMPARE(ran, std::vector<int>{ui::cmd_general_settings});
        // An extension may veto the settings dialogs (event 13, number 0).
        ui::set_extension_event_hook([](int event, long data) { return event == 13 && data == 0; });
        f->command_action(ui::cmd_general_settings)->trigger();
        // The count is still 1: the veto stops the command before its handler is called.
        QCOMPARE(ran.size(), std::size_t(1));
        ui::set_extension_event_hook(nullptr);
        ui::unregister_frame_command(ui::cmd_general_settings);
        // Unregistering alone does not touch the menu of an existing frame; the enabled state is
        // worked out again only on a refresh.
        f->refresh_menu();
        QVERIFY(!f->command_action(ui::cmd_general_settings)->isEnabled());
        delete f;
    }

    void exitAsksEveryWindowFirst() {
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        auto* a = new Child;
        auto* b = new Child;
        // The windows are asked in the order they were added. a agrees, b refuses, and c is never
        // asked, so c must not hear about an end of session either. The recorded 0 is the value
        // that says the session goes on.
        b->refuse_query = true;
        auto* c = new Child;
        add_child(f, a);
        add_child(f, b);
        add_child(f, c);
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        QCoreApplication::processEvents();
        QVERIFY(f);
        // The windows asked before the refusal hear that nothing ends.
        QCOMPARE(a->end_session, std::vector<long>{0});
        QCOMPARE(b->end_session, std::vector<long>{0});
        QVERIFY(c->end_session.empty());
        // All windows are asked before the first one is closed, so a refusal leaves even those
        // that agreed open.
        QCOMPARE(f->mdi_area()->subWindowList().size(), 3);

        b->refuse_query = false;
        QPointer<Child> pc = c;
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        QTRY_VERIFY(!f);
    }

    void aFolderInUseByAnOperationIsNotClosed() {
        test::recording_host boxes;
        auto* f = new ui::FrameWindow;
        f->show();
        auto* child = new Child("FOLDER");
        // The frame learns from this answer which folder the window shows and compares it with the
        // folders held by running operations.
        child->folder = "/m/WORK.DMM";
        QPointer<QMdiSubWindow> sub = add_child(f, child);
        {
            // The path differs from the child's only in case, which must not matter when the two
            // are compared.
            long_operation op("/m/work.dmm");
            QVERIFY(operations().in_use("/M/WORK.DMM"));
            QCOMPARE(ui::send_message(f->window(), ui::msg_close_child, 0, ui::lparam(child->h)), 0L);
            // The refusal is both returned, as 0, and shown to the user. The recording host keeps
            // the box as a kind and a message number.
            QVERIFY(boxes.saw("error", 953));
            QVERIFY(sub && sub->isVisible());
        }
        QVERIFY(!operations().in_use("/m/WORK.DMM"));
        QCOMPARE(ui::send_message(f->window(), ui::msg_close_child, 0, ui::lparam(child->h)), 1L);
        QTRY_VERIFY(!sub || !sub->isVisible());
        delete f;
    }

    void abortRequestEndsEveryWaitOfTheOperation() {
        ui::QtHost host;
        auto* f = new ui::FrameWindow;
        int waits = 0;
        {
            long_operation op;
            // Posted and not sent, so the request arrives while yield_messages is handling events,
            // in the middle of the operation.
            ui::post_message(f->window(), ui::msg_abort_request);
            while (host.yield_messages() && waits < 100) ++waits;
            // The limit turns a request that never takes effect into a failed check instead of an
            // endless loop.
            QVERIFY(waits < 100);
            // It stays: a wait nested deeper sees it as well.
            QVERIFY(!host.yield_messages());
        }
        // Spent once the operation is over.
        QVERIFY(host.yield_messages());
        // Outside an operation the request is nothing.
        ui::send_message(f->window(), ui::msg_abort_request);
        // The request was delivered at once but there was no operation to end, so it must not
        // linger and stop the next one.
        QVERIFY(host.yield_messages());
        delete f;
    }

    void droppedFilesBecomeAttachments() {
        test::recording_host boxes;
        auto* f = new ui::FrameWindow;
        f->show();
        std::vector<Child*> editors;
        // Plays the part of the message editor. The new window is made active before the handler
        // returns, which is how the frame finds the editor it has just asked for.
        ui::register_frame_command(ui::cmd_new_message, [&](int) {
            editors.push_back(new Child("EDMAIL"));
            add_child(f, editors.back());
            return true;
        });
        auto drop = [&](const QStringList& files) {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& p : files) urls << QUrl::fromLocalFile(p);
            data.setUrls(urls);
            QDropEvent e(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            // Straight to the window: the application passes drops on only
            // during a real drag.
            static_cast<QObject*>(f)->event(&e);
        };
        // No editor active: a new message window takes them.
        auto* other = new Child;
        add_child(f, other);
        // 5 + 130 = 135 characters, too long to be attached. Placed between two short names, it
        // shows that one rejected file does not stop the ones after it.
        QString longer = QStringLiteral("/tmp/") + QString(130, QChar('x'));
        drop({QStringLiteral("/tmp/a.txt"), longer, QStringLiteral("/tmp/b.zip")});
        QCOMPARE(editors.size(), std::size_t(1));
        QCOMPARE(editors[0]->attachments, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b.zip"}));
        QVERIFY(boxes.saw("error", ui::msg_dropped_path_too_long));
        // The active editor takes the next ones itself.
        drop({QStringLiteral("/tmp/c.txt")});
        QCOMPARE(editors.size(), std::size_t(1));
        // Two from the first drop and one from this one; the number of editors stays at 1.
        QCOMPARE(editors[0]->attachments.size(), std::size_t(3));
        // Without a message window to open: one error, nothing handed.
        ui::unregister_frame_command(ui::cmd_new_message);
        // The list is in order of creation, so the first window is the plain one. The editor is
        // still open but no longer active, and the frame must not fall back on it.
        f->mdi_area()->setActiveSubWindow(f->mdi_area()->subWindowList().first());
        drop({QStringLiteral("/tmp/d.txt")});
        QVERIFY(boxes.saw("error", ui::msg_dropped_no_editor));
        QCOMPARE(other->attachments.size(), std::size_t(0));
        delete f;
    }

    void aboutAndProgramInformation() {
        identity().user_name = "ANN";
        identity().home_dir = "/home/ann/mail";
        std::string info = ui::program_information();
        // The leading lines as they stand, then filled lines, CR LF between.
        QVERIFY(info.rfind("Dovrel Mail for Linux\r\nProgram information\r\nVersion: v2.31", 0) == 0);
        for (const char* line : {"Mode: Standalone\r\n", "User: ANN\r\n",
                                 "Home mailbox directory: /home/ann/mail\r\n", "Internet mailer: Disabled\r\n"})
            QVERIFY2(info.find(line) != std::string::npos, line);

        auto* f = new ui::FrameWindow;
        // The dialogs are modal, so their handlers have to be queued before the command is sent.
        // They are used in the order in which the dialogs appear.
        test::DialogWatcher watch;
        QString shown_info;
        watch.then([](QDialog* about) {
            QCOMPARE(static_cast<QLabel*>(ui::dialog_item(about, 101))->text(),
                     QStringLiteral("v2.31 for Win32, Apr 10 1996"));
            // Each of these clicks opens another dialog on top of this one. The next queued
            // handler closes it, and only then does the click return.
            test::click(about, 505);  // Info
            test::click(about, 504);  // the picture: credits
            test::click(about, ui::id_ok);
        });
        watch.then([&](QDialog* ainfo) {
            shown_info = static_cast<QPlainTextEdit*>(ui::dialog_item(ainfo, 101))->toPlainText();
            test::click(ainfo, ui::id_ok);
        });
        watch.then([](QDialog* blurb) { test::click(blurb, ui::id_ok); });
        ui::send_message(f->window(), ui::msg_command, ui::cmd_about);
        // Can be compared directly, because sending the command returns only after the last dialog
        // has closed.
        QCOMPARE(watch.shown, (QStringList{QStringLiteral("ABOUT"), QStringLiteral("AINFO"), QStringLiteral("BLURB")}));
        QVERIFY(shown_info.contains(QStringLiteral("User: ANN")));
        delete f;
        identity().home_dir.clear();
    }

    void selectAllInTheFocusedField() {
        auto* f = new ui::FrameWindow;
        f->show();
        auto* child = new Child;
        auto* edit = new QLineEdit(QStringLiteral("some text"), child);
        add_child(f, child);
        edit->setFocus();
        // A widget gets the keyboard focus only in an active window, and this may take a few
        // events, hence the wait below.
        QApplication::setActiveWindow(f);
        QTRY_VERIFY(edit->hasFocus());
        ui::send_message(f->window(), ui::msg_command, ui::cmd_select_all);
        QCOMPARE(edit->selectedText(), QStringLiteral("some text"));
        // The frame dealt with the command in the focused field itself, so it must not reach the
        // document window as well.
        QVERIFY(child->commands.empty());
        // Without an edit control in the focus the document window gets it.
        edit->clearFocus();
        child->setFocus();
        ui::send_message(f->window(), ui::msg_command, ui::cmd_select_all);
        QCOMPARE(child->commands, std::vector<int>{ui::cmd_select_all});
        delete f;
    }
};

// Supplies main() with a QApplication and runs the private slots in the order they are declared.
// The moc file is included after it because the Q_OBJECT class is defined in this source and not
// in a header.
QTEST_MAIN(FrameWindowTest)
#include "frame_window_test.moc"
