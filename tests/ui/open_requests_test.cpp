// What the desktop hands the program: a mailto: link opens a filled new
// message, a message file a reader, and a later start's request reaches
// the running program through the instance channel.
#include <sys/stat.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <future>

#include "folder_test_support.h"
#include "platform/instance_channel.h"
#include "ui/editor/editor_message_text.h"
#include "ui/editor/editor_window.h"
#include "ui/frame/open_requests.h"
#include "ui/kit/commands.h"

using namespace dm;

namespace {

std::vector<ui::handle> editors() { return ui::windows_of_class("EDMAIL"); }

}  // namespace

class OpenRequestsTest : public QObject {
    Q_OBJECT
private slots:
    void linksOpenFilledMessagesAndFilesReaders() {
        test::mailbox mb;
        ui::open_request("mailto:ann@example.org?subject=Caf%C3%A9&cc=bob@example.org&body=Hi%0D%0Athere");
        QCOMPARE(editors().size(), std::size_t{1});
        ui::EditorWindow* e = ui::editor_of(editors().front());
        QCOMPARE(e->to_field()->text(), QStringLiteral("ann@example.org"));
        QCOMPARE(e->subject_field()->text(), QString::fromUtf8("Café"));
        QCOMPARE(e->cc_field()->text(), QStringLiteral("bob@example.org"));
        QCOMPARE(e->text()->toPlainText(), QStringLiteral("Hi\nthere"));

        // A bad link and a file that is no regular file are reported.
        ui::open_request("mailto:ann%zz");
        QVERIFY(mb.host.saw_error(991));
        ui::open_request(mb.dir.path());
        QVERIFY(mb.host.saw_error(990));

        std::string eml = mb.dir.write("Saved.eml", "From: Dana <dana@example.org>\r\nSubject: Kept\r\n\r\nBody.\r\n");
        ui::open_request(eml);
        auto readers = ui::windows_of_class("READER");
        QCOMPARE(readers.size(), std::size_t{1});
    }

    void aLaterStartHandsItsLinkToTheRunningProgram() {
        test::mailbox mb;
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(mb.dir.file("run")));
        ::mkdir(mb.dir.file("run").c_str(), 0700);
        ui::start_open_requests();
        auto sent = std::async(std::launch::async, [] {
            std::string why;
            return hand_to_running_instance("mailto:carol@example.org?subject=From%20a%20browser", why);
        });
        QTRY_COMPARE(editors().size(), std::size_t{1});
        QVERIFY(sent.get());
        QCOMPARE(ui::editor_of(editors().front())->subject_field()->text(), QStringLiteral("From a browser"));
        ui::stop_open_requests();
        // Nobody takes requests now.
        std::string why;
        QVERIFY(!hand_to_running_instance("mailto:x@y", why));
    }
};

QTEST_MAIN(OpenRequestsTest)
#include "open_requests_test.moc"
