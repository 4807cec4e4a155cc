// The viewer list VIEWL and the definition dialog VIEW: what they write
// into VIEWER.DM and what OK refuses.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

#include "display/viewer_defs.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "temp_dir.h"
#include "ui/kit/commands.h"
#include "ui/frame/main_menu.h"
#include "ui/kit/messages.h"
#include "ui/attachments/viewer_dialogs.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

using namespace dm;
using dm::test::DialogWatcher;

// tmp is a member so that the home directory inside it lasts for all the tests, while init()
// removes the viewer file before each one.
class ViewerTest : public QObject {
    Q_OBJECT

    test::temp_dir tmp;

private slots:
    void initTestCase() {
        QVERIFY(test::open_program_resources());
        identity().home_dir = tmp.file("home");
        QVERIFY(make_directories(identity().home_dir));
    }
    // The result is ignored, since the file does not exist before the first test.
    void init() { ::unlink(home_viewer_file().c_str()); }

    void addingAndClosingWritesTheFile() {
        test::recording_host host;
        ui::ViewerListDialog d;
        QCOMPARE(d.list()->topLevelItemCount(), 0);
        DialogWatcher watch;
        // One action for each click on Add below: the first defines a viewer by extension, the
        // second one by type.
        watch.then([](QDialog* v) {
            test::type_into(v, ui::id_view_extension, "gif");
            test::type_into(v, ui::id_view_command, "\"/opt/Image Viewer/bin/iv\" --ro");
            test::click(v, ui::id_ok);
        });
        watch.then([](QDialog* v) {
            // Uses click() and not setChecked(), so that the button's clicked signal is sent as it
            // would be for a user.
            static_cast<QRadioButton*>(ui::dialog_item(v, ui::id_view_by_type))->click();
            // The types offered are the lines of resource item 253.
            auto* types = static_cast<QComboBox*>(ui::dialog_item(v, ui::id_view_type));
            QVERIFY(types->findText("image/jpeg") >= 0);
            // isVisibleTo(v) asks about the control itself, whatever the state of the windows
            // around v. Choosing "by type" swaps the extension field for the type list.
            QVERIFY(types->isVisibleTo(v) && !ui::dialog_item(v, ui::id_view_extension)->isVisibleTo(v));
            types->setEditText("image/jpeg");
            test::type_into(v, ui::id_view_command, "eog");
            test::type_into(v, ui::id_view_temp_extension, "jpg");
            test::click(v, ui::id_ok);
        });
        // Returns only when the VIEW dialog has closed, so the first definition is in the list
        // before the second is added.
        test::click(&d, ui::id_viewer_add);
        test::click(&d, ui::id_viewer_add);
        QCOMPARE(watch.shown, (QStringList{"VIEW", "VIEW"}));
        QCOMPARE(d.list()->topLevelItemCount(), 2);
        QCOMPARE(d.list()->topLevelItem(0)->text(0), QStringLiteral(".gif"));
        // From "/opt/Image Viewer/bin/iv" --ro the list keeps only iv: the quotes, the directory
        // and the switch are left out.
        QCOMPARE(d.list()->topLevelItem(0)->text(1), QStringLiteral("iv"));  // the program's name
        test::click(&d, ui::id_viewer_close);
        // Each line holds kind, key, temporary extension and command, separated by semicolons. A
        // missing temporary extension is written as "-", gif and jpg have gained their dot, and
        // the command keeps its quotes.
        QCOMPARE(read_file(home_viewer_file()).value_or(""),
                 std::string("1;.gif;-;\"/opt/Image Viewer/bin/iv\" --ro\r\n"
                             "2;image/jpeg;.jpg;eog\r\n"));
    }

