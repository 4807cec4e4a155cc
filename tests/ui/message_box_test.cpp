/*
 * Drives the program's message boxes through a real QtHost and checks which form appears, what it
 * shows, which answer comes back and when it beeps. A host call blocks until its box closes, so
 * the tests arrange the ending first: a DialogWatcher handler that clicks or presses a key, a
 * short timeout, or an extension hook that vetoes the box. The watcher also records the forms
 * shown, which lets a test prove that no box appeared. The timeout and the hook outlast a single
 * test, so cleanup() puts both back.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include "ui/kit/message_box.h"
#include "ui/kit/messages.h"
#include "ui/kit/qt_host.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

using namespace dm;
using dm::test::DialogWatcher;

namespace {
// 150 and 151 characters sit on either side of the limit between the small and the large form. The
// numbers must exist in the test resources.
constexpr int short_message = 9001;  // 150 characters of text
constexpr int long_message = 9002;   // 151
constexpr int two_lines = 9003;      // "First line for %s,\nsecond line with %d."
}  // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(test::open_test_resources());
        ui::set_box_timeout(10000);
    }
    // Runs after a failed test as well. The hook must go because the one in the veto test holds a
    // reference to a local vector.
    void cleanup() {
        ui::set_extension_event_hook(nullptr);
        ui::set_box_timeout(10000);
    }

    void formFollowsKindAndLength_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("form");
        QTest::newRow("error 150") << 0 << short_message << "ERR1";
        QTest::newRow("error 151") << 0 << long_message << "ERR2";
        QTest::newRow("warning 150") << 1 << short_message << "WARN1";
        QTest::newRow("warning 151") << 1 << long_message << "WARN2";
        QTest::newRow("question 150") << 2 << short_message << "WARN3";
        QTest::newRow("question 151") << 2 << long_message << "WARN4";
    }
    void formFollowsKindAndLength() {
        QFETCH(int, kind);
        QFETCH(int, number);
        QFETCH(QString, form);
        DialogWatcher watch;
        watch.then([](QDialog* d) {
            // Closing through its own button: OK for error and warning, No
            // for a question.
            test::click(d, ui::dialog_item(d, ui::id_ok) ? ui::id_ok : ui::id_no);
        });
        if (kind == 0) host.error(number, {}, {});
        if (kind == 1) host.warning(number, {}, {});
        if (kind == 2) QVERIFY(!host.question(number, {}, {}));
        QCOMPARE(watch.shown, QStringList{form});
    }

    void boxShowsCaptionTextFontIconCentred() {
        // The values are copied out in the handler because the box has closed by the time
        // host.error() returns. They are checked outside it, since a failing QVERIFY inside would
        // leave just the lambda.
        DialogWatcher watch;
        QString caption, text;
        bool read_only = false, fixed = false, error_icon = false, centred = false;
        int pixels = 0;
        watch.then([&](QDialog* d) {
            caption = d->windowTitle();
            auto* edit = static_cast<QPlainTextEdit*>(ui::dialog_item(d, 101));
            text = edit->toPlainText();
            read_only = edit->isReadOnly();
            pixels = edit->font().pixelSize();
            fixed = edit->font().fixedPitch();
            auto* icon = qobject_cast<QToolButton*>(ui::dialog_item(d, 50));
            error_icon = icon && !icon->icon().isNull();
            QPoint mid = d->frameGeometry().center();
            QPoint screen = d->screen()->availableGeometry().center();
            // The offsets in x and y are added, leaving 4 pixels for rounding: (2, 2) passes, (3,
            // 2) does not.
            centred = (mid - screen).manhattanLength() <= 4;
            test::click(d, ui::id_ok);
        });
        host.error(two_lines, "Ann", "42");
        QCOMPARE(caption, QStringLiteral("Two lines"));
        QCOMPARE(text, QStringLiteral("First line for Ann,\nsecond line with 42."));
        QVERIFY(read_only);
        QCOMPARE(pixels, 15);  // resource item 31
        QVERIFY(fixed);
        QVERIFY(error_icon);
        QVERIFY(centred);
    }

    // Button ids are above 0, which leaves 0 and -1 free as marks for no answer and Escape.
    void questionIsYesOnlyForYes_data() {
        QTest::addColumn<int>("button");  // 0: none, the box closes itself
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << ui::id_yes << true;
        QTest::newRow("No") << ui::id_no << false;
        QTest::newRow("Escape") << -1 << false;
        QTest::newRow("unanswered") << 0 << false;
    }
    void questionIsYesOnlyForYes() {
        QFETCH(int, button);
        QFETCH(bool, yes);
        ui::set_box_timeout(button == 0 ? 200 : 10000);
        DialogWatcher watch;
        if (button > 0) watch.then([button](QDialog* d) { test::click(d, button); });
        if (button < 0) watch.then([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(host.question(short_message, {}, {}), yes);
        QCOMPARE(watch.shown.size(), 1);
        // Well under the 10000 timeout, so the false for No or Escape came from the button or key
        // and not from the box giving up.
        QVERIFY(clock.elapsed() < 5000);
    }

    void unansweredErrorClosesItself() {
        ui::set_box_timeout(200);
        QCOMPARE(ui::show_message_box(ui::box_kind::error, short_message), ui::id_cancel);
    }

    void vetoedBoxesShowNothingAndDoNotBeep() {
        std::vector<std::pair<int, long>> events;
        // Returning true vetoes the box before it can beep. Event 17 arrives for the error and 18
        // for both the warning and the question, with the message number as data.
        ui::set_extension_event_hook([&](int event, long data) {
            events.emplace_back(event, data);
            return true;
        });
        DialogWatcher watch;
        int beeps = host.beep_count();
        host.error(short_message, {}, {});
        host.warning(short_message, {}, {});
        QVERIFY(!host.question(long_message, {}, {}));
        QVERIFY(watch.shown.isEmpty());
        QCOMPARE(host.beep_count(), beeps);
        QCOMPARE(events, (std::vector<std::pair<int, long>>{
                             {17, short_message}, {18, short_message}, {18, long_message}}));
    }

    void errorBeepsWarningDoesNot() {
        ui::set_extension_event_hook([](int, long) { return false; });
        ui::set_box_timeout(100);
        // The host is shared by the tests and its count keeps growing, so it is compared with a
        // starting value.
        int beeps = host.beep_count();
        host.warning(short_message, {}, {});
        QCOMPARE(host.beep_count(), beeps);
        host.error(short_message, {}, {});
        QCOMPARE(host.beep_count(), beeps + 1);
    }

    void missingMessageShowsNothing() {
        DialogWatcher watch;
        // A missing message gives 0, unlike the id_cancel of a box that timed out; question()
        // treats it as not yes.
        QCOMPARE(ui::show_message_box(ui::box_kind::question, 8999), 0);
        QVERIFY(!host.question(8999, {}, {}));
        QVERIFY(watch.shown.isEmpty());
    }

private:
    ui::QtHost host;
};

QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
