// The button panel in its three forms: the floating row and column and
// the fixed toolbar, their commands, the Internet buttons and extension
// places of the toolbar, right clicks, closing and reopening.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QtTest>

#include "startup/settings.h"
#include "ui/controls/bitmap_button.h"
#include "ui/frame/button_panel.h"
#include "ui/kit/commands.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/main_menu.h"
#include "ui/kit/messages.h"
#include "ui/kit/qt_host.h"
#include "ui_test_support.h"

using namespace dm;

namespace {

// A document window recording the commands it is sent.
class Doc : public QWidget {
public:
    std::vector<int> commands;
    Doc() {
        ui::register_window(this, "TEST", [this](ui::handle, unsigned msg, ui::wparam w, ui::lparam) -> long {
            if (msg == ui::msg_command) commands.push_back(static_cast<int>(w));
            // Answers 1 to every message, not just to commands.
            return 1;
        });
        // Lets the window take the keyboard focus by click or Tab, as a document would.
        setFocusPolicy(Qt::StrongFocus);
    }
};

// Asks for the panel's dialog afresh on each call, so a test that rebuilds the panel does not go
// on using buttons of the old one.
QWidget* button(int id) { return ui::dialog_item(ui::panel_dialog(), id); }

}  // namespace

// The tests share ran_, which the command handlers fill, and the program-wide settings; init()
// resets both before each test. Extension places and the Internet check are program-wide as well
// but are not reset there, so a test that sets them has to undo it before it ends.
class PanelTest : public QObject {
    Q_OBJECT
    std::vector<int> ran_;

private slots:
    void initTestCase() {
        QVERIFY(test::open_program_resources());
        // Registered once for the whole run. The handlers only note the number in ran_, so a test
        // can read which commands the buttons led to, and in what order. They hold this object,
        // which lives until the last test is over.
        for (int id : {ui::cmd_new_message, ui::cmd_address_books, ui::cmd_distribution_lists,
                       ui::cmd_check_pop3, 450, 451})
            ui::register_frame_command(id, [this](int c) { ran_.push_back(c); return true; });
    }
    void init() {
        // A fresh record also forgets the panel place and the closed mark that an earlier test
        // left.
        settings() = settings_record{};
        ran_.clear();
    }

    void floatingRowAndColumn() {
        struct { int style; const char* title; bool row; } forms[] = {
            {0, "Button Panel", true}, {1, "BP", false}};
        for (const auto& form : forms) {
            settings().panel_style = static_cast<std::uint8_t>(form.style);
            // Starts as closed so that the check below proves that showing the panel clears the
            // mark.
            settings().panel_closed = true;
            auto* f = new ui::FrameWindow;
            f->show();
            ui::show_button_panel(f, 0);
            QMdiSubWindow* p = ui::floating_panel();
            QVERIFY(p);
            QVERIFY(!settings().panel_closed);
            QCOMPARE(p->windowTitle(), QString::fromLatin1(form.title));
            QCOMPARE(ui::window_class(ui::window_handle(p)), std::string("BPnl"));
            QCOMPARE(ui::window_class(ui::window_handle(ui::panel_dialog())), std::string("bordlg_bp"));
            QWidget* b1 = button(101);
            QWidget* b2 = button(102);
            // The buttons are used through their pointers from here on, so a missing one has to
            // stop the test first.
            QVERIFY(b1 && b2 && button(105));
            if (form.row) {
                QCOMPARE(b1->y(), b2->y());
                QVERIFY(b2->x() > b1->x());
            } else {
                QCOMPARE(b1->x(), b2->x());
                QVERIFY(b2->y() > b1->y());
            }
            // The cast holds for the floating forms, whose buttons are push buttons; the toolbar's
            // are bitmap buttons and are cast differently further down.
            static_cast<QPushButton*>(b1)->click();
            static_cast<QPushButton*>(button(104))->click();
            static_cast<QPushButton*>(button(105))->click();
            QCOMPARE(ran_, (std::vector<int>{ui::cmd_new_message, ui::cmd_address_books,
                                             ui::cmd_distribution_lists}));
            // init() runs before a test function, not before each turn of this loop, so the second
            // form needs its own clearing.
            ran_.clear();
            // The panel is a subwindow in the frame's area and goes with it, which lets the next
            // turn begin without a panel.
            delete f;
        }
    }

