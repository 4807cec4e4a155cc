// The rules as the program applies them: the new-mail folder's closing
// rules when it closes, the end of the program included; a print rule
// printing through the program's print path.
#include <QPointer>
#include <QProcess>
#include <QtTest>

#include "folder_test_support.h"
#include "rules/rule_entry.h"
#include "rules/rule_file.h"
#include "store/message_ops.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_window.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/commands.h"
#include "ui/kit/messages.h"
#include "ui/rules/rule_print.h"

using namespace dm;

namespace {

// Reads the index from the file, so it shows what has really been stored. An index that cannot be
// read gives -1, which keeps it apart from an empty folder's 0.
long entries_in(const std::string& folder) {
    std::vector<message_summary> list;
    return read_index(folder, list) ? static_cast<long>(list.size()) : -1;
}

// The text of a PDF file as pdftotext reads it; empty when it cannot.
QString text_of_pdf(const QString& pdf) {
    QProcess p;
    // The dash as output name makes pdftotext write to standard output.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // waitForFinished() also returns false when the program could not be started. The empty result
    // then fails the caller's search for text.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Applies rules in the three places where the program uses them: as the new-mail folder opens, as
// it closes, and through the print path. Each test builds a mailbox, writes its rules and
// messages, and only then triggers the step that applies them. Results are read from the folder
// model, from the index of the target folder, from the files left in the new-mail directory or
// from the text of a printed PDF.
class RulesNewMailTest : public QObject {
    Q_OBJECT
private slots:
    void newMailRulesActOnTheFolderAsItOpens() {
        // The demo profile's rules over its sample messages.
        test::mailbox mb;
        // The folder has to exist before the rules run; the move rule names it without the
        // extension.
        std::string minutes = test::write_folder(mb.home, "MINUTES.DMM", "Meeting minutes", {});
        QVERIFY(save_rules({make_rule(rule_subject, action_colour, "LUNCH", "1"),
                            make_rule(rule_from, action_expire, "NEWS@SHOP.EXAMPLE"),
                            make_rule(rule_subject, action_move, "MINUTES", "MINUTES")},
                           new_mail_rules_path()));
        // Each message meets one rule. The triggers are in capitals and the messages are not, so
        // matching must ignore case.
        mb.dir.write("newmail/A1.CNM", "From: Bob <bob@example.net>\r\nSubject: Lunch on Thursday?\r\n\r\nnoon\r\n");
        mb.dir.write("newmail/A2.CNM", "From: Shop <news@shop.example>\r\nSubject: Spring offers\r\n\r\nsale\r\n");
        mb.dir.write("newmail/A3.CNM", "From: Carol <carol@example.com>\r\nSubject: Minutes of the meeting\r\n\r\n1.\r\n");
        auto* w = ui::folder_window_of(ui::open_new_mail_folder());
        QVERIFY(w);
        // Three messages came in and the rule moved the minutes away, which leaves two here and
        // one in the folder.
        QCOMPARE(w->model()->rowCount(), 2);
        QCOMPARE(entries_in(minutes), 1L);
        // The rows are told apart by subject, so the test does not depend on their order.
        for (int row = 0; row < 2; ++row) {
            const message_summary* s = w->model()->summary(row);
            if (s->subject.view() == "Lunch on Thursday?") {
                QCOMPARE(int(s->colour), 1);
                QVERIFY(!(s->flags & flag_read));  // a colour alone leaves it unread
            } else {
                QVERIFY(s->flags & flag_expired);
                QVERIFY(s->flags & flag_read);
            }
        }
        QVERIFY(w->close());
    }

    void closingRulesRunWhenTheProgramEnds() {
        test::mailbox mb;
        QVERIFY(ensure_main_folder());
        std::string lunch = test::write_folder(mb.home, "LUNCH.DMM", "Lunches", {});
        QVERIFY(save_rules({make_rule(rule_subject, action_move, "LUNCH", "LUNCH")}, closing_rules_path()));
        mb.dir.write("newmail/A1.CNM", "From: ann\r\nSubject: Lunch today\r\n\r\nnoon\r\n");
        mb.dir.write("newmail/A2.CNM", "From: bob\r\nSubject: Plans\r\n\r\nlater\r\n");
        // The QPointer turns null when the frame is deleted, which is how the test learns that the
        // program's window has gone.
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        ui::handle h = ui::open_new_mail_folder();
        QVERIFY(ui::folder_window_of(h));
        // The closing rules wait for the folder to close.
        QCOMPARE(entries_in(lunch), 0L);
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        // Keeps the event loop running until the frame is deleted or the wait times out, as the
        // exit need not finish inside the command.
        QTRY_VERIFY(!f);
        QCOMPARE(entries_in(lunch), 1L);
        // A1 matches the rule and has left the directory; A2 matches none and stays.
        QVERIFY(!file_exists(path_join(mb.newmail, "A1.CNM")));
        QVERIFY(file_exists(path_join(mb.newmail, "A2.CNM")));
    }

    void printRulePrintsTheMessageWithoutAsking() {
        test::mailbox mb;
        const QString pdf = QString::fromStdString(mb.dir.file("rule.pdf"));
        // The hook receives a function that makes the printer. It writes to a PDF file, so no real
        // printer is needed, and it holds its own copy of the path because it outlives this
        // statement.
        ui::install_rule_printing([pdf] {
            auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(pdf);
            return p;
        });
        test::stored_message invoice{"ann@example.org", "Invoice 7"};
        invoice.body = "Total due: 42 crowns\n";
        // Only "Invoice 7" matches the rule; the second message is there to show that others are
        // not printed.
        std::string f = test::write_folder(mb.home, "BILLS.DMM", "Bills", {invoice, {"bob", "Lunch"}});
        std::vector<rule_record> rules = {make_rule(rule_subject, action_print, "INVOICE"), end_of_list_marker()};
        int n = open_folder(f);
        auto list = load_folder_list(n);
        test::DialogWatcher watcher;  // a dialog asking anything would fail the test
        (void)apply_rule_list(list, n, rules, rule_mode::plain);
        release_folder(n);
        // Takes the PDF printer out again, so that it does not remain for rules applied later.
        set_rule_hooks({});
        // The progress dialog asks nothing, so it may appear; any other dialog would be a
        // question.
        QVERIFY(watcher.shown.isEmpty() || watcher.shown == QStringList{QStringLiteral("PRINTING")});
        const QString text = text_of_pdf(pdf);
        // On failure the extracted text is shown, which tells an empty page or an unread PDF from
        // wrong contents.
        QVERIFY2(text.contains(QStringLiteral("Total due: 42 crowns")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Subject: Invoice 7")));
        QVERIFY(!text.contains(QStringLiteral("Lunch")));
    }
};

QTEST_MAIN(RulesNewMailTest)
#include "rules_new_mail_test.moc"
