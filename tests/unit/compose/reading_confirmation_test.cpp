#include "compose/reading_confirmation.h"

#include <gtest/gtest.h>

#include "compose/reply.h"
#include "parse/summarise.h"
#include "recording_host.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "temp_dir.h"

namespace dm {
namespace {

message_summary summary_of(const std::string& text) {
    message_summary s;
    text_source in(text);
    summarise(in, s);
    return s;
}

TEST(ReadingConfirmation, GoesToTheAskedAddressAsAReceipt) {
    if (!resources().is_open()) open_resources(test::program_dir(), "");
    settings() = settings_record{};
    test::recording_host host;
    std::string text =
        "From: Bob <bob@example.org>\r\nReply-To: desk@example.org\r\nX-Confirm-Reading-To: receipts@example.org\r\n"
        "Subject: Contract\r\nDate: Mon, 14 Dec 2026 09:11:58 +0100\r\n\r\nPlease sign.\r\n";
    message_summary s = summary_of(text);
    s.flags |= flag_confirm_reading;
    EXPECT_TRUE(wants_confirmation(s));
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 21, t.tm_hour = 8, t.tm_min = 5, t.tm_isdst = -1;
    auto r = confirmation_record(text, s, std::mktime(&t));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->to, "receipts@example.org");
    EXPECT_EQ(r->subject, "RCPT: Contract");
    EXPECT_TRUE(r->kind & kind_receipt);
    EXPECT_FALSE(r->copy_self || r->confirm_reading || r->confirm_delivery);
    EXPECT_NE(r->body.find("08:05 on 21 December 2026"), std::string::npos) << r->body;
    EXPECT_NE(r->body.find("Contract"), std::string::npos);

    // Without the header: the reply address. A list-file form from the
    // sender gets nothing.
    std::string plain = "From: Bob <bob@example.org>\r\nReply-To: @STAFF\r\nSubject: x\r\n\r\nx\r\n";
    EXPECT_FALSE(confirmation_record(plain, summary_of(plain), 0));
    EXPECT_TRUE(host.saw("warning", warning_address_left_out));
    std::string from_only = "From: Bob <bob@example.org>\r\nSubject: x\r\n\r\nx\r\n";
    EXPECT_EQ(confirmation_record(from_only, summary_of(from_only), 0)->to, "Bob <bob@example.org>");

    s.file_name.assign("!1234.CNM");
    EXPECT_FALSE(wants_confirmation(s));
}

}  // namespace
}  // namespace dm
