// The program's file dialog OPEN: the start path, patterns, entering
// directories, the save mode's overwrite question, the locked directory
// and the remembered last directory.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "platform/fs.h"
#include "recording_host.h"
#include "temp_dir.h"
#include "ui/controls/file_dialog.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

using namespace dm;
using dm::test::DialogWatcher;

namespace {

// The cast is not checked, so the id must belong to a list widget of this dialog. The texts come
// in the order shown, which makes sorting part of each comparison.
QStringList texts(const QDialog* d, int id) {
    QStringList out;
    auto* l = static_cast<QListWidget*>(ui::dialog_item(d, id));
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
}

// As above, the cast is unchecked: the id must name a line edit.
QString field(const QDialog* d, int id) {
    return static_cast<QLineEdit*>(ui::dialog_item(d, id))->text();
}

}  // namespace

// The tests share one directory tree, made once before the first of them, and add no files to it.
// Most build a dialog, type a name and call accept() directly, so no event loop runs and the
// outcome is read from result().
class FileDialogTest : public QObject {
    Q_OBJECT

    test::temp_dir tmp;
    // Path of the shared directory without a slash at the end, so that the tests can append "/"
    // and a name.
    std::string dir;

private slots:
    void initTestCase() {
        QVERIFY(test::open_program_resources());
        // The files differ in the case of their endings and include hidden names, so that the
        // listing checks can tell matching from filtering.
        dir = tmp.file("files");
        tmp.write("files/a.TXT", "a");
        tmp.write("files/b.txt", "b");
        tmp.write("files/c.doc", "c");
        tmp.write("files/.hidden.txt", "h");
        tmp.write("files/Sub/inner.txt", "i");
        QVERIFY(make_directories(tmp.file("files/.git")));
    }

    // Converted once: a UTF-8 name from a message is already a file name;
    // an ANSI name is converted from Windows-1252.
    void localFileNamesAreConvertedOnce() {
        QCOMPARE(ui::local_file_name("\xC3\xA9l\xC3\xA9phant.png"), std::string("\xC3\xA9l\xC3\xA9phant.png"));
        // The byte E9 followed by "l" is not valid UTF-8, so the name is read as Windows-1252 and
        // each E9 becomes the two bytes C3 A9.
        QCOMPARE(ui::local_file_name("\xE9l\xE9phant.png"), std::string("\xC3\xA9l\xC3\xA9phant.png"));
        QCOMPARE(ui::local_file_name("plain.txt"), std::string("plain.txt"));
    }

    void startPathPatternAndListing() {
        ui::FileDialog d(dir + "/*.TXT", ui::file_mode_open, 0, 512);
        QCOMPARE(d.directory(), dir);
        QCOMPARE(field(&d, ui::id_file_pattern), QStringLiteral("*.TXT"));
        QCOMPARE(field(&d, ui::id_file_name), QString());
        QCOMPARE(texts(&d, ui::id_file_list), (QStringList{"a.TXT", "b.txt"}));  // case ignored, no hidden
        // The parent entry comes first, and the hidden directory .git is left out just as hidden
        // files are.
        QCOMPARE(texts(&d, ui::id_directory_list), (QStringList{"..", "Sub"}));
        QCOMPARE(static_cast<QLabel*>(ui::dialog_item(&d, ui::id_file_directory))->text(),
                 QString::fromStdString(dir));

        ui::FileDialog named(dir + "/c.doc", ui::file_mode_open, 0, 512);
        QCOMPARE(field(&named, ui::id_file_name), QStringLiteral("c.doc"));
        // The three are a.TXT, b.txt and c.doc; a plain name in the start path does not narrow the
        // list.
        QCOMPARE(texts(&named, ui::id_file_list).size(), 3);  // "*.*" when no pattern

        ui::FileDialog root("/", ui::file_mode_open, 0, 512);
        QVERIFY(!texts(&root, ui::id_directory_list).contains(".."));
    }

    void okTakesPatternsDirectoriesAndFiles() {
        test::recording_host host;
        ui::FileDialog d(dir + "/", ui::file_mode_open, 0, 512);
        test::type_into(&d, ui::id_file_name, "*.doc");
        // A name with a wildcard does not close the dialog: it becomes the new pattern and the
        // list is filled again.
        d.accept();
        QCOMPARE(d.pattern(), std::string("*.doc"));
        QCOMPARE(texts(&d, ui::id_file_list), QStringList{"c.doc"});

        test::type_into(&d, ui::id_file_name, "Sub");
        d.accept();
        QCOMPARE(d.directory(), dir + "/Sub");
        // The name is resolved from the directory entered last, so ".." leads out of Sub, and the
        // chosen path comes back without the detour.
        test::type_into(&d, ui::id_file_name, "../c.doc");
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.chosen(), dir + "/c.doc");

