// The selector: listing, choosing, new files, renaming and deleting.
#include <QLineEdit>

#include "folder_test_support.h"
#include "store/tray.h"
#include "ui/folders/folder_manager.h"
#include "ui/kit/messages.h"

using namespace dm;

namespace {

// Bundles select_file's return value with its two output strings, so a test can check the outcome
// after the call has returned.
struct choice {
    bool chosen = false;
    std::string path, title;
};

// Runs the selector with actions queued on a watcher.
choice run(selector_type type, const std::string& prompt, test::DialogWatcher&) {
    choice c;
    // This returns only after a queued action has closed the selector, so callers must call then()
    // on their watcher before run.
    c.chosen = ui::select_file(type, prompt, c.path, c.title);
    return c;
}

// Returns the rows in display order, so comparisons with it check sorting as well as content.
QStringList titles(ui::SelectorDialog* s) { return test::line_texts(s->list()); }

}  // namespace

// The slots share no state: each builds its own mailbox and watcher. Queued actions are used up
// one per dialog, in the order the dialogs open.
class SelectorTest : public QObject {
    Q_OBJECT
private slots:
    void listsFilesOfTheKindAndAnswersTheChoice() {
        test::mailbox mb;
        mb.dir.write("home/FRIENDS.DML", "\\TITLE Friends\r\nann@example.org\r\n");
        // The keyword counts in either case and the extra blank is dropped, so this line lists as
        // "the band".
        mb.dir.write("home/BAND.DML", "\\title  the band\r\n");
        mb.dir.write("home/WORK.DMM", "not a list");
        test::DialogWatcher watcher;
        QStringList seen;
        // The lambda runs inside run() below and fills seen by reference.
        watcher.then([&](QDialog* d) {
            auto* s = qobject_cast<ui::SelectorDialog*>(d);
            seen = titles(s);
            QCOMPARE(d->windowTitle(), QStringLiteral("Select a distribution list"));
            QVERIFY(!ui::dialog_item(d, ui::id_selector_edit)->isEnabled());
            // A second selector is not opened while this one is.
            std::string p, t;
            QVERIFY(!ui::select_file(selector_type::folder, "Another", p, t));
            test::pick_in_selector(d, QStringLiteral("the band"));
        });
        choice c = run(selector_type::distribution_list, "Select a distribution list", watcher);
        QCOMPARE(watcher.shown.value(0), QStringLiteral("SELECTOR2"));
        // WORK.DMM is left out because of its extension. By file name BAND would come before
        // FRIENDS, so the expected order is not that of the file names.
        QCOMPARE(seen, (QStringList{"Friends", "the band"}));
        QVERIFY(c.chosen);
        QCOMPARE(c.path, mb.file("BAND.DML"));
        QCOMPARE(c.title, std::string("the band"));

        // A double click chooses too; Cancel answers nothing.
        watcher.then([](QDialog* d) {
            // Sends the activation message straight to the dialog, so no mouse event has to be
            // simulated.
            ui::send_message(ui::window_handle(d), ui::msg_list_activated, 1);
        });
        c = run(selector_type::distribution_list, "x", watcher);
        QCOMPARE(c.path, mb.file("BAND.DML"));
        watcher.then([](QDialog* d) { test::click(d, 2); });
        QVERIFY(!run(selector_type::distribution_list, "x", watcher).chosen);
    }

    void eachKindHasItsForm() {
        test::mailbox mb;
        test::DialogWatcher watcher;
        // Four kinds share the form SELECTOR, so the form name alone does not tell them apart.
        // Drafts and queued messages are the two kinds for which New must be disabled.
        struct {
            selector_type type;
            const char* form;
            bool can_create;
        } kinds[] = {
            {selector_type::folder, "SELECTORF", true},     {selector_type::distribution_list, "SELECTOR2", true},
            {selector_type::address_book, "SELECTOR", true},  {selector_type::draft, "SELECTOR", false},
            {selector_type::queued_message, "SELECTOR", false}, {selector_type::rule_set, "SELECTOR", true},
        };
        for (const auto& k : kinds) {
            // Starts as false in each round, so a kind that allows New fails if the action never
            // ran.
            bool new_enabled = false;
            watcher.then([&](QDialog* d) {
                new_enabled = ui::dialog_item(d, ui::id_selector_new)->isEnabled();
                test::click(d, 2);
            });
            run(k.type, "x", watcher);
            // One watcher serves all six rounds, so the newest entry belongs to this kind.
            QCOMPARE(watcher.shown.last(), QString::fromLatin1(k.form));
            QCOMPARE(new_enabled, k.can_create);
        }
    }

