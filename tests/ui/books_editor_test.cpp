// The message editor's address lookups: the "?" buttons beside To and Cc
// (the recently-used addresses) and "&Quick lookup" (an address book key
// in an address field becomes its address).
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "addressing/address_book.h"
#include "addressing/book_lookup.h"
#include "addressing/recent_list.h"
#include "compose/editor_commands.h"
#include "folder_test_support.h"
#include "recording_host.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_window.h"
#include "ui/kit/messages.h"

using namespace dm;

namespace {

book_entry entry(const char* name, const char* key, const char* email) {
    book_entry e;
    e.name = name;
    e.key = key;
    e.email = email;
    return e;
}

// Chooses these rows of the QAL list and pastes them.
test::DialogWatcher::action paste_rows(std::vector<int> rows) {
    return [rows](QDialog* d) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("list"));
        QVERIFY(list);
        for (int r : rows) list->item(r)->setSelected(true);
        test::click(d, 1);
    };
}

}  // namespace

class BooksEditorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { install_address_books(); }

    void lookupButtonsPasteRecentAddressesIntoTheirField() {
        test::mailbox mb;
        QVERIFY(record_recent(recent_addresses_path(), "carol@x.org", recent_addresses_max));
        QVERIFY(record_recent(recent_addresses_path(), "Bob <bob@x.org>", recent_addresses_max));
        ui::EditorWindow* e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        auto* to_button = e->findChild<QPushButton*>(QStringLiteral("id_970"));
        auto* cc_button = e->findChild<QPushButton*>(QStringLiteral("id_971"));
        QVERIFY(to_button && to_button->isEnabled());
        QVERIFY(cc_button && cc_button->isEnabled());

        test::DialogWatcher watcher;
        watcher.then(paste_rows({0}));
        to_button->click();
        QCOMPARE(watcher.shown.value(0), QStringLiteral("QAL"));
        QCOMPARE(e->to_field()->text(), QStringLiteral("Bob <bob@x.org>"));

        e->cc_field()->setText(QStringLiteral("dan@x.org"));
        watcher.then(paste_rows({0, 1}));
        cc_button->click();
        QCOMPARE(e->cc_field()->text(), QStringLiteral("dan@x.org, Bob <bob@x.org>, carol@x.org"));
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
};

QTEST_MAIN(BooksEditorTest)
#include "books_editor_test.moc"
