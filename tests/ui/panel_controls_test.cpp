// The custom controls of the window furniture: the caption button GSBN,
// the bitmap button BMBNdh with its help popup, the picture control PCTRL
// and the gauge.
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include "platform/coding.h"
#include "temp_dir.h"
#include "ui/controls/bitmap_button.h"
#include "ui/controls/gauge.h"
#include "ui/controls/gsbn_button.h"
#include "ui/controls/help_popup.h"
#include "ui/kit/messages.h"
#include "ui/controls/picture_control.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

using namespace dm;

namespace {

// A parent window that records the commands it gets and may answer a font.
class Parent : public QWidget {
public:
    std::vector<int> commands;
    std::vector<std::pair<int, int>> hovers;  // (entering, id)
    QFont font_answer{QStringLiteral("Monospace")};
    // While this is false the font request falls through to the common answer of 0, so no font is
    // offered.
    bool answer_font = false;
    std::string help;  // the answer to a bitmap button's help request
    ui::handle h;
    Parent() {
        h = ui::register_window(this, "TEST", [this](ui::handle, unsigned msg, ui::wparam w, ui::lparam l) -> long {
            if (msg == ui::msg_command) commands.push_back(static_cast<int>(w));
            // The font's address travels back as a number, so it stays good only while this window
            // lives. The cast needs a long as wide as a pointer.
            if (msg == ui::msg_gsbn_parent_font && answer_font)
                return reinterpret_cast<long>(&font_answer);
            if (msg == ui::msg_button_hover) hovers.emplace_back(int(w), int(l));
            // The asker passes the address of its own string in l and reads it after the call
            // returns. An empty help string is written too, which is how this window says it has
            // nothing to tell.
            if (msg == ui::msg_button_help_text) *reinterpret_cast<std::string*>(l) = help;
            return 0;
        });
        resize(300, 100);
    }
};

// A bitmap file: headers, a colour table of `table` entries (the header
// saying `colours`), and rows of pixels padded to 4 bytes.
std::string bmp(int w, int h, int bits, int colours, int table) {
    // Rounds the row up to whole 32-bit words. A row of 10 pixels at 24 bits is 240 bits, (240 +
    // 31) / 32 = 8 words, so 32 bytes, of which the last 2 are padding.
    int row = ((w * bits + 31) / 32) * 4;
    std::size_t data = std::size_t(row) * std::size_t(h);
    // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes for each
    // table entry: 54 without a table, 54 + 1024 = 1078 with 256 entries.
    std::size_t offset = 14 + 40 + std::size_t(table) * 4;
    // The zero fill matters: header fields not written below, such as the compression, must read
    // as 0.
    std::vector<std::uint8_t> b(offset + data, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_u32le(b, 2, std::uint32_t(b.size()));
    put_u32le(b, 10, std::uint32_t(offset));
    put_u32le(b, 14, 40);
    put_u32le(b, 18, std::uint32_t(w));
    put_u32le(b, 22, std::uint32_t(h));
    put_u16le(b, 26, 1);
    put_u16le(b, 28, std::uint16_t(bits));
    put_u32le(b, 34, std::uint32_t(data));
    // Written apart from the real table length so that header and table can differ. In the format
    // 0 means the full table for the depth, which is 256 entries at 8 bits.
    put_u32le(b, 46, std::uint32_t(colours));
    // An entry is stored as blue, green, red and a spare byte, so setting the first byte alone
    // gives blue.
    for (int i = 0; i < table; ++i) b[54 + 4 * i] = std::uint8_t(i);  // shades of blue
    // With 24 bits each pixel becomes the grey (0x40, 0x40, 0x40) that the picture test looks for.
    // All bytes being equal, the order of rows and colour bytes cannot affect the result.
    for (std::size_t i = offset; i < b.size(); ++i) b[i] = 0x40;
    return std::string(b.begin(), b.end());
}

}  // namespace

// Qt Test runs the private slots one after another on one object. The class has no members, so
// what could leak from one test to the next is program-wide state, such as the switch for help
// popups, which the test that turns it off turns on again.
class PanelControlsTest : public QObject {
    Q_OBJECT
private slots:
    // The fields are label, face, height, style and no_indent, parted by "|". Fields that are
    // absent keep their defaults of 12 for the height and 0 for the two numbers after it.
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

