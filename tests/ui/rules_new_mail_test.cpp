// The new-mail rules as the program applies them: when the new-mail
// folder opens, and its closing rules when it closes, the end of the
// program included.
#include <QPointer>
#include <QtTest>

#include "folder_test_support.h"
#include "rules/rule_entry.h"
#include "rules/rule_file.h"
#include "store/message_ops.h"
#include "ui/folders/folder_window.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/commands.h"
#include "ui/kit/messages.h"

using namespace dm;

namespace {

rule_record rule(std::uint16_t scope, std::uint16_t action, const char* trigger, const char* argument = "") {
    rule_record r;
    r.scope = scope;
    r.action = action;
    r.trigger = trigger;
    r.argument = argument;
    return r;
}

long entries_in(const std::string& folder) {
    std::vector<message_summary> list;
    return read_index(folder, list) ? static_cast<long>(list.size()) : -1;
}

}  // namespace

class RulesNewMailTest : public QObject {
    Q_OBJECT
private slots:
    void closingRulesRunWhenTheProgramEnds() {
        test::mailbox mb;
        QVERIFY(ensure_main_folder());
        std::string lunch = test::write_folder(mb.home, "LUNCH.DMM", "Lunches", {});
        QVERIFY(save_rules({rule(rule_subject, action_move, "LUNCH", "LUNCH")}, closing_rules_path()));
        mb.dir.write("newmail/A1.CNM", "From: ann\r\nSubject: Lunch today\r\n\r\nnoon\r\n");
        mb.dir.write("newmail/A2.CNM", "From: bob\r\nSubject: Plans\r\n\r\nlater\r\n");
        QPointer<ui::FrameWindow> f = new ui::FrameWindow;
        f->show();
        ui::handle h = ui::open_new_mail_folder();
        QVERIFY(ui::folder_window_of(h));
        // The closing rules wait for the folder to close.
        QCOMPARE(entries_in(lunch), 0L);
        ui::send_message(f->window(), ui::msg_command, ui::cmd_exit);
        QTRY_VERIFY(!f);
        QCOMPARE(entries_in(lunch), 1L);
        QVERIFY(!file_exists(path_join(mb.newmail, "A1.CNM")));
        QVERIFY(file_exists(path_join(mb.newmail, "A2.CNM")));
    }
};

QTEST_MAIN(RulesNewMailTest)
#include "rules_new_mail_test.moc"
