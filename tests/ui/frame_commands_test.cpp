// The main window with real document windows in it: ending the program
// with a reader open, commands that nobody serves, controls and keys that
// follow their commands, and the keys of every menu in each kind of window.
#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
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
#include "ui/kit/document_commands.h"
#include "ui/kit/document_windows.h"
#include "ui/readers/reader_view.h"
#include "ui/readers/reader_window.h"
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

// The menu items of a menu bar that answer a key, with the key.
std::vector<std::pair<QAction*, QKeySequence>> keyed_items(QMenuBar* bar) {
    std::vector<std::pair<QAction*, QKeySequence>> out;
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
            if (a->menu()) walk(a->menu());
            QKeySequence k = a->shortcut();
            // An item that only shows a key of the main window's menu.
            if (k.isEmpty() && a->text().contains(QChar('\t')))
                k = QKeySequence(a->text().section(QChar('\t'), 1), QKeySequence::NativeText);
            if (!k.isEmpty()) out.emplace_back(a, k);
        }
    };
    for (QAction* top : bar->actions())
        if (top->menu()) walk(top->menu());
    return out;
}

QMdiSubWindow* sub_window_of(ui::handle h) {
    for (QWidget* w = ui::window_widget(h); w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
    return nullptr;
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

    void aCommandNobodyServesEnds() {
        test::mailbox mb;
        settings().panel_style = 0;  // the floating row of buttons
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        ui::show_button_panel(f, 0);
        QWidget* panel = ui::panel_dialog();
        QVERIFY(panel);
        auto* new_message = qobject_cast<QPushButton*>(ui::dialog_item(panel, 101));
        // No editor in the program: the button is off like its menu item,
        // and the command, sent all the same, ends.
        QVERIFY(!new_message->isEnabled());
        QVERIFY(!f->command_action(ui::cmd_new_message)->isEnabled());
        ui::send_message(ui::window_handle(panel), ui::msg_command, 101);
        QCOMPARE(ui::send_message(f->window(), ui::msg_command, ui::cmd_new_message), 0L);
        QVERIFY(ui::dialog_item(panel, 102)->isEnabled());  // read new mail is served

        int ran = 0;
        ui::register_frame_command(ui::cmd_new_message, [&](int) { return ++ran, true; });
        QVERIFY(new_message->isEnabled());
        new_message->click();
        QCOMPARE(ran, 1);
        ui::unregister_frame_command(ui::cmd_new_message);
        QVERIFY(!new_message->isEnabled());
        delete f;
    }

    void controlsAndKeysFollowTheirCommands() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", two);
        settings().panel_style = 2;  // the toolbar
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        ui::show_button_panel(f, 0);
        QWidget* bar = ui::panel_dialog();
        QVERIFY(bar);
        auto on = [&](int id) { return ui::dialog_item(bar, id)->isEnabled(); };
        // The frame's own commands are served; the rest have no part of the
        // program behind them, and with no document window nothing takes
        // the editing buttons.
        for (int id : {802, 803}) QVERIFY2(on(id), qPrintable(QString::number(id)));
        for (int id : {801, 804, 805, 806, 807, 808, 820, 821, 822, 823, 824, 825, 826})
            QVERIFY2(!on(id), qPrintable(QString::number(id)));

        // A feature that registers its command lights the button at once.
        ui::register_frame_command(ui::cmd_address_books, [](int) { return true; });
        QVERIFY(on(804));
        QVERIFY(f->command_action(ui::cmd_address_books)->isEnabled());
        ui::unregister_frame_command(ui::cmd_address_books);
        QVERIFY(!on(804));

        // A folder window offers its list font, not printing (yet).
        QVERIFY(open_folder(work));
        QVERIFY(on(824));
        for (int id : {820, 821, 822, 823, 825, 826}) QVERIFY2(!on(id), qPrintable(QString::number(id)));

        // No help in the program: F1 does nothing and is not promised.
        QAction* help = f->command_action(ui::cmd_specific_help);
        QVERIFY(!help->isEnabled());
        QCOMPARE(f->status_field(50), QString());
        ui::register_frame_command(ui::cmd_specific_help, [](int) { return true; });
        QVERIFY(help->isEnabled());
        QCOMPARE(f->status_field(50), QStringLiteral("Press <F1> for help"));
        ui::unregister_frame_command(ui::cmd_specific_help);
        QCOMPARE(f->status_field(50), QString());
        delete f;
    }

    void everyKeyOfTheMenusRunsItsCommand() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Ambiguous shortcut")));
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", two);
        // The frame's commands that no part of the program serves yet get a
        // handler, so that their keys have something to run.
        const int unserved[] = {ui::cmd_new_message, ui::cmd_print, ui::cmd_general_settings, ui::cmd_local_users,
                                ui::cmd_address_books, ui::cmd_distribution_lists, ui::cmd_logged_in_users,
                                ui::cmd_specific_help};
        for (int id : unserved) ui::register_frame_command(id, [](int) { return true; });
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        test::DialogWatcher watcher;
        for (int n = 0; n < 100; ++n) watcher.then([](QDialog* d) { d->reject(); });

        ui::FolderWindow* folder = open_folder(work);
        QVERIFY(folder);
        ui::handle reader = open_reader(folder);
        QVERIFY(reader != ui::no_window);
        ui::handle manager = ui::open_folder_manager();
        const std::pair<const char*, ui::handle> kinds[] = {
            {"main window", ui::no_window}, {"folder window", folder->window()}, {"reader", reader},
            {"folder manager", manager}};
        for (const auto& [kind, h] : kinds) {
            auto bring_up = [&, h = h] {
                // A dialog the command opened has taken the activation.
                f->activateWindow();
                (void)QTest::qWaitForWindowActive(f);
                if (QMdiSubWindow* sub = sub_window_of(h)) {
                    f->mdi_area()->setActiveSubWindow(sub);
                    QWidget* w = sub->widget();
                    if (w->focusPolicy() == Qt::NoFocus && !w->focusProxy()) w = w->nextInFocusChain();
                    w->setFocus();
                } else {
                    f->mdi_area()->setActiveSubWindow(nullptr);
                    f->mdi_area()->setFocus();
                }
            };
            bring_up();
            std::vector<std::pair<QAction*, QKeySequence>> items = keyed_items(f->menuBar());
            if (QMdiSubWindow* sub = sub_window_of(h))
                for (QMenuBar* own : sub->findChildren<QMenuBar*>())
                    for (auto& item : keyed_items(own)) items.push_back(item);
            for (auto& [item, key] : items) {
                if (!item->isEnabled()) continue;
                // A key the item only shows is run by the main window's item.
                QAction* runs = item;
                if (item->shortcut().isEmpty()) runs = f->command_action(ui::main_window_key_command(key));
                QVERIFY2(runs, qPrintable(key.toString()));
                QSignalSpy spy(runs, &QAction::triggered);
                QWidget* focus = QApplication::focusWidget();
                QVERIFY2(focus, kind);
                QTest::keySequence(focus, key);
                QVERIFY2(spy.count() == 1, qPrintable(QStringLiteral("%1 in the %2 (%3)")
                                                          .arg(key.toString(), QString::fromLatin1(kind),
                                                               item->text())));
                bring_up();  // the command may have opened another window
            }
        }

        // Select all reaches the window in use: every line of the folder
        // window, every line of the reader.
        f->mdi_area()->setActiveSubWindow(sub_window_of(folder->window()));
        folder->list()->setFocus();
        QTest::keySequence(folder->list(), QKeySequence(QStringLiteral("Ctrl+A")));
        QCOMPARE(folder->list()->selectionModel()->selectedRows().size(), 2);
        ui::ReaderWindow* r = ui::reader_of(reader);
        QVERIFY(r);
        f->mdi_area()->setActiveSubWindow(sub_window_of(reader));
        r->line_pane()->setFocus();
        r->line_pane()->clear_selection();
        QTest::keySequence(r->line_pane(), QKeySequence(QStringLiteral("Ctrl+A")));
        QCOMPARE(r->line_pane()->selected_rows().size(), r->line_pane()->lines()->size());
        for (int id : unserved) ui::unregister_frame_command(id);
        delete f;
    }

    void theOpenNewMailWindowTakesInWhatThePollFinds() {
        test::mailbox mb;
        auto deliver = [&](const std::string& name, const std::string& subject) {
            QVERIFY(write_file_atomic(path_join(mb.newmail, name),
                                      "From: Ann <ann@example.org>\r\nSubject: " + subject + "\r\n\r\nbody\r\n"));
        };
        deliver("A1.CNM", "one");
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", two);
        settings().poll_time = 3;  // a count every other tick
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        auto poll = [&] {
            for (int i = 0; i < 2; ++i) ui::send_message(f->window(), ui::msg_timer, ui::timer_main_poll);
        };
        ui::FolderWindow* newmail = ui::folder_window_of(ui::open_new_mail_folder());
        QVERIFY(newmail);
        QCOMPARE(newmail->model()->rowCount(), 1);
        // Another window in front, as after the desktop came back.
        QVERIFY(open_folder(work));
        deliver("A2.CNM", "two");
        poll();
        QCOMPARE(f->status_field(52), QStringLiteral("2 new"));
        QCOMPARE(newmail->model()->rowCount(), 2);
        // In front, it takes in arrivals at every poll as well.
        f->mdi_area()->setActiveSubWindow(sub_window_of(newmail->window()));
        deliver("A3.CNM", "three");
        poll();
        QCOMPARE(newmail->model()->rowCount(), 3);
        QCOMPARE(f->status_field(52), QStringLiteral("3 new"));
        delete f;
    }

    void newWindowsOpenInsideTheVisibleArea() {
        struct { int n; QSize window, area; QPoint at; } cases[] = {
            {0, {400, 300}, {800, 600}, {0, 0}},
            {3, {400, 300}, {800, 600}, {60, 60}},
            // 300 pixels below fit 15 steps: the 16th starts at the top again.
            {15, {400, 300}, {800, 600}, {300, 300}},
            {16, {400, 300}, {800, 600}, {0, 0}},
            {17, {400, 300}, {800, 600}, {20, 20}},
            // A window larger than the area opens at the top left.
            {5, {900, 300}, {800, 600}, {0, 0}},
        };
        for (const auto& c : cases)
            QCOMPARE(ui::cascade_position(c.n, 20, c.window, c.area), c.at);

        test::mailbox mb;
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->resize(690, 500);
        f->show();
        const QRect visible = f->mdi_area()->viewport()->rect();
        for (int n = 0; n < 12; ++n) {
            std::string path = test::write_folder(mb.home, "F" + std::to_string(n) + ".DMM", "F", two);
            ui::FolderWindow* w = open_folder(path);
            QVERIFY(w);
            QMdiSubWindow* sub = sub_window_of(w->window());
            QVERIFY2(visible.contains(sub->geometry()), qPrintable(QString::number(n)));
        }
        delete f;
    }
};

QTEST_MAIN(FrameCommandsTest)
#include "frame_commands_test.moc"
