// The rule list RULES and the rule editor ERULE.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include "platform/fs.h"
#include "rules/rule_file.h"
#include "temp_dir.h"
#include "ui/rules/rule_editor_dialog.h"
#include "ui/rules/rule_list_dialog.h"
#include "ui_test_support.h"

using namespace dm;

class RulesDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void editorWritesScopeActionAndTexts() {
        rule_record r;
        r.scope = rule_from | rule_subject;
        ui::RuleEditorDialog d(r);
        QVERIFY(d.field_box(0)->isChecked());
        QVERIFY(d.field_box(3)->isChecked());
        QVERIFY(!d.field_box(1)->isChecked());
        d.set_mode(true);
        QVERIFY(!d.field_box(0)->isEnabled());
        d.trigger_edit()->setText(QStringLiteral("*URGENT*"));
        d.action_list()->setCurrentIndex(action_expire);
        d.accept();
        QCOMPARE(r.scope, rule_in_headers);
        QCOMPARE(r.action, action_expire);
        QCOMPARE(QString::fromStdString(r.trigger), QStringLiteral("*URGENT*"));
    }

    void listAddsMovesDeletesAndSaves() {
        test::temp_dir dir;
        std::string path = dir.file("WINRULES.DMQ");
        ui::RuleListDialog d(path, "Rules for new mail");
        QCOMPARE(d.list()->topLevelItemCount(), 1);  // the end-of-list row alone
        QCOMPARE(d.list()->topLevelItem(0)->text(0), QStringLiteral("(End of List)"));
        for (const char* trigger : {"ONE", "TWO"}) {
            test::DialogWatcher watcher;
            watcher.then([trigger](QDialog* e) {
                auto* editor = static_cast<ui::RuleEditorDialog*>(e);
                editor->field_box(0)->setChecked(true);
                editor->trigger_edit()->setText(QString::fromLatin1(trigger));
                editor->accept();
            });
            d.list()->clearSelection();
            d.add_rule();
        }
        QCOMPARE(d.list()->topLevelItemCount(), 3);
        QCOMPARE(d.list()->topLevelItem(0)->text(0), QStringLiteral("F    "));
        QCOMPARE(d.list()->topLevelItem(1)->text(1), QStringLiteral("TWO"));
        d.list()->clearSelection();
        d.list()->topLevelItem(1)->setSelected(true);
        d.move_rule(1);  // the marker follows: nothing moves
        d.move_rule(-1);
        QCOMPARE(d.list()->topLevelItem(0)->text(1), QStringLiteral("TWO"));
        QVERIFY(d.save());
        auto saved = load_rules(path);
        QCOMPARE(saved.rules.size(), std::size_t(3));
        QCOMPARE(QString::fromStdString(saved.rules[0].trigger), QStringLiteral("TWO"));
        d.list()->selectAll();
        d.delete_rules();
        QCOMPARE(d.list()->topLevelItemCount(), 1);
    }
};

QTEST_MAIN(RulesDialogsTest)
#include "rules_dialogs_test.moc"
