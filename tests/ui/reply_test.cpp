// The reply and forward commands of readers and folder windows: the
// dialogs they open, the editor they fill, and the marks they leave on the
// message.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextCursor>
#include <QRadioButton>
#include <QtTest>

#include "folder_test_support.h"
#include "reader_test_support.h"
#include "compose/draft.h"
#include "display/viewer_defs.h"
#include "compose/glossary.h"
#include "compose/editor_commands.h"
#include "ui/editor/draft_commands.h"
#include "ui/editor/editor_message_text.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_window.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_list_view.h"
#include "ui/editor/reply_commands.h"
#include "ui/editor/reply_dialog.h"
#include "ui/controls/line_list.h"
#include "ui/kit/commands.h"

using namespace dm;
using dm::test::DialogWatcher;

namespace {

// The cast gives null for a widget of another class, and also when there is no widget, so the
// tests check the result before they use it.
ui::EditorWindow* editor_of(ui::handle h) { return qobject_cast<ui::EditorWindow*>(ui::window_widget(h)); }

// Scans all widgets of the application, so an editor counts whether or not it is visible or has a
// parent. The order of allWidgets() means nothing here; callers that take front() first check that
// the size is 1.
std::vector<ui::EditorWindow*> editors() {
    std::vector<ui::EditorWindow*> out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* e = qobject_cast<ui::EditorWindow*>(w)) out.push_back(e);
    return out;
}

