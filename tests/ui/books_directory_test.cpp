// The MHS directory window and what the single list windows share: where
// they open and what they keep of their place, type-ahead, rows dragged
// into a field, and a double click with no message being written opening
// one for the pasted names.
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "addressing/address_book.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "startup/system_config.h"
#include "temp_dir.h"
#include "ui/books/address_book_window.h"
#include "ui/books/address_drag.h"
#include "ui/books/list_manager.h"
#include "ui/books/mhs_directory_window.h"
#include "ui/books/user_windows.h"
#include "ui/kit/commands.h"
#include "ui/kit/document_commands.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "books_test_support.h"
#include "ui_test_support.h"

using namespace dm;
using test::desk;

namespace {

// Starts from mhs_directory_record zero bytes and lays each text over them at its byte offset. As
// many bytes are taken out as are put in, so the length stays the same and the later offsets still
// hold, provided each text ends within the record. Fields that are not given stay all NUL.
std::string record(std::initializer_list<std::pair<std::size_t, std::string>> fields) {
    std::string r(mhs_directory_record, '\0');
    for (const auto& [at, text] : fields) r.replace(at, text.size(), text);
    return r;
}

QStringList row_texts(QTreeWidget* l, int column) {
    QStringList out;
    for (int i = 0; i < l->topLevelItemCount(); ++i) out << l->topLevelItem(i)->text(column);
    return out;
}

}  // namespace

