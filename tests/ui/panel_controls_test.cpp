// The custom controls of the window furniture: the caption button GSBN.
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "ui/gsbn_button.h"
#include "ui/messages.h"
#include "ui/window.h"

using namespace dm;

namespace {

// A parent window that records the commands it gets and may answer a font.
class Parent : public QWidget {
public:
    std::vector<int> commands;
    QFont font_answer{QStringLiteral("Monospace")};
    bool answer_font = false;
    ui::handle h;
    Parent() {
        h = ui::register_window(this, "TEST", [this](ui::handle, unsigned msg, ui::wparam w, ui::lparam) -> long {
            if (msg == ui::msg_command) commands.push_back(static_cast<int>(w));
            if (msg == ui::msg_gsbn_parent_font && answer_font)
                return reinterpret_cast<long>(&font_answer);
            return 0;
        });
        resize(300, 100);
    }
};

}  // namespace

class PanelControlsTest : public QObject {
    Q_OBJECT
private slots:
    void gsbnParametersFromWindowText() {
        struct {
            const char* text;
            const char* label;
            const char* face;
            int height;
            unsigned style;
            int no_indent;
        } cases[] = {
            {"Sender", "Sender", "", 12, 0, 0},
            {"Date|Arial|10|3|1", "Date", "Arial", 10, 3, 1},
            {"Subject||0", "Subject", "", 12, 0, 0},  // height 0 keeps 12
            {"", "", "", 12, 0, 0},
            {"A label far longer than the forty characters it may hold|x", 
             "A label far longer than the forty charac", "x", 12, 0, 0},
        };
        for (const auto& c : cases) {
            ui::gsbn_params p = ui::parse_gsbn_text(QString::fromLatin1(c.text));
            QCOMPARE(p.label, QString::fromLatin1(c.label));
            QCOMPARE(p.face, QString::fromLatin1(c.face));
            QCOMPARE(p.height, c.height);
            QCOMPARE(p.style, c.style);
            QCOMPARE(p.no_indent, c.no_indent);
        }
    }

    void gsbnLabelPosition() {
        // Client 100 x 20: shrunk bottom 19 (odd), text 13 -> (19-13)/2 - 1 = 2,
        // drawn from the shrunk rectangle's top (1).
        QCOMPARE(ui::gsbn_text_origin(QRect(0, 0, 100, 20), 13, false, false), QPoint(9, 3));
        QCOMPARE(ui::gsbn_text_origin(QRect(0, 0, 100, 20), 13, true, false), QPoint(1, 3));
        QCOMPARE(ui::gsbn_text_origin(QRect(0, 0, 100, 20), 13, false, true), QPoint(10, 4));
        // Even bottom 20: (20-13)/2 = 3, no correction.
        QCOMPARE(ui::gsbn_text_origin(QRect(0, 0, 100, 21), 13, false, false), QPoint(9, 4));
        // A font taller than the button: toward zero, not below it.
        QCOMPARE(ui::gsbn_text_origin(QRect(0, 0, 50, 11), 15, false, false), QPoint(9, -1));
    }

    void gsbnClickSendsItsNumberOnlyWhenReleasedInside() {
        Parent parent;
        auto* b = new ui::GsbnButton(40, QStringLiteral("Sender"), &parent);
        b->setGeometry(10, 10, 80, 20);
        parent.show();
        QSignalSpy spy(b, &ui::GsbnButton::clicked);

        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(b->pressed());
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(parent.commands, std::vector<int>{40});
        QCOMPARE(spy.count(), 1);

        // Pressed, then released outside: no command, and not left pressed.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(150, 5));
        QCOMPARE(parent.commands.size(), std::size_t(1));
        QVERIFY(!b->pressed());
        // The right button does nothing.
        QTest::mouseClick(b, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(parent.commands.size(), std::size_t(1));
    }

    void gsbnFontOwnOrParentsAndReread() {
        Parent parent;
        parent.answer_font = true;
        auto* b = new ui::GsbnButton(41, QStringLiteral("Subject"), &parent);
        QCOMPARE(b->label_font().family(), parent.font_answer.family());

        b->set_window_text(QStringLiteral("Subject|Serif|16|1|1"));
        QCOMPARE(b->params().label, QStringLiteral("Subject"));  // not yet re-read
        QCOMPARE(ui::send_message(b->window(), ui::msg_gsbn_reread), 1L);
        QCOMPARE(b->params().no_indent, 1);
        QFont f = b->label_font();
        QCOMPARE(f.family(), QStringLiteral("Serif"));
        QCOMPARE(f.pixelSize(), 16);
        QVERIFY(f.bold());
        QVERIFY(!f.italic());
    }

    void gsbnReplacesADialogControl() {
        Parent dialog;
        auto* caption = new QLabel(QStringLiteral("Date"), &dialog);
        caption->setObjectName(QStringLiteral("id_82"));
        caption->setGeometry(200, 0, 60, 18);
        dialog.show();
        ui::GsbnButton* b = ui::replace_with_gsbn(caption, 42);
        QVERIFY(b);
        QCOMPARE(b->geometry(), QRect(200, 0, 60, 18));
        QCOMPARE(b->params().label, QStringLiteral("Date"));
        QCOMPARE(ui::dialog_item(&dialog, 42), static_cast<QWidget*>(b));
        QVERIFY(caption->isHidden());
        QVERIFY(b->isVisible());
        QCOMPARE(ui::window_class(b->window()), std::string("GSBN"));
    }
};

QTEST_MAIN(PanelControlsTest)
#include "panel_controls_test.moc"
