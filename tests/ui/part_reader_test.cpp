// The multipart, digest and data readers: what their lists hold, opening a
// part or an embedded message in a reader of a temporary copy (private,
// deleted with its reader), the MAT dialog for data parts, the keys, the
// digest's Move cancelled, and the data reader's buttons.
#include <sys/stat.h>

#include <QLineEdit>
#include <QtTest>

#include "display/viewer_defs.h"
#include "reader_test_support.h"
#include "store/message_stream.h"
#include "ui/readers/part_reader.h"
#include "ui/folders/selector_dialog.h"

using namespace dm;
using dm::test::DialogWatcher;

namespace {

mode_t mode_of(const std::string& path) {
    // Zeroed first, so a path that cannot be read gives mode 0, which matches none of the expected
    // modes.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type bits and keeps the permissions with the set-id and sticky bits, so that
    // a regular file compares equal to plain 0600.
    return st.st_mode & 07777;
}

// The files of the private directory that temporary copies go to.
std::vector<std::string> temporary_files() {
    std::vector<std::string> out;
    // The directory listing gives bare names; they are joined to full paths so that callers can
    // look at the files.
    for (const auto& n : list_directory(viewing_directory())) out.push_back(path_join(viewing_directory(), n));
    return out;
}

}  // namespace

// Each test gets a new mailbox with the same four messages, opens one in a reader and drives it
// with command messages or keys. Readers are deleted through Qt's deferred deletion, so a test has
// to send those events itself before it checks what a closed reader left behind.
class PartReaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::reader_mailbox> box;

    // The message is handled before this returns, so its results can be checked on the next line.
    // If it opens a dialog, the answers must already be queued.
    static long send(ui::ReaderWindow* r, int command) {
        return ui::send_message(r->window(), ui::msg_command, static_cast<ui::wparam>(command));
    }

