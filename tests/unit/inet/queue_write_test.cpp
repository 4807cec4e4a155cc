// Queue files written for the sending code: the envelope, the eligible
// recipients of each pass, and the message in its CR LF form.
#include <gtest/gtest.h>

#include <tuple>

#include "store/queue_file.h"
#include "inet/smtp_client.h"
#include "inet/smtp_enqueue.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "temp_dir.h"

namespace {

using namespace dm;

TEST(QueueWrite, EachPassQueuesItsInternetRecipients) {
    test::recording_host host;
    if (!resources().is_open()) open_resources(test::program_dir(), "");
    settings() = settings_record{};
    settings().use_mime = true;
    settings().personal_name = "Ann";
    identity().domain = "example.org";
    test::temp_dir home;
    tcp_settings t;
    t.user_name = "ann";
    t.pop3_host = "10.1.2.3";
    outgoing_record record;
    record.to = "bob@example.test";
    record.subject = "Queued";
    record.has_body = true;
    record.body = "Hello\n.line with a dot\n";
    recipient_list list;
    struct {
        const char* address;
        std::uint32_t role;
        delivery_kind kind;
    } people[] = {{"bob@example.test", role_to, delivery_kind::internet},
                  {"carol@example.test", role_cc, delivery_kind::internet},
                  {"dave@example.test", role_bcc, delivery_kind::internet},
                  {"LOCALUSER", role_to, delivery_kind::local}};
    for (auto& p : people) {
        recipient_entry e;
        e.address = e.typed = p.address;
        e.flags_word = p.role;
        e.kind = p.kind;
        list.append(e);
    }
    ASSERT_TRUE(smtp_write_queue(record, list, false, t, home.path()));
    auto files = queue_files(home.path());
    ASSERT_EQ(files.size(), 1u);
    queue_file q;
    ASSERT_EQ(decode(*read_file(files[0]), q), queue_decode::ok);
    EXPECT_EQ(q.sender, "ann@[10.1.2.3]");
    ASSERT_EQ(q.recipients.size(), 2u);
    EXPECT_EQ(q.recipients[0], (queue_recipient{'T', "bob@example.test"}));
    EXPECT_EQ(q.recipients[1], (queue_recipient{'C', "carol@example.test"}));
    EXPECT_NE(q.message.find("From: \"Ann\" <ann@[10.1.2.3]>\r\n"), std::string::npos) << q.message;
    EXPECT_NE(q.message.find("\r\n.line with a dot\r\n"), std::string::npos);
    EXPECT_EQ(q.message.find("dave@"), std::string::npos);  // a Bcc recipient is never listed
    EXPECT_EQ(q.message.find("\n\n"), std::string::npos);   // no bare line feeds

    ASSERT_TRUE(smtp_write_queue(record, list, true, t, home.path()));
    ASSERT_EQ(queue_files(home.path()).size(), 2u);
    EXPECT_EQ(smtp_queue_count(home.path()), 2);

    // Without a From field and without the POP3 user or host there is no
    // sender: nothing is queued ("From: @" would go out) and the user is
    // told; a From field alone is enough.
    for (auto [user, server, from, queued] : {std::tuple{"", "pop.example.org", "", false},
                                            std::tuple{"ann", "", "", false},
                                            std::tuple{"", "", "Ann <ann@example.org>", true}}) {
        test::temp_dir other;
        tcp_settings s;
        s.user_name = user;
        s.pop3_host = server;
        s.from_field = from;
        EXPECT_EQ(smtp_write_queue(record, list, false, s, other.path()), queued) << from;
        EXPECT_EQ(queue_files(other.path()).size(), queued ? 1u : 0u);
        EXPECT_EQ(host.saw("error", 242), !queued) << user << server;
        host.boxes.clear();
    }
}

}  // namespace
