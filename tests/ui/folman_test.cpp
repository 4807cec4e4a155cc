// The folder manager: its tray tree and its commands.
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

#include "folder_test_support.h"
#include "store/message_ops.h"
#include "store/tray.h"
#include <QMdiArea>
#include <QMdiSubWindow>

#include "store/message_ops.h"
#include "ui/kit/commands.h"
#include "ui/folders/folder_list_model.h"
#include "ui/frame/frame_window.h"
#include "ui/folders/folder_manager.h"
#include "ui/folders/folder_window.h"
#include "ui/kit/messages.h"

using namespace dm;
using dm::test::stored_message;

namespace {

// Renders each row as one string so a whole tree compares in one line: two spaces per level of
// depth, the title, then " count/unread". The counts appear only when count is not zero, so an
// empty folder and a tray both show a bare title. A folder one level down with two messages, one
// of them unread, gives "  Work 2/1".
QStringList tree(ui::FolderManager* m) {
    QStringList out;
    for (const auto& r : m->items())
        out << QString(r.depth * 2, QChar(' ')) + QString::fromStdString(shown_title(r)) +
                   (r.count ? QStringLiteral(" %1/%2").arg(r.count).arg(r.unread) : QString());
    return out;
}

// Finds a row by file name, since positions shift as trays open and close. Gives -1 when no
// visible row matches, which includes members of a closed tray.
int row_of(ui::FolderManager* m, const std::string& name) {
    for (std::size_t i = 0; i < m->items().size(); ++i)
        if (m->items()[i].file_name == name) return static_cast<int>(i);
    return -1;
}

// Answers the naming dialog, for new items and for renames alike: 101 takes the title, 102 the
// file name, and 103 or 104 picks folder or tray. The cast gives null where that item is no radio
// button, and the choice is then skipped. Button 1 must come last, when the fields already hold
// their values.
void name_it(QDialog* d, const QString& title, const QString& file, bool tray) {
    test::type_into(d, 101, title);
    test::type_into(d, 102, file);
    if (auto* b = qobject_cast<QRadioButton*>(ui::dialog_item(d, tray ? 104 : 103))) b->setChecked(true);
    test::click(d, 1);
}

// One unread and one read message: 0x80 in the last field makes a message count as read. A folder
// holding both shows 2/1, and one holding only two[1] shows 1/0.
const std::vector<stored_message> two = {{"ann", "One", 1, 0}, {"bob", "Two", 2, 0x80}};

}  // namespace