    void closedByHandStaysClosedAndComesBackInItsPlace() {
        settings().panel_style = 0;
        auto* f = new ui::FrameWindow;
        f->show();
        ui::show_button_panel(f, 0);
        ui::floating_panel()->move(120, 80);
        ui::floating_panel()->close();
        // Waits with the event loop running, since a closed window may be deleted only when events
        // are handled.
        QTRY_VERIFY(!ui::floating_panel());
        QVERIFY(settings().panel_closed);
        // The first two entries are x and y, saved from where the panel stood when it was closed.
        QCOMPARE(settings().panel_geometry[0], 120);
        QCOMPARE(settings().panel_geometry[1], 80);

        // The menu command brings the panel back, unlike the direct call above, and must reach the
        // saved place.
        ui::send_message(f->window(), ui::msg_command, ui::cmd_button_panel);
        QVERIFY(ui::floating_panel());
        QCOMPARE(ui::floating_panel()->pos(), QPoint(120, 80));
        QVERIFY(!settings().panel_closed);
        // Shown again with "bring forward": the same panel, no second one.
        QMdiSubWindow* same = ui::floating_panel();
        ui::show_button_panel(f, ui::panel_bring_forward);
        QCOMPARE(ui::floating_panel(), same);
        // The subwindow count would be 2 if a second panel had been made.
        QCOMPARE(f->mdi_area()->subWindowList().size(), 1);
        // Closing at exit is not the user's close.
        ui::close_button_panel();
        QTRY_VERIFY(!ui::floating_panel());
        // Only a close by the user sets the mark. Were it set here too, every exit would look like
        // a wish to have no panel.
        QVERIFY(!settings().panel_closed);
        delete f;
    }

    void editingButtonsGoToTheDocumentThatWasActive() {
        settings().panel_style = 0;
        auto* f = new ui::FrameWindow;
        f->show();
        auto* doc = new Doc;
        QMdiSubWindow* sub = f->mdi_area()->addSubWindow(doc);
        sub->show();
        // The document has to be active before the panel is, as the panel's editing buttons work
        // on the document that was active last.
        f->mdi_area()->setActiveSubWindow(sub);
        ui::show_button_panel(f, 0);
        f->mdi_area()->setActiveSubWindow(ui::floating_panel());  // clicking the panel
        ui::send_message(ui::window_handle(ui::panel_dialog()), ui::msg_command, 820);
        ui::send_message(ui::window_handle(ui::panel_dialog()), ui::msg_command, 826);
        // The panel translates its button numbers before passing them on: 820 arrives as 132 and
        // 826 as 231.
        QCOMPARE(doc->commands, (std::vector<int>{132, 231}));
        // Sending the command also gives the document its activation back, so the user can go on
        // typing there.
        QCOMPARE(f->mdi_area()->activeSubWindow(), sub);
        delete f;
    }

    void toolbarWithoutInternetClosesTheGap() {
        settings().panel_style = 2;
        ui::extension_button ext;
        ext.help = "My extension";
        // Added before the panel is made and without a target window. The first free place has the
        // number 850.
        int first = ui::add_extension_button(ext);
        QCOMPARE(first, 850);
        auto* f = new ui::FrameWindow;
        f->resize(900, 500);
        f->show();
        ui::show_button_panel(f, 0);
        QToolBar* bar = ui::panel_toolbar();
        QVERIFY(bar);
        QVERIFY(!ui::floating_panel());
        // The layout moves the area below the bar only once events have run, hence the waiting
        // form.
        QTRY_VERIFY(f->mdi_area()->geometry().top() >= bar->geometry().bottom());
        for (int id : {827, 828, 829}) {
            QVERIFY(button(id)->isHidden());
            QVERIFY(!button(id)->isEnabled());
        }
        QVERIFY(!button(850)->isHidden());
        QVERIFY(button(851)->isHidden());  // an empty place
        int ext_x = button(850)->x();
        // The extension stands directly after button 826, one button width of 24 and a gap of 8
        // further on, where 827 would otherwise be.
        QCOMPARE(ext_x, button(826)->x() + 24 + 8);

        // With the Internet mailer the three buttons are back, before the extensions.
        ui::set_internet_available([] { return true; });
        // The Internet check is a function that the panel calls, so changing it does not move
        // anything by itself; the rebuild flag makes the bar lay its buttons out again.
        ui::show_button_panel(f, ui::panel_rebuild);
        QVERIFY(!button(827)->isHidden());
        QCOMPARE(button(827)->x(), ext_x);
        QVERIFY(button(850)->x() > button(829)->x());
        // Takes the check away again, as the next test relies on the three Internet buttons being
        // hidden.
        ui::set_internet_available(nullptr);

        // The buttons' commands.
        ui::send_message(ui::window_handle(ui::panel_dialog()), ui::msg_command, 801);
        ui::send_message(ui::window_handle(ui::panel_dialog()), ui::msg_command, 827);
        ui::send_message(ui::window_handle(ui::panel_dialog()), ui::msg_command, 850);  // no target: extension 1
        QCOMPARE(ran_, (std::vector<int>{ui::cmd_new_message, ui::cmd_check_pop3, 450}));
        // Removing the extension hides its button at once, with no rebuild, and frees the place
        // for the next test.
        ui::remove_extension_button(first);
        QVERIFY(button(850)->isHidden());
        delete f;
    }

