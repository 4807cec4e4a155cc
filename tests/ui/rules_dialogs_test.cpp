// The rule list RULES and the rule editor ERULE.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include <QInputDialog>
#include <QLabel>

#include "folder_test_support.h"
#include "platform/fs.h"
#include "ui/controls/file_dialog.h"
#include "rules/rule_file.h"
#include "temp_dir.h"
#include "ui/rules/rule_editor_dialog.h"
#include "ui/rules/rule_list_dialog.h"
#include "ui_test_support.h"

using namespace dm;

// Drives the rule editor and the rule list through their own methods and reads back the records
// and the file they produce. The editor works on a rule_record it is given by reference, so the
// tests look at that record after accept(). Choosing an action in the editor can open a second
// dialog for the action's argument, which a DialogWatcher must be ready to answer. The list dialog
// works on a file path: rules are added, moved and deleted in its rows, and save() writes them
// out.
class RulesDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void editorWritesScopeActionAndTexts() {
        rule_record r;
        // The scope is a set of bits, one for each field: From shows up in box 0 and Subject in
        // box 3, while box 1 stays clear.
        r.scope = rule_from | rule_subject;
        ui::RuleEditorDialog d(r);
        QVERIFY(d.field_box(0)->isChecked());
        QVERIFY(d.field_box(3)->isChecked());
        QVERIFY(!d.field_box(1)->isChecked());
        // Searching all headers excludes single fields, so their boxes are disabled and the
        // accepted scope is rule_in_headers in place of the two bits.
        d.set_mode(true);
        QVERIFY(!d.field_box(0)->isEnabled());
        d.trigger_edit()->setText(QStringLiteral("*URGENT*"));
        // The combo box index is the action's value. Expiring takes no argument, so no dialog
        // needs an answer here.
        d.action_list()->setCurrentIndex(action_expire);
        d.accept();
        QCOMPARE(r.scope, rule_in_headers);
        QCOMPARE(r.action, action_expire);
        QCOMPARE(QString::fromStdString(r.trigger), QStringLiteral("*URGENT*"));
    }

    void editorAsksEachActionForItsArgument() {
        test::mailbox mb;
        test::write_folder(mb.home, "ARCH.DMM", "Archive", {});
        // The \title line gives the list the long name under which the selector offers it.
        mb.dir.write("home/CLUB.DML", "\\title Lunch club\r\nann@example.org\r\n");
        rule_record r;
        ui::RuleEditorDialog d(r);
        // Sets the action and answers the dialog this opens, all within setCurrentIndex(), then
        // returns the dialog's name. If none was shown, value(0) yields an empty string and the
        // caller's comparison fails.
        auto choose = [&](int action, test::DialogWatcher::action answer) {
            test::DialogWatcher watcher;
            watcher.then(std::move(answer));
            d.action_list()->setCurrentIndex(action);
            return watcher.shown.value(0);
        };
        // Copy and move: the folder selector; its name part is kept and the
        // folder's long name shown.
        QCOMPARE(choose(action_move, [](QDialog* s) { test::pick_in_selector(s, QStringLiteral("Archive")); }),
                 QStringLiteral("SELECTORF"));
        QCOMPARE(d.argument_edit()->text(), QStringLiteral("ARCH.DMM"));
        QCOMPARE(d.argument_title()->text(), QStringLiteral("Archive"));
        QCOMPARE(QString::fromStdString(r.argument), QStringLiteral("ARCH.DMM"));  // kept even if cancelled
        // Lists: the list selector; a list of the home directory by name.
        QCOMPARE(choose(action_add_to_list, [](QDialog* s) { test::pick_in_selector(s, QStringLiteral("Lunch club")); }),
                 QStringLiteral("SELECTOR2"));
        QCOMPARE(d.argument_edit()->text(), QStringLiteral("CLUB.DML"));
        QCOMPARE(d.argument_title()->text(), QStringLiteral("Lunch club"));
        // Save: the file dialog.
        const QString kept = QString::fromStdString(mb.dir.file("kept.txt"));
        QCOMPARE(choose(action_save,
                        [&](QDialog* f) {
                            test::type_into(f, ui::id_file_name, kept);
                            test::click(f, 1);
                        }),
                 QStringLiteral("OPEN"));
        // A file is kept with its full path, whereas folders and lists above are kept by name
        // alone.
        QCOMPARE(d.argument_edit()->text(), kept);
        // Forward: a prompt for the addresses.
        choose(action_forward, [](QDialog* p) {
            // The prompt is recognised by its class, so the name returned by choose() is not used.
            auto* input = qobject_cast<QInputDialog*>(p);
            QVERIFY(input);
            QCOMPARE(input->labelText(), QStringLiteral("Forward message to"));
            input->setTextValue(QStringLiteral("bob@example.org"));
            input->accept();
        });
        QCOMPARE(d.argument_edit()->text(), QStringLiteral("bob@example.org"));
        // Addresses have no long name, so the title left by the list is cleared.
        QVERIFY(d.argument_title()->text().isEmpty());
        // Colour: the colour chooser; cancelling it keeps what was there.
        QCOMPARE(choose(action_colour, [](QDialog* c) { c->reject(); }), QStringLiteral("CLR"));
        // The action is already colour at this point, but the argument is still the address
        // entered for forwarding.
        QCOMPARE(d.argument_edit()->text(), QStringLiteral("bob@example.org"));
        test::DialogWatcher watcher;
        watcher.then([](QDialog* c) {
            c->findChild<QRadioButton*>(QStringLiteral("id_104"))->setChecked(true);
            c->accept();
        });
        // Setting the combo box to its current index again would signal no change, so the chooser
        // is asked for directly.
        QVERIFY(d.choose_argument());
        QCOMPARE(d.argument_edit()->text(), QStringLiteral("4"));
        // An action without an argument clears it.
        d.action_list()->setCurrentIndex(action_delete);
        QVERIFY(d.argument_edit()->text().isEmpty());
        d.accept();
        QCOMPARE(r.action, action_delete);
        // The record must lose its argument too, not just the edit field.
        QVERIFY(r.argument.empty());
    }

    void listAddsMovesDeletesAndSaves() {
        test::temp_dir dir;
        // No such file exists yet, so the dialog starts with the closing row only.
        std::string path = dir.file("WINRULES.DMQ");
        ui::RuleListDialog d(path, "Rules for new mail");
        QCOMPARE(d.list()->topLevelItemCount(), 1);  // the end-of-list row alone
        QCOMPARE(d.list()->topLevelItem(0)->text(0), QStringLiteral("(End of List)"));
        for (const char* trigger : {"ONE", "TWO"}) {
            test::DialogWatcher watcher;
            watcher.then([trigger](QDialog* e) {
                // The cast is not checked at run time; it relies on add_rule() opening the rule
                // editor first.
                auto* editor = static_cast<ui::RuleEditorDialog*>(e);
                editor->field_box(0)->setChecked(true);
                editor->trigger_edit()->setText(QString::fromLatin1(trigger));
                editor->accept();
            });
            // With nothing selected the new rule goes in just before the end row, so the order
            // becomes ONE, TWO, end.
            d.list()->clearSelection();
            d.add_rule();
        }
        QCOMPARE(d.list()->topLevelItemCount(), 3);
        // Only box 0 was ticked, so the scope column shows F and four blanks.
        QCOMPARE(d.list()->topLevelItem(0)->text(0), QStringLiteral("F    "));
        QCOMPARE(d.list()->topLevelItem(1)->text(1), QStringLiteral("TWO"));
        d.list()->clearSelection();
        d.list()->topLevelItem(1)->setSelected(true);
        d.move_rule(1);  // the marker follows: nothing moves
        // TWO goes from row 1 to row 0. Had the call before moved it down to row 2, this one would
        // only have brought it back to row 1.
        d.move_rule(-1);
        QCOMPARE(d.list()->topLevelItem(0)->text(1), QStringLiteral("TWO"));
        QVERIFY(d.save());
        auto saved = load_rules(path);
        // The end-of-list marker is saved as a record too: two rules and the marker make three.
        QCOMPARE(saved.rules.size(), std::size_t(3));
        QCOMPARE(QString::fromStdString(saved.rules[0].trigger), QStringLiteral("TWO"));
        // The selection includes the end row, which deleting must leave in place.
        d.list()->selectAll();
        d.delete_rules();
        QCOMPARE(d.list()->topLevelItemCount(), 1);
    }
};

QTEST_MAIN(RulesDialogsTest)
#include "rules_dialogs_test.moc"
