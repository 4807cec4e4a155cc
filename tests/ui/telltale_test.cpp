// The telltale shown while the main window is minimised: where it goes,
// its three modes, dragging, and restoring the main window from it.
#include <QtTest>

#include "startup/identity.h"
#include "startup/settings.h"
#include "store/new_mail.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/messages.h"
#include "ui/frame/telltale_window.h"
#include "temp_dir.h"
#include "ui_test_support.h"

using namespace dm;

namespace {

// Puts a minimal message into dir: one header line, the empty line that ends the headers, and a
// body.
void arrive(test::temp_dir& dir, const std::string& name) {
    dir.write(name, "Subject: hello\r\n\r\nbody\r\n");
}

// Keeps the text of each line and drops its colour, which the tests compare separately.
QStringList texts(const ui::TelltaleWindow* t) {
    QStringList out;
    for (const auto& [text, colour] : t->lines()) out << text;
    return out;
}

}  // namespace

class TelltaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(test::open_program_resources()); }
    // Settings and counters are global and the tests change them, for example notifier_mode by
    // clicking, so each test starts from fresh records.
    void init() {
        settings() = settings_record{};
        settings().poll_time = 3;
        new_mail_state() = new_mail_counters{};
    }

    void minimisingShowsItWhereItBelongs() {
        struct { int x, y; QPoint at; } cases[] = {
            {0, 0, ui::telltale_default_pos},
            {300, 200, QPoint(300, 200)},
            {-5000, 40, ui::telltale_default_pos},  // off every screen
        };
        // Each case gets a frame of its own, made after the position is stored.
        for (const auto& c : cases) {
            settings().notifier_position = {c.x, c.y};
            auto* f = new ui::FrameWindow;
            f->show();
            f->showMinimized();
            // The pointer is tested first because telltale() can be null, as the switched-off case
            // below shows.
            QTRY_VERIFY(f->telltale() && f->telltale()->isVisible());
            QCOMPARE(f->telltale()->pos(), c.at);
            QCOMPARE(f->telltale()->size(), QSize(80, 38));
            QCOMPARE(f->telltale()->windowTitle(), QStringLiteral("Mail"));
            QCOMPARE(ui::window_class(f->telltale()->window()), std::string("DMNFY"));
            // Restoring hides it.
            f->showNormal();
            QTRY_VERIFY(!f->telltale()->isVisible());
            delete f;
        }
        // Switched off: no window at all.
        settings().minimised_options = 0x1;
        auto* f = new ui::FrameWindow;
        f->show();
        f->showMinimized();
        // Waits until the window really is minimised; otherwise the null check could pass simply
        // because it came too early.
        QTRY_VERIFY(f->isMinimized());
        QVERIFY(!f->telltale());
        delete f;
    }

    void clicksOnTheTextCycleTheModes() {
        test::temp_dir newmail;
        newmail.write("DMAIL.INI", "");
        // This message is there before the frame is made, so it counts as old: it shows up as
        // "Old: 1" and never in the "+" figure.
        arrive(newmail, "OLD.CNM");
        identity().newmail_dir = newmail.path();
        auto* f = new ui::FrameWindow;
        f->show();
        f->showMinimized();
        QTRY_VERIFY(f->telltale() && f->telltale()->isVisible());
        ui::TelltaleWindow* t = f->telltale();

        // Nothing new yet: "+0" in green.
        QCOMPARE(texts(t), QStringList{QStringLiteral("+0")});
        QCOMPARE(t->lines()[0].second, QColor(0, 128, 0));
        arrive(newmail, "N1.CNM");
        arrive(newmail, "N2.CNM");
        // Sends the poll timer's message directly, so the test does not have to wait for the timer
        // itself.
        for (int i = 0; i < 2; ++i) ui::send_message(f->window(), ui::msg_timer, ui::timer_main_poll);
        QCOMPARE(texts(t), QStringList{QStringLiteral("+2")});
        QCOMPARE(t->lines()[0].second, QColor(Qt::red));

        // The window is 80 by 38, so this is halfway down on the right, over the text; x = 10
        // further below is over the icon.
        QPoint text(60, 19);
        QTest::mouseClick(t, Qt::LeftButton, {}, text);
        QCOMPARE(settings().notifier_mode, std::uint8_t(1));
        // The second mode shows the total: 1 old and 2 new make 3.
        QCOMPARE(texts(t), QStringList{QStringLiteral("3")});
        QTest::mouseClick(t, Qt::LeftButton, {}, text);
        QCOMPARE(texts(t), (QStringList{QStringLiteral("Old: 1"), QStringLiteral("New: 2"),
                                         QStringLiteral("POP3: 0")}));
        // Index 1 is the "New: 2" line, red like the "+2" before.
        QCOMPARE(t->lines()[1].second, QColor(Qt::red));
        // The third click wraps round to the first mode, 0.
        QTest::mouseClick(t, Qt::LeftButton, {}, text);
        QCOMPARE(settings().notifier_mode, std::uint8_t(0));
        // A click on the icon changes nothing.
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(10, 19));
        QCOMPARE(settings().notifier_mode, std::uint8_t(0));
        delete f;
        // init() does not reset the identity, and the directory goes away with newmail at the end
        // of this test.
        identity().newmail_dir.clear();
    }

    void doublePressOnTheIconRestoresAndDraggingMovesIt() {
        auto* f = new ui::FrameWindow;
        f->show();
        f->showMinimized();
        QTRY_VERIFY(f->telltale() && f->telltale()->isVisible());
        ui::TelltaleWindow* t = f->telltale();

        // A drag from the icon moves the window and keeps its place.
        QPoint start = t->pos();
        QTest::mousePress(t, Qt::LeftButton, {}, QPoint(10, 10));
        // Built by hand so that it carries the left button as held down, which is what tells a
        // drag from a plain move.
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), t->mapToGlobal(QPointF(40, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t, &move);
        QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(40, 30));
        // Pressed at (10, 10) and moved to (40, 30) in window coordinates, so the window shifts by
        // (30, 20).
        QCOMPARE(t->pos(), start + QPoint(30, 20));
        QCOMPARE(settings().notifier_position, (pair{t->x(), t->y()}));
        QVERIFY(f->isMinimized());

        // Two presses on the icon in the double-click time.
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(!f->isMinimized());
        QTRY_VERIFY(!t->isVisible());

        // A double-click anywhere does it too.
        f->showMinimized();
        // The same telltale object comes back: restoring only hid it, so t is still valid.
        QTRY_VERIFY(t->isVisible());
        QTest::mouseDClick(t, Qt::LeftButton, {}, QPoint(60, 19));
        QTRY_VERIFY(!f->isMinimized());
        delete f;
    }
};

QTEST_MAIN(TelltaleTest)
#include "telltale_test.moc"
