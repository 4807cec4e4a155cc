// Printing: the program's print path laid out on a PDF printer, and an
// address book printed from its window through PRALIST and the print
// dialog. The PDF files are read back with pdftotext.
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTreeView>
#include <QtTest>

#include "addressing/address_book.h"
#include "addressing/distribution_list.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "startup/system_config.h"
#include "temp_dir.h"
#include "ui/books/address_book_window.h"
#include "ui/books/book_print.h"
#include "ui/books/list_editor.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"
#include "ui/kit/messages.h"
#include "ui/kit/print_text.h"
#include "books_test_support.h"
#include "ui_test_support.h"

using namespace dm;
using test::entry;

namespace {

// The text of a PDF file, as pdftotext lays it out; empty when it cannot
// be read.
QString pdf_text(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A missing tool, a timeout and a bad exit code all give an empty string. A check that some
    // text is absent would pass on that, so it needs a check beside it that other text is present.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Asks pdfinfo for the page count and gives -1 when there is no answer or no "Pages:" line. A test
// for more than one page fails on -1, but a test for at most one page passes.
int pdf_pages(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(20000)) return -1;
    // The label has six characters, so mid(6) of "Pages:     3" leaves the blanks and the number,
    // and trimming gives 3.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QChar('\n')))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return -1;
}

// Accepts the print dialog with a PDF file as the printer.
test::DialogWatcher::action print_to(const QString& pdf) {
    // The file name is captured by value because the action runs later, when the dialog opens,
    // long after print_to has returned.
    return [pdf](QDialog* d) {
        auto* pd = qobject_cast<QPrintDialog*>(d);
        QVERIFY(pd);
        // The output is set on the dialog's own printer object, the one its caller goes on to
        // print with. Closing with done(Accepted) then needs no click on a button and no real
        // printer.
        pd->printer()->setOutputFormat(QPrinter::PdfFormat);
        pd->printer()->setOutputFileName(pdf);
        pd->done(QDialog::Accepted);
    };
}

}  // namespace

