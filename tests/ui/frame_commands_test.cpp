// The main window with real document windows in it: ending the program
// with a reader open, commands that nobody serves, controls and keys that
// follow their commands, and the keys of every menu in each kind of window.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <csignal>

#include "folder_test_support.h"
#include "store/desktop_file.h"
#include "ui/frame/button_panel.h"
#include "ui/frame/desktop.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/main_menu.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_window.h"
#include "ui/kit/close_on_signal.h"
#include "ui/kit/commands.h"
#include "ui/kit/messages.h"

using namespace dm;
using dm::test::stored_message;

namespace {

const std::vector<stored_message> two = {
    {"Ann Example", "Agenda", 1000, 0x00},
    {"Bob Sample", "Minutes", 2000, 0x80},
};

// A folder window over `path` inside the frame, with its first line current.
ui::FolderWindow* open_folder(const std::string& path) {
    ui::FolderWindow* w = ui::folder_window_of(ui::open_folder_window(path));
    if (w) w->list()->setCurrentIndex(w->model()->index(0));
    return w;
}

// Opens the folder window's current line in a reader.
ui::handle open_reader(ui::FolderWindow* w) {
    QTest::keyClick(w->list(), Qt::Key_Return);
    auto readers = ui::windows_of_class("READER");
    return readers.empty() ? ui::no_window : readers.back();
}

}  // namespace

class FrameCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test::open_program_resources()); }
    void cleanup() { ui::close_button_panel(); }

    void theProgramEndsWithAReaderOpen_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("File, Exit") << QStringLiteral("exit");
        QTest::newRow("SIGTERM") << QStringLiteral("sigterm");
        QTest::newRow("log-out") << QStringLiteral("session");
    }
    void theProgramEndsWithAReaderOpen() {
        QFETCH(QString, how);
        test::mailbox mb;
        settings().save_desktop = true;
        ui::register_desktop_class("FOLDER", [](const desktop_record& r) {
            return ui::restore_folder_window(r.data, r.title, r.minimised);
        });
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", two);
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        ui::FolderWindow* w = open_folder(work);
        QVERIFY(w);
        QVERIFY(ui::open_folder_manager() != ui::no_window);
        QVERIFY(open_reader(w) != ui::no_window);
        // The reader keeps its folder window open while the program runs.
        QVERIFY(!w->close());
        QVERIFY(mb.host.saw_error(46));
        mb.host.boxes.clear();

        if (how == QLatin1String("exit")) {
            ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        } else if (how == QLatin1String("sigterm")) {
            ui::close_main_window_on_signals();
            ::raise(SIGTERM);
        } else {
            QVERIFY(ui::close_main_window());
        }
        QTRY_VERIFY(!f);
        QVERIFY(!mb.host.saw_error(46));
        QVERIFY(!ui::program_closing());
        // The desktop as it was: the folder window and the folder manager.
        QStringList classes;
        for (const desktop_record& r : read_desktop_file(ui::desktop_path()))
            classes << QString::fromStdString(r.class_name);
        classes.sort();
        QCOMPARE(classes, (QStringList{QStringLiteral("FOLDER"), QStringLiteral("FOLMAN")}));
    }
};

QTEST_MAIN(FrameCommandsTest)
#include "frame_commands_test.moc"
