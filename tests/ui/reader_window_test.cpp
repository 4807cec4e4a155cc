// Reader windows on the fixture messages: the template chosen for each,
// what the line pane shows, opening a message twice, the headers toggle,
// finding text, stepping through the folder window's list with the buttons
// and keys, copying, the header messages other windows ask, annotations,
// and the decoders of the reader menu.
#include <QClipboard>
#include <QTreeWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QtTest>

#include "reader_test_support.h"
#include "platform/operations.h"
#include "store/folder_file.h"
#include "store/quick_folders.h"
#include "ui/folders/annotation.h"
#include "ui/kit/commands.h"
#include "ui/frame/frame_window.h"
#include "ui/readers/reader_find.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_list_view.h"
#include "ui/readers/reader_view.h"

using namespace dm;
using dm::test::DialogWatcher;

// Drives real reader windows over fixture messages and checks what they show, store and pass on. A
// test delivers its files to the mailbox in box, opens the folder window over them, opens a reader
// by file name and then works it through command messages, key strokes or direct calls. Results
// are read back from the reader, the folder window's list, the settings, the files on disk and the
// recording host, which counts beeps and keeps message boxes. The mailbox is built anew for each
// test, because settings and identity are global and the tests change them.
class ReaderWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::reader_mailbox> box;

    // The command number travels as the message's wparam, to the window handle that
    // ReaderWindow::window returns. The message is handled before the call returns, so callers
    // check the effect on the next line. Button ids such as id_rdr_delete go the same way as menu
    // commands.
    static long send(ui::ReaderWindow* r, int command) {
        return ui::send_message(r->window(), ui::msg_command, static_cast<ui::wparam>(command));
    }

