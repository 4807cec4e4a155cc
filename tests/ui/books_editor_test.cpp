// The message editor's address lookups: the "?" buttons beside To and Cc
// (the recently-used addresses) and "&Quick lookup" (an address book key
// in an address field becomes its address).
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTreeView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "addressing/address_book.h"
#include "addressing/book_lookup.h"
#include "addressing/recent_list.h"
#include "compose/editor_commands.h"
#include "mime/mime_part.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "books_test_support.h"
#include "folder_test_support.h"
#include "recording_host.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "addressing/paste_text.h"
#include "ui/books/address_book_window.h"
#include "ui/books/book_windows.h"
#include "ui/controls/file_dialog.h"
#include "ui/editor/editor_message_text.h"
#include "ui/editor/editor_open.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/document_windows.h"
#include "ui/readers/reader_window.h"
#include "ui/frame/new_message.h"
#include "ui/editor/editor_window.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"

using namespace dm;
using test::entry;

namespace {

// Chooses these rows of the QAL list and pastes them.
test::DialogWatcher::action paste_rows(std::vector<int> rows) {
    // The rows are captured by value because the action runs later, when the dialog is up and the
    // parameter of paste_rows no longer exists. Each row must exist in the list, since item()
    // gives null for one that does not. A failing check leaves only this lambda, and button 1 is
    // then not clicked.
    return [rows](QDialog* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("list"));
        QVERIFY(list);
        for (int r : rows) list->item(r)->setSelected(true);
        test::click(d, 1);
    };
}

}  // namespace