    // The last case depends on how C++ divides: the shrunk bottom is 10, (10 - 15) / 2 = -5 / 2 =
    // -2, and adding the top of 1 gives -1. Rounding down would give -3 and then -2.
    void gsbnLabelPosition() {
        // Client 100 x 20: shrunk bottom 19 (odd), text 13 -> (19-13)/2 - 1 = 2,
        // drawn from the shrunk rectangle's top (1).
        QCOMPARE(ui::gsbn_text_origin(QRect(0, 0, 100, 20), 13, false, false), QPoint(9, 3));
        // The first flag takes away the indent of 8 pixels, so x falls from 9 to 1 and y stays.
        QCOMPARE(ui::gsbn_text_origin(QRect(0, 0, 100, 20), 13, true, false), QPoint(1, 3));
        // The second flag shifts the text by one pixel both ways, from (9, 3) to (10, 4).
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
        // A click is reported twice, as a command message to the parent and as a Qt signal, so
        // both are counted.
        QSignalSpy spy(b, &ui::GsbnButton::clicked);

        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(b->pressed());
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(parent.commands, std::vector<int>{40});
        QCOMPARE(spy.count(), 1);

        // Pressed, then released outside: no command, and not left pressed.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
        // The button is 80 wide, so x = 150 lies outside. The event still goes to the button
        // itself, as it would for a widget that holds the mouse after a press.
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
        // The label text names no face, so the font must come from the parent's answer.
        QCOMPARE(b->label_font().family(), parent.font_answer.family());

        b->set_window_text(QStringLiteral("Subject|Serif|16|1|1"));
        QCOMPARE(b->params().label, QStringLiteral("Subject"));  // not yet re-read
        // Changing the window text alone leaves the parameters as they were; this message makes
        // the button parse the text again, and it answers 1.
        QCOMPARE(ui::send_message(b->window(), ui::msg_gsbn_reread), 1L);
        QCOMPARE(b->params().no_indent, 1);
        // The new text now names a face, which wins over the parent's font although the parent
        // would still answer. Height 16 is taken as a pixel size, and style 1 means bold without
        // italic.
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
        // The new button takes over the label's text and rectangle but gets its own number, 42 in
        // place of 82. The label is hidden and not deleted, so it may still be asked below.
        ui::GsbnButton* b = ui::replace_with_gsbn(caption, 42);
        QVERIFY(b);
        QCOMPARE(b->geometry(), QRect(200, 0, 60, 18));
        QCOMPARE(b->params().label, QStringLiteral("Date"));
        QCOMPARE(ui::dialog_item(&dialog, 42), static_cast<QWidget*>(b));
        QVERIFY(caption->isHidden());
        // Qt does not show a child that is added to a visible parent, so the replacement has to
        // show the button itself.
        QVERIFY(b->isVisible());
        QCOMPARE(ui::window_class(b->window()), std::string("GSBN"));
    }

    void bitmapButtonParameters() {
        // The order is text, flags, text x and y, bitmap, disabled bitmap, bitmap x and y, face,
        // height, style.
        ui::bmbn_params p = ui::parse_bmbn_text(QStringLiteral("New,5,3,4,1801,1901,2,1,Serif,0,3"));
        QCOMPARE(p.text, QStringLiteral("New"));
        // Flags are bits: the 5 in the text is these two together, 4 + 1.
        QCOMPARE(p.flags, ui::bmbn_double_frame | ui::bmbn_centre_x);
        QCOMPARE(p.text_x, 3);
        QCOMPARE(p.text_y, 4);
        QCOMPARE(p.bitmap, 1801);
        QCOMPARE(p.disabled_bitmap, 1901);
        QCOMPARE(p.bitmap_x, 2);
        QCOMPARE(p.bitmap_y, 1);
        QCOMPARE(p.face, QStringLiteral("Serif"));
        QCOMPARE(p.height, 12);  // 0 keeps 12
        QCOMPARE(p.style, 3u);
        // "-" is no text and the default font; a pressed flag in the text
        // is not taken, and missing fields are 0.
        p = ui::parse_bmbn_text(QStringLiteral("-,34,0,0,1802"));
        QVERIFY(p.text.isEmpty());
        // 34 is 32 + 2. The 32 is the help text flag and is kept; the 2 is the pressed flag and is
        // dropped, since that state belongs to the mouse.
        QCOMPARE(p.flags, ui::bmbn_help_text);
        QVERIFY(p.face.isEmpty());
        QCOMPARE(p.bitmap, 1802);
        QCOMPARE(p.bitmap_y, 0);
    }

