/*
 * Checks window handles, messages and timers on bare widgets. A Recorder registers its widget with
 * a procedure that stores what arrives, so the tests can tell immediate delivery from queued
 * delivery and see that nothing reaches a window that is gone.
 */
#include <QPointer>
#include <QtTest>

#include "ui/kit/messages.h"
#include "ui/kit/window.h"

using namespace dm::ui;

namespace {

struct Recorded {
    unsigned msg;
    wparam w;
    lparam l;
    bool operator==(const Recorded&) const = default;
};

// A window whose procedure records what reaches it.
struct Recorder {
    QWidget widget;
    std::vector<Recorded> got;
    // Declared after widget and got, which it relies on. The procedure captures this, so a
    // Recorder must stay where it was made.
    handle h = register_window(&widget, "REC", [this](handle, unsigned m, wparam w, lparam l) -> long {
        got.push_back({m, w, l});
        // An arbitrary non-zero answer, which tells a real reply from the 0 that send_message()
        // gives for a gone window.
        return 7;
    });
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT
private slots:
    void sendCallsAtOncePostLater() {
        Recorder r;
        QCOMPARE(window_class(r.h), std::string("REC"));
        QCOMPARE(window_handle(&r.widget), r.h);
        QCOMPARE(send_message(r.h, msg_user + 1, 2, 3), 7L);
        QVERIFY(post_message(r.h, msg_user + 2, 4, 5));
        // Only the sent message has arrived; the posted one waits for the event loop.
        QCOMPARE(r.got.size(), std::size_t(1));
        QTRY_COMPARE(r.got.size(), std::size_t(2));
        QCOMPARE(r.got[1], (Recorded{msg_user + 2, 4, 5}));
    }

    void aGoneWindowIsNeverReached() {
        handle h;
        {
            Recorder r;
            h = r.h;
            QVERIFY(post_message(h, msg_user));  // queued, then the window goes
        }
        QVERIFY(!is_window(h));
        QCOMPARE(send_message(h, msg_user), 0L);
        QVERIFY(!post_message(h, msg_user));
        QVERIFY(!set_timer(h, 1, 10));
        QTest::qWait(20);  // the queued call finds nothing and does nothing
        Recorder next;
        QVERIFY(next.h != h);  // handles are not reused
        QCOMPARE(windows_of_class("REC"), std::vector<handle>{next.h});
    }

    void timersDeliverTheirIdUntilKilled() {
        Recorder r;
        QVERIFY(set_timer(r.h, timer_box_close, 10));
        QTRY_VERIFY(r.got.size() >= 2);
        QCOMPARE(r.got[0], (Recorded{msg_timer, timer_box_close, 0}));
        QVERIFY(kill_timer(r.h, timer_box_close));
        // Counted after the kill, so a single later tick would show.
        std::size_t n = r.got.size();
        QTest::qWait(50);
        QCOMPARE(r.got.size(), n);
        QVERIFY(!kill_timer(r.h, timer_box_close));
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
