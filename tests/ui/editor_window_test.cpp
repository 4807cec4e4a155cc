// The message editor driven by keys: opening it from the main window,
// typing with word wrap, the text commands on their keys, find and
// replace, pasting as quotation, the panes, attachments (added, dropped,
// the 64-entry limit, the MIME question), the refusal of a bad address
// with the text kept, and closing an edited message asking first.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>
#include <unistd.h>

#include "compose/editor_commands.h"
#include "folder_test_support.h"
#include "startup/system_config.h"
#include "ui/editor/editor_find.h"
#include "ui/editor/editor_message_text.h"
#include "ui/editor/editor_open.h"
#include "ui/folders/folder_drag.h"
#include "ui/folders/folder_window.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/new_message.h"
#include "ui/kit/commands.h"
#include "ui/kit/messages.h"
#include "ui/readers/reader_find.h"

using namespace dm;
using dm::test::DialogWatcher;

namespace {

// Null means either no editor or more than one, so a true result also proves that exactly one
// window of class EDMAIL is open.
ui::EditorWindow* only_editor() {
    auto editors = ui::windows_of_class("EDMAIL");
    return editors.size() == 1 ? ui::editor_of(editors.front()) : nullptr;
}

// Plain text holds only the real line breaks, as '\n', not those made by the display. The wrapping
// checks therefore see breaks that are truly in the text.
QString text_of(ui::EditorWindow* e) { return e->text()->toPlainText(); }

// A new message in a top-level window of its own, active, so that its keys
// work.
ui::EditorWindow* active_editor() {
    // The editor is reached through its window handle, and null is passed on to the caller, so
    // each test checks the pointer before using it.
    ui::EditorWindow* e = ui::editor_of(ui::open_new_message());
    if (!e) return nullptr;
    e->activateWindow();
    // Shortcuts such as Ctrl+B act only in the active window, and activation comes later, through
    // the event loop. A timeout gives null rather than an editor whose keys would do nothing.
    if (!QTest::qWaitForWindowActive(e)) return nullptr;
    return e;
}

// The position counts characters from the start of the text, a line break as one. textCursor()
// returns a copy, so the moved cursor has to be set back; moving it this way also drops any
// selection.
void put_caret(ui::EditorWindow* e, int position) {
    QTextCursor c = e->text()->textCursor();
    c.setPosition(position);
    e->text()->setTextCursor(c);
}

}  // namespace

