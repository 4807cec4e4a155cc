#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QtTest>

#include "startup/identity.h"
#include "startup/settings.h"
#include "ui/commands.h"
#include "ui/frame_window.h"
#include "ui/messages.h"
#include "ui/qt_host.h"
#include "ui/window.h"
#include "temp_dir.h"
#include "ui_test_support.h"

using namespace dm;

namespace {

// A document window that may refuse to close and records its commands.
class Child : public QWidget {
public:
    bool refuse = false;
    std::vector<int> commands;
    ui::handle h;
    Child() {
        h = ui::register_window(this, "TEST", [this](ui::handle, unsigned msg, ui::wparam w, ui::lparam) -> long {
            if (msg != ui::msg_command) return 0;
            commands.push_back(static_cast<int>(w));
            return 1;
        });
    }
    void closeEvent(QCloseEvent* e) override { refuse ? e->ignore() : e->accept(); }
};

}  // namespace

class FrameWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test::open_program_resources()); }
    void init() { settings() = settings_record{}; }

    void opensWithTitleStatusBarAndMenus() {
        test::temp_dir newmail;
        newmail.write("A1.CNM", "Subject: one\r\n\r\nbody\r\n");
        newmail.write("A2.CNM", "Subject: two\r\n\r\nbody\r\n");
        newmail.write("A3.CNM", "Sub");  // an aborted delivery does not count
        identity().user_name = "ANN";
        identity().newmail_dir = newmail.path();
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        QCOMPARE(f->windowTitle(), QStringLiteral("Dovrel Mail"));
        QCOMPARE(ui::window_class(f->window()), std::string("FRAME"));
        QVERIFY(f->findChild<QMdiArea*>(QStringLiteral("MDIClient")));
        QCOMPARE(f->status_field(50), QStringLiteral("Press <F1> for help"));
        QCOMPARE(f->status_field(51), QStringLiteral("ANN"));
        QCOMPARE(f->status_field(52), QStringLiteral("2 new"));
        // Items whose work is not in the program are there but disabled.
        for (int id : {ui::cmd_new_message, ui::cmd_read_new_mail, ui::cmd_general_settings,
                       ui::cmd_about, ui::cmd_local_users}) {
            QVERIFY2(f->command_action(id), qPrintable(QString::number(id)));
            QVERIFY2(!f->command_action(id)->isEnabled(), qPrintable(QString::number(id)));
        }
        QVERIFY(f->command_action(ui::cmd_exit)->isEnabled());
        QVERIFY(f->command_action(ui::cmd_tile)->isEnabled());
        // No user database here: no user management.
        QVERIFY(!f->command_action(ui::cmd_user_management));
        delete f;
        identity().newmail_dir.clear();
    }

    void hostStatusAndProgressReachTheStatusBar() {
        ui::QtHost host;
        auto* f = new ui::FrameWindow;
        f->show();
        host.status("Reading folder");
        QCOMPARE(f->status_field(50), QStringLiteral("Reading folder"));
        host.progress(3, 10);
        QVERIFY(ui::dialog_item(f, 104)->isVisible());
        QVERIFY(!ui::dialog_item(f, 50)->isVisible());
        host.progress(0, 0);
        QVERIFY(!ui::dialog_item(f, 104)->isVisible());
        QVERIFY(ui::dialog_item(f, 50)->isVisible());
        delete f;
        host.status("after the frame");  // goes nowhere, harmlessly
    }

    void commandsItDoesNotServeGoToTheActiveChild() {
        auto* f = new ui::FrameWindow;
        f->show();
        auto* child = new Child;
        QMdiSubWindow* sub = f->mdi_area()->addSubWindow(child);
        sub->show();
        f->mdi_area()->setActiveSubWindow(sub);
        QCOMPARE(ui::send_message(f->window(), ui::msg_command, ui::cmd_print), 1L);
        QCOMPARE(child->commands, std::vector<int>{ui::cmd_print});
        // 1126 closes the child named by its handle.
        QPointer<QMdiSubWindow> gone = sub;
        ui::send_message(f->window(), ui::msg_close_child, 0, static_cast<ui::lparam>(child->h));
        QTRY_VERIFY(!gone || !gone->isVisible());
        delete f;
    }

    void exitClosesChildrenAndStoresTheGeometry() {
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->setGeometry(40, 50, 640, 480);
        f->show();
        auto* keeper = new Child;
        keeper->refuse = true;
        f->mdi_area()->addSubWindow(keeper)->show();

        // A child that refuses keeps everything open.
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        QCoreApplication::processEvents();
        QVERIFY(f);
        QVERIFY(f->isVisible());
        QCOMPARE(settings().main_geometry, (quad{}));

        keeper->refuse = false;
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        QTRY_VERIFY(!f);
        QCOMPARE(settings().main_maximised, false);
        QCOMPARE(settings().main_geometry, (quad{40, 50, 640, 480}));
    }

    void maximisedStateIsStored() {
        auto* f = new ui::FrameWindow;
        f->showMaximized();
        QTRY_VERIFY(f->isMaximized());
        QPointer<ui::FrameWindow> p = f;
        f->close();
        QTRY_VERIFY(!p);
        QVERIFY(settings().main_maximised);
    }

    void savedRectangleIsRestoredAndFitted() {
        settings().main_geometry = {30, 40, 500, 300};
        auto* f = new ui::FrameWindow;
        QCOMPARE(f->geometry(), QRect(30, 40, 500, 300));
        delete f;

        QSize screen(800, 600);
        QCOMPARE(ui::fit_saved_rect(QRect(30, 40, 500, 300), screen), QRect(30, 40, 500, 300));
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
        for (int i = 0; i < 20 && went_on; ++i) went_on = host.yield_messages();
        QVERIFY(!went_on);
        QVERIFY(f);
        QTRY_VERIFY(!f);
    }
};

QTEST_MAIN(FrameWindowTest)
#include "frame_window_test.moc"
