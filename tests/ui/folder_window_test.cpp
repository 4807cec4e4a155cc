// Folder windows driven through clicks, keys and their messages.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "folder_test_support.h"
#include "store/folder_check.h"
#include "store/folder_sort.h"
#include "store/message_ops.h"
#include "store/quick_folders.h"
#include "ui/kit/commands.h"
#include "ui/folders/extract_dialog.h"
#include "ui/folders/find_dialog.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_manager.h"
#include "ui/folders/folder_window.h"
#include "ui/controls/gsbn_button.h"
#include "ui/kit/messages.h"

using namespace dm;
using dm::test::stored_message;

namespace {

// Callers do not own the window: the mailbox deletes whatever is still open when the slot ends.
ui::FolderWindow* open(const std::string& path) {
    ui::handle h = ui::open_folder_window(path);
    return ui::folder_window_of(h);
}

// Rows are positions in the shown order, not entries of the index file. The first row named
// becomes the current line, with NoUpdate so that this does not alter the selection just made; an
// empty list clears the selection and leaves the current line.
void select_rows(ui::FolderWindow* w, std::initializer_list<int> rows) {
    auto* sel = w->list()->selectionModel();
    sel->clearSelection();
    for (int r : rows) sel->select(w->model()->index(r), QItemSelectionModel::Select);
    if (rows.size()) sel->setCurrentIndex(w->model()->index(*rows.begin()), QItemSelectionModel::NoUpdate);
}

// Reads the index file from disk, so a check on the result proves that a change was saved and not
// just shown. Entries come in stored order: for the messages below, 0 is Lunch, 1 Budget 2026 and
// 2 Agenda, whatever the window's sorting.
std::vector<message_summary> index_of(const std::string& dmm) {
    std::vector<message_summary> out;
    test::require(read_index(dmm, out), "read_index");
    return out;
}

// Answers the program's file dialog with a file name.
void name_file(QDialog* d, const std::string& path) {
    // A QCOMPARE that fails returns from this helper, so nothing is typed when another dialog is
    // up; the test slot itself runs on.
    QCOMPARE(d->objectName(), QStringLiteral("OPEN"));
    test::type_into(d, 101, QString::fromStdString(path));
    test::click(d, 1);
}

// Drags the selection of `from` from its first selected line to a point
// on the screen, with these keys held at the drop.
void drag_to(ui::FolderWindow* from, QPoint global, Qt::KeyboardModifiers mods = {}) {
    QWidget* vp = from->list()->viewport();
    int row = from->model()->selected_rows().front();
    QPoint start = from->list()->visualRect(from->model()->index(row)).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, start);
    // A point 30 pixels beyond both edges of the viewport; the list has to take the move there as
    // a drag.
    QPoint outside(vp->width() + 30, vp->height() + 30);
    QTest::mouseMove(vp, outside);
    QVERIFY(from->list()->dragging());
    // While a drag holds the mouse, the window system hands the release to
    // the grabbing widget, wherever the pointer is.
    QWidget* to = QWidget::mouseGrabber() ? QWidget::mouseGrabber() : vp;
    // QTest takes positions in the coordinates of the widget it sends to, hence the conversion
    // from the screen point.
    QTest::mouseRelease(to, Qt::LeftButton, mods, to->mapFromGlobal(global));
    QVERIFY(!from->list()->dragging());
}

// Gives a screen point, as drag_to expects. The row has to be in view: visualRect of a line
// scrolled away lies outside the viewport, and the drop would land elsewhere.
QPoint centre_of_row(QListView* list, int row) {
    return list->viewport()->mapToGlobal(list->visualRect(list->model()->index(row, 0)).center());
}

// The dates 300, 100 and 200 make newest first show entries 0, 2, 1: Lunch, Agenda, Budget 2026.
// Agenda is the one unread message, and its body holds the word Budget, which its header lacks. A
// changed date or text shifts the lists expected below.
const std::vector<stored_message> three = {
    {"ann", "Lunch", 300, 0x80, 0, "Where shall we eat?\nLunch at noon.\n"},
    {"bob", "Budget 2026", 100, 0x80, 0, "The budget is agreed.\n"},
    {"cy", "Agenda", 200, 0, 0, "Budget: none.\nNothing else.\n"},
};

}  // namespace

