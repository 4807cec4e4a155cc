// The address book window, its entry and search dialogs, the list manager
// and the list editor.
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include "addressing/address_book.h"
#include "addressing/distribution_list.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/system_config.h"
#include "addressing/recent_list.h"
#include <QAbstractItemView>
#include <QCompleter>
#include <sys/stat.h>
#include "temp_dir.h"
#include "ui/books/address_book_window.h"
#include "ui/books/address_completion.h"
#include "ui/books/quick_lookup.h"
#include "ui/books/user_windows.h"
#include <QListWidget>
#include "ui/books/list_editor.h"
#include "ui/books/list_manager.h"
#include "ui/kit/messages.h"
#include <QCheckBox>
#include "books_test_support.h"
#include "ui_test_support.h"

using namespace dm;
using test::entry;
using test::desk;

namespace {

// Gives the shown text of one column from the top row down, so one comparison checks the contents,
// the count and the sort order together. A cell without text gives an empty string.
QStringList column(QAbstractItemModel* m, int c) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, c).data().toString();
    return out;
}

}  // namespace

// Most tests here work through files: they write a book or list into a temporary directory, drive
// the window with command messages, and check both the window and the file behind it. A dialog
// blocks the call that opens it, so its action is queued in the watcher beforehand.
class BooksTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ::unsetenv("DMR");
        ::unsetenv("DML");
        // Two separate directories stand for the user's own files and the program's shared ones,
        // so that a test can tell which of them a list came from.
        home_ = std::make_unique<test::temp_dir>();
        shared_ = std::make_unique<test::temp_dir>();
        identity().home_dir = home_->path();
        program().program_dir = shared_->path();
    }

    void listsAddsEditsAndDeletes() {
        test::recording_host h;
        std::string path = home_->file("ADDR0001.DMR");
        QVERIFY(create_book(path, "Friends"));
        // "Smith" is stored first, yet "adams" must be shown first: the window sorts, and it does
        // so without regard to case.
        QVERIFY(append_entries(path, {entry("Smith", "SM", "smith@x.org"), entry("adams", "AD", "adams@x.org")}));
        desk d;
        auto* w = ui::open_address_book(&d.area, path, "Friends");
        QCOMPARE(w->windowTitle(), QStringLiteral("Friends"));
        QCOMPARE(column(w->model(), 0), (QStringList{"adams", "Smith"}));
        QVERIFY(w->details_text(2).contains(QStringLiteral("adams@x.org")));
        // Opening the same book again must return the window already open, not a second view of
        // the file.
        QCOMPARE(ui::open_address_book(&d.area, path, "Friends"), w);  // one window a book

        test::DialogWatcher watcher;
        // A name with a comma is refused and the dialog stays; then a good one.
        watcher.then([&](QDialog* dlg) {
            test::type_into(dlg, 101, QStringLiteral("Jones, Bo"));
            test::type_into(dlg, 109, QStringLiteral("bo@x.org"));
            // The refused click must leave the dialog open with the address still filled in, since
            // only the name is typed again before the second click.
            test::click(dlg, 1);
            QVERIFY(dlg->isVisible());
            test::type_into(dlg, 101, QStringLiteral("Bo Jones"));
            test::click(dlg, 1);
        });
        ui::send_message(w->window_id(), ui::msg_command, ui::id_abook_add);
        // The error goes to the recording host, which notes it for this check instead of leaving a
        // box open that nobody would close.
        QVERIFY(h.saw("error", msg_entry_name_comma));
        QCOMPARE(column(w->model(), 0), (QStringList{"adams", "Bo Jones", "Smith"}));
        // The new entry lands in its sorted place, row 1, and is left selected. The edit below
        // depends on this, as it selects no row itself.
        QCOMPARE(w->selected_rows(), (std::vector<int>{1}));
        book_entry e;
        // The search goes to the file, which shows that the entry was stored, and it finds "Bo
        // Jones" although the name is given in small letters.
        QVERIFY(find_by_name(path, "bo jones", e));
        QCOMPARE(e.email, std::string("bo@x.org"));

        // Edit renames and re-sorts.
        watcher.then([&](QDialog* dlg) {
            test::type_into(dlg, 101, QStringLiteral("Zed Jones"));
            test::click(dlg, 1);
        });
        ui::send_message(w->window_id(), ui::msg_command, ui::id_abook_edit);
        // The renamed entry moves from row 1 to row 2, because "Zed" sorts after "Smith".
        QCOMPARE(column(w->model(), 0), (QStringList{"adams", "Smith", "Zed Jones"}));

        w->select_row(0);
        ui::send_message(w->window_id(), ui::msg_command, ui::id_abook_delete);
        QCOMPARE(column(w->model(), 0), (QStringList{"Smith", "Zed Jones"}));
        // The book is loaded again from disk, so the count of two shows that the deletion reached
        // the file and not just the window.
        QCOMPARE(load_book(path)->entry_count, std::size_t(2));

        // Sorted by key the key comes first.
        ui::send_message(w->window_id(), ui::msg_command, ui::cmd_book_sort_key);
        // The entry added through the dialog was given a name and an address but no key. Its empty
        // key sorts before "SM", and the names move to the second column.
        QCOMPARE(column(w->model(), 0), (QStringList{"", "SM"}));
        QCOMPARE(column(w->model(), 1), (QStringList{"Zed Jones", "Smith"}));
    }

    // The three detail panes share the width equally whatever an entry
    // holds: a long address must not widen its pane and squeeze the others.
    void detailPanesKeepTheirWidths() {
        std::string path = home_->file("ADDR0001.DMR");
        QVERIFY(create_book(path, "Friends"));
        QVERIFY(append_entries(path, {entry("A", "A", "a@x.org"),
                                      entry("B", "B", "a.very.long.address.that.does.not.fit@somewhere.far.example")}));
        desk d;
        auto* w = ui::open_address_book(&d.area, path, "Friends");
        // The width is set on the enclosing MDI window, and is kept narrow so that the long
        // address cannot fit into a third of it.
        w->parentWidget()->resize(450, 400);
        auto widths = [&] {
            QList<int> out;
            for (const char* n : {"id_201", "id_202", "id_203"}) out << w->findChild<QLabel*>(QString::fromLatin1(n))->width();
            return out;
        };
        w->select_row(0);
        // The wait lets the event loop finish the layout. Widths read straight after the selection
        // could still be the old ones.
        QTest::qWait(100);
        QList<int> first = widths();
        w->select_row(1);
        QTest::qWait(100);
        QCOMPARE(widths(), first);
        // Three equal shares of a width that does not divide by three differ slightly, so two
        // pixels are allowed.
        QVERIFY(qAbs(first[0] - first[2]) <= 2);
    }

    void findsPastesAndDrags() {
        test::recording_host h;
        std::string path = home_->file("B.DMR");
        QVERIFY(create_book(path, "B"));
        QVERIFY(append_entries(path, {entry("Ann Lee", "AL", "ann@x.org"), entry("Jane Smith", "JS", "jane@x.org"),
                                      entry("Smiley", "SY", "smiley@x.org")}));
        desk d;
        auto* w = ui::open_address_book(&d.area, path, "B");
        test::DialogWatcher watcher;
        watcher.then([](QDialog* dlg) {
            // "smi" is found inside a name and in any case: "Jane Smith" in row 1 matches first,
            // then "Smiley" in row 2.
            test::type_into(dlg, 101, QStringLiteral("smi"));
            test::click(dlg, 1);
        });
        ui::send_message(w->window_id(), ui::msg_command, ui::cmd_book_find);
        QCOMPARE(w->selected_rows(), (std::vector<int>{1}));
        // Find again opens no dialog. It uses the text of the last search and goes on below the
        // row found before.
        ui::send_message(w->window_id(), ui::msg_command, ui::cmd_book_find_again);
        QCOMPARE(w->selected_rows(), (std::vector<int>{2}));

        // Paste goes to the field focused in the window used before.
        w->select_row(0);
        // At first Paste puts in the entry's name. After the command below it puts in the bare
        // address, added behind a comma to what the field already holds.
        ui::send_message(w->window_id(), ui::msg_command, ui::id_abook_paste);
        QCOMPARE(d.field->text(), QStringLiteral("Ann Lee"));
        ui::send_message(w->window_id(), ui::msg_command, ui::cmd_book_paste_addresses);
        w->select_row(1);
        ui::send_message(w->window_id(), ui::msg_command, ui::id_abook_paste);
        QCOMPARE(d.field->text(), QStringLiteral("Ann Lee, jane@x.org"));
        d.field->setText(QString(170, QChar('x')));
        ui::send_message(w->window_id(), ui::msg_command, ui::id_abook_paste);
        QCOMPARE(d.field->text().size(), 170);
        QVERIFY(h.saw("warning", msg_paste_too_long));

        // Entries dragged to another book are added there; onto their own
        // book they are refused.
        std::string other = home_->file("C.DMR");
        QVERIFY(create_book(other, "C"));
        auto* target = ui::open_address_book(&d.area, other, "C");
        // Qt hands the object returned by mimeData to the caller, so the test has to delete it,
        // and the same object serves for both drops below.
        std::unique_ptr<QMimeData> data(w->model()->mimeData({w->model()->index(0, 0), w->model()->index(2, 0)}));
        QCOMPARE(data->text(), QStringLiteral("ann@x.org, smiley@x.org"));
        // A row and column of -1 with no parent is how Qt reports a drop on the view as a whole
        // and not between two rows.
        QVERIFY(target->model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, {}));
        target->reload();
        QCOMPARE(column(target->model(), 0), (QStringList{"Ann Lee", "Smiley"}));
        // The data that the other book has just accepted is refused here, so the drag must carry a
        // trace of the book it came from.
        QVERIFY(!w->model()->dropMimeData(data.get(), Qt::CopyAction, -1, -1, {}));
        QVERIFY(h.saw("error", msg_dropped_on_own_book));
    }

    void listManagerAndEditor() {
        test::recording_host h;
        home_->write("TEAM.DML", "\\title Team\nann@x\n\\CC\nbob@x\n");
        shared_->write("ALL.DML", "\\TITLE All staff\n");
        desk d;
        auto* m = ui::open_list_manager(&d.area);
        // The manager shows the lists of both directories in one view, sorted by title and not by
        // file name or place.
        QCOMPARE(m->list()->topLevelItemCount(), 2);
        QCOMPARE(m->list()->topLevelItem(0)->text(0), QStringLiteral("All staff"));
        for (int row = 0; row < 2; ++row) m->list()->topLevelItem(row)->setSelected(true);
        ui::send_message(ui::window_handle(m), ui::msg_command, ui::id_dl_paste);
        // Each list is pasted with a leading "@". One from the home directory needs only its file
        // name, while the shared one is given with its full path.
        QCOMPARE(d.field->text(), QString::fromStdString("@" + shared_->file("ALL.DML") + ", @TEAM.DML"));

        test::DialogWatcher watcher;
        watcher.then([](QDialog* dlg) {
            test::type_into(dlg, 101, QStringLiteral("Book club"));
            // The typed "club" becomes the file CLUB.DML in the home directory: the name is put in
            // capitals and the extension added.
            test::type_into(dlg, 102, QStringLiteral("club"));
            test::click(dlg, 1);
        });
        ui::send_message(ui::window_handle(m), ui::msg_command, ui::cmd_list_add);
        // "Book club" takes row 1, between "All staff" and "Team".
        QCOMPARE(m->list()->topLevelItem(1)->text(0), QStringLiteral("Book club"));
        QCOMPARE(*read_file(home_->file("CLUB.DML")), std::string("\\title Book club\n"));

        // The editor keeps "\CC" and writes its directives; a change made by
        // someone else meanwhile is overwritten only when the user says so.
        auto* e = ui::open_list_editor(&d.area, home_->file("TEAM.DML"));
        auto* addresses = qobject_cast<QPlainTextEdit*>(ui::dialog_item(e, 104));
        // The title line is taken out of the text and held apart, but "\CC" stays in its place
        // because it divides the addresses before it from those after it.
        QCOMPARE(addresses->toPlainText(), QStringLiteral("ann@x\n\\CC\nbob@x\n"));
        qobject_cast<QCheckBox*>(ui::dialog_item(e, 107))->setChecked(true);
        // Without the move to the end, the new address would be inserted at the cursor, ahead of
        // the others.
        addresses->moveCursor(QTextCursor::End);
        addresses->insertPlainText(QStringLiteral("cy@x\n"));
        // This changes the file while the editor holds the older text, so that the next save finds
        // a file other than the one it loaded.
        QVERIFY(add_address_to_list(home_->file("TEAM.DML"), "theirs@x"));
        watcher.then([](QDialog* dlg) { qobject_cast<QMessageBox*>(dlg)->button(QMessageBox::No)->click(); });
        // After the answer No, save returns false and the other person's address is still in the
        // file. The text in the editor is kept for the second try.
        QVERIFY(!e->save());
        QVERIFY(read_file(home_->file("TEAM.DML"))->find("theirs@x") != std::string::npos);
        watcher.then([](QDialog* dlg) { qobject_cast<QMessageBox*>(dlg)->button(QMessageBox::Yes)->click(); });
        QVERIFY(e->save());
        // Saving rewrites the whole file: directives first, with the title line now in capitals,
        // then the addresses in the order shown. "theirs@x" is gone, as the user chose to
        // overwrite.
        QCOMPARE(*read_file(home_->file("TEAM.DML")),
                 std::string("\\TITLE Team\n\\URGENT Y\n\\NOSIG Y\nann@x\n\\CC\nbob@x\ncy@x\n"));
    }

    void addressFieldsComplete() {
        std::string path = home_->file("B.DMR");
        QVERIFY(create_book(path, "B"));
        QVERIFY(append_entries(path, {entry("Jane Smith", "JS", "jane@x.org"), entry("Bob", "JB", "bob@x.org")}));
        QVERIFY(record_recent(recent_addresses_path(), "jack@y.org", recent_addresses_max));
        QLineEdit field;
        field.show();
        ui::attach_address_completion(&field);
        auto* completer = field.findChild<QCompleter*>(QStringLiteral("address_completion"));
        QVERIFY(completer);
        // An address is already there so that the test can show that just the part after the last
        // comma is completed.
        field.setText(QStringLiteral("ann@x.org, "));
        QTest::keyClicks(&field, QStringLiteral("j"));
        QStringList offered;
        for (int r = 0; r < completer->model()->rowCount(); ++r) offered << completer->model()->index(r, 0).data().toString();
        QCOMPARE(offered, (QStringList{"Jane Smith <jane@x.org>", "Bob <bob@x.org>", "jack@y.org"}));
        emit completer->activated(offered[1]);
        QCOMPARE(field.text(), QStringLiteral("ann@x.org, bob@x.org"));
    }

    void userListSearchesAndPastes() {
        test::recording_host h;
        program().module_less = true;
        mailbox_configuration().newmail_template = home_->path() + "/~8";
        home_->write("DMAIL.USR", "A;JONES;Jim Jones\r\nU;MAJOR;Mary Major\r\nU;SMITH;Joan Smith\r\n");
        for (const char* u : {"JONES", "MAJOR", "SMITH"}) ::mkdir(home_->file(u).c_str(), 0700);
        desk d;
        ui::open_user_list(&d.area);
        // The window is fetched as the active one in the area. The cast gives null if anything
        // else is active, which the next line catches.
        auto* w = qobject_cast<ui::UserList*>(d.area.activeSubWindow()->widget());
        QVERIFY(w);
        auto* match = qobject_cast<QLineEdit*>(ui::dialog_item(w, 101));
        match->setText(QStringLiteral("ma"));
        // "ma" matches one of the three users, Mary Major, whatever the case.
        w->search();
        QCOMPARE(w->list()->topLevelItemCount(), 1);
        QCOMPARE(w->list()->topLevelItem(0)->text(1), QStringLiteral("Mary Major"));
        match->clear();
        w->search();
        QCOMPARE(w->list()->topLevelItemCount(), 3);
        // An empty pattern lists everyone, and the search writes "<All>" into the field to say so.
        QCOMPARE(match->text(), QStringLiteral("<All>"));
        w->list()->topLevelItem(0)->setSelected(true);
        w->list()->topLevelItem(2)->setSelected(true);
        qobject_cast<QPushButton*>(ui::dialog_item(w, 105))->click();
        // The user names are pasted, not the full names in the second column, and the unselected
        // middle row is left out.
        QCOMPARE(d.field->text(), QStringLiteral("JONES, SMITH"));
    }

    void recentAddressesPopUp() {
        // The last one recorded is listed first, so the rows are ann@x, bob@x, carol@x.
        for (const char* a : {"carol@x", "bob@x", "ann@x"}) QVERIFY(record_recent(recent_addresses_path(), a, 50));
        QLineEdit field;
        field.setText(QStringLiteral("dan@x"));
        field.show();
        test::DialogWatcher watcher;
        watcher.then([](QDialog* d) {
            auto* list = d->findChild<QListWidget*>(QStringLiteral("list"));
            QCOMPARE(list->count(), 3);
            QTest::keyClicks(list, QStringLiteral("b"));  // type-ahead
            // Typing "b" makes row 1 current and selects it. Selecting item 0 afterwards adds to
            // that, so Delete removes two rows and leaves carol@x alone.
            QCOMPARE(list->currentRow(), 1);
            list->item(0)->setSelected(true);  // "ann@x" and "bob@x"
            test::click(d, 101);                // Delete
            QCOMPARE(list->count(), 1);
            list->item(0)->setSelected(true);
            test::click(d, 1);                  // Paste
        });
        ui::quick_address_lookup(&field);
        QCOMPARE(watcher.shown.value(0), QStringLiteral("QAL"));
        // The address is added behind the one already in the field.
        QCOMPARE(field.text(), QStringLiteral("dan@x, carol@x"));
        // The stored list is read again to show that the deletion in the dialog was written to it.
        QCOMPARE(read_recent(recent_addresses_path()), (std::vector<std::string>{"carol@x"}));

        QVERIFY(record_recent(recent_directories_path(), "/srv/shared", 10));
        watcher.then([](QDialog* d) {
            d->findChild<QListWidget*>(QStringLiteral("list"))->item(0)->setSelected(true);
            test::click(d, 1);
        });
        QVERIFY(ui::quick_directory_lookup(&field));
        // A directory replaces the whole content of the field, unlike an address, which is added
        // to it.
        QCOMPARE(field.text(), QStringLiteral("/srv/shared"));
    }

private:
    std::unique_ptr<test::temp_dir> home_, shared_;
};

QTEST_MAIN(BooksTest)
#include "books_test.moc"
