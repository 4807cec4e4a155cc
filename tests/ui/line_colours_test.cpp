// The colours folder lines are drawn in.
#include <QtTest>

#include "ui/folders/folder_list_model.h"

using namespace dm;
using namespace dm::ui;

class LineColoursTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs lineColours() once per row here, pairing the two by the _data suffix.
    void lineColours_data() {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("expected");
        // Expired is set too and 7 is given as the colour, so red shows that urgent outranks both;
        // the next row does the same for transient.
        QTest::newRow("urgent is red over its colour") << quint32(flag_urgent | flag_expired) << 7 << QColor(255, 0, 0);
        QTest::newRow("transient marker in the highlight colour")
            << quint32(flag_transient | flag_expired) << 7 << QColor(0xC0, 0x50, 0x00);
        // Colour 3 alone gives green in the next row, so grey shows that the flag wins.
        QTest::newRow("expired is grey") << quint32(flag_expired) << 3 << QColor(128, 128, 128);
        QTest::newRow("green") << quint32(0) << 3 << QColor(0, 255, 0);
        QTest::newRow("navy") << quint32(0) << 8 << QColor(0, 0, 128);
        // An invalid QColor stands for no colour of the line's own.
        QTest::newRow("colour 0 is the default") << quint32(0) << 0 << QColor();
        QTest::newRow("colour 15 is the default") << quint32(0) << 15 << QColor();
    }
    void lineColours() {
        QFETCH(quint32, flags);
        QFETCH(int, colour);
        QFETCH(QColor, expected);
        message_summary s;
        s.flags = flags;
        s.colour = static_cast<std::uint8_t>(colour);
        QCOMPARE(line_colour(s), expected);
    }
};

QTEST_MAIN(LineColoursTest)
#include "line_colours_test.moc"