// Each test builds its own files under a fresh home directory, opens the real windows on them and
// checks what they show, store or hand over for a drag.
class BooksDirectoryTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function. The identity and program globals are pointed at
    // the new directory before a window reads them, and the settings go back to their defaults, so
    // a geometry stored by one test does not place a window in the next.
    void init() {
        home_ = std::make_unique<test::temp_dir>();
        identity().home_dir = home_->path();
        identity().mhs_base = home_->path() + "/";
        program().program_dir = home_->path();
        settings() = settings_record{};
    }

    void mhsDirectoryListsRecordsAndPastesTheirAddresses() {
        test::recording_host h;
        QVERIFY(make_directories(home_->file("MHS/MAIL/PUBLIC")));
        QVERIFY(write_file_atomic(mhs_directory_path(),
                                  record({{0, "Jane Smith"}, {66, "JSMITH@SALES"}, {322, "JANE"}, {340, "Sales"},
                                          {380, "123"}}) +
                                      record({{66, "NONAME@HQ"}, {322, "NN"}}) +
                                      record({{0, "Olaf Berg"}, {66, "OBERG@HQ"}, {322, "OLAF"}}),
                                  0600));
        desk d;
        auto* w = ui::open_mhs_directory(&d.area);
        QCOMPARE(w->windowTitle(), QStringLiteral("MHS Directory Service"));
        QCOMPARE(row_texts(w->list(), 0), (QStringList{"Jane Smith", "???", "Olaf Berg"}));  // file order
        QCOMPARE(row_texts(w->list(), 1), (QStringList{"Sales", "", ""}));
        // No row has been selected yet, so the details are those of the first record. The text at
        // 380 gets the "Ph: " prefix, and the third block joins the texts at 66 and 322.
        QCOMPARE(w->details_text(0), QStringLiteral("Jane Smith\nSales"));
        QCOMPARE(w->details_text(1), QStringLiteral("Ph: 123"));
        QCOMPARE(w->details_text(2), QStringLiteral("JSMITH@SALES\nJANE"));
        QCOMPARE(ui::open_mhs_directory(&d.area), w);  // one window

        // Type-ahead selects the first name that begins with what was typed.
        QTest::keyClicks(w->list(), QStringLiteral("ol"));
        QCOMPARE(w->list()->currentItem()->text(0), QStringLiteral("Olaf Berg"));
        QTest::keyClicks(w->list(), QStringLiteral("x"));
        // No name begins with "x" or with "olx", so the key gives one beep whether or not it is
        // joined to the letters before it.
        QCOMPARE(h.beeps, 1);

        // Two entries into an empty single-line field: ", " between them.
        w->list()->clearSelection();
        // Type-ahead left a row selected, so the selection was cleared first; otherwise the paste
        // would not depend on these two rows alone.
        w->list()->topLevelItem(0)->setSelected(true);
        w->list()->topLevelItem(2)->setSelected(true);
        w->findChild<QPushButton*>(QStringLiteral("id_104"))->click();
        QCOMPARE(d.field->text(), QStringLiteral("MHS:JSMITH@SALES, MHS:OBERG@HQ"));
        // The same rows dragged give the same texts.
        std::unique_ptr<QMimeData> m(w->list()->model()->mimeData({}));
        // The index list passed to mimeData is empty, yet both rows come out: the data is made
        // from the list's own selection. The caller owns the object, hence the unique_ptr.
        QCOMPARE(ui::address_items_of(m.get()), (std::vector<std::string>{"MHS:JSMITH@SALES", "MHS:OBERG@HQ"}));
        // "Select all" of the main window reaches it.
        QVERIFY(ui::window_offers_command(w, ui::cmd_select_all));
    }

    // The new home has no directory file, and that must give an empty list and blank details
    // rather than no window.
    void mhsDirectoryWithoutItsFileOpensEmpty() {
        desk d;
        auto* w = ui::open_mhs_directory(&d.area);
        QCOMPARE(w->list()->topLevelItemCount(), 0);
        QCOMPARE(w->details_text(0), QString());
    }

    void listWindowsOpenWhereTheyWereAndKeepTheirPlace() {
        desk d;
        settings().user_list_geometry = {30, 40, 420, 300};
        ui::open_user_list(&d.area);
        QMdiSubWindow* sub = d.area.activeSubWindow();
        QVERIFY(sub);
        QCOMPARE(sub->geometry(), QRect(30, 40, 420, 300));
        // The geometry is stored on closing, so the move has to come first. The four numbers are
        // left, top, width and height.
        sub->setGeometry(50, 60, 400, 280);
        sub->close();
        QCOMPARE(settings().user_list_geometry, (quad{50, 60, 400, 280}));

        // Nothing stored: the next cascade place; closing stores it.
        ui::open_list_manager(&d.area);
        sub = d.area.activeSubWindow();
        // Copied before the close, because the subwindow may be gone afterwards.
        QRect placed = sub->geometry();
        sub->close();
        QCOMPARE(settings().list_manager_geometry,
                 (quad{placed.left(), placed.top(), placed.width(), placed.height()}));

        // An address book opens where its header says it was.
        std::string path = home_->file("ADDR0001.DMR");
        QVERIFY(create_book(path, "Friends"));
        // The whole header is read back and only two fields are changed, so that writing it keeps
        // the rest of what create_book put there.
        book_header hd = *read_book_header(path);
        hd.left = 70;
        hd.top = 20;
        QVERIFY(write_book_header(path, hd));
        ui::open_address_book(&d.area, path, "Friends");
        QCOMPARE(d.area.activeSubWindow()->pos(), QPoint(70, 20));
    }

    void listRowsDragAsReferencesAndUserRowsAsNames() {
        QVERIFY(write_file_atomic(home_->file("TEAM.DML"), "\\title Team\nann@x\n", 0600));
        QVERIFY(write_file_atomic(home_->file("DMAIL.USR"), "U;JONES;Jim Jones\r\nU;MAJOR;Mary Major\r\n", 0600));
        program().module_less = true;
        mailbox_configuration().newmail_template = home_->path() + "/~8";
        for (const char* u : {"JONES", "MAJOR"}) QVERIFY(make_directories(home_->file(u)));
        desk d;
        auto* lists = ui::open_list_manager(&d.area);
        lists->list()->topLevelItem(0)->setSelected(true);
        std::unique_ptr<QMimeData> m(lists->list()->model()->mimeData({}));
        // The reference is "@" and the file name, not the title "Team" from inside the file.
        QCOMPARE(ui::address_items_of(m.get()), (std::vector<std::string>{"@TEAM.DML"}));

        ui::open_user_list(&d.area);
        auto* users = qobject_cast<ui::UserList*>(d.area.activeSubWindow()->widget());
        QVERIFY(users);
        users->search();
        // Checked first because the lines below use the current item, which an empty list would
        // not have.
        QVERIFY(users->list()->topLevelItemCount() >= 2);
        QTest::keyClicks(users->list(), QStringLiteral("ma"));
        QCOMPARE(users->list()->currentItem()->text(0), QStringLiteral("MAJOR"));
        // Type-ahead alone has selected the row. The drag gives the user name from column 0, not
        // the full name "Mary Major".
        m.reset(users->list()->model()->mimeData({}));
        QCOMPARE(ui::address_items_of(m.get()), (std::vector<std::string>{"MAJOR"}));
    }

    void pasteIntoABookUsedBeforeAddsTheEntries() {
        test::recording_host h;
        std::string from = home_->file("A.DMR"), to = home_->file("B.DMR");
        QVERIFY(create_book(from, "A"));
        QVERIFY(create_book(to, "B"));
        book_entry e;
        e.name = "Ann Lee";
        e.key = "AL";
        e.email = "ann@x.org";
        QVERIFY(append_entries(from, {e}));
        QMdiArea area;
        area.resize(900, 600);
        area.show();
        // The order of opening matters: the target is opened first, so that it is the book used
        // before the source when the paste is sent.
        auto* target = ui::open_address_book(&area, to, "B");
        auto* source = ui::open_address_book(&area, from, "A");
        source->select_row(0);
        ui::send_message(source->window_id(), ui::msg_command, ui::id_abook_paste);
        // The row count shows that the open window took up the new entry; the lookup below shows
        // that it reached the file, and that names match whatever their case.
        QCOMPARE(target->model()->rowCount(), 1);
        book_entry got;
        QVERIFY(find_by_name(to, "ann lee", got));
        QCOMPARE(got.email, std::string("ann@x.org"));
        QCOMPARE(source->model()->rowCount(), 1);  // copied, not moved
        QCOMPARE(h.beeps, 0);
    }

    // Runs after each test, also after a failed one. The windows are locals of the tests, so they
    // are gone before their directory is.
    void cleanup() { home_.reset(); }

private:
    std::unique_ptr<test::temp_dir> home_;
};

QTEST_MAIN(BooksDirectoryTest)
#include "books_directory_test.moc"
