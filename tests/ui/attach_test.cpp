// The attachment list on fixture messages: saving under cleaned names
// inside the chosen directory only, the overwrite question, viewing through
// a viewer definition whose program is a small script that records its
// arguments, and Save/Edit.
#include <sys/stat.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "display/attachment_gather.h"
#include "display/viewer_defs.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "store/message_stream.h"
#include "store/new_mail.h"
#include "temp_dir.h"
#include "ui/attachments/attachments_dialog.h"
#include "ui/controls/file_dialog.h"
#include "ui/folders/folder_window.h"
#include "ui/readers/reader_open.h"
#include "ui/readers/reader_window.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

using namespace dm;
using dm::test::DialogWatcher;

namespace {

// Copies a fixture into the new-mail directory and answers its summary.
message_summary deliver_fixture(const std::string& newmail, const char* name) {
    // The copy gets an upper-case name, so delivered.cnm becomes DELIVERED.CNM, the name the
    // reader test looks for in the folder. A fixture that cannot be read, or a file the scan does
    // not accept, gives an empty summary.
    auto bytes = read_file(test::fixture(std::string("attach/") + name));
    if (!bytes) return {};
    std::string path = path_join(newmail, ascii_upper(name));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes->data(), 1, bytes->size(), f);
    std::fclose(f);
    std::vector<message_summary> list;
    scan_directory(path, list, false);
    return list.empty() ? message_summary{} : list[0];
}

// Opens the message only for as long as the gathering takes; stream 0 means it could not be
// opened. The directory passed on is where attachments stored as files beside the message are
// found.
std::vector<attachment_record> gathered(const message_summary& s, const std::string& dir) {
    int stream = open_message(s, new_mail_directory);
    if (!stream) return {};
    auto list = gather_attachments(*stream_source(stream), gather_place{dir});
    close_message(stream);
    return list;
}

// The file dialog's answer: the proposed name in directory dir.
DialogWatcher::action save_into(const std::string& dir, QString* proposed = nullptr) {
    // The action runs later, when the dialog comes up, so dir is captured by value, while proposed
    // must still exist then. The name is read before the directory is changed, and OK accepts it
    // untouched.
    return [dir, proposed](QDialog* d) {
        auto* fd = dynamic_cast<ui::FileDialog*>(d);
        QVERIFY(fd);
        if (proposed) *proposed = static_cast<QLineEdit*>(ui::dialog_item(d, ui::id_file_name))->text();
        fd->enter_directory(dir);
        test::click(d, ui::id_ok);
    };
}

DialogWatcher::action answer_box(QMessageBox::StandardButton b, QString* text = nullptr) {
    return [b, text](QDialog* d) {
        // QVERIFY returns from the lambda alone: the test is marked as failed, but its function
        // goes on after the dialog.
        auto* box = qobject_cast<QMessageBox*>(d);
        QVERIFY(box);
        if (text) *text = box->text();
        box->button(b)->click();
    };
}

