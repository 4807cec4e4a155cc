// The Internet mailer's dialogs: what TCPS and TCPC put into the settings
// record and the Internet flags. With DM_SCREENSHOTS set to a directory,
// pictures of both dialogs are saved there for the documentation.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "recording_host.h"
#include "startup/settings.h"
#include "ui/internet/internet_dialogs.h"
#include "ui_test_support.h"

using namespace dm;

namespace {

// Without the variable this returns before showing anything, so an ordinary run opens no window
// here. The dialog is shown and its events processed first so that its layout is settled before
// the grab. The result of save() is ignored: a picture that cannot be written does not fail the
// test.
void save_picture(QWidget& w, const char* name) {
    QByteArray dir = qgetenv("DM_SCREENSHOTS");
    if (dir.isEmpty()) return;
    w.show();
    QApplication::processEvents();
    w.grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}

}  // namespace

class InternetDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // A failure here makes Qt Test skip the tests below, whose dialogs need these resources.
    void initTestCase() { QVERIFY(test::open_program_resources()); }

    void settingsDialogTakesServersUserAndProtection() {
        test::recording_host host;
        tcp_settings t;
        t.pop3_host = "old.example.test";
        ui::InternetSettingsDialog d(t, nullptr);
        d.findChild<QLineEdit*>("id_101")->setText("pop.example.test");
        d.findChild<QLineEdit*>("id_102")->setText("ann@example.test");
        d.findChild<QLineEdit*>("id_103")->setText("s3cret");
        d.findChild<QLineEdit*>("id_104")->setText("smtp.example.test");
        // The position in the list decides the protection: 3 comes back as tcp_tls_implicit here
        // and 1 as tcp_tls_offered in the next box, so the order of the entries matters to this
        // test.
        d.findChild<QComboBox*>("id_130")->setCurrentIndex(3);
        d.findChild<QComboBox*>("id_131")->setCurrentIndex(1);
        d.findChild<QSpinBox*>("id_132")->setValue(587);
        QCOMPARE(d.findChild<QLineEdit*>("id_103")->echoMode(), QLineEdit::Password);
        save_picture(d, "internet_settings.png");
        // The click is handled before mouseClick() returns, so result() and edited() can be read
        // at once. The new values are taken from edited(), not from t.
        QTest::mouseClick(d.findChild<QPushButton*>("id_1"), Qt::LeftButton);
        QCOMPARE(d.result(), QDialog::Accepted);
        const tcp_settings& r = d.edited();
        QCOMPARE(r.pop3_host, std::string("pop.example.test"));
        QCOMPARE(r.user_name, std::string("ann@example.test"));  // kept after the warning
        QVERIFY(host.saw("warning", 259));
        QCOMPARE(r.password, std::string("s3cret"));
        QCOMPARE(r.smtp_host, std::string("smtp.example.test"));
        QCOMPARE(r.pop3_tls, tcp_tls_implicit);
        QCOMPARE(r.smtp_tls, tcp_tls_offered);
        QCOMPARE(r.smtp_port, std::uint16_t(587));
    }

    void advancedDialogRebuildsTheFlags() {
        test::recording_host host;
        tcp_settings t;
        t.pop3_port = 0;
        t.delete_retrieved = 1;
        // The dialog writes its results back into t, flags and idle, so these are declared first
        // and outlive it.
        std::int32_t flags = inet_on_demand | 0x100 | inet_count_only;
        std::int32_t idle = 0;
        ui::InternetAdvancedDialog d(t, flags, idle, nullptr);
        // A stored port of 0 is shown as 110, the standard POP3 port.
        QCOMPARE(d.findChild<QSpinBox*>("id_119")->value(), 110);
        // These two boxes start ticked from delete_retrieved and the count-only bit; unticking
        // both below must clear both.
        QVERIFY(d.findChild<QCheckBox*>("id_113")->isChecked());
        QVERIFY(d.findChild<QCheckBox*>("id_106")->isChecked());
        d.findChild<QCheckBox*>("id_113")->setChecked(false);
        d.findChild<QCheckBox*>("id_109")->setChecked(true);
        d.findChild<QCheckBox*>("id_117")->setChecked(true);
        d.findChild<QCheckBox*>("id_106")->setChecked(false);
        // The size is entered in units of 1024, so 5 is stored as 5120. The idle value in the next
        // box is stored unscaled, 300 as 300.
        d.findChild<QSpinBox*>("id_105")->setValue(5);
        d.findChild<QSpinBox*>("id_112")->setValue(300);
        d.findChild<QSpinBox*>("id_119")->setValue(1110);
        d.findChild<QLineEdit*>("id_111")->setText("Ann <ann@example.test>");
        save_picture(d, "internet_advanced.png");
        QTest::mouseClick(d.findChild<QPushButton*>("id_1"), Qt::LeftButton);
        // The on-demand bit stays as it was; 0x100 and the unticked boxes go.
        QCOMPARE(flags, inet_on_demand | inet_send_at_once);
        QCOMPARE(idle, 300);
        QCOMPARE(t.size_limit, 5u * 1024u);
        QCOMPARE(t.pop3_port, std::uint16_t(1110));
        QCOMPARE(t.delete_retrieved, std::uint16_t(0));
        QCOMPARE(t.option_flags, tcp_option_unread_only);
        QCOMPARE(t.from_field, std::string("Ann <ann@example.test>"));
    }
};

QTEST_MAIN(InternetDialogsTest)
#include "internet_dialogs_test.moc"
