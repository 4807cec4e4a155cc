// Compressing and rebuilding a folder show the dialog with its gauge while
// they run, and "Stop" ends them with the folder as it was.
#include <QApplication>
#include <QTimer>
#include <QtTest>

#include "folder_test_support.h"
#include "platform/operations.h"
#include "store/folder_check.h"
#include "ui/controls/gauge.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/operation_dialog.h"
#include "ui/kit/qt_host.h"

using namespace dm;

namespace {

// A folder big enough for compression to yield between blocks of entries.
std::string big_folder(const test::mailbox& mb, int n) {
    std::vector<test::stored_message> messages;
    for (int i = 0; i < n; ++i)
        messages.push_back({"ann", "Message " + std::to_string(i), i, i % 3 == 0 ? 0x40080u : 0x80u});
    return test::write_folder(mb.home, "BIG.DMM", "Big", messages);
}

// What the dialog's gauge showed while the operation let events run; with
// stop, "Stop" is pressed at the first look.
struct watcher {
    std::vector<std::uint32_t> values;
    QStringList titles;
    QTimer timer;
    watcher(ui::FrameWindow* f, bool stop) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, f, stop] {
            auto* d = f->findChild<ui::OperationDialog*>();
            if (!d || !d->isVisible()) return;
            // The timer runs several times in one yield: each value once.
            if (!values.empty() && values.back() == d->gauge()->value()) return;
            values.push_back(d->gauge()->value());
            titles << d->windowTitle();
            if (stop) {
                QTest::mouseClick(ui::dialog_item(d, 2), Qt::LeftButton);
                timer.stop();
            }
        });
        timer.start();
    }
};

}  // namespace

class OperationDialogTest : public QObject {
    Q_OBJECT
private slots:
    void compressionShowsTheGaugeAndFinishes() {
        test::mailbox mb;
        std::string path = big_folder(mb, 13000);
        ui::QtHost host;
        auto* f = new ui::FrameWindow;
        f->show();
        watcher w(f, false);
        QVERIFY(compress_folder(path, true));
        w.timer.stop();
        // One look per block of 4096 entries: position the entries done,
        // range the index's entries.
        QVERIFY(w.values.size() >= 3);
        QCOMPARE(w.values.front(), (13000u << 16) | 4096u);
        QCOMPARE(w.titles.front(), QStringLiteral("Compressing folder..."));
        for (std::size_t i = 1; i < w.values.size(); ++i) QVERIFY((w.values[i] & 0xFFFF) >= (w.values[i - 1] & 0xFFFF));
        QVERIFY(!f->findChild<ui::OperationDialog*>());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(message_count(path), 8666L);
        delete f;
    }

    void stopEndsEitherOperationAndLeavesTheFolder() {
        for (bool compress : {true, false}) {
            test::mailbox mb;
            std::string path = big_folder(mb, compress ? 13000 : 3000);
            const std::string dmm = mb.bytes("BIG.DMM"), dmi = mb.bytes("BIG.DMI");
            ui::QtHost host;
            auto* f = new ui::FrameWindow;
            f->show();
            watcher w(f, true);
            QVERIFY(!(compress ? compress_folder(path, true) : rebuild_index(path)));
            w.timer.stop();
            QCOMPARE(w.values.size(), std::size_t{1});
            QCOMPARE(w.titles.front(), compress ? QStringLiteral("Compressing folder...")
                                                : QStringLiteral("Rebuilding folder index..."));
            QVERIFY(!f->findChild<ui::OperationDialog*>());
            QVERIFY(!QApplication::overrideCursor());
            QVERIFY(!operations().abort_requested());
            QVERIFY(mb.bytes("BIG.DMM") == dmm);
            QVERIFY(mb.bytes("BIG.DMI") == dmi);
            delete f;
        }
    }

    void bigFoldersFitTheGauge() {
        ui::OperationDialog d(nullptr, operation_kind::compress_folder, "/m/HUGE.DMM");
        d.set_progress(50000, 100000);
        QCOMPARE(d.gauge()->value(), (50000u << 16) | 25000u);
        d.set_progress(100000, 100000);
        QCOMPARE(d.gauge()->value(), (50000u << 16) | 50000u);
    }
};

QTEST_MAIN(OperationDialogTest)
#include "operation_dialog_test.moc"
