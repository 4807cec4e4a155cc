// The main window's Internet mail commands: mail checks against a small
// POP3 server on loopback (a check that brings mail opens the new-mail
// folder, an idle check has an open one look again, opening the folder
// checks first when the settings say so), and the queue in the selector.
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>
#include <atomic>
#include <thread>

#include "folder_test_support.h"
#include "store/queue_file.h"
#include "compose/record_file.h"
#include "inet/mail_run.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "ui/folders/folder_commands.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_window.h"
#include "ui/folders/selector_dialog.h"
#include "ui/editor/editor_message_text.h"
#include "ui/editor/editor_open.h"
#include "ui/editor/editor_window.h"
#include "loopback.h"
#include "ui_test_support.h"
#include "ui/frame/frame_window.h"
#include "ui/frame/internet_commands.h"
#include "ui/kit/commands.h"
#include "ui/kit/messages.h"

using namespace dm;

namespace {

// Serves one POP3 session with the given messages, then ends.
class pop3_server {
public:
    // The socket is already listening when the thread starts, so a client may connect as soon as
    // the constructor returns; the connection waits in the backlog until serve() accepts it.
    explicit pop3_server(std::vector<std::string> messages) : messages_(std::move(messages)) {
        listen_ = dm::test::listen_loopback(port);
        thread_ = std::thread([this] { serve(); });
    }
    // shutdown() wakes a thread still blocked in accept(); without it the join would hang in a
    // test that made no connection. The descriptor is closed after the join so that its number
    // cannot be reused while serve() still holds it.
    ~pop3_server() {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        close(listen_);
    }
    std::uint16_t port = 0;
    // Atomic because the server thread raises it while the test thread reads it. serve() accepts a
    // single connection, so the value is 0 or 1.
    std::atomic<int> sessions{0};

private:
    void serve() {
        int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        ++sessions;
        // MSG_NOSIGNAL keeps a client that has already hung up from killing the test program with
        // SIGPIPE. A failed send is ignored because the next recv() ends the session.
        auto send = [&](const std::string& s) { (void)::send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
        send("+OK ready\r\n");
        std::string in;
        char b[512];
        for (;;) {
            std::size_t nl;
            // TCP does not keep command boundaries: one recv() may bring half a line or several.
            // With "STAT\r\nLI" in the buffer, STAT is answered now and "LI" stays until its rest
            // arrives.
            while ((nl = in.find('\n')) == std::string::npos) {
                ssize_t n = recv(fd, b, sizeof b, 0);
                if (n <= 0) {
                    close(fd);
                    return;
                }
                in.append(b, static_cast<std::size_t>(n));
            }
            std::string c = in.substr(0, nl);
            in.erase(0, nl + 1);
            if (!c.empty() && c.back() == '\r') c.pop_back();
            // rfind() with position 0 matches at the start alone, so arguments are ignored: any
            // user name and password pass, and DELE removes nothing, which keeps the message
            // numbers steady through the session.
            if (c.rfind("USER", 0) == 0 || c.rfind("PASS", 0) == 0 || c.rfind("DELE", 0) == 0) send("+OK\r\n");
            else if (c == "STAT") send("+OK " + std::to_string(messages_.size()) + " 0\r\n");
            else if (c == "LIST") {
                // POP3 counts messages from 1 and ends a list with a lone dot, so two messages of
                // 60 bytes give "1 60", "2 60", ".". RETR below takes the 1 off again: "RETR 2"
                // sends messages_[1].
                std::string l = "+OK\r\n";
                for (std::size_t i = 0; i < messages_.size(); ++i)
                    l += std::to_string(i + 1) + " " + std::to_string(messages_[i].size()) + "\r\n";
                send(l + ".\r\n");
            } else if (c.rfind("RETR ", 0) == 0) send("+OK\r\n" + messages_[std::stoul(c.substr(5)) - 1] + ".\r\n");
            else if (c == "QUIT") {
                send("+OK bye\r\n");
                break;
            } else send("-ERR\r\n");
        }
        close(fd);
    }
    std::vector<std::string> messages_;
    int listen_ = -1;
    std::thread thread_;
};

// The text has to end in CRLF, since the server appends ".\r\n" directly and the dot must stand on
// a line of its own. Lines go out unescaped, so none may begin with a dot.
std::string message(const std::string& subject) {
    return "From: Ann <ann@example.org>\r\nSubject: " + subject + "\r\n\r\nbody\r\n";
}

// Changes the program's own settings record through the reference. The port must come from a
// constructed server, TLS is off because serve() speaks plain text, and the name and password are
// arbitrary.
void use_server(const pop3_server& s) {
    tcp_settings& t = internet_settings();
    t.pop3_host = "127.0.0.1";
    t.pop3_port = s.port;
    t.pop3_tls = tcp_tls_none;
    t.user_name = "ann";
    t.password = "pw";
    t.delete_retrieved = 1;
    t.timeout = 5;
}

// A missing window gives -1, which a comparison reports as a failure distinct from an empty
// folder's 0.
int rows(ui::FolderWindow* w) { return w ? w->model()->rowCount() : -1; }

}  // namespace

class InternetCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ui::register_internet_commands();
        program().starting = false;
    }

    void aCheckThatBringsMailOpensTheNewMailFolder() {
        test::mailbox mb;
        pop3_server s({message("one"), message("two")});
        use_server(s);
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        ui::send_message(f->window(), ui::msg_command, ui::cmd_check_pop3);
        QCOMPARE(s.sessions.load(), 1);
        // The test opens no folder itself, so 2 rather than -1 shows that the check did.
        QCOMPARE(rows(ui::folder_window_of(ui::find_folder_window({}))), 2);
        delete f;
    }

    void anIdleCheckHasTheOpenFolderLookAgain() {
        test::mailbox mb;
        pop3_server s({message("idle")});
        use_server(s);
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        ui::FolderWindow* w = ui::folder_window_of(ui::open_new_mail_folder());
        // 0 shows that the window is open and empty and that opening it fetched nothing; the same
        // window must then gain the row.
        QCOMPARE(rows(w), 0);
        ui::frame_services().idle_check(false);
        QCOMPARE(s.sessions.load(), 1);
        QCOMPARE(rows(w), 1);
        delete f;
    }

    void openingTheFolderChecksFirstWhenAsked() {
        test::mailbox mb;
        pop3_server s({message("on open")});
        use_server(s);
        settings().internet_flags |= inet_check_on_open;
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        ui::send_message(f->window(), ui::msg_command, ui::cmd_read_new_mail);
        // One check, though the check itself opens the folder once more.
        QCOMPARE(s.sessions.load(), 1);
        QCOMPARE(rows(ui::folder_window_of(ui::find_folder_window({}))), 1);
        delete f;
    }

    void aQueuedMessageOpensInANewMessageWindow() {
        test::mailbox mb;
        // A queue file in its final form, quoted-printable, and a deferred
        // message.
        queue_file q{"ann@example.org", {{'T', "box@example.test"}, {'C', "carl@example.test"}},
                     "From: Ann <ann@example.org>\r\nTo: box@example.test\r\nSubject: =?ISO-8859-1?Q?Queued_note?=\r\n"
                     "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
                     "Content-Transfer-Encoding: quoted-printable\r\n\r\nLine one=\r\n continued\r\n"};
        // The headers name no Cc, so carl in the editor has to come from the queue file's
        // recipient list. The body's "=\r\n" is a soft line break, hence "Line one continued"
        // below.
        mb.dir.write("home/1234.DMX", encode(q));
        outgoing_record later;
        later.to = "dora@example.test";
        later.subject = "Deferred";
        later.body = "for later";
        auto dmw = queue_record(later);
        QVERIFY(dmw);
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        test::DialogWatcher watcher;
        QStringList listed;
        // The handler is set before the command because send_message() does not return until the
        // selector closes; the lines are copied while the list still exists.
        watcher.then([&](QDialog* d) {
            listed = test::line_texts(qobject_cast<ui::SelectorDialog*>(d)->list());
            QCOMPARE(d->windowTitle(), QStringLiteral("Mail in delivery queue"));
            test::pick_in_selector(d, QStringLiteral("(Final form) To: box@example.test"));
        });
        ui::send_message(f->window(), ui::msg_command, ui::cmd_delivery_queue);
        QCOMPARE(listed.size(), 2);
        auto editors = ui::windows_of_class("EDMAIL");
        QCOMPARE(editors.size(), std::size_t(1));
        ui::EditorWindow* e = ui::editor_of(editors.back());
        QCOMPARE(e->to_field()->text(), QStringLiteral("box@example.test"));
        QCOMPARE(e->cc_field()->text(), QStringLiteral("carl@example.test"));
        QCOMPARE(e->subject_field()->text(), QStringLiteral("Queued note"));
        QVERIFY(e->text()->toPlainText().startsWith(QStringLiteral("Line one continued")));

        // The deferred message is the other line.
        QString deferred = listed.value(0).startsWith(QStringLiteral("(Final form)")) ? listed.value(1) : listed.value(0);
        watcher.then([&](QDialog* d) { test::pick_in_selector(d, deferred); });
        ui::send_message(f->window(), ui::msg_command, ui::cmd_delivery_queue);
        editors = ui::windows_of_class("EDMAIL");
        QCOMPARE(editors.size(), std::size_t(2));
        e = ui::editor_of(editors.back());
        QCOMPARE(e->to_field()->text(), QStringLiteral("dora@example.test"));
        QCOMPARE(e->subject_field()->text(), QStringLiteral("Deferred"));
        // Opening a queued message must not take it out of the queue.
        QVERIFY(file_exists(*dmw) && file_exists(mb.file("1234.DMX")));
        delete f;
    }

    void aMessageQueuedFromTheEditorIsCountedAtOnce() {
        test::mailbox mb;
        tcp_settings& t = internet_settings();
        t.user_name = "ann";
        t.pop3_host = "pop.example.org";
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        auto* count = f->findChild<QLabel*>(QStringLiteral("id_52"));
        QVERIFY(count);
        QVERIFY(!count->text().contains(QStringLiteral("queued")));
        ui::EditorWindow* e = ui::editor_of(ui::open_new_message());
        QVERIFY(e);
        e->to_field()->setText(QStringLiteral("carol@example.org"));
        e->subject_field()->setText(QStringLiteral("Counted"));
        e->text()->setPlainText(QStringLiteral("Hello"));
        QVERIFY(e->send());
        // Delivers what send() posted without waiting for a timer, so the label has to change at
        // once.
        QCoreApplication::sendPostedEvents();
        QVERIFY(count->text().contains(QStringLiteral("1 queued")));
        delete f;
    }
};

QTEST_MAIN(InternetCommandsTest)
#include "internet_commands_test.moc"