// Each test makes its own mailbox and windows and takes them down again. The settings, identity
// and configuration are reached through global functions, so a test sets the values its result
// depends on before it opens an editor. Dialogs run inside the call that opens them, so their
// answers are queued on the watcher beforehand; questions that go through the host are answered
// with mb.host.answer().
class EditorWindowTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test, so the command is registered a single time for
    // the whole class.
    void initTestCase() { ui::register_new_message_command(); }

    void newMessageOpensFromTheMainWindowAndTypingWraps() {
        test::mailbox mb;
        settings().line_length = 30;
        // The pointer turns null if the window is destroyed by itself, so the delete at the end
        // cannot hit it twice.
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTest::keyClick(f, Qt::Key_N, Qt::ControlModifier);
        ui::EditorWindow* e = only_editor();
        QVERIFY(e);
        // Opened from the main window, the editor sits in an MDI subwindow. That is why the close
        // below is asked of its parent widget and not of the editor.
        QVERIFY(qobject_cast<QMdiSubWindow*>(e->parentWidget()));
        QCOMPARE(e->window() != ui::no_window, true);
        // Focus may arrive only after further events, so this waits for it instead of testing
        // once.
        QTRY_VERIFY(e->to_field()->hasFocus());

        QTest::keyClicks(e->to_field(), QStringLiteral("bob, carol"));
        QTest::keyClick(e->to_field(), Qt::Key_Tab);
        QTest::keyClicks(e->subject_field(), QStringLiteral("Lunch"));
        QCOMPARE(e->windowTitle(), QStringLiteral("Lunch"));
        e->text()->setFocus();
        QTest::keyClicks(e->text(), QStringLiteral("Shall we have lunch on Friday at the new place near the station"));
        // The sentence has 63 characters, so width 30 needs at least three lines: "Shall we have
        // lunch on Friday" takes 29, "at the new place near the" takes 25, and "station" no longer
        // fits behind it.
        const QStringList lines = text_of(e).split(QChar('\n'));
        QVERIFY2(lines.size() >= 3, qPrintable(text_of(e)));
        // Trimmed first, so that a space left at a break does not count towards the 30.
        for (const QString& l : lines) QVERIFY2(l.trimmed().size() <= 30, qPrintable(l));
        // simplified() turns breaks and runs of spaces into single spaces, which shows that
        // wrapping neither lost, doubled nor split a word.
        QCOMPARE(text_of(e).simplified(), QStringLiteral("Shall we have lunch on Friday at the new place near the station"));

        QVERIFY(e->column_button(ed_button_send)->isEnabled());
        // Spelling is not in the program: its command is off.
        QVERIFY(!e->command_action(ed_spelling)->isEnabled());
        QVERIFY(e->command_action(ed_glossary_expand)->isEnabled());
        QVERIFY(e->command_action(ed_reformat)->isEnabled());

        // Closing asks first: No keeps the window, Yes lets it go.
        DialogWatcher watch;
        // Queued before close() because the question is shown and answered inside that call.
        watch.then([](QDialog* d) { test::press(d, QMessageBox::No); });
        // close() returns false when the window refuses to go, which is what the answer No has to
        // cause.
        QVERIFY(!e->parentWidget()->close());
        QVERIFY(only_editor());
        QCOMPARE(watch.shown.size(), 1);
        QPointer<ui::EditorWindow> alive = e;
        watch.then([](QDialog* d) { test::press(d, QMessageBox::Yes); });
        // The main window is made active again after the question, so that Escape reaches the
        // editor as a key in an active window.
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        QTest::keyClick(e->text(), Qt::Key_Escape);
        // The window may be destroyed only once control is back in the event loop, so the test
        // waits for the pointer to turn null.
        QTRY_VERIFY(!alive);
        // Two attempts to close, by close() and by Escape, with one question each.
        QCOMPARE(watch.shown.size(), 2);
        delete f;
    }

    void endingTheProgramAsksOnceForAnEditedMessage() {
        test::mailbox mb;
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        QPointer<ui::EditorWindow> e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        QTest::keyClicks(e->text(), QStringLiteral("Unsent words."));
        // Makes sure the typing counted as an edit; without it the questions below would have no
        // cause.
        QVERIFY(e->edited());
        DialogWatcher watch;
        // No keeps the program and the message.
        watch.then([](QDialog* d) { test::press(d, QMessageBox::No); });
        // The No given in the editor's question has to stop the whole main window from closing.
        QVERIFY(!f->close());
        QVERIFY(e);
        QCOMPARE(watch.shown.size(), 1);
        // Yes ends it, without a second question as the window goes.
        watch.then([](QDialog* d) { test::press(d, QMessageBox::Yes); });
        // A spare answer. Should a second question come, it is answered instead of blocking the
        // test, and the count below becomes 3 and fails.
        watch.then([](QDialog* d) { test::press(d, QMessageBox::Yes); });
        f->close();
        // The outcome is read from the editor being gone, not from what close() returned.
        QTRY_VERIFY(!e);
        QCOMPARE(watch.shown.size(), 2);
        delete f.data();
    }

    void untouchedMessageClosesWithoutAsking() {
        test::mailbox mb;
        DialogWatcher watch;
        QPointer<ui::EditorWindow> e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        QTest::keyClicks(e->subject_field(), QStringLiteral("only a subject"));
        // No answer is queued here, since a subject without any text must not count as something
        // to ask about.
        e->close_editor();
        QTRY_VERIFY(!e);
        QVERIFY(watch.shown.isEmpty());
    }

    void textCommandsOnTheirKeys() {
        test::mailbox mb;
        settings().line_length = 20;
        settings().quote_prefix = "> ";
        ui::EditorWindow* e = active_editor();
        QVERIFY(e);
        e->text()->setPlainText(QStringLiteral("> one two three four five six\n> seven\n\nsecond line\nthird line"));
        // Position 2 is just behind the "> " of the first line, so the reformat works on the
        // quoted paragraph.
        put_caret(e, 2);
        QTest::keyClick(e->text(), Qt::Key_B, Qt::ControlModifier);
        // "> one two three four" is exactly 20 characters, the line length set above. The words
        // "five six" move down and join "seven", and the new line gets the quote mark again. Only
        // the part before the first blank line is compared.
        QCOMPARE(text_of(e).section(QStringLiteral("\n\n"), 0, 0),
                 QStringLiteral("> one two three four\n> five six seven"));
        // Ctrl+Y deletes the caret's line, Ctrl+T the word right of it.
        put_caret(e, text_of(e).indexOf(QStringLiteral("second")));
        QTest::keyClick(e->text(), Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!text_of(e).contains(QStringLiteral("second")));
        put_caret(e, text_of(e).indexOf(QStringLiteral("third")));
        QTest::keyClick(e->text(), Qt::Key_T, Qt::ControlModifier);
        // The caret stood before "third", so only that word goes and the space behind it stays,
        // which leaves " line" after the blank line.
        QVERIFY(text_of(e).endsWith(QStringLiteral("\n\n line")));
        // The whole reformat undoes in one step.
        QTest::keyClick(e->text(), Qt::Key_Z, Qt::ControlModifier);
        // The last change was the word deleted by Ctrl+T, so one undo puts "third" back in front
        // of " line".
        QVERIFY(text_of(e).endsWith(QStringLiteral("third line")));

        // F7, F9 and F8 switch panes; the text commands follow the pane.
        QTest::keyClick(e->text(), Qt::Key_F7);
        QCOMPARE(e->pane(), editor_pane::attachments);
        QVERIFY(!e->command_action(ed_reformat)->isEnabled());
        // Switching panes can move the focus off the text, so the next key goes to whichever
        // widget holds it now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        QCOMPARE(e->pane(), editor_pane::special);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
        QCOMPARE(e->pane(), editor_pane::message);
        // Ctrl+F8 hides the header part and brings it back.
        QTest::keyClick(e->to_field(), Qt::Key_F8, Qt::ControlModifier);
        // The first press comes from the To field, which belongs to the header. The second is sent
        // to the text, because the header is hidden by then.
        QVERIFY(e->header_hidden());
        QVERIFY(e->command_action(ed_enlarge_editor)->isChecked());
        QTest::keyClick(e->text(), Qt::Key_F8, Qt::ControlModifier);
        QVERIFY(!e->header_hidden());
        // The text is marked as unchanged, so that no edited message is left when the editor is
        // deleted.
        e->text()->document()->setModified(false);
        delete e;
    }

    void findAndReplace() {
        test::mailbox mb;
        ui::EditorWindow* e = active_editor();
        QVERIFY(e);
        // The letters "is" stand at 2 (inside "this"), 5, 16 (as "Is") and 23; the positions
        // checked below follow from these.
        e->text()->setPlainText(QStringLiteral("this is a test. Is it?\nis"));
        put_caret(e, 0);
        DialogWatcher watch;
        // Item 101 takes the search text and button 1 starts the search. Box 102 limits it to
        // whole words, which is why position 2 is passed over.
        watch.then([](QDialog* d) {
            test::type_into(d, 101, QStringLiteral("is"));
            d->findChild<QCheckBox*>(QStringLiteral("id_102"))->setChecked(true);
            test::click(d, 1);
        });
        e->text()->setFocus();
        QTest::keyClick(e->text(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(watch.shown, QStringList{QStringLiteral("FIND")});
        QCOMPARE(e->text()->textCursor().selectionStart(), 5);  // not inside "this"
        // The dialog took the activation away, and Ctrl+G needs the editor's window to be active
        // again.
        e->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e));
        QTest::keyClick(e->text(), Qt::Key_G, Qt::ControlModifier);
        // The repeat goes on behind the match at 5 and takes "Is" at 16, so case is ignored.
        QCOMPARE(e->text()->textCursor().selectionStart(), 16);
        // Replace all from the caret on, the remembered search kept.
        put_caret(e, 0);
        // Only the replacement is typed. The word "is" and the whole word choice come from the
        // earlier search, so "this" is left alone.
        watch.then([](QDialog* d) {
            test::type_into(d, 106, QStringLiteral("was"));
            test::click(d, ui::id_replace_all);
        });
        QTest::keyClick(e->text(), Qt::Key_R, Qt::ControlModifier);
        // All three whole words are replaced. "Is" becomes "was" in small letters, as the
        // replacement goes in just as it was typed.
        QCOMPARE(text_of(e), QStringLiteral("this was a test. was it?\nwas"));
        e->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e));
        // Nothing more to find: the warning beep, the text as it was.
        int beeps = mb.host.beeps;
        QTest::keyClick(e->text(), Qt::Key_G, Qt::ControlModifier);
        // Compared with the count taken just before the key, so earlier beeps do not matter.
        QCOMPARE(mb.host.beeps, beeps + 1);
        e->text()->document()->setModified(false);
        delete e;
    }

    void pasteIsQuotedAndRewrapped() {
        test::mailbox mb;
        settings().line_length = 30;
        ui::EditorWindow* e = active_editor();
        QVERIFY(e);
        e->text()->setPlainText(QStringLiteral("Hello\n"));
        // "Hello" and its line break are 6 characters, so the caret stands at the start of the
        // empty second line.
        put_caret(e, 6);
        // The first line is longer than twice the width of 30 and ends in CR LF. Wrapping must
        // split it and give each piece its own quote mark.
        QApplication::clipboard()->setText(
            QStringLiteral("> a long quoted line that goes on well past the width of thirty\r\n> and more"));
        e->text()->setFocus();
        QTest::keyClick(e->text(), Qt::Key_V, Qt::ControlModifier);
        // Empty parts are skipped, because a break at the end of the text would add an empty line
        // that has no quote mark.
        const QStringList lines = text_of(e).split(QChar('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("Hello"));
        QVERIFY(lines.size() >= 3);
        for (const QString& l : lines.mid(1)) {
            QVERIFY2(l.startsWith(QStringLiteral("> ")), qPrintable(l));
            // The width includes the "> ", so a quoted line has room for 28 characters of its own.
            QVERIFY2(l.size() <= 30, qPrintable(l));
        }
        // In the To field a paste is an ordinary one.
        QApplication::clipboard()->setText(QStringLiteral("ann"));
        e->to_field()->setFocus();
        QTest::keyClick(e->to_field(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->to_field()->text(), QStringLiteral("ann"));
        e->text()->document()->setModified(false);
        // The paste changed the To field as well, and that field keeps a modified flag of its own.
        e->to_field()->setModified(false);
        delete e;
    }

    void attachmentsAddedDroppedAndLimited() {
        test::mailbox mb;
        std::string file = path_join(mb.home, "REPORT.PDF");
        QVERIFY(write_file_atomic(file, "%PDF-1.4\n"));
        ui::EditorWindow* e = active_editor();
        QVERIFY(e);
        // A dropped file (message 2374): encoding 0, no type.
        QCOMPARE(ui::send_message(e->window(), ui::msg_add_attachment, 0, reinterpret_cast<ui::lparam>(file.c_str())), 1L);
        QCOMPARE(e->attachments().size(), std::size_t{1});
        // The name sent along is the last part of the path, without the directory.
        QCOMPARE(e->attachments()[0].send_name, std::string("REPORT.PDF"));
        QCOMPARE(e->attachments()[0].encoding, attachment_encoding::program_decides);
        // A file that is not there is refused with text 35.
        DialogWatcher watch;
        watch.then([](QDialog* d) { test::press(d, QMessageBox::Ok); });
        std::string missing = path_join(mb.home, "NOPE.TXT");
        // The message returns 0 for a refused file and 1 for one that was added. The box is shown
        // during the call, so its answer is queued above.
        QCOMPARE(ui::send_message(e->window(), ui::msg_add_attachment, 0, reinterpret_cast<ui::lparam>(missing.c_str())), 0L);
        QCOMPARE(watch.shown.size(), 1);

        // In the pane: the name, the type and a MIME encoding while MIME
        // is off ask question 260; no leaves it out, yes turns MIME on.
        settings().use_mime = false;
        QTest::keyClick(e->to_field(), Qt::Key_F7);
        auto* pane = e->pane_widget(editor_pane::attachments);
        // In this pane 403 is the file name, 405 the encoding, 550 adds, 551 removes and 79 is the
        // list.
        auto* name = pane->findChild<QLineEdit*>(QStringLiteral("id_403"));
        auto* encoding = pane->findChild<QComboBox*>(QStringLiteral("id_405"));
        name->setText(QString::fromStdString(file));
        // Index 5 is the MIME encoding, as the last check on the remaining entry shows.
        encoding->setCurrentIndex(5);
        // This question goes through the host and not through a dialog, so the answer is given
        // there, again before the click.
        mb.host.answer(false);
        pane->findChild<QPushButton*>(QStringLiteral("id_550"))->click();
        QVERIFY(mb.host.saw("question", ui::msg_turn_mime_on));
        QCOMPARE(e->attachments().size(), std::size_t{1});
        mb.host.answer(true);
        // The name and encoding are not entered again: a refused addition leaves them in the pane.
        pane->findChild<QPushButton*>(QStringLiteral("id_550"))->click();
        QCOMPARE(e->attachments().size(), std::size_t{2});
        QVERIFY(e->fields().use_mime);
        auto* list = pane->findChild<QTreeWidget*>(QStringLiteral("id_79"));
        QCOMPARE(list->topLevelItemCount(), 2);
        QVERIFY(list->topLevelItem(1)->text(2).contains(QStringLiteral("MIME")));
        // Remove takes the marked entry.
        list->setCurrentItem(list->topLevelItem(0));
        pane->findChild<QPushButton*>(QStringLiteral("id_551"))->click();
        QCOMPARE(e->attachments().size(), std::size_t{1});
        // The entry left over is the MIME one, which was second. This proves that the marked entry
        // went and not the last one.
        QCOMPARE(e->attachments()[0].encoding, attachment_encoding::mime);

        // The 65th is not added.
        while (e->attachments().size() < max_composed_attachments)
            QVERIFY(e->add_attachment(file, attachment_encoding::program_decides, {}));
        // The loop above fills the list with the same file over and over, so duplicates are
        // accepted and only the limit can make this call fail.
        QVERIFY(!e->add_attachment(file, attachment_encoding::program_decides, {}));
        QCOMPARE(e->attachments().size(), std::size_t{max_composed_attachments});
        delete e;
    }

    void badAddressIsRefusedAndTheTextKept() {
        test::mailbox mb;
        identity().user_name = "ALICE";
        mailbox_configuration() = {};
        // Keys are sent straight to the fields and no shortcut is used, so the window need not be
        // active.
        ui::EditorWindow* e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        // The quotation mark before "unclosed" is never closed, which spoils the field although
        // "alice" alone would be a good address.
        QTest::keyClicks(e->to_field(), QStringLiteral("alice, \"unclosed <bob>"));
        QTest::keyClicks(e->subject_field(), QStringLiteral("Hi"));
        e->text()->setPlainText(QStringLiteral("Keep me."));
        outgoing_record r;
        QVERIFY(!e->ready_to_send(r));
        QVERIFY(mb.host.saw("error", error_bad_address));
        QCOMPARE(text_of(e), QStringLiteral("Keep me."));
        QVERIFY(only_editor());
        // Empty To and subject ask first; "no" stops before any check.
        e->to_field()->clear();
        e->subject_field()->clear();
        // The recorded boxes are cleared so that the checks below see only what the next call
        // asks.
        mb.host.boxes.clear();
        mb.host.answer(false);
        QVERIFY(!e->ready_to_send(r));
        QVERIFY(mb.host.saw("question", ui::msg_send_without_to));
        // The question about the empty To field comes first. Answered with no, it ends the call
        // before the empty subject is asked about.
        QVERIFY(!mb.host.saw("question", ui::msg_send_without_subject));
        // A good field passes and fills the record.
        QTest::keyClicks(e->to_field(), QStringLiteral("alice"));
        QTest::keyClicks(e->subject_field(), QStringLiteral("Hi"));
        // The record from the refused calls is used again; the successful call fills in the
        // address and the body.
        QVERIFY(e->ready_to_send(r));
        QCOMPARE(r.to, std::string("alice"));
        QCOMPARE(r.body, std::string("Keep me."));
        e->text()->document()->setModified(false);
        e->to_field()->setModified(false);
        delete e;
    }

    void sendDeliversToALocalUserAndAFailureKeepsTheWindow() {
        test::mailbox mb;
        // Two users of one installation, mailboxes below one root.
        std::string root = mb.dir.file("boxes");
        // Both users get a mailbox directory named after them, where the delivered message is
        // looked for later.
        for (const char* u : {"ANN", "BOB"}) { QVERIFY(make_directories(root + "/" + u)); }
        mb.dir.write("boxes/DMAIL.USR", "A;ANN;Ann Smith\r\nU;BOB;Bob\r\n");
        program().module_less = true;
        mailbox_configuration() = {};
        // The last part of the template has to turn into the recipient's name: mail for bob is
        // expected in the BOB directory below the root.
        mailbox_configuration().newmail_template = root + "/~8";
        mailbox_configuration().flags = config_per_user;
        identity().user_name = "ANN";
        identity().newmail_dir = root + "/ANN";
        settings().personal_name = "Ann Smith";

        QPointer<ui::EditorWindow> e = active_editor();
        QVERIFY(e);
        QTest::keyClicks(e->to_field(), QStringLiteral("bob, nosuchuser"));
        QTest::keyClicks(e->subject_field(), QStringLiteral("Lunch"));
        e->text()->setFocus();
        QTest::keyClicks(e->text(), QStringLiteral("See you at noon."));
        // An unknown user is refused before anything is sent.
        QTest::keyClick(e->text(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(mb.host.saw("error", error_unknown_user));
        QVERIFY(e);
        // Although bob is a known user, nothing has reached him, so every address is checked
        // before the first delivery.
        QVERIFY(list_directory(root + "/BOB").empty());
        QCOMPARE(text_of(e), QStringLiteral("See you at noon."));

        e->to_field()->setText(QStringLiteral("bob"));
        e->option_box(106)->setChecked(true);  // a copy to self
        QTest::keyClick(e->text(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        // A successful send closes the window by itself; the pointer turning null is the sign of
        // it.
        QTRY_VERIFY(!e);
        QVERIFY(file_exists(path_join(identity().home_dir, "COPYSELF.DMM")));
        auto names = list_directory(root + "/BOB");
        QCOMPARE(names.size(), std::size_t{1});
        // A file that cannot be read becomes an empty string, so the searches below fail with a
        // plain message.
        std::string m = read_file(root + "/BOB/" + names[0]).value_or("");
        // With a line break on both sides the search matches a complete header line and not a part
        // of another one.
        QVERIFY2(m.find("\r\nSubject: Lunch\r\n") != std::string::npos, m.c_str());
        // The empty line before the text separates the headers from the body.
        QVERIFY2(m.find("\r\n\r\nSee you at noon.") != std::string::npos, m.c_str());
        QVERIFY(mb.host.statuses.size() >= 1);
        ::unlink((root + "/BOB/" + names[0]).c_str());

        // A reply keeps what its fields do not show: the header lines that
        // thread it go out with it.
        outgoing_record reply;
        reply.to = "bob";
        reply.subject = "Re: Lunch";
        reply.has_body = true;
        reply.body = "> See you at noon.\nYes.\n";
        reply.extra_headers = std::make_shared<line_list>();
        // No field of the editor shows this line, so it can reach the message only if the editor
        // keeps it from the record until the send.
        reply.extra_headers->append(std::string("In-Reply-To: <lunch@example.org>"));
        QPointer<ui::EditorWindow> r = ui::editor_of(ui::open_editor(reply));
        QVERIFY(r);
        QVERIFY(r->send());
        QTRY_VERIFY(!r);
        names = list_directory(root + "/BOB");
        // A count of one holds only because the first message was deleted above.
        QCOMPARE(names.size(), std::size_t{1});
        m = read_file(root + "/BOB/" + names[0]).value_or("");
        QVERIFY2(m.find("\r\nIn-Reply-To: <lunch@example.org>\r\n") != std::string::npos, m.c_str());
        // The configuration is global, so it is emptied again and the next tests do not inherit
        // this test's directories.
        mailbox_configuration() = {};
    }

    void droppedMessagesGoInAtTheCaret() {
        test::mailbox mb;
        settings().quote_prefix = "> ";
        std::string work = test::write_folder(mb.home, "WORK.DMM", "Work",
                                              {{"Ann Example", "Agenda", 1000, 0x80, 0, "Item one.\n"},
                                               {"Bob Sample", "Minutes", 2000, 0x80, 0, "Item two.\n"}});
        ui::FolderWindow* w = ui::folder_window_of(ui::open_folder_window(work));
        QVERIFY(w);
        w->list()->selectAll();
        ui::EditorWindow* e = active_editor();
        QVERIFY(e);
        e->text()->setPlainText(QStringLiteral("Top\n"));
        // Position 4 is the end of the text, behind the line break, so the messages go in below
        // "Top".
        put_caret(e, 4);
        DialogWatcher watch;
        watch.then([](QDialog* d) {
            d->findChild<QRadioButton*>(QStringLiteral("id_106"))->setChecked(true);  // no headers
            d->findChild<QCheckBox*>(QStringLiteral("id_107"))->setChecked(true);     // commented out
            test::click(d, 1);
        });
        // The drop is called directly, without moving a mouse. The dialog with the choices opens
        // inside this call.
        ui::drop_selected(*w, e->window(), e->text(), QPoint(), false);
        QCOMPARE(watch.shown, QStringList{QStringLiteral("DMSG")});
        // In the list's order, newest first.
        QCOMPARE(test::subjects(w->list()), (QStringList{QStringLiteral("Minutes"), QStringLiteral("Agenda")}));
        // Each message brings an empty line and then its text, both with the quote mark. "Minutes"
        // stands first in the list, so item two comes before item one.
        QCOMPARE(text_of(e), QStringLiteral("Top\n> \n> Item two.\n> \n> Item one.\n"));
        // The choices stay for the next drop; Cancel inserts nothing.
        watch.then([](QDialog* d) {
            QVERIFY(d->findChild<QCheckBox*>(QStringLiteral("id_107"))->isChecked());
            test::click(d, 2);
        });
        ui::drop_selected(*w, e->window(), e->text(), QPoint(), false);
        QCOMPARE(text_of(e), QStringLiteral("Top\n> \n> Item two.\n> \n> Item one.\n"));
        e->text()->document()->setModified(false);
        delete e;
    }

    void openedFromARecordShowsItsFields() {
        test::mailbox mb;
        outgoing_record r;
        r.to = "bob";
        r.cc = "carol";
        r.subject = "Re: plans";
        r.body = "> quoted\n\nanswer\n";
        r.has_body = true;
        r.urgent = true;
        r.bcc = "dave";
        ui::EditorWindow* e = ui::editor_of(ui::open_editor(r));
        QVERIFY(e);
        QCOMPARE(e->to_field()->text(), QStringLiteral("bob"));
        QCOMPARE(e->cc_field()->text(), QStringLiteral("carol"));
        QCOMPARE(text_of(e), QStringLiteral("> quoted\n\nanswer\n"));
        QVERIFY(e->option_box(107)->isChecked());
        // Filling the fields from a record is not an edit, so such a window could close without a
        // question.
        QVERIFY(!e->edited());
        // The blind copy is already held before the special pane has been opened for the first
        // time.
        QCOMPARE(e->fields().bcc, std::string("dave"));
        // The special pane starts from the record.
        e->show_pane(editor_pane::special);
        QCOMPARE(e->pane_widget(editor_pane::special)->findChild<QLineEdit*>(QStringLiteral("id_141"))->text(),
                 QStringLiteral("dave"));
        delete e;
    }
};

QTEST_MAIN(EditorWindowTest)
#include "editor_window_test.moc"