// Settings, identity and program directory are global to the process, so init sets them anew
// before each test. Tests of the windows queue one action for each dialog they expect, then send
// the print command and read the PDF.
class BooksPrintTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ::unsetenv("DMR");
        // The directory must exist before the lines below take its path, as both the home and the
        // program directory point into it.
        home_ = std::make_unique<test::temp_dir>();
        identity().home_dir = home_->path();
        program().program_dir = home_->path();
        settings().margin_left = 20;
        settings().margin_top = 20;
        // The first test sets a font height of 100. Without this reset the later tests would print
        // in that size too.
        settings().printer_font = {};
    }

    void printTextCutsLongLinesAndBreaksPages() {
        QString pdf = QString::fromStdString(home_->file("text.pdf"));
        // A small font, so that 149 characters fit across the page.
        settings().printer_font.height = 100;
        // The line has 157 characters: 149 letters and the 8 of the marker. The checks below ask
        // for 140 letters in a row and no whole marker, so a cut anywhere from 140 to 156
        // characters passes.
        std::string text = "opening line\r\n" + std::string(149, 'a') + "TAILMARK\r\n";
        // These lines end in a bare line feed and the two before in CR LF, so both endings go
        // through the same job.
        for (int i = 0; i < 150; ++i) text += "line " + std::to_string(i) + "\n";
        // Byte 1A ends the text, and what follows must not be printed. The literal is split in two
        // because the "af" of "after" would otherwise be read as more hex digits of the escape.
        text += "last line\n\x1a" "after the end\n";
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QVERIFY(ui::print_text(printer, ui::print_job{text, "Notes (draft)", false, {}}));
        // The job title goes into the document name without its brackets, so "Notes (draft)"
        // becomes "Notes draft".
        QCOMPARE(printer.docName(), QStringLiteral("WinDMail: Notes draft"));

        QString out = pdf_text(pdf);
        QVERIFY2(out.contains(QStringLiteral("opening line")), qPrintable(out));
        QVERIFY(out.contains(QString(140, QChar('a'))));
        QVERIFY(!out.contains(QStringLiteral("TAILMARK")));
        QVERIFY(out.contains(QStringLiteral("line 149")));
        QVERIFY(out.contains(QStringLiteral("last line")));
        QVERIFY(!out.contains(QStringLiteral("after the end")));
        // 153 lines come before the end mark: the opening line, the long one, 150 numbered ones
        // and the last.
        QVERIFY(pdf_pages(pdf) > 1);
    }

    void cancelInThePrintingBoxStopsTheJob() {
        test::recording_host h;
        QString pdf = QString::fromStdString(home_->file("cancelled.pdf"));
        std::string text;
        for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        test::DialogWatcher watcher;
        // The action has to be queued before print_text is called, because that call does not
        // return until the box is dealt with.
        watcher.then([](QDialog* d) {
            QCOMPARE(d->objectName(), QStringLiteral("PRINTING"));
            test::click_named(d, "id_2");
        });
        QVERIFY(!ui::print_text(printer, ui::print_job{text, "Long", false, {}}));
        QVERIFY(h.boxes.empty());  // a cancelled job is no failure to report
        // Both outcomes of a cancelled job pass here: no readable file, which counts as -1, and a
        // file with the single page begun before the click.
        QVERIFY(pdf_pages(pdf) <= 1);
    }

    void bookPrintsEveryEntryOrTheSelectedOnesInTheChosenForm() {
        test::recording_host h;
        std::string path = home_->file("ADDR0001.DMR");
        QVERIFY(create_book(path, "Friends"));
        QVERIFY(append_entries(path, {entry("Smith", "SM", "Ann Smith <smith@x.org>", "0113 496"),
                                      entry("adams", "AD", "adams@x.org"), entry("Zed", "ZE", "zed@x.org")}));
        QMdiArea area;
        area.resize(900, 600);
        area.show();
        auto* w = ui::open_address_book(&area, path, "Friends");
        // Checks that the window itself offers Print before the command is sent to it.
        QVERIFY(ui::window_offers_command(w, ui::cmd_print));

        test::DialogWatcher watcher;
        // Nothing selected: the abbreviated list holds every entry, the last too.
        QString all = QString::fromStdString(home_->file("all.pdf"));
        w->list()->clearSelection();
        // Two dialogs open in turn for one command, so two actions are queued: the first picks the
        // form in PRALIST, the second accepts the print dialog.
        watcher.then([](QDialog* d) { test::click(d, ui::id_print_abbreviated); });
        watcher.then(print_to(all));
        ui::send_message(w->window_id(), ui::msg_command, ui::cmd_print);
        // Only the first two names are compared, so a box shown later, during the printing itself,
        // does not matter.
        QCOMPARE(watcher.shown.mid(0, 2), (QStringList{"PRALIST", "print_dialog"}));
        QString out = pdf_text(all);
        QVERIFY2(out.contains(QStringLiteral("Addresses from 'Friends'.")), qPrintable(out));
        for (const char* t : {"adams", "adams@x.org", "Smith", "smith@x.org", "0113 496", "Zed", "zed@x.org"})
            QVERIFY2(out.contains(QString::fromLatin1(t)), t);
        QVERIFY(!out.contains(QStringLiteral("Ann Smith")));  // the bare address only

        // One entry selected, full details: only it, each label with its value.
        QString one = QString::fromStdString(home_->file("one.pdf"));
        // The rows are sorted without regard to case: adams, Smith, Zed. In plain byte order
        // "adams" would come last and row 1 would be Zed.
        w->select_row(1);  // Smith
        watcher.then([](QDialog* d) { test::click(d, ui::id_print_full); });
        watcher.then(print_to(one));
        ui::send_message(w->window_id(), ui::msg_command, ui::cmd_print);
        out = pdf_text(one);
        QVERIFY2(out.contains(QStringLiteral("Smith")), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("SM")));
        QVERIFY(!out.contains(QStringLiteral("adams")));
        QVERIFY(!out.contains(QStringLiteral("Zed")));
        // The pattern allows one or more blanks, since the gap between label and value depends on
        // how pdftotext spaces the columns.
        QVERIFY(out.contains(QRegularExpression(QStringLiteral("E-mail: +smith@x.org"))));

        // "Cancel printing" prints nothing.
        QString none = QString::fromStdString(home_->file("none.pdf"));
        // A single action is queued, because PRALIST should be the one dialog to open here.
        watcher.then([](QDialog* d) { test::click(d, 2); });
        ui::send_message(w->window_id(), ui::msg_command, ui::cmd_print);
        QVERIFY(!QFile::exists(none));
        QVERIFY(h.boxes.empty());
    }

    void listPrintsItsSettingsAndAddressesAsShown() {
        std::string path = home_->file("TEAM.DML");
        // The file is written in a single-byte set, where F6 is the letter o with two dots. The
        // directives are given in both lower and upper case.
        QVERIFY(write_file_atomic(path, "\\title Team\n\\URGENT Y\nann@x.org\nj\xf6rg@x.org\n", 0600));
        QMdiArea area;
        auto* w = ui::open_list_editor(&area, path);
        QVERIFY(ui::window_offers_command(w, ui::cmd_print));
        w->findChild<QPlainTextEdit*>(QStringLiteral("id_104"))->appendPlainText(QStringLiteral("bob@x.org"));  // not saved: printed as shown
        QString pdf = QString::fromStdString(home_->file("list.pdf"));
        test::DialogWatcher watcher;
        // One action is enough for a list, which goes straight to the print dialog without the
        // choice of form that a book has.
        watcher.then(print_to(pdf));
        ui::send_message(ui::window_handle(w), ui::msg_command, ui::cmd_print);
        QString out = pdf_text(pdf);
        QVERIFY2(out.contains(QRegularExpression(QStringLiteral("Title: +Team"))), qPrintable(out));
        QVERIFY(out.contains(QRegularExpression(QStringLiteral("Urgent: +Yes"))));
        QVERIFY(out.contains(QStringLiteral("ann@x.org")));
        QVERIFY(out.contains(QStringLiteral("bob@x.org")));
        // C3 B6 is the UTF-8 form of the letter stored in the file as the single byte F6, so this
        // checks the conversion on the way from file to paper.
        QVERIFY(out.contains(QString::fromUtf8("j\xc3\xb6rg@x.org")));  // typed in the ANSI set, printed so
    }

    void cleanup() { home_.reset(); }

private:
    std::unique_ptr<test::temp_dir> home_;
};

QTEST_MAIN(BooksPrintTest)
#include "books_print_test.moc"
