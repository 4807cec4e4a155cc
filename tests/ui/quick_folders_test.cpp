// The quick-folders dialog QF.
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "folder_test_support.h"
#include "store/quick_folders.h"
#include "ui/folders/quick_folders_dialog.h"

using namespace dm;

// Drives the quick-folders dialog over a mailbox with two folders and checks what reaches the
// settings. The watcher's handlers answer the dialogs in the order they open, so those for the
// dialog and for the folder selector are both queued before quick_folders_dialog runs. The first
// pass ends with OK, the second with Cancel, starting from what the first one stored.
class QuickFoldersTest : public QObject {
    Q_OBJECT
private slots:
    void setsSlotsModesAndTheCtrlOption() {
        test::mailbox mb;
        test::write_folder(mb.home, "ARCH.DMM", "Archive", {});
        test::write_folder(mb.home, "WORK.DMM", "Work", {});
        settings().quick_folders[0] = {"WORK.DMM", 0, 1};
        test::DialogWatcher watcher;
        QString slot1, slot2;
        watcher.then([&](QDialog* d) {
            slot1 = static_cast<QLabel*>(ui::dialog_item(d, 101))->text();
            slot2 = static_cast<QLabel*>(ui::dialog_item(d, 102))->text();
            QVERIFY(static_cast<QRadioButton*>(ui::dialog_item(d, 121))->isChecked());
            test::click(d, 132);  // choose slot 2's folder
            // The click on 132 has already run the selector, answered by the second handler, so
            // the label holds the new title here.
            QCOMPARE(static_cast<QLabel*>(ui::dialog_item(d, 102))->text(), QStringLiteral("Archive"));
            static_cast<QRadioButton*>(ui::dialog_item(d, 122))->setChecked(true);
            static_cast<QCheckBox*>(ui::dialog_item(d, 140))->setChecked(true);
            test::click(d, 1);
        });
        watcher.then([](QDialog* d) { test::pick_in_selector(d, QStringLiteral("Archive")); });
        ui::quick_folders_dialog();
        QCOMPARE(slot1, QStringLiteral("Work"));
        QCOMPARE(slot2, QStringLiteral("(Undefined)"));
        // The selector picks by title, but the slot stores the file name. The last 1 is the mode
        // set by button 122.
        QCOMPARE(settings().quick_folders[1], (quick_folder{"ARCH.DMM", 0, 1}));
        QCOMPARE(quick_folder_path(1), mb.file("ARCH.DMM"));
        QVERIFY(quick_keys_without_ctrl());

        // Cancel puts every slot back as it was.
        watcher.then([](QDialog* d) {
            test::click(d, 131);
            test::click(d, 2);
        });
        watcher.then([](QDialog* d) { test::pick_in_selector(d, QStringLiteral("Archive")); });
        ui::quick_folders_dialog();
        QCOMPARE(settings().quick_folders[0], (quick_folder{"WORK.DMM", 0, 1}));
        // A slot without a folder yields an empty path.
        QCOMPARE(quick_folder_path(5), std::string());
    }
};

QTEST_MAIN(QuickFoldersTest)
#include "quick_folders_test.moc"