// deleteLater() only posts an event, and no event loop runs between the steps of a test, so the
// posted deletions are delivered by hand. When this returns, pointers taken from editors() earlier
// are dangling.
void close_editors() {
    for (auto* e : editors()) e->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

// Runs the reply, forward, followup, draft, glossary and signature commands against real windows
// over a mailbox made anew for each test. The commands open dialogs and return once these are
// answered, so a test first hands its answer to a DialogWatcher and then sends the command. What
// follows is read from the editor's fields, the message's flags in the mailbox and the saved
// settings. Identity and settings are shared by the whole process, so init() sets the values the
// expected texts rest on.
class ReplyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::reader_mailbox> box;

    // The message is in the new-mail directory before the folder window opens, so the tests can
    // look it up by name straight afterwards.
    void deliver_plain() {
        auto bytes = read_file(test::fixture("replies/plain.eml"));
        QVERIFY(bytes);
        box->dirs.write("newmail/PLAIN.CNM", *bytes);
        box->open_folder_window();
    }

private slots:
    void initTestCase() { QVERIFY(test::use_program_files()); }
    // Qt Test calls this before each test function. ANN at example.com is the address that a reply
    // to all recipients must leave out, and the quote prefix is what the tests look for at the
    // start of quoted lines.
    void init() {
        box = std::make_unique<test::reader_mailbox>();
        identity().user_name = "ANN";
        identity().domain = "example.com";
        settings().quote_prefix = "> ";
        settings().line_length = 70;
        settings().reply_options[reply_use_reply_to] = true;
        settings().reply_options[reply_comment_out] = true;
    }
    // Runs after each test function, a failed one included. The editors go first, while the
    // mailbox whose messages they were opened from still exists.
    void cleanup() {
        close_editors();
        box.reset();
    }

    void readerReplyAsksThenOpensTheFilledEditor() {
        deliver_plain();
        ui::ReaderWindow* r = box->open("PLAIN.CNM");
        QVERIFY(r);
        QVERIFY(test::button_enabled(r, ui::id_rdr_reply));
        DialogWatcher w;
        w.then([](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("REPLYS"));
            // Reply to all always starts off.
            QVERIFY(!d->findChild<QCheckBox*>("id_353")->isChecked());
            // Ticking this box brings the quoted original into the editor, and the choice is
            // remembered: reply_include_original is true at the end of the test.
            d->findChild<QCheckBox*>("id_350")->setChecked(true);
            // In these dialogs button 1 accepts and button 2 cancels.
            test::click(d, 1);
        });
        // The dialog is answered inside this call, so the editor can be counted and read on the
        // next line.
        ui::send_message(r->window(), ui::msg_command, ui::id_rdr_reply);
        auto open = editors();
        QCOMPARE(open.size(), std::size_t{1});
        ui::EditorWindow* e = open.front();
        QVERIFY(e->windowTitle().startsWith(QStringLiteral("Reply ")));
        QCOMPARE(e->to_field()->text(), QStringLiteral("Bob Baker <bob@example.org>"));
        QCOMPARE(e->subject_field()->text(), QStringLiteral("Re: Quarterly figures"));
        // The line of the original appears behind the quote prefix that init() set.
        QVERIFY(e->fields().body.find("> Hello Ann,\n") != std::string::npos);
        // Saved as a draft, the reply keeps its threading lines.
        w.then([](QDialog* d) { test::click(d, 1); });
        // Saving opens a dialog of its own, which the handler added just above answers by
        // accepting the proposed description.
        QVERIFY(ui::send_message(e->window(), ui::msg_command, ed_save_draft));
        auto items = selector_items(selector_type::draft);
        QCOMPARE(items.size(), std::size_t{1});
        auto draft = load_draft(item_path(selector_type::draft, items[0]));
        // The reply's two threading lines travel in extra_headers, which is a null pointer for a
        // draft without them, hence the checks before count().
        QVERIFY(draft && draft->record.extra_headers && draft->record.extra_headers->count() == 2);
        // In-Reply-To carries the Message-ID of the message answered.
        QCOMPARE(*draft->record.extra_headers->first()->item, std::string("In-Reply-To: <20261214.0911@example.org>"));
        QVERIFY(box->entry("PLAIN.CNM").flags & flag_replied);
        QVERIFY(settings().reply_options[reply_include_original]);
    }

    void cancelLeavesNoEditorAndNoMark() {
        deliver_plain();
        DialogWatcher w;
        w.then([](QDialog* d) { test::click(d, 2); });
        // Called directly, not through the window's command, because the returned handle is part
        // of what is tested: a cancelled dialog gives no_window.
        QCOMPARE(ui::start_reply(box->entry("PLAIN.CNM"), box->folder(), {}), ui::no_window);
        QVERIFY(editors().empty());
        QVERIFY(!(box->entry("PLAIN.CNM").flags & flag_replied));
    }

    void advancedDialogShowsTheOriginalsFields() {
        deliver_plain();
        // This setting decides which dialog opens: REPLY here, the short REPLYS without it.
        settings().advanced_reply = true;
        DialogWatcher w;
        w.then([](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("REPLY"));
            QCOMPARE(d->findChild<QLabel*>("id_360")->text(), QStringLiteral("Bob Baker <bob@example.org>"));
            QCOMPARE(d->findChild<QLabel*>("id_361")->text(), QStringLiteral("(None)"));
            QCOMPARE(d->findChild<QLabel*>("id_362")->text(), QStringLiteral("BOB@example.org, eve@example.net"));
            auto* from = d->findChild<QCheckBox*>("id_355");
            QVERIFY(from->isEnabled());
            // Control numbers belong to one dialog only: id_353 is the choice of all recipients
            // here, but the reply-to-all check box in REPLYS. Choosing it makes the From box
            // pointless, so that box is disabled.
            d->findChild<QRadioButton*>("id_353")->setChecked(true);
            QVERIFY(!from->isEnabled());
            test::click(d, 1);
        });
        ui::handle h = ui::start_reply(box->entry("PLAIN.CNM"), box->folder(), {});
        ui::EditorWindow* e = editor_of(h);
        QVERIFY(e);
        // All recipients: without the user's own address, Bob once.
        QCOMPARE(e->to_field()->text(),
                 QStringLiteral("carol@example.net, \"Dave, D.\" <dave@example.net>, Bob Baker <bob@example.org>"));
        QCOMPARE(e->cc_field()->text(), QStringLiteral("eve@example.net"));
    }

    void folderForwardOpensAnEditorUnderTheSeparator() {
        deliver_plain();
        auto* w_ = box->folder_window;
        int row = box->row_of("PLAIN.CNM");
        // ClearAndSelect leaves this message as the sole selection; the next call moves the
        // current row to it, and NoUpdate keeps that from touching the selection again.
        w_->list()->selectionModel()->select(w_->model()->index(row), QItemSelectionModel::ClearAndSelect);
        w_->list()->selectionModel()->setCurrentIndex(w_->model()->index(row), QItemSelectionModel::NoUpdate);
        DialogWatcher w;
        w.then([](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("FORWARD"));
            QCOMPARE(d->windowTitle(), QStringLiteral("Forward message to"));
            QCOMPARE(d->findChild<QLabel*>("id_111")->text(), QStringLiteral("Quarterly figures"));
            test::type_into(d, 101, QStringLiteral("carol@example.net"));
            // With this box ticked the forward goes through an editor, and forward_option holds
            // the choice afterwards.
            d->findChild<QCheckBox*>("id_102")->setChecked(true);
            test::click(d, 1);
        });
        ui::send_message(box->folder_window->window(), ui::msg_command, ui::cmd_folder_forward);
        auto open = editors();
        QCOMPARE(open.size(), std::size_t{1});
        ui::EditorWindow* e = open.front();
        QCOMPARE(e->to_field()->text(), QStringLiteral("carol@example.net"));
        QCOMPARE(e->subject_field()->text(), QStringLiteral("(Fwd) Quarterly figures"));
        // The separator is followed at once by the headers of the original, starting with its
        // sender.
        QVERIFY(e->fields().body.find("------- Forwarded Message Follows -------\nFrom: Bob Baker") !=
                std::string::npos);
        QVERIFY(box->entry("PLAIN.CNM").flags & flag_forwarded);
        QVERIFY(settings().forward_option);
    }

    // In a digest, Reply ("R") and Forward work on the embedded message
    // chosen: its sender, its subject and its text, not the digest's; its
    // temporary copy goes when a reader closes.
    void digestRepliesToTheEmbeddedMessage() {
        box->deliver("DIGEST.CNM", "digest.cnm");
        box->open_folder_window();
        ui::ReaderWindow* r = box->open("DIGEST.CNM");
        QVERIFY(r);
        QVERIFY(test::button_enabled(r, ui::id_rdr_reply) && test::button_enabled(r, ui::id_rdr_forward));
        // Row 1 is the message from Eve, which both the reply and the forward below work on.
        r->part_list()->set_selected(1);
        // The option is set beforehand because the handler only accepts the dialog and ticks
        // nothing.
        settings().reply_options[reply_include_original] = true;
        DialogWatcher w;
        w.then([](QDialog* d) { test::click(d, 1); });
        QTest::keyClicks(r->part_list(), QStringLiteral("r"));
        // One key press must open exactly one dialog.
        QCOMPARE(w.shown.size(), 1);
        auto open = editors();
        QCOMPARE(open.size(), std::size_t{1});
        QCOMPARE(open.front()->to_field()->text(), QStringLiteral("Eve <eve@example.org>"));
        // The embedded subject already begins with "Re:", so the reply adds no second one.
        QCOMPARE(open.front()->subject_field()->text(), QStringLiteral("Re: Tomatoes"));
        const std::string body = open.front()->fields().body;
        QVERIFY(body.find("> Or in a greenhouse, earlier.") != std::string::npos);
        // Text from elsewhere in the digest must not reach the reply, even though the digest is
        // the file that was opened.
        QVERIFY(body.find("Gardening digest") == std::string::npos);
        QVERIFY(body.find("Plant them") == std::string::npos);
        // The digest as a whole was not answered, so its entry stays unmarked.
        QVERIFY(!(box->entry("DIGEST.CNM").flags & flag_replied));
        // The first editor must be gone before the forward, or the count of one below would not
        // hold.
        close_editors();

        w.then([](QDialog* d) {
            QCOMPARE(d->findChild<QLabel*>("id_111")->text(), QStringLiteral("Re: Tomatoes"));
            test::type_into(d, 101, QStringLiteral("carol@example.net"));
            d->findChild<QCheckBox*>("id_102")->setChecked(true);
            test::click(d, 1);
        });
        ui::send_message(r->window(), ui::msg_command, ui::id_rdr_forward);
        // The old pointers died with close_editors(), so the list is fetched again.
        open = editors();
        QCOMPARE(open.size(), std::size_t{1});
        // Unlike the reply, the forward puts its prefix before any subject, so the "Re:" stays
        // behind it.
        QCOMPARE(open.front()->subject_field()->text(), QStringLiteral("(Fwd) Re: Tomatoes"));
        QVERIFY(open.front()->fields().body.find("From: Eve <eve@example.org>") != std::string::npos);
        // The reply and the forward each made a copy of the embedded message. The names are taken
        // while the reader is open, to be checked once it has closed.
        auto copies = temporary_viewing_files();
        QCOMPARE(copies.size(), std::size_t{2});
        r->close_reader();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& c : copies) QVERIFY(!file_exists(c));
    }

    // Followup belongs to the noticeboards: until they fill its command
    // the button is disabled and the command does nothing.
    void followupWaitsForTheNoticeboards() {
        QVERIFY(!ui::noticeboard_followup());
        deliver_plain();
        const message_summary s = box->entry("PLAIN.CNM");
        auto text = message_text(s, box->folder());
        QVERIFY(text);
        // Builds a new reader on each call, so that one can be tested before the command is filled
        // and one after.
        auto board_reader = [&] {
            return std::make_unique<ui::ReaderWindow>(s, ui::folder_noticeboard, reader_mode::noticeboard,
                                                      mime_part{}, *text);
        };
        auto r = board_reader();
        QVERIFY(r->button(ui::id_rdr_followup) && !test::button_enabled(r.get(), ui::id_rdr_followup));
        // Zero says the command was not handled; the same command returns another value once the
        // hook is filled.
        QCOMPARE(ui::send_message(r->window(), ui::msg_command, ui::id_rdr_followup), 0L);
        QVERIFY(editors().empty());
        int followups = 0;
        // The handler refers to a local counter, so it has to be taken out again before the test
        // returns.
        ui::noticeboard_followup() = [&](const message_summary&, int) { ++followups; };
        r = board_reader();
        QVERIFY(test::button_enabled(r.get(), ui::id_rdr_followup));
        QVERIFY(ui::send_message(r->window(), ui::msg_command, ui::id_rdr_followup) != 0);
        QCOMPARE(followups, 1);
        ui::noticeboard_followup() = nullptr;
    }

    // Save as a draft (SAVMSG), see it in the selector under its
    // description, open it again: the same fields and text; saving again
    // offers to replace it (RD), and sending deletes it.
    void draftSavedAndReopenedIdentical() {
        outgoing_record r;
        r.to = "bob";
        r.cc = "carol";
        r.subject = "Caf\x82 plans";  // OEM
        r.body = "Line one \xE9\nPrice 5 \x80\n";
        r.has_body = true;
        ui::handle h = ui::open_editor(r);
        ui::EditorWindow* e = editor_of(h);
        QVERIFY(e);
        DialogWatcher w;
        w.then([](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("SAVMSG"));
            // The proposed description is the To field, a comma and the subject. The OEM byte \x82
            // of the subject has become é on its way to the dialog.
            QCOMPARE(d->findChild<QLineEdit*>("id_101")->text(), QStringLiteral("bob, Caf\u00e9 plans"));
            test::type_into(d, 101, QStringLiteral("Plans for the caf\u00e9"));
            test::click(d, 1);
        });
        QVERIFY(ui::send_message(h, ui::msg_command, ed_save_draft));
        auto items = selector_items(selector_type::draft);
        QCOMPARE(items.size(), std::size_t{1});
        // Kept so that the description can be read from the same file after the second save.
        std::string path = item_path(selector_type::draft, items[0]);
        w.then([](QDialog* d) { test::pick_in_selector(d, QStringLiteral("Plans for the caf\u00e9")); });
        ui::handle again = ui::open_saved_message();
        ui::EditorWindow* back = editor_of(again);
        QVERIFY(back);
        QCOMPARE(back->to_field()->text(), e->to_field()->text());
        QCOMPARE(back->cc_field()->text(), e->cc_field()->text());
        QCOMPARE(back->subject_field()->text(), e->subject_field()->text());
        QCOMPARE(back->fields().body, e->fields().body);
        // The comparisons above only show that both editors agree; this one shows that the byte
        // \x80 survived the way into the first.
        QVERIFY(e->fields().body.find("Price 5 \x80") != std::string::npos);

        w.then([](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("RD"));
            test::click(d, 101);
        });
        QVERIFY(ui::send_message(again, ui::msg_command, ed_save_draft));
        // Replacing writes over the draft, so there is still one, and it keeps the description
        // typed at the first save.
        QCOMPARE(selector_items(selector_type::draft).size(), std::size_t{1});
        QCOMPARE(draft_description(path), std::string("Plans for the caf\xE9"));
    }

    // With the caret at the end of "Thanks. sig", the word before it is "sig". That word alone is
    // replaced, which gives "Thanks. " followed by the two lines of the entry.
    void glossaryKeyExpandsTheWordBeforeTheCaret() {
        QVERIFY(save_glossary({{"sig", "Best regards,\nAnn"}}));
        outgoing_record r;
        r.to = "bob";
        r.body = "Thanks. sig";
        r.has_body = true;
        ui::EditorWindow* e = editor_of(ui::open_editor(r));
        QVERIFY(e);
        e->text()->setFocus();
        // textCursor() returns a copy, so moving it changes nothing in the editor until
        // setTextCursor() puts it back.
        QTextCursor c = e->text()->textCursor();
        c.movePosition(QTextCursor::End);
        e->text()->setTextCursor(c);
        QVERIFY(ui::send_message(e->window(), ui::msg_command, ed_glossary_expand));
        QCOMPARE(e->text()->toPlainText(), QStringLiteral("Thanks. Best regards,\nAnn"));
    }

    void signatureBoxChoosesTheSet() {
        ui::EditorWindow* e = editor_of(ui::open_editor(outgoing_record{}));
        QVERIFY(e);
        QCheckBox* sig = e->option_box(100);
        // A known starting state. setChecked() does not emit clicked(), while click() below acts
        // as the user would.
        sig->setChecked(false);
        DialogWatcher w;
        w.then([](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("SSIG"));
            // Rows count from 0 and signature sets from 1, so row 2 is set 3.
            d->findChild<QListWidget*>("id_101")->setCurrentRow(2);
            test::click(d, 1);
        });
        sig->click();
        QVERIFY(sig->isChecked());
        QVERIFY(sig->text().contains(QLatin1Char('3')));
        QCOMPARE(e->fields().signature_set, 3);
        // This answer waits through the first click, which opens no dialog, and is used by the
        // second.
        w.then([](QDialog* d) { test::click(d, 2); });
        sig->click();  // off: no dialog
        QVERIFY(!sig->isChecked());
        sig->click();  // Cancel: stays off
        QVERIFY(!sig->isChecked());
        // Set 0 means no signature.
        QCOMPARE(e->fields().signature_set, 0);
    }
};

// The macro supplies main() with a QApplication. The moc file is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(ReplyTest)
#include "reply_test.moc"
