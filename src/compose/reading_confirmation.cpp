/*
 * Builds and sends the receipt that tells a sender their message was read.
 * send_reading_confirmation asks the two yes/no checks first, then has confirmation_record choose
 * an address from the message's header fields, add a routing prefix where needed and fill in the
 * text, and passes the record to send_message. confirmation_record does not make those checks
 * itself, so a direct caller has to.
 */
#include "compose/reading_confirmation.h"

#include <array>

#include "compose/address.h"
#include "compose/header_text.h"
#include "compose/reply.h"
#include "compose/send.h"
#include "mime/oem.h"
#include "netmodule/netmodule.h"
#include "parse/address.h"
#include "platform/host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/text_format.h"

namespace dm {

namespace {

constexpr std::size_t receipt_subject_max = 45;

// The user's delivery details (held by the network module): reading
// confirmations refused.
constexpr std::uint16_t details_refuse_confirmations = 0x8;

constexpr std::array<const char*, 12> month_names = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};

// With a network module a receipt goes back the way its message came:
// mail that came through MHS, or from outside, gets the routing prefix
// ("MHS:", "IN:") that its bare address would not be routed by without.
std::string routed_back(const std::string& element, const message_summary& s) {
    if (program().module_less) return element;
    const bool mhs = (s.flags & flag_mhs) != 0;
    // MHS takes precedence: a message with both flags set is considered for "MHS:" alone.
    const bool outside = !mhs && (s.flags & flag_received);
    if (!mhs && !outside) return element;
    std::string bare;
    if (!extract_address(element, bare, max_address_element + 1, address_origin::received) || bare.empty())
        return element;
    const classification c = classify_address(bare, current_address_environment(), address_origin::received);
    // A prefix is added only when the bare address falls in another class. From outside, a bare
    // "smith" that is not in the internet class becomes "IN:smith"; one already in it keeps its
    // element unchanged.
    if (mhs && c.cls != address_class::mhs) return "MHS:" + bare;
    if (outside && c.cls != address_class::internet) return "IN:" + bare;
    return element;
}

}  // namespace

bool confirmations_refused() {
    if (program().module_less) return settings().refuse_confirm_reading;
    return (user_delivery_details().flags & details_refuse_confirmations) != 0;
}

bool wants_confirmation(const message_summary& s) {
    return (s.flags & flag_confirm_reading) && s.file_name.view().substr(0, 1) != "!";
}

std::unique_ptr<outgoing_record> confirmation_record(std::string_view message, const message_summary& s,
                                                     std::time_t when) {
    original_fields f = read_original_fields(message);
    std::string target = f.confirm_reading_to;
    // The order of choice is the confirmation header, then the reply address, then From. Only the
    // first address of the chosen field is used.
    if (target.empty()) target = f.reply_to.empty() ? f.from : f.reply_to;
    auto element = received_element(first_address_element(target));
    if (!element) {
        // A message that names no address at all is passed over without a warning.
        if (!target.empty()) current_host().warning(warning_address_left_out, header_text(target));
        return nullptr;
    }
    auto r = new_record(false);
    r->to = routed_back(*element, s);
    r->subject = "RCPT: " + header_text(s.subject.view().substr(0, receipt_subject_max));
    r->kind |= kind_receipt;
    std::tm t{};
    ::localtime_r(&when, &t);
    std::string format = resources().read_text(item_confirmation_text).value_or(
        "Your message of %s from %s about \"%s\" was read at %02d:%02d on %d %s %d.\n");
    // The order must follow the conversions in the text. tm_year counts from 1900, so 124 is shown
    // as 2024.
    const format_arg args[] = {std::string(s.date_text.view()), std::string(s.sender.view()),
                               std::string(s.subject.view()), long{t.tm_hour}, long{t.tm_min}, long{t.tm_mday},
                               std::string(month_names[static_cast<std::size_t>(t.tm_mon) % 12]),
                               long{t.tm_year + 1900}};
    r->body = format_text(format, args);
    // Converted only once the values are filled in, so that the format and the inserted texts
    // change set together.
    if (settings().use_mime) oem_to_ansi(r->body);
    r->has_body = true;
    return r;
}

bool send_reading_confirmation(std::string_view message, const message_summary& s) {
    // Checked before the record is built, so a receipt that is not wanted cannot raise the address
    // warning.
    if (confirmations_refused() || !wants_confirmation(s)) return false;
    auto r = confirmation_record(message, s, std::time(nullptr));
    if (!r) return false;
    return send_message(*r).all_sent();
}

}  // namespace dm