// Each slot makes a mailbox first. Its constructor sets the global identity, settings and
// resources anew, and its destructor deletes the remaining top-level windows and releases the
// folder numbers. Declared first, it is destroyed last, after the slot's other locals.
class FolderWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opensSortedWithTitleAndCaptionsThatSort() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        auto* w = open(work);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Work (3 messages)"));
        QCOMPARE(test::subjects(w->list()), (QStringList{"Lunch", "Agenda", "Budget 2026"}));
        QVERIFY(std::find(mb.host.statuses.begin(), mb.host.statuses.end(), "Sorting...") != mb.host.statuses.end());
        // The captions are caption buttons 40-42; Subject sorts by subject.
        auto* subject = w->findChild<ui::GsbnButton*>(QStringLiteral("id_41"));
        QVERIFY(subject);
        QCOMPARE(subject->params().label, QStringLiteral("Subject"));
        QTest::mouseClick(subject, Qt::LeftButton);
        QCOMPARE(test::subjects(w->list()), (QStringList{"Agenda", "Budget 2026", "Lunch"}));
        // The low byte of folder_display keeps the chosen order: 4 is by subject with the newest
        // first among equal ones.
        QCOMPARE(settings().folder_display & 0xFF, 4);
        // The sort commands run from 270, so 273 is order 3. The senders ann, bob and cy belong to
        // Lunch, Budget 2026 and Agenda, which gives the next line's list.
        ui::send_message(w->window(), ui::msg_command, 273);  // by sender
        QCOMPARE(test::subjects(w->list()), (QStringList{"Lunch", "Budget 2026", "Agenda"}));
        // Unread first is laid over the order in force: Agenda is last by sender, but as the one
        // unread message it comes to the front.
        ui::send_message(w->window(), ui::msg_command, ui::cmd_unread_first);
        QCOMPARE(test::subjects(w->list()).front(), QStringLiteral("Agenda"));
        // Opening the folder again brings the same window forward.
        QCOMPARE(ui::open_folder_window(work), w->window());

        std::string one = test::write_folder(mb.home, "ONE.DMM", "Single", {three[0]});
        QCOMPARE(open(one)->windowTitle(), QStringLiteral("Single (1 message)"));
    }

    void damagedIndexIsReportedAndWhatCanBeReadIsShown() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        std::string index = read_file(index_path_of(work)).value();
        // Three summaries of 118 bytes make 354; with 50 more the file is 404 bytes long, not a
        // multiple of 118. The length check reports that, and the three whole records still load.
        QVERIFY(write_file_atomic(index_path_of(work), index + std::string(50, '\xff')));
        auto* w = open(work);
        QVERIFY(w);
        QVERIFY(mb.host.saw_error(271));
        QCOMPARE(mb.host.boxes.front().a, check_text(check_index_length));
        QCOMPARE(w->model()->rowCount(), 3);

        QCOMPARE(ui::open_folder_window(mb.file("MISSING.DMM")), ui::no_window);
        QVERIFY(mb.host.saw_error(280));
    }

    void commandKeysAndQuickFolders() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        std::string archive = test::write_folder(mb.home, "ARCH.DMM", "Archive", {});
        // Both slots name the same folder and differ in the last field: 0 moves the message, 1
        // copies it. Archive grows either way, but only a move takes a line out of Work.
        settings().quick_folders[0] = {"ARCH.DMM", 0, 0};
        settings().quick_folders[1] = {"ARCH.DMM", 0, 1};
        auto* w = open(work);
        select_rows(w, {0});
        // Without Ctrl the digits act only when field 83 allows it.
        QTest::keyClick(w->list(), Qt::Key_1);
        QCOMPARE(w->model()->rowCount(), 3);
        settings().quick_folder_options = 1;
        QTest::keyClick(w->list(), Qt::Key_1);
        QCOMPARE(w->model()->rowCount(), 2);
        QCOMPARE(message_count(archive), 1L);
        QCOMPARE(mb.host.statuses.back(), std::string("Quick-moved to 'Archive'."));
        select_rows(w, {0});
        // Commands for quick folders count up from 311, so 312 is slot index 1 and 316 slot index
        // 5. No folder is set for index 5, hence the beep below.
        ui::send_message(w->window(), ui::msg_command, 312);  // quick folder 2 copies
        QCOMPARE(w->model()->rowCount(), 2);
        QCOMPARE(message_count(archive), 2L);
        QCOMPARE(mb.host.statuses.back(), std::string("Quick-copied to 'Archive'."));
        // Undefined slots beep.
        int beeps = mb.host.beeps;
        ui::send_message(w->window(), ui::msg_command, 316);
        QCOMPARE(mb.host.beeps, beeps + 1);

        // "D" deletes after the question; "." too; without confirmation at once.
        test::DialogWatcher watcher;
        // The answer is queued before the key is pressed, because a modal box runs its own event
        // loop and the key press does not return until the box is closed.
        watcher.then([](QDialog* d) { test::press(d, QMessageBox::No); });
        select_rows(w, {0});
        QTest::keyClick(w->list(), Qt::Key_D);
        QCOMPARE(w->model()->rowCount(), 2);
        watcher.then([](QDialog* d) { test::press(d, QMessageBox::Yes); });
        QTest::keyClick(w->list(), Qt::Key_D);
        QCOMPARE(w->model()->rowCount(), 1);
        settings().no_delete_confirm = true;
        select_rows(w, {0});
        QTest::keyClick(w->list(), Qt::Key_Period);
        QCOMPARE(w->model()->rowCount(), 0);
        QCOMPARE(w->windowTitle(), QStringLiteral("Work (0 messages)"));
        QCOMPARE(message_count(work), 0L);
        // Three delete keys brought up two boxes: with no_delete_confirm set the last one asked
        // nothing.
        QCOMPARE(watcher.shown.size(), 2);
    }

    void findMarksOrOpensMatches() {
        test::mailbox mb;
        auto* w = open(test::write_folder(mb.home, "WORK.DMM", "Work", three));
        // Runs the dialog once and returns the subjects then selected. Item 102 limits the search
        // to the headers and 103 marks all matches. The watcher lives for one call, so no answer
        // is left over for the next.
        auto find = [&](const QString& text, bool headers, bool all) {
            test::DialogWatcher watcher;
            watcher.then([=](QDialog* d) {
                test::type_into(d, 101, text);
                static_cast<QCheckBox*>(ui::dialog_item(d, 102))->setChecked(headers);
                static_cast<QCheckBox*>(ui::dialog_item(d, 103))->setChecked(all);
                test::click(d, 1);
            });
            ui::send_message(w->window(), ui::msg_command, ui::cmd_find);
            QStringList out;
            for (int r : w->model()->selected_rows()) out << test::subjects(w->list())[r];
            return out;
        };
        // Case does not matter and the whole message is searched: Agenda matches through its body
        // line. Limited to the headers, the next search drops it.
        QCOMPARE(find("budget", false, true), (QStringList{"Agenda", "Budget 2026"}));
        QCOMPARE(find("budget", true, true), (QStringList{"Budget 2026"}));
        QCOMPARE(find("Subject: L*", true, true), (QStringList{"Lunch"}));
        int beeps = mb.host.beeps;
        QCOMPARE(find("ZEBRA*", false, true), (QStringList{"Lunch"}));  // no match: the selection stays
        QCOMPARE(mb.host.beeps, beeps + 1);
        // Without "mark all" the first match is chosen; find again goes on.
        QCOMPARE(find("budget", false, false), (QStringList{"Agenda"}));
        // No dialog opens for this: the text budget is used again, and the search goes on after
        // Agenda, the current match.
        ui::send_message(w->window(), ui::msg_command, ui::cmd_find_again);
        QCOMPARE(test::subjects(w->list())[w->model()->selected_rows().front()], QStringLiteral("Budget 2026"));
    }

    void extractWritesUniqueSingleOrAskedFiles() {
        test::mailbox mb;
        auto* w = open(test::write_folder(mb.home, "WORK.DMM", "Work", three));
        QStringList order = test::subjects(w->list());
        // Maps a shown row to its message: rows 0, 1, 2 are entries 0, 2, 1 of the folder under
        // newest first. message_text_of rebuilds the exact text stored, so the extracted files can
        // be compared whole.
        auto text_of_row = [&](int r) { return test::message_text_of(three[r == 0 ? 0 : r == 1 ? 2 : 1]); };
        std::string out = mb.dir.file("out");
        QVERIFY(make_directories(out));
        // Two dialogs follow each other, first the options and then the file name, and both
        // answers are queued before the command is sent. Button 103 writes a file for each
        // message, 101 one file for all.
        auto extract = [&](int mode_button, bool append, const std::string& first) {
            select_rows(w, {0, 1, 2});
            test::DialogWatcher watcher;
            watcher.then([=](QDialog* d) {
                static_cast<QRadioButton*>(ui::dialog_item(d, mode_button))->setChecked(true);
                static_cast<QCheckBox*>(ui::dialog_item(d, 104))->setChecked(append);
                test::click(d, 1);
            });
            watcher.then([=](QDialog* d) { name_file(d, first); });
            ui::send_message(w->window(), ui::msg_command, ui::cmd_extract);
        };
        extract(103, false, path_join(out, "MSG.TXT"));
        QCOMPARE(read_file(path_join(out, "MSG.TXT")).value(), text_of_row(0));
        QCOMPARE(read_file(path_join(out, "MSG.001")).value(), text_of_row(1));
        QCOMPARE(read_file(path_join(out, "MSG.002")).value(), text_of_row(2));
        // A second run passes over the names that exist now.
        std::string other = mb.dir.file("other");
        QVERIFY(make_directories(other));
        // With MSG.001 taken beforehand, row 1 moves on to MSG.002 and row 2 to MSG.003, and the
        // old file keeps its contents.
        mb.dir.write("other/MSG.001", "kept");
        extract(103, false, path_join(other, "MSG.TXT"));
        QCOMPARE(read_file(path_join(other, "MSG.001")).value(), std::string("kept"));
        QCOMPARE(read_file(path_join(other, "MSG.002")).value(), text_of_row(1));
        QCOMPARE(read_file(path_join(other, "MSG.003")).value(), text_of_row(2));

        extract(101, false, path_join(out, "ALL.TXT"));
        // The separator stands after every message, the last one included, so there are as many
        // separators as messages.
        QCOMPARE(read_file(path_join(out, "ALL.TXT")).value(),
                 text_of_row(0) + "\r\n-- End --\r\n" + text_of_row(1) + "\r\n-- End --\r\n" + text_of_row(2) +
                     "\r\n-- End --\r\n");

        extract(101, false, "/proc/ALL.TXT");  // a directory where no file can be made
        QVERIFY(mb.host.saw_error(179));

        // Uuencoded data of the current message goes to a file of its own,
        // under the name stored with it unless the user changes it.
        std::string uu = test::write_folder(mb.home, "UU.DMM", "Encoded",
                                            {{"ann", "file", 1, 0x80, 0, "begin 644 ../HELLO.TXT\n&:&5L;&\\*\n`\nend\n"}});
        auto* u = open(uu);
        select_rows(u, {0});
        QString proposed;
        test::DialogWatcher watcher;
        // The proposed name has to be read before name_file types over it. It is captured by
        // reference to reach the check below.
        watcher.then([&](QDialog* d) {
            proposed = static_cast<QLineEdit*>(ui::dialog_item(d, 101))->text();
            name_file(d, path_join(out, "HELLO.TXT"));
        });
        ui::send_message(u->window(), ui::msg_command, ui::cmd_uudecode);
        QVERIFY(proposed.endsWith(QStringLiteral("HELLO.TXT")));
        QCOMPARE(read_file(path_join(out, "HELLO.TXT")).value_or("?"), std::string("hello\n"));
    }

    void flagsColourAndReadStateAreSaved() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        auto* w = open(work);
        select_rows(w, {0});  // "Lunch", read, index entry 0
        test::DialogWatcher watcher;
        // The dialog has to mirror the stored flags first: 105 is ticked because Lunch is read,
        // 110 is not because it is not urgent. Then both are reversed and confirmed with button 1.
        watcher.then([](QDialog* d) {
            QVERIFY(static_cast<QCheckBox*>(ui::dialog_item(d, 105))->isChecked());  // read
            QVERIFY(!static_cast<QCheckBox*>(ui::dialog_item(d, 110))->isChecked());
            static_cast<QCheckBox*>(ui::dialog_item(d, 105))->setChecked(false);
            static_cast<QCheckBox*>(ui::dialog_item(d, 110))->setChecked(true);  // urgent
            test::click(d, 1);
        });
        ui::send_message(w->window(), ui::msg_command, ui::cmd_message_flags);
        // The whole flag word is compared, so this also shows that read was cleared and no other
        // bit appeared.
        QCOMPARE(index_of(work)[0].flags, flag_urgent);
        watcher.then([](QDialog* d) {
            static_cast<QCheckBox*>(ui::dialog_item(d, 101))->setChecked(true);
            test::click(d, 2);
        });
        ui::send_message(w->window(), ui::msg_command, ui::cmd_message_flags);
        QCOMPARE(index_of(work)[0].flags, flag_urgent);

        watcher.then([](QDialog* d) {
            static_cast<QRadioButton*>(ui::dialog_item(d, 103))->setChecked(true);
            test::click(d, 1);
        });
        ui::send_message(w->window(), ui::msg_command, ui::cmd_set_colour);
        QCOMPARE(index_of(work)[0].colour, 3);
        // Marking read and unread has to touch flag_read alone; flag_urgent, set above, survives
        // both.
        ui::send_message(w->window(), ui::msg_command, ui::cmd_mark_read);
        QCOMPARE(index_of(work)[0].flags, flag_urgent | flag_read);
        ui::send_message(w->window(), ui::msg_command, ui::cmd_mark_unread);
        QCOMPARE(index_of(work)[0].flags, flag_urgent);

        // An annotation: the note file "A" + the name from its second
        // character, and the annotated flag.
        watcher.then([](QDialog* d) {
            auto* edit = d->findChild<QPlainTextEdit*>();
            QVERIFY(edit);
            edit->setPlainText(QStringLiteral("Call back on Monday"));
            test::click(d, 1);
        });
        ui::send_message(w->window(), ui::msg_command, ui::cmd_annotation);
        // write_folder named the message M0.CNR, so the note is A0.DMN: the M gives way to A and
        // the extension changes.
        QVERIFY(read_file(mb.file("A0.DMN")).value_or("").find("Call back on Monday") != std::string::npos);
        QCOMPARE(index_of(work)[0].flags, flag_urgent | flag_annotated);
        ui::send_message(w->window(), ui::msg_command, ui::cmd_delete_annotation);
        QVERIFY(!file_exists(mb.file("A0.DMN")));
        QCOMPARE(index_of(work)[0].flags, flag_urgent);
    }

    void dragMovesOrCopiesIntoAnotherFolderWindow() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        std::string other = test::write_folder(mb.home, "OTHER.DMM", "Other", {three[0]});
        auto* a = open(work);
        auto* b = open(other);
        // The windows stand one above the other with a gap, so a point in one list lies outside
        // the other window. processEvents lets the geometry take effect before points are mapped.
        a->setGeometry(0, 0, 600, 300);
        b->setGeometry(0, 400, 600, 300);
        QApplication::processEvents();
        select_rows(a, {0, 1});
        drag_to(a, b->list()->viewport()->mapToGlobal(QPoint(50, 10)));
        QCOMPARE(a->model()->rowCount(), 1);
        QCOMPARE(b->model()->rowCount(), 3);
        QCOMPARE(b->windowTitle(), QStringLiteral("Other (3 messages)"));
        QCOMPARE(message_count(work), 1L);
        // With Alt held the message is copied.
        select_rows(a, {0});
        drag_to(a, b->list()->viewport()->mapToGlobal(QPoint(50, 10)), Qt::AltModifier);
        QCOMPARE(a->model()->rowCount(), 1);
        QCOMPARE(b->model()->rowCount(), 4);
        // Onto its own list, or anywhere else: error 247.
        select_rows(a, {0});
        drag_to(a, a->list()->viewport()->mapToGlobal(QPoint(20, 5)));
        QVERIFY(mb.host.saw_error(247));
        QCOMPARE(a->model()->rowCount(), 1);
    }

    void dropOntoTheFolderManager() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        test::write_folder(mb.home, "ARCH.DMM", "Archive", {});
        // The two blank lines come before the entries, so the manager's rows are 0 for ARCH.DMM, 1
        // for TRAY1.DMT and 2 for WORK.DMM. In the tray file the same two places hold Projects and
        // MAIN.DMT.
        mb.dir.write("home/MAIN.DMT", "\r\n\r\nARCH.DMM\r\nTRAY1.DMT\r\nWORK.DMM\r\n");
        mb.dir.write("home/TRAY1.DMT", "Projects\r\nMAIN.DMT\r\n");
        auto* a = open(work);
        a->setGeometry(0, 0, 600, 300);
        auto* m = ui::folder_manager_of(ui::open_folder_manager());
        QVERIFY(m);
        m->setGeometry(0, 400, 400, 300);
        QApplication::processEvents();
        QCOMPARE(m->items()[0].file_name, std::string("ARCH.DMM"));
        select_rows(a, {0});
        // Refused drops keep the selection, so the three drags run on the same selected row. A
        // tray takes no messages and gives error 248, the window's own folder gives 247.
        drag_to(a, centre_of_row(m->list(), 1));  // the tray
        QVERIFY(mb.host.saw_error(248));
        drag_to(a, centre_of_row(m->list(), 2));  // the window's own folder
        QVERIFY(mb.host.saw_error(247));
        QCOMPARE(a->model()->rowCount(), 3);
        drag_to(a, centre_of_row(m->list(), 0));
        QCOMPARE(a->model()->rowCount(), 2);
        QCOMPARE(m->items()[0].count, 1);
    }

    void anOpenedLineShowsInAReaderThatHoldsTheWindow() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        auto* w = open(work);
        // The row in the window and the entry in the index differ: Agenda is row 1 here but entry
        // 2 on disk, and the checks below use both.
        int agenda = test::subjects(w->list()).indexOf(QStringLiteral("Agenda"));  // unread
        w->list()->setCurrentIndex(w->model()->index(agenda));
        QTest::keyClick(w->list(), Qt::Key_Return);
        QCOMPARE(ui::windows_of_class("READER").size(), std::size_t(1));
        QVERIFY(w->model()->summary(agenda)->flags & flag_read);
        QVERIFY(index_of(work)[2].flags & flag_read);
        // While the reader shows its message the window stays.
        QVERIFY(!w->close());
        QVERIFY(mb.host.saw_error(46));
        for (ui::handle r : ui::windows_of_class("READER")) delete ui::window_widget(r);
        QVERIFY(w->close());
    }

    void moveWithTheSelector() {
        test::mailbox mb;
        auto* w = open(test::write_folder(mb.home, "WORK.DMM", "Work", three));
        std::string archive = test::write_folder(mb.home, "ARCH.DMM", "Archive", {});
        select_rows(w, {1, 2});
        test::DialogWatcher watcher;
        watcher.then([](QDialog* d) { test::pick_in_selector(d, QStringLiteral("Archive")); });
        QTest::keyClick(w->list(), Qt::Key_M);
        QCOMPARE(watcher.shown.value(0), QStringLiteral("SELECTORF"));
        QCOMPARE(w->model()->rowCount(), 1);
        QCOMPARE(message_count(archive), 2L);
    }

    void newMailFolderRescansAndFilesReadMailOnClose() {
        test::mailbox mb;
        // Read mail is filed in the main folder on close, so that folder has to exist first.
        QVERIFY(ensure_main_folder());
        mb.dir.write("newmail/A1.CNM", "From: ann\r\nSubject: first\r\n\r\nhello\r\n");
        mb.dir.write("newmail/A2.CNM", "From: bob\r\nSubject: second\r\n\r\nhello\r\n");
        ui::handle h = ui::open_new_mail_folder();
        auto* w = ui::folder_window_of(h);
        QVERIFY(w && w->is_new_mail());
        QCOMPARE(w->windowTitle(), QStringLiteral("New mail folder (2 messages)"));
        mb.dir.write("newmail/A3.CNM", "From: cy\r\nSubject: third\r\n\r\nhello\r\n");
        // A second call returns the same handle, and it also looks at the directory again: A3.CNM,
        // written after the first scan, is now the top line.
        QCOMPARE(ui::open_new_mail_folder(), h);
        QCOMPARE(test::subjects(w->list()).front(), QStringLiteral("third"));
        QCOMPARE(w->model()->rowCount(), 3);
        select_rows(w, {0});
        // Row 0 is the third message, so just A3.CNM is marked read. On closing it goes to the
        // main folder and its file leaves the directory, while the unread A1.CNM stays.
        ui::send_message(h, ui::msg_command, ui::cmd_mark_read);
        QVERIFY(w->close());
        QCOMPARE(message_count(main_folder_path()), 1L);
        QVERIFY(!file_exists(path_join(mb.newmail, "A3.CNM")));
        QVERIFY(file_exists(path_join(mb.newmail, "A1.CNM")));
    }

    void rectangleIsKeptInTheFolderHeader() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        QMdiArea area;
        area.resize(800, 600);
        area.show();
        ui::set_document_area(&area);
        auto* w = open(work);
        QMdiSubWindow* sub = area.subWindowList().value(0);
        QVERIFY(sub);
        sub->setGeometry(30, 40, 400, 250);
        folder_header h;
        // The header stores edges, not sizes: left 30, top 40, right 30 + 400 = 430, bottom 40 +
        // 250 = 290. The condition is retried because the write may come some time after the move.
        QTRY_VERIFY(read_header(work, h) && h.window == (std::array<std::int16_t, 4>{30, 40, 430, 290}));
        sub->close();
        QVERIFY(w);
        QCOMPARE(ui::find_folder_window(work), ui::no_window);
        open(work);
        QCOMPARE(area.activeSubWindow()->geometry(), QRect(30, 40, 400, 250));
        area.activeSubWindow()->close();
        // A window whose left edge lies within 10 pixels of the right edge
        // comes back at 50.
        QVERIFY(read_header(work, h));
        // 795 is 5 pixels from the right edge of the 800 wide area, within the limit of 10. The
        // window is closed at this moment, so it cannot overwrite the changed header.
        h.window = {795, 40, 1195, 290};
        QVERIFY(write_header(work, h));
        open(work);
        QCOMPARE(area.activeSubWindow()->geometry().left(), 50);
        // The program was given a pointer to the area, which ends with this slot, so it is cleared
        // here.
        ui::set_document_area(nullptr);
    }

    void captionsResizeColumnsAndReverseTheSortedOne() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", three);
        auto* w = open(work);
        QVERIFY(w);
        w->resize(700, 300);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* sender = w->findChild<ui::GsbnButton*>(QStringLiteral("id_40"));
        auto* subject = w->findChild<ui::GsbnButton*>(QStringLiteral("id_41"));
        auto* date = w->findChild<ui::GsbnButton*>(QStringLiteral("id_42"));
        QVERIFY(sender && subject && date);
        // Newest first, with a down arrow on the date only.
        QCOMPARE(date->sort_arrow(), -1);
        QCOMPARE(sender->sort_arrow(), 0);

        // Dragging the edge between sender and subject 60 pixels right
        // widens the sender column; the caption follows it and nothing sorts.
        auto* delegate = static_cast<ui::FolderLineDelegate*>(w->list()->itemDelegate());
        // The subject value of the layout moves by as much as the sender column grows, so it
        // serves to measure the drag.
        const int before = delegate->layout().subject;
        const int sender_width = sender->width();
        // Two pixels inside the right edge is where the caption offers resizing; the split cursor
        // after the next move confirms that the point was hit.
        QPoint edge(sender->width() - 2, sender->height() / 2);
        QTest::mouseMove(sender, edge);
        QCOMPARE(sender->cursor().shape(), Qt::SplitHCursor);
        QTest::mousePress(sender, Qt::LeftButton, {}, edge);
        QTest::mouseMove(sender, edge + QPoint(60, 0));
        QTest::mouseRelease(sender, Qt::LeftButton, {}, edge + QPoint(60, 0));
        QCOMPARE(delegate->layout().subject, before + 60);
        QCOMPARE(sender->width(), sender_width + 60);
        QCOMPARE(test::subjects(w->list()), (QStringList{"Lunch", "Agenda", "Budget 2026"}));

        // The sorted column clicked again reverses; sender sorts A to Z
        // first, then Z to A.
        QTest::mouseClick(date, Qt::LeftButton);
        QCOMPARE(test::subjects(w->list()), (QStringList{"Budget 2026", "Agenda", "Lunch"}));
        QCOMPARE(date->sort_arrow(), 1);
        // The click is placed 10 pixels from the left, well away from the edge that resizes. The
        // lines then follow ann, bob, cy, and the arrow leaves the date caption.
        QTest::mouseClick(sender, Qt::LeftButton, {}, QPoint(10, sender->height() / 2));
        QCOMPARE(test::subjects(w->list()), (QStringList{"Lunch", "Budget 2026", "Agenda"}));
        QCOMPARE(sender->sort_arrow(), 1);
        QCOMPARE(date->sort_arrow(), 0);
        QTest::mouseClick(sender, Qt::LeftButton, {}, QPoint(10, sender->height() / 2));
        QCOMPARE(test::subjects(w->list()), (QStringList{"Agenda", "Budget 2026", "Lunch"}));
        QCOMPARE(sender->sort_arrow(), -1);

        // The widths are kept for this folder: a new window takes them up.
        const int kept = delegate->layout().subject;
        w->close();
        QCOMPARE(ui::find_folder_window(work), ui::no_window);
        auto* again = open(work);
        QVERIFY(again);
        again->resize(700, 300);
        again->show();
        QVERIFY(QTest::qWaitForWindowExposed(again));
        auto* d2 = static_cast<ui::FolderLineDelegate*>(again->list()->itemDelegate());
        QCOMPARE(d2->layout().subject, kept);
        // Another folder keeps its shared widths.
        std::string other = test::write_folder(mb.home, "PLAY.DMM", "Play", three);
        auto* third = open(other);
        third->resize(700, 300);
        third->show();
        QVERIFY(QTest::qWaitForWindowExposed(third));
        // The value equals the one measured before the drag, at the same window width of 700, so
        // the change was kept for Work alone.
        QCOMPARE(static_cast<ui::FolderLineDelegate*>(third->list()->itemDelegate())->layout().subject, before);
    }

    // After a sort the selected message is brought into view where the
    // order put it.
    void sortingBringsTheSelectedMessageIntoView() {
        test::mailbox mb;
        std::vector<stored_message> many;
        const int last = 9999;
        // Dates rise with i, so the newest message is number 9999 and heads the newest-first list.
        // The flags keep their default, read.
        for (int i = 0; i <= last; ++i) many.push_back({"sender", "subject " + std::to_string(i), 1000 + i});
        auto* w = open(test::write_folder(mb.home, "MANY.DMM", "Many", many));
        QVERIFY(w);
        w->resize(600, 300);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Newest first: the newest message is the first line.
        select_rows(w, {0});
        ui::send_message(w->window(), ui::msg_command, ui::cmd_sort_first + sort_reverse_date);
        QCOMPARE(w->model()->selected_rows(), std::vector<int>{last});
        // A long list is laid out in batches; the line comes into view once
        // its batch is done.
        QTRY_VERIFY2(w->list()->viewport()->rect().intersects(w->list()->visualRect(w->model()->index(last))),
                     "the selected line is out of view");
    }

    void aHundredThousandMessagesOpenAndSort() {
        test::mailbox mb;
        std::vector<stored_message> many;
        many.reserve(100000);
        // 7919 shares no factor with 100000, so the subject numbers are 0 to 99999, each once and
        // out of order. Senders repeat every 977 messages and dates after 86400, which gives the
        // sorts ties to settle.
        for (int i = 0; i < 100000; ++i)
            many.push_back({"sender " + std::to_string(i % 977), "subject " + std::to_string((i * 7919) % 100000),
                            (i * 31) % 86400, 0x80, static_cast<std::uint8_t>(i % 15), "x\n"});
        std::string big = test::write_folder(mb.home, "BIG.DMM", "Big", many);
        QElapsedTimer clock;
        clock.start();
        auto* w = open(big);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(w);
        QCOMPARE(w->model()->rowCount(), 100000);
        // The count shows at most every 100 ms, and the final count at the
        // end.
        QVERIFY(std::find(mb.host.statuses.begin(), mb.host.statuses.end(), "100000 messages loaded...") !=
                mb.host.statuses.end());
        const auto counts = std::count_if(mb.host.statuses.begin(), mb.host.statuses.end(), [](const std::string& t) {
            return t.ends_with(" messages loaded...");
        });
        // At one line per 100 ms, 950 ms allow 9, and the 2 added cover the final count and a part
        // interval: 11 in all.
        QVERIFY2(counts <= elapsed / 100 + 2, qPrintable(QString::number(counts)));
        w->list()->selectAll();
        for (int order = 0; order < 6; ++order) {
            ui::send_message(w->window(), ui::msg_command, 270 + order);
            QCOMPARE(w->model()->rowCount(), 100000);
        }
        QCOMPARE(w->model()->selected_rows().size(), std::size_t(100000));
        QCOMPARE(w->list()->selectionModel()->selectedIndexes().size(), 100000);
        // Marking them all unread stores every record (one batch).
        ui::send_message(w->window(), ui::msg_command, ui::cmd_mark_unread);
        const auto stored = index_of(big);
        QCOMPARE(stored.size(), std::size_t(100000));
        QVERIFY(std::none_of(stored.begin(), stored.end(), [](const message_summary& s) { return s.flags & flag_read; }));
        QVERIFY(std::none_of(w->model()->list()->begin(), w->model()->list()->end(),
                             [](const message_summary& s) { return s.flags & flag_read; }));
        QVERIFY(!mb.host.saw("error", 0) && mb.host.box_count() == 0);
        w->list()->scrollToBottom();
        QApplication::processEvents();
        // The sort's buffers go with the window.
        QVERIFY(sort_buffer_bytes() > 0);
        // The total falls to zero only if no other window holds sort buffers, so windows of
        // earlier slots must be gone by now.
        delete w;
        QCOMPARE(sort_buffer_bytes(), std::size_t(0));
    }
};

// QTEST_MAIN makes the application object and runs the slots. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FolderWindowTest)
#include "folder_window_test.moc"