// Each test makes its own mailbox, writes books or recent lists into it and then drives the
// windows by clicks, commands or drop events. Where a dialog will appear, its answer is queued in
// the watcher beforehand, because the call that opens the dialog returns only after it has closed.
class BooksEditorTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test, so the address books and their windows are installed
    // before any editor is opened.
    void initTestCase() {
        install_address_books();
        ui::install_book_windows();
    }

    void lookupButtonsPasteRecentAddressesIntoTheirField() {
        test::mailbox mb;
        QVERIFY(record_recent(recent_addresses_path(), "carol@x.org", recent_addresses_max));
        // The address recorded last is listed first: row 0 is Bob and row 1 is carol.
        QVERIFY(record_recent(recent_addresses_path(), "Bob <bob@x.org>", recent_addresses_max));
        ui::EditorWindow* e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        auto* to_button = e->findChild<QPushButton*>(QStringLiteral("id_970"));
        auto* cc_button = e->findChild<QPushButton*>(QStringLiteral("id_971"));
        // A click on a disabled button does nothing, so the queued answer would find no dialog;
        // the state is checked first.
        QVERIFY(to_button && to_button->isEnabled());
        QVERIFY(cc_button && cc_button->isEnabled());

        test::DialogWatcher watcher;
        watcher.then(paste_rows({0}));
        to_button->click();
        QCOMPARE(watcher.shown.value(0), QStringLiteral("QAL"));
        QCOMPARE(e->to_field()->text(), QStringLiteral("Bob <bob@x.org>"));

        e->cc_field()->setText(QStringLiteral("dan@x.org"));
        // The field already holds dan, so the two chosen rows are added after it, each with ", "
        // before it. In the empty To field above, the address went in with no separator.
        watcher.then(paste_rows({0, 1}));
        cc_button->click();
        QCOMPARE(e->cc_field()->text(), QStringLiteral("dan@x.org, Bob <bob@x.org>, carol@x.org"));
        // Each button writes to its own field only, so To still has what the first click gave it.
        QCOMPARE(e->to_field()->text(), QStringLiteral("Bob <bob@x.org>"));
    }

    void quickLookupReplacesTheLastWordByTheKeysAddress() {
        test::mailbox mb;
        test::recording_host h;
        std::string book = mb.file("ADDR0001.DMR");
        QVERIFY(create_book(book, "Work"));
        QVERIFY(append_entries(book, {entry("Alice Brown", "ABC", "alice@x.org")}));
        forget_books();
        ui::EditorWindow* e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        QVERIFY(e->command_action(ed_quick_lookup)->isEnabled());
        // The lookup works on the field that has the focus, and a field gets the keyboard focus
        // only in an active window. The window must therefore be active before setFocus is called.
        e->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e));

        // The editor's text and a field without a match are left alone.
        e->cc_field()->setText(QStringLiteral("zz"));
        e->cc_field()->setFocus();
        ui::send_message(ui::window_handle(e), ui::msg_command, ed_quick_lookup);
        QCOMPARE(e->cc_field()->text(), QStringLiteral("zz"));

        e->to_field()->setText(QStringLiteral("Tom, ab"));
        e->to_field()->setFocus();
        ui::send_message(ui::window_handle(e), ui::msg_command, ed_quick_lookup);
        QCOMPARE(e->to_field()->text(), QStringLiteral("Tom, alice@x.org"));
        QCOMPARE(h.beeps, 1);  // for the field without a match
    }

    void recentDirectoriesAreOfferedInTheFileDialogAndTheAttachmentsPane() {
        test::mailbox mb;
        test::recording_host h;
        // The hex escape \xa9 ends at the "t", which is not a hex digit. With a letter from a to f
        // there, the escape would swallow it and the literal would have to be split.
        std::string used = mb.dir.file("Bilder \xc3\xa9t\xc3\xa9");  // a UTF-8 name, kept as it is
        QVERIFY(make_directories(used));
        QVERIFY(write_file_atomic(used + "/photo.jpg", "jpg", 0600));
        // This directory is never created. It is recorded before the existing one, which puts it
        // in row 1 of the list.
        std::string gone = mb.dir.file("gone");
        QVERIFY(record_recent(recent_directories_path(), gone, recent_directories_max));
        QVERIFY(record_recent(recent_directories_path(), used, recent_directories_max));

        test::DialogWatcher watcher;
        {
            ui::FileDialog d(mb.home, ui::file_mode_open, 0, 512);
            auto* recent = qobject_cast<QPushButton*>(ui::dialog_item(&d, ui::id_file_recent));
            QVERIFY(recent && recent->isEnabled());
            // The action first checks the text of row 0, then builds the usual paste action and
            // runs it at once on the same dialog.
            watcher.then([used](QDialog* q) {
                QCOMPARE(q->findChild<QListWidget*>(QStringLiteral("list"))->item(0)->text(),
                         QString::fromStdString(used));
                paste_rows({0})(q);
            });
            recent->click();
            // Both the current directory and the list of files must have changed, so the photo is
            // looked for as well.
            QCOMPARE(d.directory(), used);
            QVERIFY(d.findChild<QListWidget*>(QStringLiteral("id_103"))->findItems(QStringLiteral("photo.jpg"),
                                                                                 Qt::MatchExactly).size() == 1);
            // A directory removed since it was used is not entered.
            watcher.then(paste_rows({1}));
            recent->click();
            // Choosing the missing directory leaves the dialog where it was and gives one beep.
            // The entry is not dropped from the recent list either, as the last comparison of this
            // test shows.
            QCOMPARE(d.directory(), used);
            QCOMPARE(h.beeps, 1);
        }

        // The attachments pane: "?" browses the directory; adding a file
        // from elsewhere puts its directory first.
        ui::EditorWindow* e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        e->show_pane(editor_pane::attachments);
        auto* recent = e->findChild<QPushButton*>(QStringLiteral("id_408"));
        QVERIFY(recent && recent->isEnabled());
        watcher.then(paste_rows({0}));
        recent->click();
        auto* files = e->findChild<QListWidget*>(QStringLiteral("id_406"));
        QCOMPARE(files->findItems(QStringLiteral("photo.jpg"), Qt::MatchExactly).size(), 1);
        std::string other = mb.dir.file("docs");
        QVERIFY(make_directories(other));
        QVERIFY(write_file_atomic(other + "/a.txt", "a", 0600));
        e->findChild<QLineEdit*>(QStringLiteral("id_403"))->setText(QString::fromStdString(other + "/a.txt"));
        e->findChild<QPushButton*>(QStringLiteral("id_550"))->click();
        // The directory of the added file comes first. The one chosen twice before is still listed
        // once, and the missing one is last.
        QCOMPARE(read_recent(recent_directories_path()), (std::vector<std::string>{other, used, gone}));
    }

    void entriesDragIntoAddressFieldsAndMessageText() {
        test::mailbox mb;
        test::recording_host h;
        std::string path = mb.file("ADDR0001.DMR");
        QVERIFY(create_book(path, "Friends"));
        book_entry ann = entry("Ann Lee", "AL", "ann@x.org");
        ann.company = "Acme";
        ann.phone = "0113";
        QVERIFY(append_entries(path, {ann, entry("Bo", "BO", "bo@x.org")}));
        QMdiArea area;
        area.resize(900, 700);
        area.show();
        ui::EditorWindow* e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        auto* book = ui::open_address_book(&area, path, "Friends");
        // Here the rows are passed as indexes of column 0 and need no selection. No real drag
        // takes over the data, so the caller owns it and must keep it until the drop has been
        // handled; the events hold only a pointer.
        auto drag_rows = [&](std::vector<int> rows) {
            QModelIndexList indexes;
            for (int r : rows) indexes << book->model()->index(r, 0);
            return std::unique_ptr<QMimeData>(book->model()->mimeData(indexes));
        };
        // Plays the part of Qt's drag handling: a drop normally follows only an accepted enter, so
        // both events are sent and both must be accepted. sendEvent returns after delivery, which
        // is why the events can live on the stack.
        auto drop_on = [](QWidget* target, const QMimeData* data, Qt::KeyboardModifiers keys = {}) {
            QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data, Qt::LeftButton, keys);
            QApplication::sendEvent(target, &enter);
            QDropEvent drop(QPointF(2, 2), Qt::CopyAction, data, Qt::LeftButton, keys);
            QApplication::sendEvent(target, &drop);
            return enter.isAccepted() && drop.isAccepted();
        };

        // Into a single-line field: after ", ", names or addresses as the
        // book's paste mode says.
        e->to_field()->setText(QStringLiteral("dan@x.org"));
        auto both = drag_rows({0, 1});
        QVERIFY(drop_on(e->to_field(), both.get()));
        QCOMPARE(e->to_field()->text(), QStringLiteral("dan@x.org, Ann Lee, Bo"));
        // The mode is read when the data is made, so the rows must be taken again after this
        // command. The earlier data carried names; the new data carries addresses.
        ui::send_message(book->window_id(), ui::msg_command, ui::cmd_book_paste_addresses);
        auto addresses = drag_rows({1});
        QVERIFY(drop_on(e->cc_field(), addresses.get()));
        QCOMPARE(e->cc_field()->text(), QStringLiteral("bo@x.org"));
        // A field that would pass 179 characters takes what fits and warns.
        e->cc_field()->setText(QString(170, QChar('x')));
        QVERIFY(drop_on(e->cc_field(), addresses.get()));
        QCOMPARE(e->cc_field()->text(), QString(170, QChar('x')));
        QVERIFY(h.saw("warning", msg_paste_too_long));

        // Into the message text: one per line; with Alt the full details.
        QWidget* viewport = e->text()->viewport();
        // A text edit gets its drops through its viewport, so the events go there and not to the
        // widget itself. The last line ends with a line break too.
        QVERIFY(drop_on(viewport, addresses.get()));
        QCOMPARE(e->text()->toPlainText(), QStringLiteral("bo@x.org\n"));
        e->text()->clear();
        auto first = drag_rows({0});
        // The book is still in address mode, so it is Alt at the time of the drop that brings the
        // details. The same drag data has to serve both forms.
        QVERIFY(drop_on(viewport, first.get(), Qt::AltModifier));
        QCOMPARE(e->text()->toPlainText(), QStringLiteral("Ann Lee\nAcme\nKey: AL\nE-mail: ann@x.org\nPhone: 0113\n"));
    }

    void doubleClickWithNoMessageBeingWrittenOpensOne() {
        test::mailbox mb;
        // Registered before the double click, which needs the command in order to open a message.
        ui::register_new_message_command();
        std::string path = mb.file("ADDR0001.DMR");
        QVERIFY(create_book(path, "Friends"));
        QVERIFY(append_entries(path, {entry("Ann Lee", "AL", "ann@x.org")}));
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        auto* book = ui::open_address_book(f->mdi_area(), path, "Friends");
        // The test starts from having no editor at all; with one open, the double click would add
        // to it and not open another.
        QVERIFY(ui::windows_of_class("EDMAIL").empty());
        // The main window's Print reaches the active book.
        QAction* print = nullptr;
        // The loop keeps the last action of that name. If there is none, the pointer stays null
        // and the next check stops the test before it is used.
        for (QAction* a : f->menuBar()->findChildren<QAction*>(QStringLiteral("cmd_107"))) print = a;
        QVERIFY(print);
        // The enabled state may follow the activation of the book only once events have run, so it
        // is polled rather than read once.
        QTRY_VERIFY(print->isEnabled());
        book->select_row(0);
        // The signal is emitted directly, without mouse events, so the row has to be selected
        // beforehand as a real double click would do.
        emit book->list()->doubleClicked(book->model()->index(0, 0));
        auto editors = ui::windows_of_class("EDMAIL");
        QCOMPARE(editors.size(), std::size_t{1});
        QCOMPARE(ui::editor_of(editors.front())->to_field()->text(), QStringLiteral("Ann Lee"));
        // With the message now in use, a second double click adds to it.
        f->mdi_area()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(book->parentWidget()));
        // The new editor had become the window in use, so the book was made active again first.
        // The name is added although it is already there: duplicates are kept.
        emit book->list()->doubleClicked(book->model()->index(0, 0));
        QCOMPARE(ui::windows_of_class("EDMAIL").size(), std::size_t{1});
        QCOMPARE(ui::editor_of(editors.front())->to_field()->text(), QStringLiteral("Ann Lee, Ann Lee"));
    }

    void messageDroppedOnABookOrReadBeforeAddsItsSender() {
        test::mailbox mb;
        test::recording_host h;
        test::stored_message m;
        // The sender text holds a second header line after the line break, and the company comes
        // from there.
        m.sender = "Ann Lee <ann@x.org>\nOrganization: Acme";
        std::string dmm = test::write_folder(mb.home, "WORK.DMM", "Work", {m});
        int folder = open_folder(dmm);
        QVERIFY(folder > 0);
        message_summary s = load_folder_list(folder).front();
        std::string path = mb.file("ADDR0001.DMR");
        QVERIFY(create_book(path, "Friends"));
        // Opened with no MDI area, so no parent disposes of the window and the test deletes it
        // itself.
        auto* book = ui::open_address_book(nullptr, path, "Friends");

        // ABEDIT shows what the message gave; OK stores it.
        test::DialogWatcher watcher;
        QString shown_name, shown_company, shown_email;
        // The strings are captured by reference and filled while the dialog is up, which is before
        // the send below returns. The message gives no key, so one is typed before OK.
        watcher.then([&](QDialog* d) {
            shown_name = qobject_cast<QLineEdit*>(ui::dialog_item(d, 101))->text();
            shown_company = qobject_cast<QLineEdit*>(ui::dialog_item(d, 102))->text();
            shown_email = qobject_cast<QLineEdit*>(ui::dialog_item(d, 109))->text();
            test::type_into(d, 103, QStringLiteral("AL"));
            test::click(d, 1);
        });
        // The summary travels as a plain address, which works because the message is handled
        // before the call returns and s is still alive.
        ui::send_message(book->window_id(), ui::msg_book_add_sender, static_cast<ui::wparam>(folder),
                         reinterpret_cast<ui::lparam>(&s));
        QCOMPARE(shown_name, QStringLiteral("Ann Lee"));
        QCOMPARE(shown_company, QStringLiteral("Acme"));
        // The name field gets only the name, while the e-mail field keeps the whole form with the
        // name and the angle brackets.
        QCOMPARE(shown_email, QStringLiteral("Ann Lee <ann@x.org>"));
        book_entry e;
        QVERIFY(find_by_name(path, "Ann Lee", e));
        QCOMPARE(e.key, std::string("AL"));
        QCOMPARE(book->model()->rowCount(), 1);
        delete book;

        // Add while a reader of the message was in use before the book.
        QMdiArea area;
        area.resize(900, 700);
        area.show();
        auto text = message_text(s, folder);
        QVERIFY(text);
        // The reader is added before the book is opened, so that it is the window in use just
        // before it. Add then takes the sender from the reader's message, with no drop involved.
        ui::add_document_window(&area, new ui::ReaderWindow(s, folder, reader_mode::plain, mime_part{}, *text));
        std::string other = mb.file("ADDR0002.DMR");
        QVERIFY(create_book(other, "Other"));
        book = ui::open_address_book(&area, other, "Other");
        shown_name.clear();
        watcher.then([&](QDialog* d) {
            shown_name = qobject_cast<QLineEdit*>(ui::dialog_item(d, 101))->text();
            shown_company = qobject_cast<QLineEdit*>(ui::dialog_item(d, 102))->text();
            shown_email = qobject_cast<QLineEdit*>(ui::dialog_item(d, 109))->text();
            // Button 2 cancels, so the book stays empty although the fields were filled in.
            test::click(d, 2);
        });
        ui::send_message(book->window_id(), ui::msg_command, ui::id_abook_add);
        QCOMPARE(shown_name, QStringLiteral("Ann Lee"));
        QCOMPARE(shown_company, QStringLiteral("Acme"));
        QCOMPARE(shown_email, QStringLiteral("Ann Lee <ann@x.org>"));
        QCOMPARE(book->model()->rowCount(), 0);  // cancelled
        // The reader was opened on this folder, so the windows are closed before the folder is
        // released.
        area.closeAllSubWindows();
        release_folder(folder);
    }
};

QTEST_MAIN(BooksEditorTest)
#include "books_editor_test.moc"