// Each test builds its own mailbox first, so the tray and folder files of one test never reach the
// next.
class FolmanTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheTrayTreeWithCounts() {
        test::mailbox mb;
        test::write_folder(mb.home, "WORK.DMM", "Work", two);
        test::write_folder(mb.home, "ARCH.DMM", "Archive", {});
        test::write_folder(mb.home, "DELETED.DMM", "Deleted Messages", {two[1]});
        // A tray file holds its title, then the file name of the tray that holds it, then one
        // member per line. The main tray has neither title nor holder, hence the two blank lines.
        // DELETED.DMM is listed in neither tray here, yet it is expected as the last row at the
        // top level.
        mb.dir.write("home/MAIN.DMT", "\r\n\r\nPROJ.DMT\r\nWORK.DMM\r\n");
        mb.dir.write("home/PROJ.DMT", "Projects\r\nMAIN.DMT\r\nARCH.DMM\r\n");
        auto* m = ui::folder_manager_of(ui::open_folder_manager());
        QVERIFY(m);
        QCOMPARE(m->windowTitle(), QStringLiteral("Folders"));
        folder_header h;
        QVERIFY(read_header(mb.file("WORK.DMM"), h));
        QCOMPARE(tree(m), (QStringList{"Projects", "Work 2/1", "Deleted Messages 1/0"}));
        // Opening a tray shows its members one level deeper; again hides them.
        ui::send_message(m->window(), ui::msg_list_activated, 0);
        QCOMPARE(tree(m), (QStringList{"Projects", "  Archive", "Work 2/1", "Deleted Messages 1/0"}));
        QVERIFY(m->items()[0].flags & item_expanded);
        ui::send_message(m->window(), ui::msg_list_activated, 0);
        // Back to Projects, Work and Deleted Messages, so row 1 below is Work again and not
        // Archive.
        QCOMPARE(m->items().size(), std::size_t(3));
        // Opening a folder opens its window once.
        ui::send_message(m->window(), ui::msg_list_activated, 1);
        ui::handle w = ui::find_folder_window(mb.file("WORK.DMM"));
        QVERIFY(w);
        QCOMPARE(ui::window_widget(w)->windowTitle(), QStringLiteral("Work (2 messages)"));
        // Activating the same row again must find the window already open: the count of FOLDER
        // windows stays at one.
        ui::send_message(m->window(), ui::msg_list_activated, 1);
        QCOMPARE(ui::windows_of_class("FOLDER").size(), std::size_t(1));
        // Opening the manager a second time gives back the existing window's handle.
        QCOMPARE(ui::open_folder_manager(), m->window());
    }

    // The main window's commands 102 and 103 open the new-mail folder and
    // the folder manager inside it; a message dragged from the one onto
    // the main folder of the other lands there.
    void mainWindowCommandsOpenNewMailAndTheFolderManager() {
        test::mailbox mb;
        QVERIFY(ensure_main_folder());
        // Delivered before the new-mail window opens, so the message is in its list from the
        // start.
        mb.dir.write("newmail/A1.CNM", "From: ann\r\nSubject: hello\r\n\r\nbody\r\n");
        auto* frame = new ui::FrameWindow;
        frame->resize(900, 700);
        frame->show();
        ui::send_message(frame->window(), ui::msg_command, ui::cmd_read_new_mail);
        ui::send_message(frame->window(), ui::msg_command, ui::cmd_mail_folders);
        QCOMPARE(frame->mdi_area()->subWindowList().size(), 2);
        // An empty path is the key under which the new-mail window is found; other folder windows
        // go by their file path.
        auto* newmail = ui::folder_window_of(ui::find_folder_window({}));
        auto* m = ui::folder_manager_of(ui::windows_of_class("FOLMAN").front());
        QVERIFY(newmail && m);
        QCOMPARE(tree(m), (QStringList{"Main folder"}));
        // Tiling keeps either window from covering the other, so the drop point really lies on the
        // manager's list. The events are processed before positions are read, so that the layout
        // has settled.
        frame->mdi_area()->tileSubWindows();
        QApplication::processEvents();
        newmail->list()->selectAll();
        QWidget* vp = newmail->list()->viewport();
        QTest::mousePress(vp, Qt::LeftButton, {}, newmail->list()->visualRect(newmail->model()->index(0)).center());
        // The move ends 40 pixels beyond the viewport's corner, far enough to count as a drag that
        // has left the list.
        QTest::mouseMove(vp, QPoint(vp->width() + 40, vp->height() + 40));
        QPoint target = m->list()->viewport()->mapToGlobal(m->list()->visualRect(m->list()->model()->index(0, 0)).center());
        // The release is sent to the widget that got the press, as with a real mouse grab. The
        // target is therefore taken to global coordinates and back into this viewport's, where it
        // may lie outside its bounds.
        QTest::mouseRelease(vp, Qt::LeftButton, {}, vp->mapFromGlobal(target));
        QCOMPARE(newmail->model()->rowCount(), 0);
        QCOMPARE(message_count(main_folder_path()), 1L);
        // The manager's row follows the drop without being reopened, and the message arrives still
        // unread.
        QCOMPARE(tree(m), (QStringList{"Main folder 1/1"}));
        delete frame;
    }

    // With no MAIN.DMT, the folders found on disk all go to the top level. Alpha was a member of
    // OLD.DMT, but that tray is not kept: its file is deleted and its member shows at depth 0.
    void aMissingMainTrayIsRebuilt() {
        test::mailbox mb;
        test::write_folder(mb.home, "B.DMM", "Beta", {});
        test::write_folder(mb.home, "A.DMM", "Alpha", {});
        mb.dir.write("home/OLD.DMT", "Old\r\nMAIN.DMT\r\nA.DMM\r\n");
        auto* m = ui::folder_manager_of(ui::open_folder_manager());
        QCOMPARE(tree(m), (QStringList{"Alpha", "Beta"}));
        QVERIFY(!file_exists(mb.file("OLD.DMT")));
    }

    void newItemsGoIntoTheCurrentTrayInTitleOrder() {
        test::mailbox mb;
        test::write_folder(mb.home, "B.DMM", "Beta", {});
        test::write_folder(mb.home, "D.DMM", "Delta", {});
        mb.dir.write("home/MAIN.DMT", "\r\n\r\nB.DMM\r\nD.DMM\r\n");
        auto* m = ui::folder_manager_of(ui::open_folder_manager());
        // The current row decides the receiving tray. Beta is a folder in the main tray, so the
        // new item goes there.
        m->set_current_row(0);
        test::DialogWatcher watcher;
        // The answer is queued before the click, because the dialog is already finished with when
        // the click returns.
        watcher.then([](QDialog* d) { name_it(d, "Charlie", "CHARLIE", false); });
        QTest::mouseClick(ui::dialog_item(m, ui::id_folman_new), Qt::LeftButton);
        QCOMPARE(watcher.shown.value(0), QStringLiteral("NAMERF"));
        QCOMPARE(tree(m), (QStringList{"Beta", "Charlie", "Delta"}));
        QCOMPARE(read_title(mb.file("CHARLIE.DMM")), std::string("Charlie"));
        // Screen and file differ in order: the row is inserted by title between Beta and Delta,
        // while the file name is appended to the tray file. The extension .DMM is added to the
        // typed name.
        QCOMPARE(mb.bytes("MAIN.DMT"), std::string("\r\n\r\nB.DMM\r\nD.DMM\r\nCHARLIE.DMM\r\n"));
        // A tray made here names the main tray as its holder; one made in
        // an open tray goes inside it.
        watcher.then([](QDialog* d) { name_it(d, "Alpha tray", "", true); });
        ui::send_message(m->window(), ui::msg_command, ui::id_folman_new);
        QCOMPARE(tree(m).front(), QStringLiteral("Alpha tray"));
        std::string tray = m->items()[0].file_name;
        // The file name was left empty, so one beginning with TRAY is made up. The rest of it is
        // not fixed, which is why the name is read from the row.
        QVERIFY(tray.rfind("TRAY", 0) == 0);
        QCOMPARE(mb.bytes(tray), std::string("Alpha tray\r\nMAIN.DMT\r\n"));
        // The tray must be open and current for the next item to go inside it; the new folder is
        // then recorded in the tray's own file and indented one level.
        m->open_item(0);
        m->set_current_row(0);
        watcher.then([](QDialog* d) { name_it(d, "Inner", "INNER", false); });
        m->new_item();
        QCOMPARE(tree(m), (QStringList{"Alpha tray", "  Inner", "Beta", "Charlie", "Delta"}));
        QCOMPARE(mb.bytes(tray), std::string("Alpha tray\r\nMAIN.DMT\r\nINNER.DMM\r\n"));
    }

    void renameDeleteAndCheck() {
        test::mailbox mb;
        test::write_folder(mb.home, "WORK.DMM", "Work", two);
        mb.dir.write("home/MAIN.DMT", "\r\n\r\nWORK.DMM\r\nSUB.DMT\r\n");
        mb.dir.write("home/SUB.DMT", "Sub\r\nMAIN.DMT\r\n");
        auto* m = ui::folder_manager_of(ui::open_folder_manager());
        test::DialogWatcher watcher;
        m->set_current_row(0);
        watcher.then([](QDialog* d) {
            QCOMPARE(static_cast<QLineEdit*>(ui::dialog_item(d, 101))->text(), QStringLiteral("Work"));
            name_it(d, "Office", "OFFICE", false);
        });
        m->rename_item();
        QCOMPARE(tree(m).front(), QStringLiteral("Office 2/1"));
        // The new file name takes the old one's place in the tray file, ahead of SUB.DMT, and the
        // counts survive the rename.
        QCOMPARE(mb.bytes("MAIN.DMT"), std::string("\r\n\r\nOFFICE.DMM\r\nSUB.DMT\r\n"));

        watcher.then([](QDialog* d) { test::click(d, 1); });
        m->check_item();
        QCOMPARE(watcher.shown.last(), QStringLiteral("OK"));
        // A tray is no folder to check; a damaged folder reports its fault.
        m->set_current_row(1);
        m->check_item();
        QVERIFY(mb.host.saw_error(278));
        // Zero bytes over the folder's index file are the damage; the message file itself is
        // untouched.
        QVERIFY(write_file_atomic(mb.file("OFFICE.DMI"), std::string(119, '\0')));
        m->set_current_row(0);
        m->check_item();
        QVERIFY(mb.host.saw_error(271));

        // The yes to the confirmation has to be set before the deletion asks for it. Deleting
        // removes both the folder file and its line in the tray file.
        mb.host.answer(true);
        m->delete_items();
        QVERIFY(!file_exists(mb.file("OFFICE.DMM")));
        QCOMPARE(tree(m), (QStringList{"Sub"}));
        QCOMPARE(mb.bytes("MAIN.DMT"), std::string("\r\n\r\nSUB.DMT\r\n"));
    }

    void specialMenuCutsPastesReindexesAndCompresses() {
        test::mailbox mb;
        test::write_folder(mb.home, "WORK.DMM", "Work", two);
        mb.dir.write("home/MAIN.DMT", "\r\n\r\nSUB.DMT\r\nWORK.DMM\r\n");
        mb.dir.write("home/SUB.DMT", "Sub\r\nMAIN.DMT\r\n");
        auto* m = ui::folder_manager_of(ui::open_folder_manager());
        auto* menu = m->findChild<QMenu*>(QStringLiteral("special_menu"));
        QVERIFY(menu);
        // The actions are used by position below: 0 reindexes, 1 compresses, 2 cuts, 3 pastes and
        // 4 closes the manager.
        QCOMPARE(menu->actions().size(), 5);
        QCOMPARE(menu->actions()[2]->text(), QStringLiteral("Cu&t selected item"));
        m->set_current_row(row_of(m, "WORK.DMM"));
        menu->actions()[2]->trigger();  // cut
        QVERIFY(mb.host.saw("warning", 257));
        QCOMPARE(tree(m), (QStringList{"Sub"}));
        // A cut only takes the item out of its tray. TRAYSAVE.DM exists from the cut until the
        // paste, which removes it.
        QVERIFY(file_exists(mb.file("TRAYSAVE.DM")));
        m->open_item(0);
        m->set_current_row(0);
        menu->actions()[3]->trigger();  // paste into the open tray
        QCOMPARE(tree(m), (QStringList{"Sub", "  Work 2/1"}));
        QCOMPARE(mb.bytes("SUB.DMT"), std::string("Sub\r\nMAIN.DMT\r\nWORK.DMM\r\n"));
        QVERIFY(!file_exists(mb.file("TRAYSAVE.DM")));
        // A closed tray that is selected takes the item and opens.
        m->set_current_row(1);
        menu->actions()[2]->trigger();  // cut Work again
        m->open_item(0);  // closes Sub
        QCOMPARE(tree(m), (QStringList{"Sub"}));
        m->set_current_row(0);
        menu->actions()[3]->trigger();
        QCOMPARE(tree(m), (QStringList{"Sub", "  Work 2/1"}));
        // The main tray no longer lists WORK.DMM after the two moves, so the folder has one holder
        // only.
        QCOMPARE(mb.bytes("MAIN.DMT"), std::string("\r\n\r\nSUB.DMT\r\n"));
        QCOMPARE(mb.bytes("SUB.DMT"), std::string("Sub\r\nMAIN.DMT\r\nWORK.DMM\r\n"));

        m->set_current_row(0);
        menu->actions()[0]->trigger();  // reindex a tray
        QVERIFY(mb.host.saw_error(278));
        // Reindexing closes the folder's window and rebuilds the index.
        ui::open_folder_window(mb.file("WORK.DMM"));
        // Emptied after the window has opened, so the counts that follow can only come from a
        // rebuilt index.
        QVERIFY(write_file_atomic(mb.file("WORK.DMI"), ""));
        m->set_current_row(1);
        menu->actions()[0]->trigger();
        QVERIFY(mb.host.saw("warning", 182));
        QCOMPARE(ui::find_folder_window(mb.file("WORK.DMM")), ui::no_window);
        QCOMPARE(tree(m).value(1), QStringLiteral("  Work 2/0"));  // a rebuilt index counts everything read
        menu->actions()[1]->trigger();  // compress now
        QVERIFY(!mb.host.saw_error(270));
        menu->actions()[4]->trigger();
        // The window may go only once the event loop has run, so the check is repeated until it
        // holds or times out.
        QTRY_VERIFY(ui::windows_of_class("FOLMAN").empty());
    }

    void linesFollowFolderChangesAndLostFoldersAreAdded() {
        test::mailbox mb;
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work", two);
        std::string arch = test::write_folder(mb.home, "ARCH.DMM", "Archive", {});
        mb.dir.write("home/MAIN.DMT", "\r\n\r\nWORK.DMM\r\nARCH.DMM\r\n");
        auto* m = ui::folder_manager_of(ui::open_folder_manager());
        auto* w = ui::folder_window_of(ui::open_folder_window(work));
        w->list()->selectAll();
        QCOMPARE(w->transfer_selected(arch, false), 2);
        // The counts move with the messages while the manager stays open, and the emptied folder
        // loses its figures. Rows loaded from a tray file keep the file's order, so Work stays
        // ahead of Archive.
        QCOMPARE(tree(m), (QStringList{"Work", "Archive 2/1"}));

        test::write_folder(mb.home, "LOST.DMM", "Lost and found", {});
        ui::handle again = ui::add_lost_folders_and_reopen();
        QVERIFY(mb.host.saw("warning", 184));
        // The warning's first argument is the number of folders added, here only LOST.DMM, which
        // no tray lists.
        QCOMPARE(mb.host.boxes.back().a, std::string("1"));
        // The manager is looked up again from the returned handle; the earlier pointer must not be
        // used after the reopening.
        auto* m2 = ui::folder_manager_of(again);
        QVERIFY(m2);
        QCOMPARE(tree(m2).last(), QStringLiteral("Lost and found"));
    }
};

QTEST_MAIN(FolmanTest)
#include "folman_test.moc"