private slots:
    void initTestCase() { QVERIFY(test::use_program_files()); }
    void init() {
        box = std::make_unique<test::reader_mailbox>();
        box->deliver("MULTI.CNM", "multipart.cnm");
        box->deliver("DIGEST.CNM", "digest.cnm");
        box->deliver("DATA.CNM", "data.cnm");
        // Written out here rather than delivered from a sample file. The body AAEC/w== is base64
        // for the four bytes 00 01 02 ff, and the general type gives the data reader nothing to
        // view it with.
        box->dirs.write("newmail/BLOB.CNM",
                        "From: Kim <kim@example.org>\r\nSubject: Blob\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: application/octet-stream; name=\"BLOB\"\r\n"
                        "Content-Transfer-Encoding: base64\r\n\r\nAAEC/w==\r\n");
        // Opened last, when all four messages are in place.
        box->open_folder_window();
    }
    // Destroys the mailbox after each test, also after one that failed.
    void cleanup() { box.reset(); }

    void multipartOpensTextPartsAsTemporaryCopies() {
        ui::ReaderWindow* r = box->open("MULTI.CNM");
        QVERIFY(r);
        QCOMPARE(r->part_list()->count(), 3);
        // Later checks compare with this count instead of a fixed number, so they do not depend on
        // which readers are open already.
        std::size_t before = test::reader_mailbox::readers().size();
        // Nothing selected: Open does nothing.
        send(r, ui::id_rdr_open);
        QCOMPARE(test::reader_mailbox::readers().size(), before);
        QVERIFY(temporary_files().empty());

        r->part_list()->set_selected(0);
        send(r, ui::id_rdr_open);
        auto readers = test::reader_mailbox::readers();
        QCOMPARE(readers.size(), before + 1);
        // The newest reader is at the end of the list.
        ui::ReaderWindow* copy = readers.back();
        QVERIFY(copy->temporary_copy());
        QCOMPARE(copy->mode(), reader_mode::plain);
        QVERIFY(test::shows_line(copy, "Here are the pictures from the trip."));
        QCOMPARE(copy->windowTitle(), QStringLiteral("Carol"));
        // These four act on a message's place in a folder, and a temporary copy has none.
        for (int id : {ui::id_rdr_delete, ui::id_rdr_move, ui::id_rdr_previous, ui::id_rdr_next})
            QVERIFY2(!test::button_enabled(copy, id), qPrintable(QString::number(id)));
        // The copy is private and goes with its reader.
        auto files = temporary_files();
        QCOMPARE(files.size(), std::size_t{1});
        // Only the owner may read the decoded part, and only the owner may enter the directory
        // that holds it.
        QCOMPARE(mode_of(files[0]), mode_t{0600});
        QCOMPARE(mode_of(viewing_directory()), mode_t{0700});
        copy->close_reader();
        // Closing only schedules the deletion. No event loop runs between these lines, so the
        // scheduled deletions are carried out by hand before the directory is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(temporary_files().empty());
        // Its slot in the registered files table was given back.
        for (int i = 0; i < max_registered_files + 2; ++i) {
            send(r, ui::id_rdr_open);
            test::reader_mailbox::readers().back()->close_reader();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY(temporary_files().empty());
    }

    void multipartDataPartsGoToTheMatDialog() {
        ui::ReaderWindow* r = box->open("MULTI.CNM");
        QVERIFY(r);
        r->part_list()->set_selected(1);  // the picture
        DialogWatcher w;
        std::string out = box->dirs.file("beach.jpg");
        std::string proposed;
        // The answers are used in the order they are queued: this one is for the MAT dialog, and
        // its Save button opens the file dialog that the next one answers.
        w.then([](QDialog* d) { test::click(d, 151); });  // Save...
        w.then([&](QDialog* d) {
            // The proposed name is read before the full path is typed over it.
            proposed = static_cast<QLineEdit*>(ui::dialog_item(d, 101))->text().toStdString();
            test::type_into(d, 101, QString::fromStdString(out));
            test::click(d, 1);
        });
        // Returns after both dialogs are closed, which is why the answers may hold local variables
        // by reference.
        send(r, ui::id_rdr_open);
        QCOMPARE(w.shown.value(0), QStringLiteral("MAT"));
        QCOMPARE(proposed, std::string("beach.jpg"));
        std::string expected;
        // The picture part holds all 256 byte values four times, 1024 bytes, so a lost zero byte
        // or a changed line end would show.
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 256; ++i) expected += static_cast<char>(i);
        QCOMPARE(read_file(out).value_or(""), expected);

        // "Nothing" closes it without a trace.
        w.then([](QDialog* d) { test::click(d, 152); });
        send(r, ui::id_rdr_open);
        QVERIFY(temporary_files().empty());
    }

    void lettersMapToTheReaderButtons() {
        ui::ReaderWindow* multi = box->open("MULTI.CNM");
        QVERIFY(multi);
        multi->part_list()->set_selected(0);
        std::size_t before = test::reader_mailbox::readers().size();
        // "R" is Reply, which the multipart template lacks: nothing.
        QTest::keyClick(multi->part_list(), Qt::Key_R);
        QCOMPARE(test::reader_mailbox::readers().size(), before);
        // "+" is Next: the multipart reader opens the next message in a new
        // reader (or beeps at the end of the list) and closes itself.
        int beeps = box->host.beeps;
        // The handle is kept and not the pointer, since the reader may be deleted by the key press
        // and the pointer would then be useless.
        ui::handle h = multi->window();
        QTest::keyClick(multi->part_list(), Qt::Key_Plus);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Either outcome is right, depending on whether another message follows this one in the
        // list.
        QVERIFY(box->host.beeps == beeps + 1 || !ui::reader_of(h));
    }

    void digestListsEmbeddedMessages() {
        ui::ReaderWindow* r = box->open("DIGEST.CNM");
        QVERIFY(r);
        QCOMPARE(r->dialog()->objectName(), QStringLiteral("READERD"));
        QCOMPARE(r->digest_list().size(), std::size_t{2});
        QCOMPARE(r->digest_list()[1].sender, std::string("Eve"));
        QVERIFY(r->digest_list()[1].summary.flags & flag_urgent);
        // Printing is later work; Save has no action here.
        for (int id : {ui::id_rdr_print, ui::id_rdr_digest_save}) QVERIFY(!test::button_enabled(r, id));

        // Urgent entries are drawn in red.
        r->resize(600, 300);
        r->show();
        QImage shot = r->part_list()->viewport()->grab().toImage();
        // The middle of the second row, the urgent message at index 1: one full row and half of
        // the next.
        int y = r->part_list()->row_height() + r->part_list()->row_height() / 2;
        bool red = false;
        // Searches a strip 7 pixels high for text pixels. High red alone would also match the
        // white background, so green has to be low as well.
        for (int x = 0; x < shot.width(); ++x)
            for (int dy = -3; dy <= 3; ++dy)
                if (shot.pixelColor(x, y + dy).red() > 200 && shot.pixelColor(x, y + dy).green() < 80) red = true;
        QVERIFY(red);

        // Enter opens the selected one: its own sender and subject.
        r->part_list()->set_selected(1);
        QTest::keyClick(r->part_list(), Qt::Key_Return);
        ui::ReaderWindow* embedded = test::reader_mailbox::readers().back();
        // If nothing had opened, the last reader would still be the digest itself, so that is
        // ruled out first.
        QVERIFY(embedded != r && embedded->temporary_copy());
        QCOMPARE(embedded->windowTitle(), QStringLiteral("Eve"));
        QVERIFY(test::shows_line(embedded, "Subject: Re: Tomatoes"));
        QVERIFY(test::shows_line(embedded, "Or in a greenhouse, earlier."));
        // The copy must show the embedded message's own headers, not those of the digest around
        // it.
        QVERIFY(!test::shows_line(embedded, "Subject: Gardening digest, Vol 1, Issue 2"));
        embedded->close_reader();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Move answered with Cancel in the folder selector does nothing.
        DialogWatcher w;
        w.then([](QDialog* d) { d->reject(); });
        auto main_before = read_file(main_folder_path());
        send(r, ui::id_rdr_digest_move);
        // One dialog and no more: after the cancel there is no question or error to follow.
        QCOMPARE(w.shown.size(), 1);
        QCOMPARE(read_file(main_folder_path()), main_before);
        QVERIFY(temporary_files().empty());
    }

    void digestMoveFilesTheEmbeddedMessage() {
        ui::ReaderWindow* r = box->open("DIGEST.CNM");
        QVERIFY(r);
        r->part_list()->set_selected(1);
        DialogWatcher w;
        std::string chosen;
        // The folder selector is the one dialog expected, so the cast to its class holds. Its
        // current folder is accepted and the path noted, to open the same folder below.
        w.then([&chosen](QDialog* d) {
            auto* s = static_cast<ui::SelectorDialog*>(d);
            s->open_current();
            chosen = s->chosen_path();
        });
        send(r, ui::id_rdr_digest_move);
        // Still empty if the selector never came up.
        QVERIFY(!chosen.empty());
        int n = open_folder(chosen);
        QVERIFY(n > 0);
        // A reference into the loaded folder, so it is used only up to the release below.
        auto& list = load_folder_list(n);
        QCOMPARE(list.size(), std::size_t{1});
        QCOMPARE(list[0].sender.view(), std::string_view("Eve"));
        QCOMPARE(list[0].subject.view(), std::string_view("Re: Tomatoes"));
        auto text = message_text(list[0], n);
        // rfind with position 0 tests the beginning only: the stored message has to start with its
        // own From line, with nothing of the digest before it.
        QVERIFY(text && text->rfind("From: Eve <eve@example.org>", 0) == 0);
        // Gives back the folder opened above.
        release_folder(n);
        QVERIFY(temporary_files().empty());
    }

    void dataReaderButtons() {
        // A part without a viewer: View and Save/Edit are disabled.
        ui::ReaderWindow* blob = box->open("BLOB.CNM");
        QVERIFY(blob);
        QCOMPARE(blob->dialog()->objectName(), QStringLiteral("READERX"));
        QVERIFY(!test::button_enabled(blob, ui::id_rdr_data_view));
        QVERIFY(!test::button_enabled(blob, ui::id_rdr_data_save_edit));
        QVERIFY(test::button_enabled(blob, ui::id_rdr_data_save));
        // Save decodes the body, bytes as sent.
        DialogWatcher w;
        std::string out = box->dirs.file("blob.bin");
        test::answer_file_dialog(w, out);
        send(blob, ui::id_rdr_data_save);
        // The length is given because the data begins with a zero byte, at which a plain literal
        // would end.
        QCOMPARE(read_file(out).value_or(""), std::string("\x00\x01\x02\xff", 4));
        // Open: the same message in a plain reader, and the data reader goes.
        ui::handle old = blob->window();
        send(blob, ui::id_rdr_data_open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ui::reader_of(old));
        ui::ReaderWindow* plain = test::reader_mailbox::readers().back();
        QCOMPARE(plain->mode(), reader_mode::plain);
        // The same file name shows that this is the folder's message itself and not a temporary
        // copy.
        QCOMPARE(plain->summary().file_name.view(), std::string_view("BLOB.CNM"));
        // The plain reader shows the body still encoded.
        QVERIFY(test::shows_line(plain, "AAEC/w=="));
    }

    void viewingFilesGoWhenAReaderCloses() {
        ui::ReaderWindow* r = box->open("DATA.CNM");
        QVERIFY(r);
        unique_fd fd;
        auto path = create_viewing_file(".png", fd);
        QVERIFY(path);
        // The test makes the file and enters it in the list itself, with no link to the reader.
        // Closing the reader must still delete the file and empty the list.
        add_temporary_viewing_file(*path);
        QCOMPARE(temporary_viewing_files().size(), std::size_t{1});
        r->close_reader();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!file_exists(*path));
        QVERIFY(temporary_viewing_files().empty());
    }
};

QTEST_MAIN(PartReaderTest)
#include "part_reader_test.moc"