// Waits for the viewer script's record (moved into place whole, after its
// process number), then for the program to see that viewer end.
std::string wait_for(const std::string& path) {
    // Looks every 10 ms, at most 500 times, so it gives up after about 5 seconds. A record that
    // never came is returned as an empty string, and the caller's comparison fails.
    for (int i = 0; i < 500 && !file_exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Cuts the five characters of ".args" off, so viewer.args leads to viewer.pid. The script
    // writes the process number first, so it is there once the record is.
    std::string pid_file = path.substr(0, path.size() - 5) + ".pid";
    pid_t pid = static_cast<pid_t>(std::atol(read_file(pid_file).value_or("0").c_str()));
    for (int i = 0; i < 500 && viewer_running(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(path).value_or("");
}

}  // namespace

// Qt Test calls initTestCase once, init before each test, and the other private slots in the order
// they are declared. The directories in tmp are shared by all of them; init empties only the
// chosen directory and the script's records.
class AttachTest : public QObject {
    Q_OBJECT

    test::temp_dir tmp;
    std::string home, newmail, out, script;

private slots:
    void initTestCase() {
        QVERIFY(test::open_program_resources());
        home = tmp.file("home");
        newmail = tmp.file("newmail");
        out = tmp.file("chosen");
        QVERIFY(make_directories(home) && make_directories(newmail) && make_directories(out));
        // identity() and program() are settings of the whole process. Pointing them into tmp
        // before any test runs keeps the viewer file and the new mail away from the real home
        // directory.
        identity().home_dir = home;
        identity().newmail_dir = newmail;
        program().program_dir = tmp.file("prog");
        // No desktop associations: only the test's own definitions count.
        ::setenv("XDG_DATA_HOME", tmp.file("nomime").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", tmp.file("nomime").c_str(), 1);
        // The viewer: records its arguments and the bytes of the file it
        // was given, then ends.
        script = tmp.write("viewer",
                           "#!/bin/sh\n"
                           "for last; do :; done\n"
                           "cat \"$last\" > \"$0.bytes\"\n"
                           "stat -c %a \"$last\" > \"$0.mode\"\n"
                           "echo $$ > \"$0.pid\"\n"
                           "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
        ::chmod(script.c_str(), 0700);
        // Defines a viewer for .TXT only, which lets the tests tell an attachment with a viewer
        // from one without. The script moves its argument record into place last, so once .args
        // exists the other records are complete.
        QVERIFY(write_viewer_file(home_viewer_file(), {{viewer_kind_extension, ".TXT", "-", script + " --view"}}));
    }

    void init() {
        for (const auto& f : list_directory(out)) ::unlink(path_join(out, f).c_str());
        // Old records must go, or wait_for would return at once with those of the test before.
        for (const char* e : {".args", ".bytes", ".mode", ".pid"}) ::unlink((script + e).c_str());
    }

    void hostileNamesAreSavedInsideTheChosenDirectory() {
        test::recording_host host;
        auto s = deliver_fixture(newmail, "hostile.cnm");
        auto list = gathered(s, newmail);
        QCOMPARE(list.size(), std::size_t(10));
        ui::AttachmentsDialog d(s, new_mail_directory, list);
        QCOMPARE(d.list()->topLevelItemCount(), 10);
        QCOMPARE(d.list()->topLevelItem(0)->text(1), QStringLiteral("Unknown"));

        // The names the file dialog should propose after cleaning, in the order of the list. Row i
        // also holds the text "content of attachment i", so a mix-up of names and contents would
        // show.
        const char* expected[] = {"bashrc", "passwd", "x", "rf", "AAAAAAAA.AAAA",
                                  "gpj.exe", "[31mred.txt", "_CON", "notes.txt", "data.bin"};
        for (int i = 0; i < 10; ++i) {
            d.list()->setCurrentItem(d.list()->topLevelItem(i));
            QString proposed;
            DialogWatcher watch;
            // The answer is queued before the click, because the dialog comes up while the click
            // is still being handled.
            watch.then(save_into(out, &proposed));
            test::click(&d, ui::id_attach_save);
            // The file dialog is the only one to appear: the ten names differ and the directory
            // was empty, so there is nothing to ask about overwriting.
            QCOMPARE(watch.shown, QStringList{"OPEN"});
            QCOMPARE(proposed, QString::fromLatin1(expected[i]));
            std::string saved = path_join(out, expected[i]);
            QCOMPARE(read_file(saved).value_or(""), "content of attachment " + std::to_string(i) + "\n");
            struct stat st;
            QCOMPARE(::stat(saved.c_str(), &st), 0);
            // Saved attachments may be read and written by their owner alone, and cannot be run.
            QCOMPARE(st.st_mode & 0777, 0600u);
        }
        QCOMPARE(list_directory(out).size(), std::size_t(10));
        // The directory above the chosen one is where a name such as ../.bashrc would land if its
        // path were followed; the home directory is the other place to rule out.
        QVERIFY(!file_exists(tmp.file(".bashrc")));
        QVERIFY(!file_exists(path_join(home, ".bashrc")));
        QCOMPARE(host.box_count(), std::size_t(0));
    }

    void anExistingFileIsReplacedOnlyAfterYes() {
        test::recording_host host;
        auto s = deliver_fixture(newmail, "hostile.cnm");
        ui::AttachmentsDialog d(s, new_mail_directory, gathered(s, newmail));
        d.list()->setCurrentItem(d.list()->topLevelItem(8));  // notes.txt
        std::string target = path_join(out, "notes.txt");
        QVERIFY(write_file_atomic(target, "mine"));

        // No: the file dialog stays open; Cancel then leaves everything.
        QString question;
        DialogWatcher watch;
        // The question comes up while OK in the file dialog is being handled, so the answer to it
        // is queued first and save_into clicks OK last. The timer with delay 0 runs once the event
        // loop is reached again, after the question has closed.
        watch.then([&](QDialog* fd) {
            watch.then([&, fd](QDialog* box) {
                answer_box(QMessageBox::No, &question)(box);
                // Once the box has gone, the file dialog is still there.
                QTimer::singleShot(0, fd, [fd] {
                    QVERIFY(fd->isVisible());
                    test::click(fd, ui::id_cancel);
                });
            });
            save_into(out)(fd);
        });
        // Cancel after No counts as not saved, and the check below shows that the old contents
        // were not touched.
        QVERIFY(!d.save_selected());
        QVERIFY(question.contains(QStringLiteral("in use")));
        QCOMPARE(read_file(target).value_or(""), std::string("mine"));

        DialogWatcher yes;
        yes.then(save_into(out));
        yes.then(answer_box(QMessageBox::Yes));
        QVERIFY(d.save_selected());
        QCOMPARE(read_file(target).value_or(""), std::string("content of attachment 8\n"));
        // Still one file: Yes replaces the old one instead of saving beside it under another name.
        QCOMPARE(list_directory(out).size(), std::size_t(1));
    }

    void viewRunsTheDefinedViewerOnAPrivateCopy() {
        test::recording_host host;
        auto s = deliver_fixture(newmail, "hostile.cnm");
        ui::AttachmentsDialog d(s, new_mail_directory, gathered(s, newmail));
        // data.bin has no viewer: View and Save/Edit are off.
        d.list()->setCurrentItem(d.list()->topLevelItem(9));
        QVERIFY(!ui::dialog_item(&d, ui::id_attach_view)->isEnabled());
        QVERIFY(!ui::dialog_item(&d, ui::id_attach_save_edit)->isEnabled());
        QVERIFY(ui::dialog_item(&d, ui::id_attach_save)->isEnabled());
        // Row 8 is notes.txt, which the .TXT definition matches although the case differs.
        d.list()->setCurrentItem(d.list()->topLevelItem(8));
        QVERIFY(ui::dialog_item(&d, ui::id_attach_view)->isEnabled());

        test::click(&d, ui::id_attach_view);
        std::string args = wait_for(script + ".args");
        QCOMPARE(d.temporary_files().size(), std::size_t(1));
        std::string temp = d.temporary_files()[0];
        // The script gets the option from its definition first and the file as its last argument,
        // each recorded on a line of its own.
        QCOMPARE(args, "--view\n" + temp + "\n");
        // The viewer works on a copy in the viewing directory. The copy keeps the extension .txt,
        // and its mode 600 was recorded by the script while it ran.
        QCOMPARE(directory_part(temp), viewing_directory());
        QCOMPARE(std::string(extension_of(temp)), std::string(".txt"));
        QCOMPARE(read_file(script + ".bytes").value_or(""), std::string("content of attachment 8\n"));
        QCOMPARE(read_file(script + ".mode").value_or(""), std::string("600\n"));
        // The copy outlives the viewer process, whose end wait_for has already seen. It is closing
        // the dialog that removes it.
        QVERIFY(file_exists(temp));
        test::click(&d, ui::id_attach_close);
        QVERIFY(!file_exists(temp));
        QCOMPARE(list_directory(out).size(), std::size_t(0));
    }

    void saveEditKeepsTheFileAndViewsIt() {
        test::recording_host host;
        auto s = deliver_fixture(newmail, "delivered.cnm");
        auto bytes = read_file(test::fixture("attach/ABCD1234.DMF"));
        QVERIFY(bytes);
        // This message's attachment is a separate file in the new-mail directory, so it has to be
        // there before the attachments are gathered.
        QVERIFY(write_file_atomic(path_join(newmail, "ABCD1234.DMF"), *bytes));
        auto list = gathered(s, newmail);
        QCOMPARE(list.size(), std::size_t(1));
        ui::AttachmentsDialog d(s, new_mail_directory, list);
        QCOMPARE(d.list()->topLevelItem(0)->text(0), QStringLiteral("report.final.txt"));
        QCOMPARE(d.list()->topLevelItem(0)->text(1), QStringLiteral("text/plain"));
        QString proposed;
        DialogWatcher watch;
        watch.then(save_into(out, &proposed));
        test::click(&d, ui::id_attach_save_edit);
        QCOMPARE(proposed, QStringLiteral("report.final_"));
        std::string saved = path_join(out, "report.final_");
        // The saved name has no .txt any more, yet the .TXT viewer is started on it, so the viewer
        // is not chosen by the saved name.
        QCOMPARE(wait_for(script + ".args"), "--view\n" + saved + "\n");
        test::click(&d, ui::id_attach_close);
        // Unlike the copy made for View, this file belongs to the user and stays after the dialog
        // has closed. The delivered file stays too, because saving copies it.
        QCOMPARE(read_file(saved).value_or(""), *bytes);
        QVERIFY(file_exists(path_join(newmail, "ABCD1234.DMF")));
    }

    void theReadersAttachedButtonSavesFromTheNewMailFolder() {
        test::recording_host host;
        QVERIFY(ensure_main_folder());
        deliver_fixture(newmail, "delivered.cnm");
        auto bytes = read_file(test::fixture("attach/ABCD1234.DMF"));
        QVERIFY(bytes && write_file_atomic(path_join(newmail, "ABCD1234.DMF"), *bytes));
        {
            // The inner block makes the folder window go before close_all_folders is called.
            ui::FolderWindow folder_window{std::string()};
            int folder = folder_window.folder();
            QVERIFY(folder > 0);
            message_summary* entry = nullptr;
            // entry points into the folder's own list, so it is good only as long as that list
            // stands; the reader is opened from it at once.
            for (auto& s : *folder_window_list(folder))
                if (s.file_name.view() == "DELIVERED.CNM") entry = &s;
            QVERIFY(entry);
            ui::ReaderWindow* r = ui::reader_of(ui::reader_open(*entry, folder));
            QVERIFY(r);
            QStringList names;
            DialogWatcher watch;
            // Two dialogs are open at a time here. The click on Save brings up the file dialog,
            // which the second queued action answers, and only then does Close reach the
            // attachment list. Both actions must be queued before the command is sent.
            watch.then([&](QDialog* attach) {
                auto* d = static_cast<ui::AttachmentsDialog*>(attach);
                for (const auto& a : d->attachments()) names << QString::fromStdString(a.name);
                test::click(attach, ui::id_attach_save);
                test::click(attach, ui::id_attach_close);
            });
            watch.then(save_into(out));
            QVERIFY(ui::send_message(r->window(), ui::msg_command, ui::id_rdr_attached));
            QCOMPARE(watch.shown, (QStringList{"ATTACH", "OPEN"}));
            QCOMPARE(names, QStringList{"report.final.txt"});
            // The reader was opened from the folder, so it is closed while the folder window still
            // exists.
            r->close_reader();
        }
        close_all_folders();
        // The file delivered beside the new message was found and copied.
        QCOMPARE(read_file(path_join(out, "report.final_")).value_or(""), *bytes);
    }

    void aMessageWithoutAttachmentsSaysSo() {
        test::recording_host host;
        auto s = deliver_fixture(newmail, "plain.cnm");
        QString text;
        DialogWatcher watch;
        watch.then(answer_box(QMessageBox::Ok, &text));
        // The false result tells the caller that no list was shown; the message box is the only
        // dialog.
        QVERIFY(!ui::show_attachments(s, new_mail_directory));
        QCOMPARE(text, QStringLiteral("This message has no attachments to display."));
    }
};

// Makes a main function that creates the application object and runs the tests. The .moc file has
// to be included because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AttachTest)
#include "attach_test.moc"