private slots:
    // The resource and character files are opened once for the whole class. If this fails, Qt Test
    // runs none of the tests, which could not build their readers anyway.
    void initTestCase() { QVERIFY(test::use_program_files()); }
    // The mailbox constructor also puts the settings back to a default record, so a setting
    // changed by one test does not reach the next.
    void init() { box = std::make_unique<test::reader_mailbox>(); }
    // Qt Test calls this after a failed test too, so readers left open by an early return are
    // closed here, ahead of their folder window and the folder table.
    void cleanup() { box.reset(); }

    void plainReaderShowsLabelledHeadersAndBecomesRead() {
        box->deliver("PLAIN.CNM", "plain.cnm");
        box->open_folder_window();
        // Taken before the reader opens, so that the check for flag_read further down proves a
        // change and not a state the fixture came with.
        QVERIFY(!(box->entry("PLAIN.CNM").flags & flag_read));
        ui::ReaderWindow* r = box->open("PLAIN.CNM");
        QVERIFY(r);
        QCOMPARE(ui::window_class(r->window()), std::string("READER"));
        QCOMPARE(r->dialog()->objectName(), QStringLiteral("READER"));
        QCOMPARE(r->windowTitle(), QStringLiteral("Ann Example"));
        auto lines = test::line_texts(r);
        QCOMPARE(QString::fromStdString(lines[0]), QStringLiteral("From: Ann Example <ann@example.org>"));
        // Lines made from headers carry line_header. The wrapping test relies on the same flag to
        // tell headers from body text.
        QVERIFY(r->lines()[0].flags & line_header);
        for (const auto& l : lines) QVERIFY2(l.find("Received") == std::string::npos, l.c_str());
        QVERIFY(test::shows_line(r, "Shall we have lunch on Friday? The new place near the station opens at"));
        // Read the moment the reader opened, in the list and in the file.
        QVERIFY(box->entry("PLAIN.CNM").flags & flag_read);
        // The read state has to outlive the program, so it is looked for in the message file
        // itself, as an X-DMFLAGS header, and not just in the list entry.
        auto stored = read_file(path_join(identity().newmail_dir, "PLAIN.CNM"));
        QVERIFY(stored && stored->find("X-DMFLAGS") != std::string::npos);
        // Buttons whose work is not in the program yet are disabled.
        QVERIFY(test::button_enabled(r, ui::id_rdr_reply));
        QVERIFY(!test::button_enabled(r, ui::id_rdr_print));
        QVERIFY(test::button_enabled(r, ui::id_rdr_next));

        // Opening it again brings the same reader forward.
        QCOMPARE(ui::reader_open(box->entry("PLAIN.CNM"), box->folder()), r->window());
        // The equal handle alone would not show that no second window was made; the count of open
        // readers does.
        QCOMPARE(test::reader_mailbox::readers().size(), std::size_t{1});
        QVERIFY(ui::reader_shows_folder(box->folder()));
        // The neighbouring folder number shows that the answer depends on the folder and not
        // merely on a reader being open.
        QVERIFY(!ui::reader_shows_folder(box->folder() + 1));
    }

    void templateFollowsTheMessage() {
        struct {
            const char* file;
            const char* fixture;
            const char* tmpl;
        } cases[] = {
            {"PLAIN.CNM", "plain.cnm", "READER"},       {"MULTI.CNM", "multipart.cnm", "READERM"},
            {"DIGEST.CNM", "digest.cnm", "READERD"},    {"DATA.CNM", "data.cnm", "READERX"},
            {"UTF8.CNM", "utf8.cnm", "READER"},         {"HTML.CNM", "html.cnm", "READER"},
            {"ALT.CNM", "alternative.cnm", "READER"},   {"UU.CNM", "uuencoded.cnm", "READER"},
            {"BINHEX.CNM", "binhex.cnm", "READER"},
        };
        // The whole set is delivered before the folder window opens, since entry() ends the run
        // with qFatal for a name the list does not hold.
        for (const auto& c : cases) box->deliver(c.file, c.fixture);
        box->open_folder_window();
        for (const auto& c : cases) {
            ui::ReaderWindow* r = box->open(c.file);
            QVERIFY2(r, c.file);
            QCOMPARE(r->dialog()->objectName(), QString::fromLatin1(c.tmpl));
            // Plain mode goes with a line pane, the multipart and digest modes with a part list. A
            // reader in another mode must have neither, so both pointers need a null check before
            // use.
            bool lines = r->mode() == reader_mode::plain;
            QCOMPARE(r->line_pane() != nullptr, lines);
            QCOMPARE(r->part_list() != nullptr, r->mode() == reader_mode::multipart ||
                                                    r->mode() == reader_mode::digest);
            // The commands that work on lines are greyed without them.
            QCOMPARE(r->command_action(ui::cmd_find)->isEnabled(), lines);
            QCOMPARE(r->command_action(ui::cmd_show_all_headers)->isEnabled(), lines);
        }
        // The index counts readers in the order they were opened, which is the order of the cases
        // table: 4 is UTF8.CNM, 5 is HTML.CNM and 7 is UU.CNM. A row put in before one of these
        // shifts the numbers below.
        auto* utf8 = test::reader_mailbox::readers()[4];
        QCOMPARE(utf8->windowTitle(), QString::fromUtf8("J\u00fcrgen M\u00fcller"));
        QVERIFY(test::shows_line(utf8, "Subject: Gr\u00fc\u00dfe aus K\u00f6ln \u20ac"));
        auto* html = test::reader_mailbox::readers()[5];
        // A link in HTML is shown as its text with a number in brackets, and its address follows
        // on a line that starts with the same number.
        QVERIFY(test::shows_line(html, "See all offers[1]"));
        QVERIFY(test::shows_line(html, "[1] https://shop.example/spring"));
        // uuencoded and BinHex data are not shown, the notice is.
        auto* uu = test::reader_mailbox::readers()[7];
        QVERIFY(test::shows_line(uu, "Here is the file."));
        QVERIFY(!test::shows_line(uu, "begin 644 hello.txt"));
    }

    void showAllHeadersTogglesAndPaints() {
        box->deliver("PLAIN.CNM", "plain.cnm");
        box->open_folder_window();
        ui::ReaderWindow* r = box->open("PLAIN.CNM");
        QVERIFY(r);
        // Kept to prove that the second toggle brings back exactly as many lines as the first
        // display had.
        std::size_t shown = r->lines().size();
        send(r, ui::cmd_show_all_headers);
        QVERIFY(r->show_all_headers());
        QVERIFY(r->command_action(ui::cmd_show_all_headers)->isChecked());
        // With all headers on, Received comes first. With them off, the first line is From, as the
        // plain reader test shows.
        QCOMPARE(QString::fromStdString(r->lines()[0].text),
                 QStringLiteral("Received: from relay.example.org by mail.example.org"));
        QVERIFY(test::shows_line(r, "X-Mailer: Something"));
        QVERIFY(r->lines().size() > shown);
        send(r, ui::cmd_show_all_headers);
        QCOMPARE(r->lines().size(), shown);

        // Header values are drawn in dark blue after the label column.
        r->resize(500, 300);
        // Grabbing the viewport paints it into an image, so the drawing code runs without anything
        // having to be read from the screen.
        QImage shot = r->line_pane()->viewport()->grab().toImage();
        ui::ReaderView* pane = r->line_pane();
        // The middle of the first row, which is the From header again now that the toggle is off.
        // With a row height of 16 this would be y = 8.
        int y = pane->row_height() / 2;
        bool blue = false;
        // Starts a little to the right of the label column so that the label's own colour cannot
        // count. One pixel of the exact colour is enough, since the edges of letters may be
        // blended with the background.
        for (int x = pane->label_column() + 5; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(0, 0, 128)) blue = true;
        QVERIFY(blue);
    }

    void findTextMovesTheCurrentLine() {
        box->deliver("PLAIN.CNM", "plain.cnm");
        box->open_folder_window();
        ui::ReaderWindow* r = box->open("PLAIN.CNM");
        QVERIFY(r);
        DialogWatcher w;
        // The handler must be queued before the command is sent, because the command does not
        // return until the dialog has been answered.
        w.then([](QDialog* d) {
            test::type_into(d, 101, QStringLiteral("lunch"));
            test::click(d, 1);
        });
        send(r, ui::cmd_find);
        QCOMPARE(w.shown, QStringList{QStringLiteral("FIND")});
        // current() is an index into lines(), so the two can be used together as long as the lines
        // are not rebuilt in between.
        int first = r->line_pane()->current();
        // "lunch" finds "Lunch" here, so a search from the dialog's untouched options ignores
        // case.
        QCOMPARE(QString::fromStdString(r->lines()[static_cast<std::size_t>(first)].text),
                 QStringLiteral("Subject: Lunch on Friday"));
        // Again: the next line holding it, after the one found.
        send(r, ui::cmd_find_again);
        int second = r->line_pane()->current();
        QVERIFY(second > first);
        QVERIFY(QString::fromStdString(r->lines()[static_cast<std::size_t>(second)].text).contains(QStringLiteral("lunch")));
        // Nothing further: a beep, the line stays.
        int beeps = box->host.beeps;
        send(r, ui::cmd_find_again);
        QCOMPARE(box->host.beeps, beeps + 1);
        QCOMPARE(r->line_pane()->current(), second);
        // Up with the case matched finds the subject, not the body line.
        ui::remembered_text_find() = {QStringLiteral("Lunch"), false, true, false};
        send(r, ui::cmd_find_again);
        QCOMPARE(r->line_pane()->current(), first);
        // Whole words: "lunch" is not found inside "lunches".
        auto o = ui::text_find_options{QStringLiteral("unc"), true, false, true};
        // "unc" does occur inside "lunch", but not as a word of its own, so the whole-word search
        // returns -1, the value for nothing found.
        QCOMPARE(ui::find_in_lines(r->lines(), o), -1);
    }

    void steppingFollowsTheFolderList() {
        box->deliver("A.CNM", "plain.cnm");
        box->deliver("B.CNM", "utf8.cnm");
        box->deliver("C.CNM", "latin1_qp.cnm");
        box->deliver("D.CNM", "multipart.cnm");
        box->open_folder_window();
        auto& list = box->list();
        QCOMPARE(list.size(), std::size_t{4});
        // Stepping goes by list order, whatever the sort made of it.
        std::vector<std::string> order;
        // The names are copied out so that the expected order stays fixed while entries change
        // their flags during the stepping.
        for (const auto& s : list) order.emplace_back(s.file_name.view());
        // Start at the first plain message that has a plain one after it.
        std::size_t start = 0;
        while (start + 1 < order.size() && (order[start] == "D.CNM" || order[start + 1] == "D.CNM")) ++start;
        QVERIFY(start + 1 < order.size());
        ui::ReaderWindow* r = box->open(order[start]);
        QVERIFY(r);
        ui::handle h = r->window();
        // "+" typed in the line pane is Next: the same reader shows the next
        // message and marks it read.
        QTest::keyClick(r->line_pane(), Qt::Key_Plus);
        // The handle still leads to the same object, so the reader was refilled and not replaced;
        // r stays usable for the steps that follow.
        QCOMPARE(ui::reader_of(h), r);
        QCOMPARE(r->summary().file_name.view(), std::string_view(order[start + 1]));
        QVERIFY(box->entry(order[start + 1]).flags & flag_read);
        // "-" goes back.
        QTest::keyClick(r->line_pane(), Qt::Key_Minus);
        QCOMPARE(r->summary().file_name.view(), std::string_view(order[start]));
        // "+" on the main keyboard comes with Shift: it steps all the same
        // and gathers no selection.
        QTest::keyClick(r->line_pane(), Qt::Key_Plus, Qt::ShiftModifier);
        QCOMPARE(r->summary().file_name.view(), std::string_view(order[start + 1]));
        QVERIFY(!(box->entry(order[start]).flags & flag_selected));
        // Back to order[start], so that the Shift step below leaves from a message known to be
        // unselected.
        QTest::keyClick(r->line_pane(), Qt::Key_Minus);
        // Shift adds the present message to the folder list's selection.
        r->step(true, Qt::ShiftModifier);
        QVERIFY(box->entry(order[start]).flags & flag_selected);

        // Running off the end beeps; a message of another template opens
        // in a reader of its own and this one closes.
        ui::ReaderWindow* last = box->open(order.back());
        QVERIFY(last);
        int beeps = box->host.beeps;
        // There is no message after the last in the list, so the step has nowhere to go and
        // reports it with one beep.
        last->step(true, {});
        QCOMPARE(box->host.beeps, beeps + 1);
        // D.CNM may itself have been the last message and be open now. Left open, it would satisfy
        // the search for a multipart reader below without any step having opened one.
        test::reader_mailbox::close_readers();
        int multipart_row = box->row_of("D.CNM");
        QVERIFY(multipart_row >= 0);
        // In row 0 the multipart message has no predecessor to step from, so this part is left out
        // for that order.
        if (multipart_row > 0) {
            ui::ReaderWindow* before = box->open(order[static_cast<std::size_t>(multipart_row - 1)]);
            QVERIFY(before);
            ui::handle old = before->window();
            before->step(true, {});
            // Qt destroys objects marked with deleteLater only when the event is delivered, so the
            // test delivers it before asking whether the old reader is gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Either outcome counts as closed: the handle no longer leads to a reader, or the
            // reader is hidden. The handle is used because the pointer before may be dangling by
            // now.
            QVERIFY(!ui::reader_of(old) || !ui::reader_of(old)->isVisible());
            auto readers = test::reader_mailbox::readers();
            bool multipart_open = false;
            for (auto* x : readers) multipart_open = multipart_open || x->mode() == reader_mode::multipart;
            QVERIFY(multipart_open);
        }
    }

    void readersLiveInTheMainWindow() {
        box->deliver("A.CNM", "plain.cnm");
        box->deliver("D.CNM", "multipart.cnm");
        // The main window has to exist before the folder window and the readers open, so that they
        // can become its sub-windows.
        auto* frame = new ui::FrameWindow;
        frame->show();
        box->open_folder_window();
        ui::ReaderWindow* r = box->open("A.CNM");
        QVERIFY(r);
        // The cast gives null when the reader's frame is not a sub-window, which the next check
        // turns into a failure.
        auto* sub = qobject_cast<QMdiSubWindow*>(r->frame_widget());
        QVERIFY(sub);
        QCOMPARE(sub->mdiArea(), frame->mdi_area());
        QCOMPARE(sub->windowTitle(), QStringLiteral("Ann Example"));
        QCOMPARE(frame->mdi_area()->activeSubWindow(), sub);
        // The saved size is what the next reader opens with.
        sub->resize(520, 330);
        ui::send_message(r->window(), ui::msg_command, ui::cmd_save_window_size);
        // The size saved is that of the sub-window, 520 by 330, and not that of the reader inside
        // it. The reader opened below is compared by its frame for the same reason.
        QCOMPARE(settings().reader_size, (pair{520, 330}));
        // A reader closed through the main window (message 0x466) goes
        // with its sub-window.
        ui::handle h = r->window();
        // From here on r must not be used, since delivering the deferred delete frees the reader;
        // the handle taken before is what gets asked.
        r->close_reader();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!ui::reader_of(h));
        // A multipart message is opened this time, which shows that the saved size is shared
        // between templates.
        ui::ReaderWindow* again = box->open("D.CNM");
        QVERIFY(again);
        QCOMPARE(again->frame_widget()->size(), QSize(520, 330));
        test::reader_mailbox::close_readers();
        delete box->folder_window;
        // The mailbox destructor deletes this pointer as well. Null makes that second delete do
        // nothing.
        box->folder_window = nullptr;
        // Goes last, after the readers and the folder window that were opened while it was the
        // main window.
        delete frame;
    }

    void ctrlSkipsReadMessages() {
        box->deliver("A.CNM", "plain.cnm");
        box->deliver("B.CNM", "utf8.cnm");
        box->deliver("C.CNM", "latin1_qp.cnm");
        box->open_folder_window();
        auto& list = box->list();
        std::vector<std::string> order;
        for (const auto& s : list) order.emplace_back(s.file_name.view());
        // The middle one is read already.
        ui::update_message_flags(box->entry(order[1]), box->folder(), flag_read, 0);
        ui::ReaderWindow* r = box->open(order[0]);
        QVERIFY(r);
        // From position 0, Ctrl passes over the read message at 1 and lands on 2. Without the
        // modifier the step would stop at 1.
        r->step(true, Qt::ControlModifier);
        QCOMPARE(r->summary().file_name.view(), std::string_view(order[2]));
    }

    void deleteShowsTheMessageThatFollowed() {
        box->deliver("A.CNM", "plain.cnm");
        box->deliver("B.CNM", "utf8.cnm");
        box->open_folder_window();
        // With the confirmation off, the delete commands below run without a question that the
        // test would have to answer.
        settings().no_delete_confirm = true;
        std::vector<std::string> order;
        // Both names are needed after the list has shrunk, so they are copied before anything is
        // deleted.
        for (const auto& s : box->list()) order.emplace_back(s.file_name.view());
        ui::ReaderWindow* r = box->open(order[0]);
        QVERIFY(r);
        ui::handle h = r->window();
        send(r, ui::id_rdr_delete);
        QCOMPARE(box->list().size(), std::size_t{1});
        QVERIFY(!file_exists(path_join(identity().newmail_dir, order[0])));
        // Deleting refills the same reader with the following message, so r and its handle stay
        // valid up to the second delete.
        QCOMPARE(ui::reader_of(h), r);
        QCOMPARE(r->summary().file_name.view(), std::string_view(order[1]));
        // The last one gone, the reader goes too.
        send(r, ui::id_rdr_delete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box->list().empty());
        QVERIFY(!ui::reader_of(h));
    }

    // Ctrl+1 in a reader and in the folder window file into one folder,
    // however the slot names it: in the shared directory of folders, or in
    // another case than the file on disk.
    void quickFolderKeysOfReaderAndFolderWindowAgree() {
        struct slot_case {
            const char* name;
            std::uint8_t shared;
        };
        // Declared outside the loop so that the directory named by MAI outlives both mailboxes.
        test::temp_dir shared;
        const std::string shared_dir = shared.path();
        ::setenv("MAI", shared_dir.c_str(), 1);
        // The first case finds the folder through the shared directory; the second looks in the
        // home directory and names it in lower case while the file is ARCH.DMM.
        for (const slot_case c : {slot_case{"ARCH.DMM", 1}, slot_case{"arch.dmm", 0}}) {
            // The path of the real file, spelled as on disk, so both counts below look at one
            // folder whatever the slot says.
            const std::string folder =
                path_join(c.shared ? shared_dir : identity().home_dir, "ARCH.DMM");
            QVERIFY(create_folder(folder, "Archive"));
            settings().quick_folders[0] = {c.name, c.shared, quick_mode_copy};
            box->deliver("A.CNM", "plain.cnm");
            box->open_folder_window();
            ui::ReaderWindow* r = box->open("A.CNM");
            QVERIFY(r);
            // Key strokes need an active window and a focused widget to reach the shortcut.
            // QWidget::window is spelled out because ReaderWindow has a window() of its own that
            // returns a handle.
            QApplication::setActiveWindow(r->QWidget::window());
            r->line_pane()->setFocus();
            QTest::keyClick(r->line_pane(), Qt::Key_1, Qt::ControlModifier);
            QCOMPARE(message_count(folder), 1L);
            QApplication::setActiveWindow(box->folder_window->QWidget::window());
            // The key files what is selected in the list, so the one message is selected first.
            box->folder_window->list()->selectionModel()->select(box->folder_window->model()->index(0),
                                                                  QItemSelectionModel::ClearAndSelect);
            box->folder_window->list()->setFocus();
            QTest::keyClick(box->folder_window->list(), Qt::Key_1, Qt::ControlModifier);
            // The slot copies, so the message was still in new mail for this second key. A count
            // still at 1 would mean the two windows chose different folders.
            QCOMPARE(message_count(folder), 2L);
            // The old mailbox must be gone before the next is built. Assigning alone would
            // construct the new one first, and the old destructor would then close the new one's
            // folders.
            box.reset();
            box = std::make_unique<test::reader_mailbox>();
        }
        ::unsetenv("MAI");
    }

    // A quick copy that fails is reported once: the copy's own box, with no
    // beep on top.
    void failedQuickCopyIsReportedOnce() {
        const std::string folder = path_join(identity().home_dir, "ARCH.DMM");
        QVERIFY(create_folder(folder, "Archive"));
        settings().quick_folders[0] = {"ARCH.DMM", 0, quick_mode_copy};
        box->deliver("A.CNM", "plain.cnm");
        box->open_folder_window();
        ui::ReaderWindow* r = box->open("A.CNM");
        QVERIFY(r);
        QApplication::setActiveWindow(r->QWidget::window());
        r->line_pane()->setFocus();
        {
            // While this object lives, the folder counts as busy and the copy into it fails. Its
            // block ends before the messages are counted.
            long_operation busy(folder);
            const std::size_t boxes = box->host.boxes.size();
            const int beeps = box->host.beeps;
            QTest::keyClick(r->line_pane(), Qt::Key_1, Qt::ControlModifier);
            // Exactly one box more than before, and below an unchanged beep count: a caller that
            // also beeped for the failed copy would break the second check.
            QCOMPARE(box->host.boxes.size(), boxes + 1);
            QCOMPARE(box->host.boxes.back().number, 953);
            QCOMPARE(box->host.beeps, beeps);
        }
        QCOMPARE(message_count(folder), 0L);
    }

    void attachedButtonAndItsLetter() {
        box->deliver("UU.CNM", "uuencoded.cnm");
        box->open_folder_window();
        ui::ReaderWindow* r = box->open("UU.CNM");
        QVERIFY(r);
        QVERIFY(test::shows_line(r, "This message has attachments; click 'Attachment' to see them."));
        DialogWatcher w;
        QStringList names;
        w.then([&names](QDialog* d) {
            // A missing or empty list leaves names empty, and the size check after the key stroke
            // reports it. The dialog is rejected either way, so the key stroke can return.
            auto* list = d->findChild<QTreeWidget*>();
            if (list && list->topLevelItemCount() > 0) names << list->topLevelItem(0)->text(0);
            d->reject();
        });
        // "A" typed in the line pane is the Attached button.
        QTest::keyClick(r->line_pane(), Qt::Key_A);
        QCOMPARE(w.shown, QStringList{QStringLiteral("ATTACH")});
        QCOMPARE(names.size(), 1);
        // Compares just the beginning, so anything the row shows after the file name does not
        // matter.
        QVERIFY(names[0].startsWith(QStringLiteral("hello.txt")));
    }

    void copyAndHeaderMessages() {
        box->deliver("PLAIN.CNM", "plain.cnm");
        box->open_folder_window();
        ui::ReaderWindow* r = box->open("PLAIN.CNM");
        QVERIFY(r);
        send(r, ui::cmd_select_all);
        send(r, ui::cmd_copy);
        QString copied = QApplication::clipboard()->text();
        // The clipboard text ends its lines with CR LF, the last one included.
        QVERIFY(copied.startsWith(QStringLiteral("From: Ann Example <ann@example.org>\r\nTo: Bob")));
        QVERIFY(copied.endsWith(QStringLiteral("Ann\r\n")));

        // The buffer serves both ways: it carries the header's name with its colon in, and the
        // value without the name comes back in it. The wparam is its size.
        char buf[64] = "Subject:";
        QCOMPARE(ui::send_message(r->window(), ui::msg_reader_header, sizeof buf, reinterpret_cast<ui::lparam>(buf)), 1L);
        QCOMPARE(std::string(buf), std::string("Lunch on Friday"));
        char small[6] = "Date:";
        QCOMPARE(ui::send_message(r->window(), ui::msg_reader_header, sizeof small, reinterpret_cast<ui::lparam>(small)), 1L);
        // The value is cut to fit: six bytes hold the five characters "Mon, " and the closing
        // zero. The result is still 1, so a caller cannot tell from it that text was lost.
        QCOMPARE(std::string(small), std::string("Mon, "));
        char none[32] = "X-Nothing:";
        // An absent header gives 0, so the result and not the buffer tells whether there was a
        // value.
        QCOMPARE(ui::send_message(r->window(), ui::msg_reader_header, sizeof none, reinterpret_cast<ui::lparam>(none)), 0L);
        char reply[64] = {};
        QCOMPARE(ui::send_message(r->window(), ui::msg_reader_reply_address, sizeof reply, reinterpret_cast<ui::lparam>(reply)), 1L);
        QCOMPARE(std::string(reply), std::string("Ann Example <ann@example.org>"));
        QCOMPARE(ui::send_message(r->window(), ui::msg_reader_shows_folder, static_cast<ui::wparam>(box->folder())), 1L);
        QCOMPARE(ui::send_message(r->window(), ui::msg_reader_shows_folder, 19), 0L);
    }

    void annotationsFollowTheFileNameRule() {
        box->deliver("12345678.CNM", "plain.cnm");
        box->open_folder_window();
        ui::ReaderWindow* r = box->open("12345678.CNM");
        QVERIFY(r);
        // The note takes the message's base name with its first character replaced by A:
        // 12345678.CNM gives A2345678.DMN. It lies in the home directory, although the message is
        // in new mail.
        std::string note = path_join(identity().home_dir, "A2345678.DMN");
        DialogWatcher w;
        w.then([](QDialog* d) {
            static_cast<QPlainTextEdit*>(ui::dialog_item(d, 101))->setPlainText(QString::fromUtf8("Call Ann\nback \u20ac"));
            test::click(d, 1);
        });
        send(r, ui::cmd_annotation);
        QCOMPARE(w.shown, QStringList{QStringLiteral("ANN")});
        // On disk the line feed becomes CR LF and the euro sign the single byte 0x80, its place in
        // Windows-1252. A missing file reads as empty and fails the comparison.
        QCOMPARE(read_file(note).value_or(""), std::string("Call Ann\r\nback \x80"));
        QVERIFY(box->entry("12345678.CNM").flags & flag_annotated);
        // The dialog shows the note again; Cancel changes nothing.
        QString seen;
        w.then([&seen](QDialog* d) {
            seen = static_cast<QPlainTextEdit*>(ui::dialog_item(d, 101))->toPlainText();
            static_cast<QPlainTextEdit*>(ui::dialog_item(d, 101))->setPlainText(QStringLiteral("changed"));
            test::click(d, 2);
        });
        send(r, ui::cmd_annotation);
        // Reading turns both conversions round, so the text comes back just as it was typed.
        QCOMPARE(seen, QString::fromUtf8("Call Ann\nback \u20ac"));
        QCOMPARE(read_file(note).value_or(""), std::string("Call Ann\r\nback \x80"));
        send(r, ui::cmd_delete_annotation);
        QVERIFY(!file_exists(note));
        QVERIFY(!(box->entry("12345678.CNM").flags & flag_annotated));
    }

    void menuDecodersWriteTheirFiles() {
        box->deliver("UU.CNM", "uuencoded.cnm");
        box->deliver("BINHEX.CNM", "binhex.cnm");
        box->deliver("PLAIN.CNM", "plain.cnm");
        box->open_folder_window();
        DialogWatcher w;
        std::string proposed;
        auto answer = [&](const std::string& path) {
            // The path is captured by value because the handler runs later, when the argument of
            // answer() may be gone. proposed is captured by reference so that the test sees what
            // the dialog offered.
            w.then([&proposed, path](QDialog* d) {
                // Read before the field is overwritten, since this is the name the decoder took
                // from the encoded data.
                proposed = static_cast<QLineEdit*>(ui::dialog_item(d, 101))->text().toStdString();
                test::type_into(d, 101, QString::fromStdString(path));
                test::click(d, 1);
            });
        };
        ui::ReaderWindow* uu = box->open("UU.CNM");
        std::string out = box->dirs.file("hello.out");
        answer(out);
        send(uu, ui::cmd_uudecode);
        QCOMPARE(proposed, std::string("hello.txt"));
        QCOMPARE(read_file(out).value_or(""), std::string("Hello, world!\n"));

        ui::ReaderWindow* bh = box->open("BINHEX.CNM");
        std::string notes = box->dirs.file("notes.out");
        answer(notes);
        send(bh, ui::cmd_unbinhex);
        QCOMPARE(proposed, std::string("notes.txt"));
        QCOMPARE(read_file(notes).value_or(""), std::string("Notes from the meeting.\n"));

        // No uuencoded data: the decoder's error, and no file.
        ui::ReaderWindow* plain = box->open("PLAIN.CNM");
        std::string none = box->dirs.file("none.out");
        answer(none);
        send(plain, ui::cmd_uudecode);
        QVERIFY(box->host.saw("error", 25));
        QVERIFY(!file_exists(none));

        // Extracting writes the display lines, CR LF ended.
        std::string text = box->dirs.file("plain.txt");
        answer(text);
        send(plain, ui::cmd_extract);
        auto written = read_file(text);
        // rfind with position 0 can match only at the start of the text, so this tests for a
        // prefix.
        QVERIFY(written && written->rfind("From: Ann Example <ann@example.org>\r\n", 0) == 0);
        // Hidden headers stay out of the extracted file, because it is made from the lines on
        // display and not from the message as stored.
        QVERIFY(written->find("Received") == std::string::npos);
    }

    void wrapLongLinesFollowsTheSetting() {
        box->deliver("PLAIN.CNM", "plain.cnm");
        box->open_folder_window();
        // Must be set before the reader opens, since the saved size is what a reader opens with.
        settings().reader_size = {320, 300};  // narrower than the lines
        ui::ReaderWindow* r = box->open("PLAIN.CNM");
        QVERIFY(r);
        // Makes sure the limit is a usable number of characters before the line lengths are
        // measured against it.
        QVERIFY(r->wrap_width() > 10);
        QVERIFY(!r->command_action(ui::cmd_wrap_long_lines)->isChecked());
        send(r, ui::cmd_wrap_long_lines);
        // The command changes the setting as well as this reader, so readers opened later can
        // follow it.
        QVERIFY(settings().wrap_readers);
        QVERIFY(r->command_action(ui::cmd_wrap_long_lines)->isChecked());
        // The two body lines of the paragraph are joined and broken again
        // at the reader's width.
        QVERIFY(!test::shows_line(r, "Shall we have lunch on Friday? The new place near the station opens at"));
        // Header lines are left out of the length check. The rest is measured in QString
        // characters and not in bytes, so a multi-byte letter is not counted several times.
        for (const auto& l : r->lines())
            if (!(l.flags & line_header))
                QVERIFY(static_cast<int>(QString::fromStdString(l.text).size()) <= r->wrap_width());
        // Turning the option off has to restore the original breaks, so wrapping must not replace
        // the text the reader works from.
        send(r, ui::cmd_wrap_long_lines);
        QVERIFY(test::shows_line(r, "Shall we have lunch on Friday? The new place near the station opens at"));
    }
};

// Supplies main with a QApplication and runs the private slots in the order they are declared. The
// moc file is included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ReaderWindowTest)
#include "reader_window_test.moc"
