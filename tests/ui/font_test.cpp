// Fonts from descriptions, the average character width, and the font
// selection dialog SELFONT driven through its controls.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include "startup/settings.h"
#include "ui/kit/font_dialog.h"
#include "ui/kit/fonts.h"
#include "ui/kit/messages.h"
#include "ui/kit/window.h"
#include "ui_test_support.h"

using namespace dm;

namespace {

// Lets tests write plain numbers, narrowed here to the field widths; the signed 16-bit height
// keeps negative values such as -12. In the style, 0x01 is bold, 0x02 italic, 0x04 fixed pitch and
// 0x08 the OEM character set.
font_description desc(const char* face, int height, int style) {
    font_description d;
    d.face = face;
    d.height = static_cast<std::int16_t>(height);
    d.style = static_cast<std::uint8_t>(style);
    return d;
}

// The casts here and in sizes() are unchecked, so the dialog passed must be the font dialog, with
// a list at 101 and a combo box at 102.
QListWidget* faces(QDialog* d) { return static_cast<QListWidget*>(ui::dialog_item(d, 101)); }
QComboBox* sizes(QDialog* d) { return static_cast<QComboBox*>(ui::dialog_item(d, 102)); }

// Takes the first fixed-pitch family installed, as names differ between systems. An empty result
// tells the caller to skip its test.
QString a_fixed_pitch_face() {
    for (const QString& f : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(f)) return f;
    return {};
}

}  // namespace

class FontTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other tests, which need the resource file for the small font and the
    // dialog. A failure here keeps them from running.
    void initTestCase() { QVERIFY(test::open_program_resources()); }

    void fontsFromDescriptions() {
        QFont sys = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // An empty face and the face "System" both stand for the platform's general font.
        QCOMPARE(ui::font_create(desc("", 14, 0)).family(), sys.family());
        QCOMPARE(ui::font_create(desc("System", 14, 0)).family(), sys.family());

        QFont f = ui::font_create(desc("DejaVu Serif", 18, 0x01 | 0x02 | 0x04));
        QCOMPARE(f.family(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(f.pixelSize(), 18);
        QCOMPARE(f.weight(), QFont::Bold);
        QVERIFY(f.italic());
        QVERIFY(f.fixedPitch());

        QFont plain = ui::font_create(desc("DejaVu Sans", -12, 0));
        QCOMPARE(plain.pixelSize(), 12);  // a negative height is the same size
        QCOMPARE(plain.weight(), QFont::Normal);
        QVERIFY(!plain.italic());
        QVERIFY(!plain.fixedPitch());

        // From the stored bytes, and too short to be one.
        std::array<std::uint8_t, font_description_size> raw{};
        encode(desc("DejaVu Sans Mono", 16, 0x01), raw);
        // The length is passed along because the encoded bytes may contain zeros. This overload
        // can come back empty, as it does for the five bytes of "short" below.
        auto from_bytes = ui::font_create(std::string_view(reinterpret_cast<char*>(raw.data()), raw.size()));
        QVERIFY(from_bytes);
        QCOMPARE(from_bytes->family(), QStringLiteral("DejaVu Sans Mono"));
        QVERIFY(from_bytes->bold());
        QVERIFY(!ui::font_create(std::string_view("short")));
    }

    void smallFontAndCharacterWidth() {
        const QFont* small = ui::small_font();
        QVERIFY(small);  // item 279 of the program's resource file
        QCOMPARE(ui::font_char_width(nullptr), 0);
        QFont narrow = ui::font_create(desc("DejaVu Sans", 10, 0));
        QFont wide = ui::font_create(desc("DejaVu Sans", 30, 0));
        int n = ui::font_char_width(&narrow);
        QVERIFY(n > 0);
        // The heights are 30 and 10, so the widths should differ about threefold; asking for more
        // than double leaves room for rounding.
        QVERIFY(ui::font_char_width(&wide) > 2 * n);
    }

    // Both rounds edit the same description. Bold is clicked in the first and cancelled, then
    // clicked again in the second: had the first click leaked through, the second would switch
    // bold off and the final comparison would fail.
    void dialogOkCopiesTheWorkingCopyCancelLeavesIt() {
        font_description d = desc("DejaVu Sans", 12, 0);
        font_description before = d;
        test::DialogWatcher watch;
        watch.then([](QDialog* dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Font Selector"));
            QCOMPARE(faces(dlg)->currentItem()->text(), QStringLiteral("DejaVu Sans"));
            QCOMPARE(sizes(dlg)->currentText(), QStringLiteral("12"));
            static_cast<QCheckBox*>(ui::dialog_item(dlg, 103))->click();
            sizes(dlg)->setCurrentText(QStringLiteral("20"));
            test::click(dlg, ui::id_cancel);
        });
        QVERIFY(!ui::font_select(d));
        QCOMPARE(d, before);

        watch.then([](QDialog* dlg) {
            static_cast<QCheckBox*>(ui::dialog_item(dlg, 103))->click();   // bold
            static_cast<QCheckBox*>(ui::dialog_item(dlg, 104))->click();   // italic
            auto items = faces(dlg)->findItems(QStringLiteral("DejaVu Serif"), Qt::MatchExactly);
            QVERIFY(!items.isEmpty());
            faces(dlg)->setCurrentItem(items.first());
            // Typing 4 is below the smallest size: 12 stays.
            sizes(dlg)->setCurrentText(QStringLiteral("4"));
            // The sample label shows the working copy, so the new face and bold are visible in it
            // before OK is pressed.
            auto* sample = static_cast<QLabel*>(ui::dialog_item(dlg, 105));
            QCOMPARE(sample->font().family(), QStringLiteral("DejaVu Serif"));
            QVERIFY(sample->font().bold());
            test::click(dlg, ui::id_ok);
        });
        QVERIFY(ui::font_select(d));
        // The height is still 12 because the typed 4 was refused, and the style is just the two
        // boxes ticked.
        QCOMPARE(d, desc("DejaVu Serif", 12, 0x01 | 0x02));
    }

    void faceDecidesFixedPitchAndOemFlags() {
        QString fixed = a_fixed_pitch_face();
        if (fixed.isEmpty()) QSKIP("no fixed-pitch face on this system");
        // A fixed-pitch face sets 0x04; the proportional one clears it again.
        font_description d = desc("DejaVu Sans", 14, 0x04 | 0x08);
        // Built directly and never shown: the flags are already corrected on construction. The
        // face is proportional and not OEM, so 0x04 | 0x08 becomes 0.
        ui::FontDialog dlg(d, false);
        QCOMPARE(dlg.working().style, std::uint8_t(0));
        faces(&dlg)->setCurrentItem(faces(&dlg)->findItems(fixed, Qt::MatchExactly).first());
        QCOMPARE(dlg.working().style, std::uint8_t(0x04));

        // The DOS terminal face: OEM set and fixed pitch, whatever this
        // system substitutes for it.
        ui::FontDialog term(desc("Terminal", 12, 0), false);
        // Both flags are set from the name alone, and the name is kept even where the system has
        // no such face.
        QCOMPARE(term.working().style, std::uint8_t(0x04 | 0x08));
        QCOMPARE(term.working().face, std::string("Terminal"));
    }

    // With the second argument true, heights are stored in twentieths of a point while the field
    // shows points: 240 / 20 shows as 12, and a typed 17 is stored as 17 * 20 = 340. With false,
    // the number shown is the height itself.
    void printerSizesAreTwentiethsOfAPoint() {
        font_description d = desc("DejaVu Sans", 240, 0);  // 12 points
        ui::FontDialog dlg(d, true);
        QCOMPARE(sizes(&dlg)->currentText(), QStringLiteral("12"));
        sizes(&dlg)->setCurrentText(QStringLiteral("17"));  // not in the list, typed
        QCOMPARE(dlg.working().height, std::int16_t(340));
        // A screen font whose size is not in the list is typed into the field.
        ui::FontDialog odd(desc("DejaVu Sans", 13, 0), false);
        QCOMPARE(sizes(&odd)->currentText(), QStringLiteral("13"));
        // The odd size appears only in the edit field; the list is not extended by it.
        QCOMPARE(sizes(&odd)->count(), int(ui::FontDialog::scalable_sizes().size()));
    }
};

QTEST_MAIN(FontTest)
#include "font_test.moc"
