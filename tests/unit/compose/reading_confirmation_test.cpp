/*
 * Checks when a reading confirmation is due, whom it goes to and what it says. A raw message is
 * first summarised; the tests then set the summary's flags by hand and pass text and summary
 * together to confirmation_record, which builds the outgoing record or answers nothing. A
 * recording host catches warnings and errors in place of a user. The second test switches between
 * stand-alone and network mode, which changes both who may refuse and how the address is written.
 */
#include "compose/reading_confirmation.h"

#include <gtest/gtest.h>

#include "compose/address.h"
#include "compose/reply.h"
#include "compose/send.h"
#include "netmodule/netmodule.h"
#include "startup/identity.h"
#include "parse/summarise.h"
#include "recording_host.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "temp_dir.h"

namespace dm {
namespace {

// Parses the message as a received one would be; flags that mark how it arrived are left for the
// caller to add.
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
    // Years count from 1900 and months from 0, so this is 21 December 2026, 08:05 local time. With
    // tm_isdst at -1 mktime decides on summer time itself, and the body shows the same local time
    // in any zone.
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 21, t.tm_hour = 8, t.tm_min = 5, t.tm_isdst = -1;
    auto r = confirmation_record(text, s, std::mktime(&t));
    ASSERT_TRUE(r);
    // The header made for confirmations wins over Reply-To, which in turn would win over From.
    EXPECT_EQ(r->to, "receipts@example.org");
    EXPECT_EQ(r->subject, "RCPT: Contract");
    EXPECT_TRUE(r->kind & kind_receipt);
    EXPECT_FALSE(r->copy_self || r->confirm_reading || r->confirm_delivery);
    EXPECT_NE(r->body.find("08:05 on 21 December 2026"), std::string::npos) << r->body;
    EXPECT_NE(r->body.find("Contract"), std::string::npos);

    // Without the header: the reply address. A list-file form from the
    // sender gets nothing.
    std::string plain = "From: Bob <bob@example.org>\r\nReply-To: @STAFF\r\nSubject: x\r\n\r\nx\r\n";
    // A leading @ names a list file here, and a stranger's message must not make the program mail
    // one. The address is left out with a warning, and with no address there is no record.
    EXPECT_FALSE(confirmation_record(plain, summary_of(plain), 0));
    EXPECT_TRUE(host.saw("warning", warning_address_left_out));
    std::string from_only = "From: Bob <bob@example.org>\r\nSubject: x\r\n\r\nx\r\n";
    EXPECT_EQ(confirmation_record(from_only, summary_of(from_only), 0)->to, "Bob <bob@example.org>");

    // The confirmation flag is still set, so the file name alone turns the request down.
    s.file_name.assign("!1234.CNM");
    EXPECT_FALSE(wants_confirmation(s));
}

// With a network module the user's delivery details decide, not the
// stand-alone setting; a receipt for mail that came through MHS or from
// outside goes back with the prefix its address needs, and an MHS address
// fails as MHS addresses do here.
TEST(ReadingConfirmation, NetworkModeRoutesTheReceiptBack) {
    if (!resources().is_open()) open_resources(test::program_dir(), "");
    settings() = settings_record{};
    test::recording_host host;
    // These values outlive the test, so they are saved here and put back at its end.
    const auto saved_details = user_delivery_details();
    const bool saved_module_less = program().module_less;
    program().module_less = true;
    settings().refuse_confirm_reading = true;
    EXPECT_TRUE(confirmations_refused());
    program().module_less = false;
    // The stand-alone refusal is still on but no longer counts; with a module the 0x8 bit of the
    // delivery details decides.
    EXPECT_FALSE(confirmations_refused());
    user_delivery_details().flags = 0x8;
    EXPECT_TRUE(confirmations_refused());
    user_delivery_details().flags = 0;

    const std::string text = "From: Bob <bob@example.org>\r\nSubject: x\r\n\r\nx\r\n";
    message_summary s = summary_of(text);
    struct { std::uint32_t flags; bool module_less; std::uint16_t internet_flags; const char* to; } cases[] = {
        {flag_mhs, false, 0, "MHS:bob@example.org"},
        {flag_received, false, 0, "IN:bob@example.org"},
        {flag_received, false, inet_at_is_internet, "Bob <bob@example.org>"},  // routed there anyway
        {0, false, 0, "Bob <bob@example.org>"},
        {flag_mhs, true, 0, "Bob <bob@example.org>"},  // stand-alone: as it came
    };
    // The refusal setting stays on throughout, yet even the stand-alone case yields a record:
    // confirmation_record only builds, and refusing is a separate question. A prefixed address
    // loses its display name, while an unprefixed one keeps the sender as written.
    for (const auto& c : cases) {
        program().module_less = c.module_less;
        identity().internet_flags = c.internet_flags;
        s.flags = c.flags | flag_confirm_reading;
        auto r = confirmation_record(text, s, 0);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->to, c.to);
    }
    identity().internet_flags = 0;
    program().module_less = false;
    s.flags = flag_mhs | flag_confirm_reading;
    // The record can be built for an MHS sender, but sending it fails; the caller gets false and
    // the user an error.
    EXPECT_FALSE(send_reading_confirmation(text, s));
    EXPECT_TRUE(host.saw("error", error_no_mhs));
    program().module_less = saved_module_less;
    user_delivery_details() = saved_details;
}

}  // namespace
}  // namespace dm
