// Checks over every dialog template of resources/dialogs: within one
// dialog no two controls answer to the same Alt+letter.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The letter after a single '&' ("&&" is a literal ampersand), lower-cased;
// a null character when the text has none.
QChar mnemonic_of(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QChar('&')) continue;
        if (text[i + 1] == QChar('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

// The texts of a template's controls and group or page titles.
QStringList control_texts(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&f);
    QStringList texts;
    bool wanted = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("property") || name == QLatin1String("attribute")) {
                const QString p = xml.attributes().value(QLatin1String("name")).toString();
                wanted = p == QLatin1String("text") || p == QLatin1String("title");
            } else if (name == QLatin1String("string") && wanted) {
                texts << xml.readElementText();
                wanted = false;
            }
        } else if (xml.isEndElement() &&
                   (xml.name() == QLatin1String("property") || xml.name() == QLatin1String("attribute"))) {
            wanted = false;
        }
    }
    return texts;
}

}  // namespace

class DialogTemplatesTest : public QObject {
    Q_OBJECT
private slots:
    void mnemonicsAreUniqueInEveryDialog() {
        QDir dir(qEnvironmentVariable("DM_SOURCE_DIR") + QStringLiteral("/resources/dialogs"));
        const QStringList files = dir.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
        QVERIFY(files.size() > 40);
        QStringList clashes;
        for (const QString& file : files) {
            QMap<QChar, QString> owner;
            for (const QString& text : control_texts(dir.filePath(file))) {
                QChar m = mnemonic_of(text);
                if (m.isNull()) continue;
                if (owner.contains(m))
                    clashes << QStringLiteral("%1: Alt+%2 in \"%3\" and \"%4\"").arg(file, m, owner[m], text);
                else
                    owner.insert(m, text);
            }
        }
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QChar('\n'))));
    }
};

QTEST_GUILESS_MAIN(DialogTemplatesTest)
#include "dialog_templates_test.moc"