    void extensionButtonMessagesAndRightClicks() {
        ui::QtHost host;
        settings().panel_style = 2;
        auto* f = new ui::FrameWindow;
        f->show();
        QWidget target;
        std::vector<std::tuple<unsigned, ui::wparam, ui::lparam>> got;
        // The handler writes to a local vector by reference, so the vector must outlive the
        // registration's use; the frame with its buttons is deleted before either goes.
        ui::handle t = ui::register_window(&target, "EXT", [&](ui::handle, unsigned m, ui::wparam w, ui::lparam l) -> long {
            got.emplace_back(m, w, l);
            return 1;
        });
        ui::extension_button ext;
        ext.target = t;
        ext.message = 0x0500;
        ext.w = 7;
        ext.l = 9;
        ext.help = "Encrypt";
        int id = ui::add_extension_button(ext);
        ui::show_button_panel(f, 0);
        auto* b = static_cast<ui::BitmapButton*>(button(id));
        // A real click this time: the button's command passes through the panel, finds the target
        // in the extension's place and sends it the message with both parameters unchanged.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(got.size(), std::size_t(1));
        QCOMPARE(got[0], std::make_tuple(0x0500u, ui::wparam(7), ui::lparam(9)));
        // Its help text comes from the slot.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        // The pointer does not really enter the window in a test, so the event is made and sent by
        // hand.
        QCoreApplication::sendEvent(b, &enter);
        QCOMPARE(b->help_text(), QStringLiteral("Encrypt"));

        // A right click shows the button's text on the status line; for a
        // hidden Internet button the extension in its place speaks.
        QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), button(802)->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button(802), &right);
        QCOMPARE(f->status_field(50), QStringLiteral("Read new mail"));
        // The places do not pair up in order: the middle button 828 has the first extension, 827
        // the second and 829 the third. Without the flag the number comes back as it is.
        QCOMPARE(ui::panel_text_button(828, true), 850);
        QCOMPARE(ui::panel_text_button(827, true), 851);
        QCOMPARE(ui::panel_text_button(829, true), 852);
        QCOMPARE(ui::panel_text_button(828, false), 828);
        // The places outlive this test, and this one holds the handle of a local window, so it
        // must be emptied before the function ends.
        ui::remove_extension_button(id);
        delete f;
    }

    void settingsDialogChangesTheForm() {
        settings().panel_style = 2;
        auto* f = new ui::FrameWindow;
        f->show();
        ui::show_button_panel(f, 0);
        QVERIFY(ui::panel_toolbar());
        test::DialogWatcher watch;
        // The answer has to be queued before the command is sent, because the call does not return
        // until the dialog is closed. Radio button 102 stands for style 1, the column.
        watch.then([](QDialog* d) {
            static_cast<QRadioButton*>(ui::dialog_item(d, 102))->setChecked(true);
            test::click(d, ui::id_ok);
        });
        ui::send_message(f->window(), ui::msg_command, ui::cmd_button_panel_settings);
        QCOMPARE(watch.shown, QStringList{QStringLiteral("BPP")});
        QCOMPARE(settings().panel_style, std::uint8_t(1));
        // Accepting the dialog swaps the forms at once: the toolbar goes and the floating panel
        // appears without another call.
        QVERIFY(!ui::panel_toolbar());
        QVERIFY(ui::floating_panel());
        QCOMPARE(ui::floating_panel()->windowTitle(), QStringLiteral("BP"));
        delete f;
    }
};

QTEST_MAIN(PanelTest)
#include "panel_test.moc"