        // A result longer than the caller's room is refused.
        ui::FileDialog small(dir + "/", ui::file_mode_open, 0, 8);
        test::type_into(&small, ui::id_file_name, "c.doc");
        // The room is 8 characters, while "/files/c.doc" alone already has 12.
        small.accept();
        // Rejected is also the value a dialog starts with, so here it means that accept() did not
        // finish and the dialog stays open.
        QCOMPARE(small.result(), int(QDialog::Rejected));
        QCOMPARE(host.beeps, 1);
    }

    void saveModeAsksBeforeReplacing() {
        test::recording_host host;
        QString asked;
        DialogWatcher watch;
        // The box opens inside accept(), so the answer is queued first; the text is copied out
        // because the box is gone afterwards.
        watch.then([&](QDialog* box) {
            asked = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
        });
        ui::FileDialog d(dir + "/a.TXT", ui::file_mode_save, 0, 512);
        d.accept();
        QCOMPARE(asked, QStringLiteral("The name you have chosen is in use: do you want to overwrite the file?"));
        QCOMPARE(d.result(), int(QDialog::Rejected));  // still open

        watch.then([](QDialog* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); });
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.chosen(), dir + "/a.TXT");

        // A new name needs no question; nor does open mode.
        ui::FileDialog fresh(dir + "/new.txt", ui::file_mode_save, 0, 512);
        fresh.accept();
        QCOMPARE(fresh.result(), int(QDialog::Accepted));
        ui::FileDialog open(dir + "/a.TXT", ui::file_mode_open, 0, 512);
        open.accept();
        QCOMPARE(open.result(), int(QDialog::Accepted));
        // Two questions in all, both from the first dialog: the new name and the open mode added
        // none.
        QCOMPARE(watch.shown.size(), 2);
    }

    void lockedDirectoryKeepsTheNameInIt() {
        test::recording_host host;
        ui::FileDialog d(dir + "/x.txt", ui::file_mode_save | ui::file_mode_lock_directory, 0, 512);
        QVERIFY(!ui::dialog_item(&d, ui::id_directory_list)->isEnabled());
        QVERIFY(!ui::dialog_item(&d, ui::id_file_places)->isEnabled());
        // Each of the three would leave the locked directory in its own way: upwards, by a full
        // path, and down into Sub.
        for (const char* name : {"../x.txt", "/tmp/x.txt", "Sub"}) {
            test::type_into(&d, ui::id_file_name, name);
            d.accept();
            QCOMPARE(d.result(), int(QDialog::Rejected));
        }
        QCOMPARE(host.beeps, 3);
        // The lock holds for a direct call too, not only for the disabled controls.
        d.enter_directory("/");
        QCOMPARE(d.directory(), dir);
    }

    void theChosenDirectoryIsRememberedAndTitled() {
        std::vector<std::string> recent;
        // The hook refers to a local list, so it must be taken out again before this test returns.
        ui::set_recent_directory_hook([&](std::string_view d) { recent.emplace_back(d); });
        QString title;
        DialogWatcher watch;
        watch.then([&](QDialog* d) {
            title = d->windowTitle();
            auto* fd = static_cast<ui::FileDialog*>(d);
            fd->enter_directory(dir + "/Sub");
            test::type_into(d, ui::id_file_name, "out.txt");
            test::click(d, ui::id_ok);
        });
        // The string serves both ways: it proposes the name and receives the full path when the
        // dialog is accepted.
        std::string path = "proposal.txt";
        QVERIFY(ui::file_dialog(path, 512, ui::file_mode_save | ui::file_mode_title));
        QCOMPARE(title, QStringLiteral("Select a file"));
        QCOMPARE(path, dir + "/Sub/out.txt");
        QCOMPARE(ui::last_file_directory(), dir + "/Sub");
        // The hook is called once, with the directory of the chosen file and not with the file
        // itself.
        QCOMPARE(recent, std::vector<std::string>{dir + "/Sub"});

        // A start without a directory begins in the last one; Cancel keeps the path.
        watch.then([](QDialog* d) {
            QCOMPARE(static_cast<ui::FileDialog*>(d)->directory(), ui::last_file_directory());
            QCOMPARE(field(d, ui::id_file_name), QStringLiteral("next.txt"));
            test::click(d, ui::id_cancel);
        });
        std::string next = "next.txt";
        QVERIFY(!ui::file_dialog(next, 512, ui::file_mode_save));
        // After Cancel the string still holds the proposal, so a caller has to go by the returned
        // value.
        QCOMPARE(next, std::string("next.txt"));
        ui::set_recent_directory_hook({});
    }
};

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