    void okRefusesAnIncompleteDefinition() {
        test::recording_host host;
        // The dialog is never shown; accept() is called directly, and each refusal adds one beep
        // to the host's count.
        ui::ViewerDefinitionDialog v(viewer_definition{});
        test::type_into(&v, ui::id_view_command, "viewer");
        v.accept();  // kind 1 without an extension
        QCOMPARE(host.beeps, 1);
        // The semicolon separates the fields of a line in the file, so a key may not contain one.
        test::type_into(&v, ui::id_view_extension, "a;b");  // would break the line
        v.accept();
        QCOMPARE(host.beeps, 2);
        test::type_into(&v, ui::id_view_extension, "txt");
        test::type_into(&v, ui::id_view_command, "");
        v.accept();
        QCOMPARE(host.beeps, 3);
        // Rejected is the result a dialog starts with, so none of the three calls got as far as
        // accepting.
        QCOMPARE(v.result(), int(QDialog::Rejected));

        // The temporary file's extension keeps letters and digits only.
        test::type_into(&v, ui::id_view_command, "viewer");
        // Dots, slashes and the space are dropped, which leaves xy, and one dot is put in front:
        // ".xy". No path can get into the extension this way.
        test::type_into(&v, ui::id_view_temp_extension, "./../x y");
        v.accept();
        QCOMPARE(v.result(), int(QDialog::Accepted));
        QCOMPARE(v.definition().key, std::string(".txt"));
        QCOMPARE(v.definition().temp_extension, std::string(".xy"));
    }

    void deleteEditAndCancel() {
        test::recording_host host;
        QVERIFY(write_viewer_file(home_viewer_file(),
                                  {{1, ".A", "-", "a"}, {1, ".B", "-", "b"}, {2, "x/y", ".z", "c"}}));
        const std::string before = read_file(home_viewer_file()).value_or("");
        {
            ui::ViewerListDialog d;
            QCOMPARE(d.list()->topLevelItemCount(), 3);
            d.list()->setCurrentItem(d.list()->topLevelItem(1));
            test::click(&d, ui::id_viewer_delete);
            // The deletion has changed only the dialog's own list so far; the file is compared
            // after Cancel.
            QCOMPARE(d.definitions().size(), std::size_t(2));
            test::click(&d, ui::id_viewer_cancel);  // closes without writing
            QCOMPARE(read_file(home_viewer_file()).value_or(""), before);
        }
        // A second dialog reads the file again and finds all three definitions, so row 2 is x/y.
        ui::ViewerListDialog d;
        d.list()->setCurrentItem(d.list()->topLevelItem(2));
        DialogWatcher watch;
        watch.then([](QDialog* v) {
            auto* types = static_cast<QComboBox*>(ui::dialog_item(v, ui::id_view_type));
            QCOMPARE(types->currentText(), QStringLiteral("x/y"));
            QCOMPARE(static_cast<QLineEdit*>(ui::dialog_item(v, ui::id_view_temp_extension))->text(),
                     QStringLiteral(".z"));
            test::type_into(v, ui::id_view_command, "changed");
            test::click(v, ui::id_ok);
        });
        // Sends the list's signal directly in place of a real double-click. It returns once the
        // VIEW dialog has been answered.
        emit d.list()->itemDoubleClicked(d.list()->topLevelItem(2), 0);
        test::click(&d, ui::id_viewer_close);
        // Only the command of the edited line differs; the order and the other fields stay as they
        // were.
        QCOMPARE(read_file(home_viewer_file()).value_or(""),
                 std::string("1;.A;-;a\r\n1;.B;-;b\r\n2;x/y;.z;changed\r\n"));
    }

    void mainCommand190OpensTheList() {
        // The command table outlives this test, so the entry made here is taken out again at the
        // end.
        ui::register_viewer_commands();
        const ui::frame_command* run = ui::find_frame_command(ui::cmd_viewers);
        QVERIFY(run);
        DialogWatcher watch;
        watch.then([](QDialog* d) { test::click(d, ui::id_viewer_cancel); });
        QVERIFY((*run)(ui::cmd_viewers));
        QCOMPARE(watch.shown, QStringList{"VIEWL"});
        ui::unregister_frame_command(ui::cmd_viewers);
    }
};

QTEST_MAIN(ViewerTest)
#include "viewer_test.moc"