    void bitmapButtonRunsItsCommandOnlyWhenReleasedInside() {
        Parent parent;
        auto* b = new ui::BitmapButton(801, QStringLiteral("-,0,0,0,1801,0,3,3,-,0,0"), &parent);
        b->setGeometry(0, 0, 24, 22);
        parent.show();
        QSignalSpy spy(b, &ui::BitmapButton::clicked);

        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(parent.commands, std::vector<int>{801});
        QCOMPARE(spy.count(), 1);

        // Held down and released outside: nothing.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(b->pressed());
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(60, 10));
        QVERIFY(!b->pressed());
        // Held down, dragged off (it lets go) and back in before release: nothing either.
        QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
        // Built by hand because a drag needs the left button in the set of held buttons, while the
        // button that caused the event is none. x = 60 is outside the 24-pixel width.
        QMouseEvent drag(QEvent::MouseMove, QPointF(60, 10), b->mapToGlobal(QPointF(60, 10)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(b, &drag);
        QVERIFY(!b->pressed());
        // The release is inside, but the drag has already ended the press, so there is nothing
        // left to complete and both counts stay at 1.
        QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(parent.commands.size(), std::size_t(1));
        QCOMPARE(spy.count(), 1);
    }

    void bitmapButtonHelpPopupAfterTheDelay() {
        Parent parent;
        parent.help = "Write a new message";
        // "-" gives this button no text of its own, so it has to ask the parent. The next one has
        // flag 32 and a text, and needs no answer.
        auto* asks = new ui::BitmapButton(801, QStringLiteral("-,0,0,0,1801,0,0,0,-,0,0"), &parent);
        auto* own = new ui::BitmapButton(802, QStringLiteral("Read new mail,32,0,0,1802,0,0,0,-,0,0"), &parent);
        asks->setGeometry(0, 0, 24, 22);
        own->setGeometry(30, 0, 24, 22);
        parent.show();

        // The delay's timer: the parent's text for a button without its own.
        ui::send_message(asks->window(), ui::msg_timer, ui::timer_button_help);
        // The timer message was sent directly, so the test neither waits for the delay nor depends
        // on where the mouse is.
        QVERIFY(asks->help_popup());
        QCOMPARE(asks->help_popup()->text(), QStringLiteral("Write a new message"));
        QCOMPARE(ui::window_class(asks->help_popup()->window()), std::string("FBYH"));
        // The popup opens at the button's lower left corner; 22 is the button's height.
        QCOMPARE(asks->help_popup()->pos(), asks->mapToGlobal(QPoint(0, 22)));
        // A press closes it.
        QPointer<ui::HelpPopup> popup = asks->help_popup();
        QTest::mousePress(asks, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!asks->help_popup());
        QTest::mouseRelease(asks, Qt::LeftButton, {}, QPoint(5, 5));

        // Flag 0x20: its own text, not drawn, shown in the popup.
        ui::send_message(own->window(), ui::msg_timer, ui::timer_button_help);
        QVERIFY(own->help_popup());
        QCOMPARE(own->help_popup()->text(), QStringLiteral("Read new mail"));
        ui::send_message(own->window(), ui::msg_button_close_help);
        QVERIFY(!own->help_popup());

        // "-" and a parent with nothing to say: no popup. Popups off: the
        // parent is not asked.
        parent.help.clear();
        ui::send_message(asks->window(), ui::msg_timer, ui::timer_button_help);
        QVERIFY(!asks->help_popup());
        // The parent has an answer again, so a missing popup can now be due to the switch alone.
        parent.help = "text";
        ui::set_help_popups_enabled(false);
        ui::send_message(asks->window(), ui::msg_timer, ui::timer_button_help);
        QVERIFY(!asks->help_popup());
        // The switch is program-wide, so it is put back for whatever runs after this.
        ui::set_help_popups_enabled(true);
    }

    void bitmapFilesAndTheirLimits() {
        test::temp_dir dir;
        dir.write("SMALL.BMP", bmp(10, 10, 24, 0, 0));
        dir.write("BIG.BMP", bmp(300, 300, 24, 0, 0));    // 270000 bytes of pixels
        dir.write("EDGE.BMP", bmp(100, 200, 24, 0, 0));   // 60000 bytes exactly
        dir.write("PAL.BMP", bmp(16, 16, 8, 0, 256));
        // Cut off after 100 bytes of what should be the table: a header count of 0 at 8 bits calls
        // for 256 entries, or 1024 bytes.
        dir.write("SHORTPAL.BMP", bmp(16, 16, 8, 0, 0).substr(0, 54 + 100));
        dir.write("FOUR.BMP", bmp(16, 16, 4, 3, 3));       // colour count in the header
        std::string wrong = bmp(10, 10, 24, 0, 0);
        wrong[0] = 'X';
        dir.write("WRONG.BMP", wrong);
        std::string core = bmp(10, 10, 24, 0, 0);
        // Offset 14 holds the info header's own size. The span writes straight into the string, so
        // just this field changes from 40 to 12.
        put_u32le(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(core.data()), core.size()), 14, 12);
        dir.write("CORE.BMP", core);  // an old 12-byte header

        struct { const char* name; bool loads; } cases[] = {
            {"SMALL.BMP", true}, {"EDGE.BMP", true}, {"PAL.BMP", true}, {"FOUR.BMP", true},
            {"BIG.BMP", false}, {"SHORTPAL.BMP", false}, {"WRONG.BMP", false},
            {"CORE.BMP", false}, {"MISSING.BMP", false},
        };
        // The two values must differ: a file that should load may not give a null picture, and one
        // that should not load must give one.
        for (const auto& c : cases)
            QVERIFY2(ui::load_bitmap_file(dir.file(c.name)).isNull() != c.loads, c.name);
        QCOMPARE(ui::load_bitmap_file(dir.file("SMALL.BMP")).size(), QSize(10, 10));

        // The control paints the picture, or white inside its black frame.
        Parent dialog;
        // The label's text is the file path, which the picture control takes over along with the
        // place and the number 120.
        auto* label = new QLabel(QString::fromStdString(dir.file("SMALL.BMP")), &dialog);
        label->setObjectName(QStringLiteral("id_120"));
        label->setGeometry(5, 5, 40, 30);
        dialog.show();
        ui::PictureControl* pc = ui::replace_with_picture(label);
        QVERIFY(pc);
        QCOMPARE(ui::dialog_item(&dialog, 120), static_cast<QWidget*>(pc));
        QCOMPARE(pc->geometry(), QRect(5, 5, 40, 30));
        QImage shot = pc->grab().toImage();
        QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::black));
        // Inside the frame and within the 10 x 10 picture, so the grey of the file's pixel bytes
        // shows.
        QCOMPARE(shot.pixelColor(5, 5), QColor(0x40, 0x40, 0x40));
        QCOMPARE(shot.pixelColor(20, 20), QColor(Qt::white));  // beyond the picture
        std::string big = dir.file("BIG.BMP");
        // The path goes as a bare pointer, so the string has to live until the call returns. The
        // path is remembered even though the file is refused, and the control then paints white.
        ui::send_message(pc->window(), ui::msg_picture_path, 0, reinterpret_cast<ui::lparam>(big.c_str()));
        QCOMPARE(pc->path(), big);
        QCOMPARE(pc->grab().toImage().pixelColor(5, 5), QColor(Qt::white));
        // A null pointer clears the path.
        ui::send_message(pc->window(), ui::msg_picture_path, 0, 0);
        QVERIFY(pc->path().empty());
    }

    void gaugeBar() {
        QRect client(0, 0, 104, 20);  // 100 wide inside its 2-pixel margin
        QVERIFY(ui::Gauge::bar_rect(client, 5, 0).isEmpty());  // range 0: the frame only
        QCOMPARE(ui::Gauge::bar_rect(client, 0, 10).width(), 0);
        // 100 * 1 / 3 = 33 in whole numbers; the height is 20 less the margin twice, 16.
        QCOMPARE(ui::Gauge::bar_rect(client, 1, 3), QRect(2, 2, 33, 16));
        QCOMPARE(ui::Gauge::bar_rect(client, 10, 10), QRect(2, 2, 100, 16));
        QCOMPARE(ui::Gauge::bar_rect(client, 60000, 10), QRect(2, 2, 100, 16));  // never more

        Parent dialog;
        auto* box = new QWidget(&dialog);
        box->setGeometry(10, 10, 200, 60);
        auto* holder = new QLabel(box);
        holder->setObjectName(QStringLiteral("id_150"));
        holder->setGeometry(5, 20, 104, 20);
        dialog.show();
        // Neither a missing dialog nor a number that no control has gives a gauge.
        QVERIFY(!ui::gauge_create(nullptr, 150, 151));
        QVERIFY(!ui::gauge_create(&dialog, 999, 151));
        ui::Gauge* g = ui::gauge_create(&dialog, 150, 151);
        QVERIFY(g);
        // The holder sits at (5, 20) in a box at (10, 10). The gauge is placed in the dialog's
        // coordinates, so the two are added: (15, 30).
        QCOMPARE(g->geometry(), QRect(15, 30, 104, 20));
        QVERIFY(g->isVisible());
        QCOMPARE(g->value(), 0u);
        // Only the low 16 bits of each parameter count.
        ui::send_message(g->window(), ui::msg_gauge_set, 0x10032, 0x20064);
        // w gives the value, 0x32 = 50, and l the range, 0x64 = 100; the range is returned in the
        // upper half.
        QCOMPARE(g->value(), (100u << 16) | 50u);
        QImage shot = g->grab().toImage();
        // 50 of 100 fills 50 pixels from x = 2, so x = 10 is in the bar and x = 80 beyond it.
        QCOMPARE(shot.pixelColor(10, 10), QColor(0, 0, 255));
        QCOMPARE(shot.pixelColor(80, 10), QColor(Qt::white));
    }
};

// Supplies main() and the application object. The include below is needed because a Q_OBJECT class
// declared in a .cpp file has its generated code compiled along with it.
QTEST_MAIN(PanelControlsTest)
#include "panel_controls_test.moc"