    // A title the stored set (Windows-1252) cannot hold is refused with
    // error 944 before anything is stored; an accented Latin one is kept.
    void titlesOutsideTheStoredSetAreRefused() {
        test::mailbox mb;
        mb.dir.write("home/MAIN.DMT", "\r\n\r\n");
        test::DialogWatcher watcher;
        QStringList listed;
        bool stayed = false;
        // new_file() opens the naming dialog, so the second queued action runs nested inside this
        // one. The list is read after that dialog has closed.
        watcher.then([&](QDialog* d) {
            auto* s = qobject_cast<ui::SelectorDialog*>(d);
            s->new_file();
            listed = titles(s);
            test::click(d, 2);
        });
        watcher.then([&](QDialog* d) {
            test::type_into(d, 101, QString::fromUtf8("\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1 \xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"));
            test::type_into(d, 102, "GREEK");
            test::click(d, 1);
            // Must be read before the next click on button 1, which succeeds and closes the
            // dialog.
            stayed = d->isVisible() && mb.host.saw("error", 944);
            // Only the title is replaced; the file name GREEK stays from the refused attempt,
            // hence GREEK.DMM below.
            test::type_into(d, 101, QString::fromUtf8("K\xC3\xB6ln"));
            test::click(d, 1);
        });
        run(selector_type::folder, "Select a folder", watcher);
        QVERIFY(stayed);
        QCOMPARE(listed, (QStringList{QString::fromUtf8("K\xC3\xB6ln")}));
        // The accented letter is typed as the two UTF-8 bytes C3 B6 and stored as the single
        // Windows-1252 byte F6.
        QCOMPARE(read_title(mb.file("GREEK.DMM")), std::string("K\xF6ln"));
    }

    void newRenameAndDelete() {
        test::mailbox mb;
        mb.dir.write("home/MAIN.DMT", "\r\n\r\n");
        test::DialogWatcher watcher;
        QStringList after_new, after_rename, after_delete;
        // Keeps the selector open through all three operations. No row is picked between them, so
        // rename and delete act on the file just made.
        watcher.then([&](QDialog* d) {
            auto* s = qobject_cast<ui::SelectorDialog*>(d);
            s->new_file();
            after_new = titles(s);
            s->rename_file();
            after_rename = titles(s);
            // The answer has to be waiting before delete_files() asks its question.
            mb.host.answer(true);
            s->delete_files();
            after_delete = titles(s);
            test::click(d, 2);
        });
        watcher.then([](QDialog* d) {
            test::type_into(d, 101, "Invoices");
            test::type_into(d, 102, "INVOICE");
            test::click(d, 1);
        });
        watcher.then([](QDialog* d) {
            // The rename dialog opens with the current title filled in.
            QCOMPARE(static_cast<QLineEdit*>(ui::dialog_item(d, 101))->text(), QStringLiteral("Invoices"));
            test::type_into(d, 101, "Bills");
            test::click(d, 1);
        });
        run(selector_type::folder, "Select a folder", watcher);
        // Naming a new folder and renaming it use different forms, NAMERF and NAMER. Deleting
        // opens no further dialog; its question goes to the host.
        QCOMPARE(watcher.shown, (QStringList{"SELECTORF", "NAMERF", "NAMER"}));
        QCOMPARE(after_new, (QStringList{"Invoices"}));
        QCOMPARE(after_rename, (QStringList{"Bills"}));
        QVERIFY(after_delete.isEmpty());
        QVERIFY(!file_exists(mb.file("INVOICE.DMM")));
        QCOMPARE(mb.bytes("MAIN.DMT"), std::string("\r\n\r\n"));  // in, then out of the main tray

        // A new list holds its title line.
        watcher.then([&](QDialog* d) {
            qobject_cast<ui::SelectorDialog*>(d)->new_file();
            test::click(d, 2);
        });
        watcher.then([](QDialog* d) {
            test::type_into(d, 101, "Friends");
            test::type_into(d, 102, "FRIENDS");
            test::click(d, 1);
        });
        run(selector_type::distribution_list, "x", watcher);
        QCOMPARE(mb.bytes("FRIENDS.DML"), std::string("\\title Friends\r\n"));
    }
};

QTEST_MAIN(SelectorTest)
#include "selector_test.moc"
